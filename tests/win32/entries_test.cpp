// The entry points as a host sees them: information, the instance registry
// (creation on first call, release), and records or lists the module must
// refuse.
#include "host.h"

#include <atomic>
#include <sstream>
#include <thread>

using namespace vlhost;

namespace {

// Every entry's answer, printed, so one table can compare all of them.
struct EntryProbe {
  const char* name;
  std::string (*call)(VlCallRec* rec);
  const char* noInstance;  // the answer when there is no instance
};

std::string str(int32_t v) { return std::to_string(v); }

const EntryProbe kProbes[] = {
    {"GetLogEx", [](VlCallRec* r) { return str(dll().GetLogEx(r)); }, "0"},
    {"GetEvents", [](VlCallRec* r) { return str(dll().GetEvents(r)); }, "-1"},
    {"GetData", [](VlCallRec* r) { return str(dll().GetData(r)); }, "-1"},
    {"ProcessData", [](VlCallRec* r) { return str(dll().ProcessData(r)); }, "-1"},
    {"ShowOptionsDialog",
     [](VlCallRec* r) {
       dll().ShowOptionsDialog(r);
       return r ? "ResultValue " + std::to_string(r->ResultValue) : std::string("returned");
     },
     "ResultValue 2"},
    {"MultiThreadSupport", [](VlCallRec* r) { return std::string(dll().MultiThreadSupport(r) ? "true" : "false"); },
     "false"},
    {"GetCustomCommands", [](VlCallRec* r) { return str(dll().GetCustomCommands(r)); }, "0"},
    {"GetAppMinVersion",
     [](VlCallRec* r) {
       std::ostringstream o;
       o << dll().GetAppMinVersion(r);
       return o.str();
     },
     "-1"},
    {"GetModuleType", [](VlCallRec* r) { return str(dll().GetModuleType(r)); }, "0"},
    {"GetModuleDescription",
     [](VlCallRec* r) {
       const char* d = dll().GetModuleDescription(r);
       if (!d) return std::string("null");
       std::string quoted(1, '"');
       quoted.append(d).push_back('"');
       return quoted;
     },
     "null"},
    {"ExecutePluginCommand", [](VlCallRec* r) { return str(dll().ExecutePluginCommand(r)); }, "-1"},
};

TEST(InformationEntries, DescribeThisModule) {
  EXPECT_EQ(dll().GetPluginIntfVersion(), 4) << "major 4 in the low word, minor 0 in the high word";
  Instance inst;
  HostList p;
  VlCallRec r = inst.rec(p.get());
  EXPECT_EQ(dll().GetModuleType(&r), 3) << "data query + data parser, no options";
  EXPECT_EQ(dll().GetModuleType(&r), 3);
  const char* description = dll().GetModuleDescription(&r);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(description, "Vorlane");
  EXPECT_EQ(dll().GetAppMinVersion(&r), 4.0f);
  EXPECT_NE(dll().MultiThreadSupport(&r), 0);
  EXPECT_STREQ(description, "Vorlane") << "the description stays valid while the instance lives";
}

// InstanceID 0 names no instance, even with a list that would otherwise
// make the command succeed.
TEST(NoInstance, InstanceIdZeroIsNeverAnInstance) {
  HostList p;
  p.text("COMMAND", "EVENTS-SUPPORT");
  for (const EntryProbe& probe : kProbes) {
    VlCallRec r = callRec(0, p.get());
    EXPECT_EQ(probe.call(&r), probe.noInstance) << probe.name;
  }
}

TEST(NoInstance, NullRecordIsAnsweredWithoutAccess) {
  for (const EntryProbe& probe : kProbes) {
    // ShowOptionsDialog has no result to give without a record.
    std::string expected = std::string(probe.name) == "ShowOptionsDialog" ? "returned" : probe.noInstance;
    EXPECT_EQ(probe.call(nullptr), expected) << probe.name;
  }
}

// A record that fails the check is refused by every checked entry, even for a
// loaded instance where the same call otherwise succeeds.
TEST(InvalidRecord, IsRefusedByTheCheckedEntries) {
  struct Mutation {
    const char* what;
    void (*apply)(VlCallRec&);
  };
  const Mutation mutations[] = {
      {"RecSize 101", [](VlCallRec& r) { r.RecSize = 101; }},
      {"RecSize 103", [](VlCallRec& r) { r.RecSize = 103; }},
      {"RecSize 0", [](VlCallRec& r) { r.RecSize = 0; }},
      {"Params null without release", [](VlCallRec& r) { r.Params = nullptr; }},
  };
  const struct {
    const char* name;
    Exports::RecFn fn;
  } entries[] = {{"ExecutePluginCommand", dll().ExecutePluginCommand},
                 {"ProcessData", dll().ProcessData},
                 {"GetData", dll().GetData},
                 {"GetEvents", dll().GetEvents}};

  Instance inst;
  ASSERT_EQ(inst.load(), 0);
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    for (const Mutation& m : mutations) {
      HostList p;
      p.text("COMMAND", "EVENTS-SUPPORT");
      VlCallRec r = inst.rec(p.get());
      m.apply(r);
      EXPECT_EQ(entry.fn(&r), -1) << m.what;
    }
    HostList p;
    p.text("COMMAND", "EVENTS-SUPPORT");
    VlCallRec valid = inst.rec(p.get());
    EXPECT_EQ(entry.fn(&valid), 0) << "the same call with a valid record";
  }
}

TEST(InvalidParameterList, WrongSignatureIsAnErrorForCommandsAndData) {
  Instance inst;
  ASSERT_EQ(inst.load(), 0);
  for (uint32_t signature : {0u, VL_LIST_SIGNATURE ^ 1u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(signature);
    HostList p;
    p.text("COMMAND", "EVENTS-SUPPORT").null("RESULT");
    p.get()->Signature = signature;
    VlCallRec r = inst.rec(p.get());
    EXPECT_EQ(dll().ExecutePluginCommand(&r), -3);
    EXPECT_EQ(p.find("RESULT")->Value.vt, VL_VT_NULL) << "the command must not run";
    for (uint8_t roles : {uint8_t{0}, role(VL_MTT_DATA_PARSER)}) {
      VlCallRec d = inst.rec(p.get(), roles);
      EXPECT_EQ(dll().ProcessData(&d), -3) << "roles " << int{roles};
    }

    p.get()->Signature = VL_LIST_SIGNATURE;
    EXPECT_EQ(dll().ExecutePluginCommand(&r), 0) << "the same list once valid";
    EXPECT_EQ(valueText(p.find("RESULT")->Value), "PORT-OPEN");
    EXPECT_EQ(inst.processData(), 0) << "the failed data call left the instance usable";
  }
}

// A release call reports "no instance" from every entry, and the next call
// with that id creates a fresh one: not closing, never loaded.
class Release : public ::testing::TestWithParam<EntryProbe> {};

TEST_P(Release, DestroysTheInstanceAndTheNextCallCreatesAFreshOne) {
  const EntryProbe& probe = GetParam();
  Instance inst;
  ASSERT_EQ(inst.load(), 0);
  ASSERT_EQ(inst.unload(), 0);
  ASSERT_EQ(inst.processData(), -1) << "closed after the final UNLOAD";

  VlCallRec r = inst.rec(nullptr);
  r.ReleaseFlag = VL_RELEASE_FLAG;
  EXPECT_EQ(probe.call(&r), probe.noInstance);

  EXPECT_EQ(inst.processData(), 0) << "a fresh instance is not closing";
  intptr_t events = 0;
  EXPECT_EQ(inst.getEvents(events), 0);
  EXPECT_EQ(events, 0) << "a fresh instance has no events list before LOAD";
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, Release, ::testing::ValuesIn(kProbes),
                         [](const ::testing::TestParamInfo<EntryProbe>& tested) { return tested.param.name; });

TEST(ReleaseCall, LeavesOtherInstancesAlone) {
  Instance a, b;
  ASSERT_EQ(a.load(), 0);
  ASSERT_EQ(b.load(), 0);
  EXPECT_EQ(a.release(), -1);
  intptr_t events = 0;
  EXPECT_EQ(b.getEvents(events), 0);
  EXPECT_NE(events, 0) << "b is still loaded";
  ASSERT_EQ(b.unload(), 0);
  EXPECT_EQ(b.processData(), -1);
}

// A release for an id nobody created finds nothing, so the look-up creates
// the instance; the command entry then has no parameter list to read.
// A release for an id nobody created must not leave an instance behind: it
// reports "no instance" and a second release finds nothing either.
TEST(ReleaseCall, ForAnUnknownIdCreatesNothing) {
  Instance inst;
  EXPECT_EQ(inst.release(), -1);
  EXPECT_EQ(inst.release(), -1);
  // An ordinary call afterwards still creates the instance afresh.
  VlCallRec r = callRec(inst.id(), nullptr, 0);
  EXPECT_EQ(dll().GetModuleType(&r), 3);
}

// Simultaneous first calls with one new id must share a single instance: if
// a second one were created, some LOADs would land in it and the instance the
// later calls find would close before the last UNLOAD.
TEST(InstanceRegistry, SimultaneousFirstCallsCreateOneInstance) {
  constexpr int kThreads = 4;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Instance inst;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        HostList p = inst.loadParams();
        VlCallRec r = inst.rec(p.get());
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        if (dll().ExecutePluginCommand(&r) != 0) ++failed;
      });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(failed.load(), 0);
    for (int i = 1; i < kThreads; ++i) {
      ASSERT_EQ(inst.unload(), 0);
      ASSERT_EQ(inst.processData(), 0) << "closed after " << i << " of " << kThreads << " UNLOADs";
    }
    ASSERT_EQ(inst.unload(), 0);
    EXPECT_EQ(inst.processData(), -1);
  }
}

}  // namespace
