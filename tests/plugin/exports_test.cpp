// The entry points and the instance registry, called as a host calls them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/posix/host_window.h"
#include "plugin/instance_registry.h"
#include "support/test_support.h"

namespace vorlane::testing {
namespace {

TEST(ExportsTest, InformationEntriesOfThisModule) {
  // No ScopedPluginClass is set here, so the answers come from the module's own class and not from
  // ProbePlugin.
  uint32_t id = NewInstanceId();
  VlCallRec r = Rec(id);
  EXPECT_EQ(GetPluginIntfVersion(), 4);
  EXPECT_EQ(GetModuleType(&r), 3);
  EXPECT_STREQ(GetModuleDescription(&r), "Vorlane");
  EXPECT_FLOAT_EQ(GetAppMinVersion(&r), 4.0f);
  EXPECT_EQ(MultiThreadSupport(&r), 1);
  Release(id);
}

TEST(ExportsTest, NoInstanceAnswers) {
  VlCallRec zero = Rec(0);
  // A null record and the instance id 0 both mean that there is no instance. The cast gives both
  // list elements the same type, which the braced list needs.
  for (VlCallRec* r : {static_cast<VlCallRec*>(nullptr), &zero}) {
    EXPECT_EQ(GetModuleType(r), 0);
    EXPECT_EQ(GetModuleDescription(r), nullptr);
    EXPECT_FLOAT_EQ(GetAppMinVersion(r), -1.0f);
    EXPECT_EQ(MultiThreadSupport(r), 0);
    EXPECT_EQ(GetLogEx(r), 0);
    EXPECT_EQ(GetCustomCommands(r), 0);
  }
}

TEST(ExportsTest, InvalidCallRecordsAreRefused) {
  Params p;
  // A complete LOAD, so a refusal can only come from the size or the absent list.
  p.Text("COMMAND", "LOAD");
  uint32_t id = NewInstanceId();
  struct Case {
    const char* what;
    uint32_t size;
    bool params;
  } cases[] = {{"size 101", 101, true}, {"size 103", 103, true}, {"no list", 102, false}};
  // The size must match exactly: 101 and 103 are both refused. The last case has the right size,
  // 102, and fails for want of a list.
  for (const Case& c : cases) {
    VlCallRec r = Rec(id, c.params ? p.get() : nullptr);
    r.RecSize = c.size;
    EXPECT_EQ(ExecutePluginCommand(&r), -1) << c.what;
    EXPECT_EQ(ProcessData(&r), -1) << c.what;
    EXPECT_EQ(GetData(&r), -1) << c.what;
    EXPECT_EQ(GetEvents(&r), -1) << c.what;
  }
  EXPECT_EQ(ExecutePluginCommand(nullptr), -1);
  EXPECT_EQ(ProcessData(nullptr), -1);
  ShowOptionsDialog(nullptr);  // must simply return
  Release(id);
}

TEST(ExportsTest, FirstCallCreatesAndReleaseDestroys) {
  auto* reg = plugin::Instances();
  ASSERT_NE(reg, nullptr);
  uint32_t id = NewInstanceId();
  // The registry is shared by the whole program, so the test counts from what is already there.
  int before = reg->Count();
  VlCallRec r = Rec(id);
  GetModuleType(&r);
  GetModuleType(&r);
  EXPECT_EQ(reg->Count(), before + 1);
  // Held across the release: while the old object is kept alive, a new one cannot be given its
  // address, which makes the pointer comparison below meaningful.
  auto first = plugin::FindPlugin(&r);
  VlCallRec rel = Rec(id);
  rel.ReleaseFlag = VL_RELEASE_FLAG;
  // The call answers -1, yet the instance is gone afterwards, so the code does not mean that the
  // release failed.
  EXPECT_EQ(ExecutePluginCommand(&rel), -1);
  EXPECT_EQ(reg->Count(), before);
  // A release for an id nobody created leaves nothing behind.
  EXPECT_EQ(GetModuleType(&rel), 0);
  EXPECT_EQ(reg->Count(), before);
  // The next ordinary call creates a fresh instance.
  auto second = plugin::FindPlugin(&r);
  EXPECT_NE(second.get(), first.get());
  first.reset();
  second.reset();
  Release(id);
}

// A global because the factory is a plain function and cannot carry captured state; the test sets
// it back to 0 for each round.
std::atomic<int> g_created{0};
plugin::ModuleBase* CountingCreate(VlCallRec* rec) {
  ++g_created;
  // A slow creation widens the window for a second creator.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return new ProbePlugin(rec);
}

TEST(ExportsTest, SimultaneousFirstCallsMakeOneInstance) {
  ScopedPluginClass counting(&CountingCreate);
  for (int round = 0; round < 5; ++round) {
    g_created = 0;
    uint32_t id = NewInstanceId();
    // Holds the threads back until all eight exist, so that their first calls overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed, and a leftover -1 would show
    // a call that gave no answer.
    std::vector<int32_t> types(8, -1);
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        VlCallRec r = Rec(id);
        types[t] = GetModuleType(&r);
      });
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(g_created.load(), 1);
    // The threads that lost the race must get the one finished instance, not an empty answer.
    for (int32_t t : types) EXPECT_EQ(t, 3);
    Release(id);
  }
}

// Runs data calls on an instance that has been loaded once and tied to a fake host window, which
// records the messages the instance sends. The release in the destructor body comes before the
// members go, so the window and the probe class outlast the instance. As SetUp brings the load
// count to 1, a single UNLOAD in a test closes the instance.
class DataCallTest : public ::testing::Test {
 protected:
  ScopedPluginClass probeClass_{&ProbePlugin::Create};
  platform::posix::FakeHostWindow host_;
  uint32_t id_ = NewInstanceId();
  Params load_;
  // SetUp and not the constructor, because a failing ASSERT returns from the function, which a
  // constructor does not allow.
  void SetUp() override {
    load_.Int("MessagesProcessorHandle", static_cast<int32_t>(host_.handle()));
    ASSERT_EQ(Command(id_, load_, "LOAD"), 0);
  }
  ~DataCallTest() override { Release(id_); }
  ProbePlugin& probe() { return *Probe(id_); }
};

TEST_F(DataCallTest, ProcessDataWithoutRolesReturnsZeroAndNoData) {
  Params p;
  unsigned char bytes[] = {'a', 'b'};
  // A role mask of 0 addresses no role, so there is nobody to hand the bytes to.
  VlCallRec r = Rec(id_, p.get(), 0);
  r.DataKind = VL_DATAKIND_BYTES;
  r.Data = bytes;
  r.DataSize = 2;
  // Set to a value that cannot pass for the answer, so the 0 below shows that the call cleared it.
  r.ResultValue = 99;
  bool called = false;
  probe().onProcessData = [&](plugin::ModuleBase&, VlCallRec*) {
    called = true;
    return 0;
  };
  EXPECT_EQ(ProcessData(&r), 0);
  EXPECT_EQ(V(r.Data), nullptr);
  EXPECT_EQ(V(r.ResultValue), 0);
  EXPECT_FALSE(called);
}

TEST_F(DataCallTest, ProcessDataHandsRowsAndOutputBack) {
  // Static, so the bytes outlive the handler that hands out their address. The size less one
  // leaves out the terminating zero, which makes 14 bytes.
  static char out[] = "packet<{[::]}>";
  probe().onProcessData = [&](plugin::ModuleBase& p, VlCallRec* rec) {
    sdk::Add(p.DataRows.Mine(), "A", sdk::Variant::Int(1).get());
    sdk::NewRow(p.DataRows.Mine());
    rec->Data = out;
    rec->DataKind = VL_DATAKIND_BYTES;
    rec->DataSize = static_cast<int32_t>(sizeof out - 1);
    return rec->DataSize;
  };
  Params p;
  unsigned char in[] = {'x'};
  VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
  r.DataKind = VL_DATAKIND_BYTES;
  r.Data = in;
  r.DataSize = 1;
  EXPECT_EQ(ProcessData(&r), static_cast<int32_t>(sizeof out - 1));
  EXPECT_EQ(V(r.Data), out);
  EXPECT_EQ(V(r.ResultKind), VL_RESULTKIND_ROWS);
  // The host gets the address of the instance's own list for this thread, not a copy, so the rows
  // change with the next call that fills them.
  EXPECT_EQ(V(r.ResultValue), reinterpret_cast<intptr_t>(probe().DataRows.Mine()));
  // A positive length without data becomes 0, and the input never comes back.
  probe().onProcessData = [](plugin::ModuleBase&, VlCallRec*) { return 5; };
  r.Data = in;
  EXPECT_EQ(ProcessData(&r), 0);
  EXPECT_EQ(V(r.Data), nullptr);
}

TEST_F(DataCallTest, ExportWithoutDataLogsAndSkipsTheHandler) {
  bool called = false;
  probe().onProcessData = [&](plugin::ModuleBase&, VlCallRec*) {
    called = true;
    return 0;
  };
  Params p;
  // A rows list without items: the list itself is valid, so this is "no data" and not an error.
  Params empty(sdk::ListKind::Rows);
  VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_EXPORT));
  r.DataKind = VL_DATAKIND_LIST;
  r.Data = empty.get();
  EXPECT_EQ(ProcessData(&r), 0);
  EXPECT_FALSE(called);
  auto sent = host_.CopyData();
  ASSERT_EQ(sent.size(), 1u);
  // The window receives one byte of value 2 followed by the text.
  EXPECT_EQ(sent[0].bytes, std::string("\x02") + "No data for processing");
}

TEST_F(DataCallTest, ExportTerminatesTheLastRowAndReportsTheOutcome) {
  probe().onProcessData = [](plugin::ModuleBase&, VlCallRec*) { return -1; };
  Params p;
  Params rows(sdk::ListKind::Rows);
  // An item with no row end after it, which the export has to add: the count goes from 1 to 2.
  rows.Int("A", 1);
  VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_EXPORT));
  r.DataKind = VL_DATAKIND_LIST;
  r.Data = rows.get();
  EXPECT_EQ(ProcessData(&r), -1);
  EXPECT_EQ(rows.get()->Count, 2);
  probe().onProcessData = [](plugin::ModuleBase&, VlCallRec*) -> int32_t { throw std::runtime_error("x"); };
  // Set again because a call does not hand its input back in this field.
  r.Data = rows.get();
  EXPECT_EQ(ProcessData(&r), -3);
  auto sent = host_.CopyData();
  ASSERT_EQ(sent.size(), 2u);
  // The leading byte is a literal of its own because the D and a of "Data" are hex digits and
  // would be drawn into the escape.
  EXPECT_EQ(sent[0].bytes, std::string("\x02") + "Data have been processed with errors");
  // An error code from the handler and an exception differ in the result, -1 and -3, but give the
  // host the same message.
  EXPECT_EQ(sent[1].bytes, sent[0].bytes);
}

TEST_F(DataCallTest, WrongListSignatureInADataCall) {
  Params p;
  p.get()->Signature = 1;
  VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
  EXPECT_EQ(ProcessData(&r), -3);
  // Restores the mark before p is destroyed.
  p.get()->Signature = VL_LIST_SIGNATURE;
}

TEST_F(DataCallTest, ClosingInstanceRefusesDataCalls) {
  Params unload;
  // SetUp loaded once, so this UNLOAD is the final one and leaves the instance closing.
  Command(id_, unload, "UNLOAD");
  Params p;
  VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
  EXPECT_EQ(ProcessData(&r), -1);
  EXPECT_EQ(GetData(&r), -1);
  EXPECT_EQ(GetEvents(&r), -1);
}

TEST_F(DataCallTest, ACallDuringCloseWaitsForTheRunningOneAtMost30s) {
  // With this clock the 30-second waits take no real time; slept() adds up the milliseconds that
  // were waited.
  VirtualClock clock;
  std::atomic<bool> inside{false}, leave{false};
  probe().onProcessData = [&](plugin::ModuleBase&, VlCallRec*) {
    inside = true;
    while (!leave) std::this_thread::yield();
    return 0;
  };
  std::thread running([&] {
    Params p;
    VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
    // Admitted before the UNLOAD, so it ends with its own result although the instance closes
    // around it.
    EXPECT_EQ(ProcessData(&r), 0);
  });
  while (!inside) std::this_thread::yield();
  Params unload;
  uint64_t before = clock.slept();
  // The running call cannot end before leave is set further down, so UNLOAD has to give up waiting
  // and close anyway.
  Command(id_, unload, "UNLOAD");
  // UNLOAD waited for the running call as long as a data call would.
  EXPECT_GE(clock.slept() - before, 30000u);
  EXPECT_TRUE(probe().Closing.load());
  Params p;
  VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
  before = clock.slept();
  EXPECT_EQ(ProcessData(&r), -1);
  // Timed out on the virtual clock: 30000 ms in steps of 50.
  EXPECT_GE(clock.slept() - before, 30000u);
  // Leaves room for a few steps of 50 beyond the limit, but not for a second full wait.
  EXPECT_LT(clock.slept() - before, 30200u);
  // Must come before the join, since the handler spins until it is set.
  leave = true;
  running.join();
}

TEST_F(DataCallTest, DataCallsOfAnOpenInstanceDoNotWaitForEachOther) {
  VirtualClock clock;
  std::atomic<bool> inside{false}, leave{false};
  probe().onProcessData = [&](plugin::ModuleBase&, VlCallRec*) {
    // exchange returns the old value, so the first call finds false and stays inside, while the
    // second finds true and returns at once.
    if (!inside.exchange(true))
      while (!leave) std::this_thread::yield();
    return 0;
  };
  std::thread running([&] {
    Params p;
    VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
    ProcessData(&r);
  });
  while (!inside) std::this_thread::yield();
  Params p;
  VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
  EXPECT_EQ(ProcessData(&r), 0);
  // Zero, so the second call did not take even one waiting step while the first was still inside.
  EXPECT_EQ(clock.slept(), 0u);
  leave = true;
  running.join();
}

TEST_F(DataCallTest, GetEventsHandsOverThenAcknowledges) {
  Params p;
  VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
  EXPECT_EQ(GetEvents(&r), 0);
  EXPECT_EQ(V(r.ResultKind), VL_RESULTKIND_ROWS);
  auto* list = reinterpret_cast<VlParamsList*>(r.ResultValue);
  // The instance's own list is handed over, so the event added next goes straight into what the
  // host sees.
  ASSERT_EQ(list, probe().EventRows);
  sdk::Add(list, "E", sdk::Variant::Int(1).get());
  // Cleared so that a second hand-over would show. The record still carries the list address from
  // the first call, and this time the call empties the list.
  r.ResultKind = 0;
  EXPECT_EQ(GetEvents(&r), 0);
  EXPECT_EQ(V(r.ResultValue), reinterpret_cast<intptr_t>(list));
  EXPECT_EQ(V(r.ResultKind), 0) << "an acknowledgement hands nothing over";
  EXPECT_EQ(list->Count, 0);
}

TEST(GetEventsTest, BeforeLoadHandsOverANullReference) {
  uint32_t id = NewInstanceId();
  Params p;
  VlCallRec r = Rec(id, p.get());
  // A stale value, so the 0 below shows that it was overwritten. There is no event list before
  // LOAD, so the kind says rows while the reference is null.
  r.ResultValue = 1234;
  EXPECT_EQ(GetEvents(&r), 0);
  EXPECT_EQ(V(r.ResultKind), VL_RESULTKIND_ROWS);
  EXPECT_EQ(V(r.ResultValue), 0);
  EXPECT_EQ(GetEvents(&r), 0) << "acknowledging a null reference does nothing";
  Release(id);
}

TEST_F(DataCallTest, GetDataConsumesANotification) {
  probe().onGetData = [](plugin::ModuleBase&, VlCallRec*) { return 0; };
  // Source 100 + i goes with client i, so each notification can be recognised by either number;
  // the last is 159 with 59.
  for (int i = 0; i < 60; ++i) probe().PostNotification(100 + i, i);
  auto posted = host_.Posted();
  ASSERT_EQ(posted.size(), 60u);
  EXPECT_EQ(posted[0].message, static_cast<uint32_t>(VL_WM_DATA_WAITING));
  Params p;
  VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
  // The host passes the lParam of the message back in this field, and GetData replaces it with the
  // real source and client.
  r.DataSourceID = static_cast<uint32_t>(posted[59].lParam);
  EXPECT_EQ(GetData(&r), 0);
  EXPECT_EQ(V(r.DataSourceID), 159u);
  EXPECT_EQ(V(r.ClientID), 59u);
  // One consumed, then the oldest dropped down to 50.
  EXPECT_EQ(probe().NotificationList()->Count(), 50);
  r.DataSourceID = static_cast<uint32_t>(posted[59].lParam);
  // Cleared first, so a second match would show up as 59 again.
  r.ClientID = 0;
  GetData(&r);
  EXPECT_EQ(V(r.ClientID), 0u) << "a consumed notification is gone";
}

TEST(ShowOptionsDialogTest, StatusCodesAndReloadOfSharedSettings) {
  ScopedPluginClass probeClass(&ProbePlugin::Create);
  VlCallRec none = Rec(0);
  // Even without an instance the record is filled in, because the function returns nothing and
  // this is how the host learns the outcome.
  ShowOptionsDialog(&none);
  EXPECT_EQ(V(none.ResultKind), VL_RESULTKIND_INT);
  EXPECT_EQ(V(none.ResultSize), 4);
  EXPECT_EQ(V(none.ResultValue), VL_DIALOG_NO_INSTANCE);

  uint32_t a = NewInstanceId(), b = NewInstanceId(), c = NewInstanceId();
  for (uint32_t id : {a, b, c}) {
    Params p;
    // a and b share their settings location and c has its own, which decides who reloads after the
    // dialog.
    p.Text("RegistryPath", id == c ? "Other" : "Shared");
    Command(id, p, "LOAD");
  }
  Params p;
  VlCallRec r = Rec(a, p.get());
  ShowOptionsDialog(&r);
  // No handler is set yet, so there is no dialog to show.
  EXPECT_EQ(V(r.ResultValue), VL_DIALOG_NONE);

  Probe(a)->onShowOptionsDialog = [](VlCallRec*) { return true; };
  p.Text("INI-FILE", "/dialog.ini");
  // Accepting takes over the INI-FILE of the call for a and makes b reload once, since b uses the
  // same registry path.
  ShowOptionsDialog(&r);
  EXPECT_EQ(V(r.ResultValue), VL_DIALOG_ACCEPTED);
  EXPECT_EQ(Probe(a)->IniFile, "/dialog.ini");
  EXPECT_TRUE(Probe(a)->loadedFrom.empty()) << "the dialog's own instance is not reloaded";
  EXPECT_EQ(Probe(b)->loadedFrom.size(), 1u);
  EXPECT_TRUE(Probe(c)->loadedFrom.empty());

  Probe(a)->onShowOptionsDialog = [](VlCallRec*) -> bool {
    throw std::runtime_error("dialog failed");
  };
  ShowOptionsDialog(&r);
  // An exception from the dialog reaches the host as a cancelled dialog.
  EXPECT_EQ(V(r.ResultValue), VL_DIALOG_CANCELLED);
  for (uint32_t id : {a, b, c}) Release(id);
}

TEST(CustomCommandsTest, MenuExtensionListsItsCommands) {
  ScopedPluginClass probeClass(&ProbePlugin::Create);
  uint32_t id = NewInstanceId();
  // Zeroed, so an untouched first byte proves that nothing was written.
  char buffer[64] = {};
  VlCallRec r = Rec(id);
  r.Data = buffer;
  r.DataSize = sizeof buffer;
  EXPECT_EQ(GetCustomCommands(&r), 0) << "not a menu extension";
  EXPECT_EQ(V(r.ResultValue), 0);
  ProbePlugin& p = *Probe(id);
  p.CustomCommands.push_back({"A", "B", "C", 1, 2});
  // The command alone is not enough: the menu role has to be set as well, which happens next.
  EXPECT_EQ(GetCustomCommands(&r), 0) << "still not a menu extension";
  p.ModuleType |= plugin::RoleBit(VL_MTT_MENU_EXT);
  const std::string expected = "A|B|C|1|2\r\n";
  // The text is 11 bytes long and the buffer is declared as 10. The call returns 0 but reports 11
  // in ResultValue, so the host can come back with enough room.
  r.DataSize = static_cast<int32_t>(expected.size()) - 1;
  EXPECT_EQ(GetCustomCommands(&r), 0);
  EXPECT_EQ(V(r.ResultValue), static_cast<intptr_t>(expected.size()));
  EXPECT_EQ(buffer[0], 0) << "nothing written into a short buffer";
  // Exactly 11 is enough because no terminating zero is counted, which is why the comparison gives
  // the length.
  r.DataSize = static_cast<int32_t>(expected.size());
  EXPECT_EQ(GetCustomCommands(&r), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(std::string(buffer, expected.size()), expected);
  r.Data = nullptr;
  r.DataSize = 100;
  EXPECT_EQ(GetCustomCommands(&r), 0) << "a null buffer is never written";
  Release(id);
}

}  // namespace
}  // namespace vorlane::testing

namespace vorlane::testing {
namespace {

TEST_F(DataCallTest, EachHostThreadGetsItsOwnRows) {
  // Rows a call returns stay intact while another thread's call fills its own.
  probe().onProcessData = [](plugin::ModuleBase& p, VlCallRec* rec) {
    VlParamsList* rows = p.DataRows.Mine();
    // The list is kept between calls on the same thread, so old rows must go before new ones are
    // added.
    sdk::Clear(rows);
    sdk::Add(rows, "CLIENT", sdk::Variant::Int(static_cast<int32_t>(rec->ClientID)).get());
    sdk::NewRow(rows);
    return 0;
  };
  auto call = [&](uint32_t client) {
    Params p;
    VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
    r.ClientID = client;
    ProcessData(&r);
    // The record and parameters end here, but the list belongs to the instance, so the address
    // stays good after the return.
    return reinterpret_cast<VlParamsList*>(V(r.ResultValue));
  };
  VlParamsList* mine = call(1);
  VlParamsList* theirs = nullptr;
  std::thread other([&] { theirs = call(2); });
  // Joined before theirs is read; its rows are still there although the thread that filled them
  // has ended.
  other.join();
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(mine, theirs);
  // The CLIENT item plus the row end that follows it.
  ASSERT_EQ(mine->Count, 2);
  EXPECT_EQ(mine->Items[0]->Value.u.lVal, 1) << "the other thread's call left this row alone";
  EXPECT_EQ(theirs->Items[0]->Value.u.lVal, 2);
}

}  // namespace
}  // namespace vorlane::testing

namespace vorlane::testing {
namespace {

TEST_F(DataCallTest, UnloadLetsARunningCallFinishBeforeFreeingItsRows) {
  // Real time: UNLOAD must really wait for the call, not time out at once.
  std::atomic<bool> inside{false}, leave{false};
  std::atomic<bool> rowsAlive{false};
  probe().onProcessData = [&](plugin::ModuleBase& p, VlCallRec*) {
    // Fetched before UNLOAD starts and used after it has begun, which is the span in which the
    // list must not be freed.
    VlParamsList* rows = p.DataRows.Mine();
    inside = true;
    while (!leave) std::this_thread::yield();
    sdk::Add(rows, "A", sdk::Variant::Int(1).get());  // still ours to fill
    rowsAlive = rows->Signature == VL_LIST_SIGNATURE;
    return 0;
  };
  std::thread running([&] {
    Params p;
    VlCallRec r = Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
    ProcessData(&r);
  });
  while (!inside) std::this_thread::yield();
  // On a thread of its own because UNLOAD blocks until the call ends, and this thread has to let
  // the call go.
  std::thread unloader([&] {
    Params unload;
    Command(id_, unload, "UNLOAD");
  });
  while (!probe().Closing.load()) std::this_thread::yield();
  // Set only once the instance is seen closing, so the call finishes while UNLOAD is already under
  // way.
  leave = true;
  running.join();
  unloader.join();
  EXPECT_TRUE(rowsAlive.load());
  EXPECT_EQ(probe().DataRows.Mine(), nullptr) << "freed once the call was done";
}

}  // namespace
}  // namespace vorlane::testing
