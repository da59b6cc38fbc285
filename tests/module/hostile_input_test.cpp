// Hostile host input at the boundary: call records and parameter lists a
// careless or broken host could hand over, through the exports.  Each call
// gets the code the boundary promises and writes nothing outside the
// host's blocks, which sit between guard bytes (ASan sees the rest).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "support/loaded_module.h"

namespace vorlane::testing {
namespace {

constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 32;

// Bytes the host owns, with guard bytes on both sides.
class GuardedBlock {
 public:
  explicit GuardedBlock(std::size_t size, unsigned char guard = kGuard)
      : bytes_(size + 2 * kGuardBytes, guard), size_(size), guard_(guard) {
    std::fill(data(), data() + size, 0);
  }
  unsigned char* data() { return bytes_.data() + kGuardBytes; }
  std::size_t size() const { return size_; }
  bool Intact() const {
    for (std::size_t i = 0; i < kGuardBytes; ++i)
      if (bytes_[i] != guard_ || bytes_[kGuardBytes + size_ + i] != guard_) return false;
    return true;
  }

 private:
  std::vector<unsigned char> bytes_;
  std::size_t size_;
  unsigned char guard_;
};

// A call record in guarded memory.
class GuardedRec {
 public:
  explicit GuardedRec(const VlCallRec& init, unsigned char guard = kGuard) : block_(sizeof(VlCallRec), guard) {
    std::memcpy(block_.data(), &init, sizeof init);
  }
  VlCallRec* get() { return reinterpret_cast<VlCallRec*>(block_.data()); }
  bool Intact() const { return block_.Intact(); }

 private:
  GuardedBlock block_;
};

enum class Entry { Command, ProcessData, GetData, GetEvents, GetLogEx };

int32_t CallEntry(Entry e, VlCallRec* rec) {
  switch (e) {
    case Entry::Command: return ExecutePluginCommand(rec);
    case Entry::ProcessData: return ProcessData(rec);
    case Entry::GetData: return GetData(rec);
    case Entry::GetEvents: return GetEvents(rec);
    case Entry::GetLogEx: return GetLogEx(rec);
  }
  return 0;
}

class HostileInputTest : public ::testing::Test {
 protected:
  LoadedModule module_;
  platform::posix::FakeHostWindow& host_ = module_.host;
  const uint32_t id_ = module_.id;

  void SetUp() override { ASSERT_TRUE(module_.Start("")); }

  int32_t SetState(std::string_view sources) { return module_.SetState(sources); }
  VlCallRec DataRec(VlParamsList* params, std::string_view bytes, uint32_t client = 0) {
    return module_.Data(params, bytes, client);
  }
  void Log(const std::string& line) {
    VlCallRec r = Rec(id_);
    plugin::FindPlugin(&r)->Log(0, line);
  }
  // The instance still parses after whatever went before.
  void ExpectStillWorking() {
    Params p;
    std::string bytes = "ok\r";
    VlCallRec r = DataRec(p.get(), bytes);
    EXPECT_EQ(ProcessData(&r), 10) << "ok<{[::]}>";
  }
};

TEST_F(HostileInputTest, MalformedRecordsAndListsGetTheirCodes) {
  Params good;
  Params dead;  // its signature is broken below and mended before it is freed
  Params number;
  number.Int("COMMAND", 7);
  Params null;
  null.Null("COMMAND");
  Params itemsNumber;
  itemsNumber.Text("COMMAND", "SET-ITEMS").Int("ITEMS", 5);
  Params itemsNull;
  itemsNull.Text("COMMAND", "SET-ITEMS").Null("ITEMS");
  Params noCommand;
  noCommand.Text("RESULT", "x");
  Params mostNegative;
  mostNegative.Text("COMMAND", "SET-STATE").Text("RESULT", "-9223372036854775808");
  Params beyondInt64;
  beyondInt64.Text("COMMAND", "SET-STATE").Text("RESULT", "18446744073709551615");
  std::string bytes = "A\rB";

  struct Case {
    const char* what;
    Entry entry;
    std::function<void(VlCallRec&)> shape;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"RecSize one short", Entry::Command, [&](VlCallRec& r) { r.RecSize = sizeof(VlCallRec) - 1; }, -1},
      {"RecSize one long", Entry::Command, [&](VlCallRec& r) { r.RecSize = sizeof(VlCallRec) + 1; }, -1},
      {"RecSize 0", Entry::ProcessData, [&](VlCallRec& r) { r.RecSize = 0; }, -1},
      {"RecSize one long", Entry::GetData, [&](VlCallRec& r) { r.RecSize = sizeof(VlCallRec) + 1; }, -1},
      {"RecSize all ones", Entry::GetEvents, [&](VlCallRec& r) { r.RecSize = 0xFFFFFFFF; }, -1},
      {"no Params, no release", Entry::Command, [&](VlCallRec& r) { r.Params = nullptr; }, -1},
      {"no Params, no release", Entry::ProcessData, [&](VlCallRec& r) { r.Params = nullptr; }, -1},
      {"no Params, no release", Entry::GetData, [&](VlCallRec& r) { r.Params = nullptr; }, -1},
      {"signature 0", Entry::Command, [&](VlCallRec& r) { r.Params = dead.get(); }, -3},
      {"signature 0", Entry::ProcessData, [&](VlCallRec& r) { r.Params = dead.get(); }, -3},
      {"Data null with DataSize 1 MiB", Entry::ProcessData,
       [&](VlCallRec& r) {
         r.Data = nullptr;
         r.DataSize = 1 << 20;
       },
       0},
      {"DataSize negative", Entry::ProcessData, [&](VlCallRec& r) { r.DataSize = -3; }, 0},
      {"DataSize INT32_MIN", Entry::ProcessData, [&](VlCallRec& r) { r.DataSize = INT32_MIN; }, 0},
      {"a list announced as bytes", Entry::ProcessData,
       [&](VlCallRec& r) {
         r.DataKind = VL_DATAKIND_LIST;
         r.Data = good.get();
       },
       0},
      {"GetLogEx: Data null with DataSize 1 MiB", Entry::GetLogEx,
       [&](VlCallRec& r) {
         r.Data = nullptr;
         r.DataSize = 1 << 20;
       },
       0},
      {"GetLogEx: capacity negative", Entry::GetLogEx, [&](VlCallRec& r) { r.DataSize = -1; }, 0},
      {"COMMAND a number", Entry::Command, [&](VlCallRec& r) { r.Params = number.get(); }, -2},
      {"COMMAND Null", Entry::Command, [&](VlCallRec& r) { r.Params = null.get(); }, -1},
      {"no COMMAND", Entry::Command, [&](VlCallRec& r) { r.Params = noCommand.get(); }, -1},
      // A state given as text at the ends of Int64; ModuleTypes 0 switches
      // no role.
      {"RESULT -2^63 as text", Entry::Command,
       [&](VlCallRec& r) {
         r.Params = mostNegative.get();
         r.ModuleTypes = 0;
       },
       0},
      {"RESULT beyond Int64 as text", Entry::Command,
       [&](VlCallRec& r) {
         r.Params = beyondInt64.get();
         r.ModuleTypes = 0;
       },
       -3},
      {"ITEMS a number", Entry::Command, [&](VlCallRec& r) { r.Params = itemsNumber.get(); }, -1},
      {"ITEMS Null", Entry::Command, [&](VlCallRec& r) { r.Params = itemsNull.get(); }, -1},
      {"InstanceID 0", Entry::ProcessData, [&](VlCallRec& r) { r.InstanceID = 0; }, -1},
      {"null record", Entry::Command, nullptr, -1},
      {"null record", Entry::ProcessData, nullptr, -1},
      {"null record", Entry::GetLogEx, nullptr, 0},
  };
  // Log lines wait in the queue, so GetLogEx has text it must not write.
  host_.SetMode(platform::posix::FakeHostWindow::Mode::Refuse);
  Log("queued line");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dead.get()->Signature = 0;
    GuardedRec rec(DataRec(good.get(), bytes));
    int32_t result;
    if (c.shape) {
      c.shape(*rec.get());
      result = CallEntry(c.entry, rec.get());
    } else {
      result = CallEntry(c.entry, nullptr);
    }
    dead.get()->Signature = VL_LIST_SIGNATURE;
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(rec.Intact()) << "written outside the call record";
    if (c.entry == Entry::ProcessData && result == 0 && c.shape) {
      void* data = V(rec.get()->Data);
      EXPECT_EQ(data, nullptr) << "the host's input is not handed back";
    }
  }
  EXPECT_EQ(good.get()->Count, 0) << "the host's list is left alone";
  ExpectStillWorking();
}

// The log text goes to the host's buffer only when it fits, and never a
// byte past the capacity (no terminating NUL either).
TEST_F(HostileInputTest, TheLogGoesOnlyIntoABufferItFits) {
  host_.SetMode(platform::posix::FakeHostWindow::Mode::Refuse);
  Log("first");
  Log("second");
  const std::string text = "\x01Vorlane. first\r\n\x01Vorlane. second\r\n";
  for (int32_t capacity : {0, 1, static_cast<int32_t>(text.size()) - 1}) {
    SCOPED_TRACE(capacity);
    GuardedBlock buffer(static_cast<std::size_t>(capacity));
    GuardedRec rec(Rec(id_));
    rec.get()->Data = buffer.data();
    rec.get()->DataSize = capacity;
    EXPECT_EQ(GetLogEx(rec.get()), 0);
    EXPECT_EQ(V(rec.get()->ResultValue), static_cast<intptr_t>(text.size())) << "the size it needs";
    EXPECT_TRUE(buffer.Intact());
    EXPECT_TRUE(rec.Intact());
    EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + capacity, [](unsigned char c) { return c == 0; }));
  }
  GuardedBlock exact(text.size());
  GuardedRec rec(Rec(id_));
  rec.get()->Data = exact.data();
  rec.get()->DataSize = static_cast<int32_t>(text.size());
  ASSERT_EQ(GetLogEx(rec.get()), static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(exact.data()), text.size()), text);
  EXPECT_TRUE(exact.Intact());
}

// ClientName fills all 50 characters: the name ends there, whatever follows
// the record.
TEST_F(HostileInputTest, AClientNameWithoutNulEndsAtFiftyCharacters) {
  Params p;
  std::string bytes = "x\r";
  // Dots after the record: a read past the name would find one and make a
  // longer short name.
  GuardedRec rec(DataRec(p.get(), bytes, 3), '.');
  std::string name = std::string(49, 'a') + ":";
  std::memcpy(rec.get()->ClientName, name.data(), 50);
  ASSERT_EQ(ProcessData(rec.get()), 9);
  auto* rows = reinterpret_cast<VlParamsList*>(V(rec.get()->ResultValue));
  ASSERT_TRUE(rows);
  sdk::Variant v;
  sdk::GetValue(rows, "DATA_SOURCE_NAME", v.get());
  EXPECT_EQ(sdk::VariantToText(v.get()), std::string(49, 'a'));
  EXPECT_TRUE(rec.Intact());
}

// Ten megabytes of random bytes as the data source list, with one good
// line in the middle: the good line is taken, the garbage skipped, and the
// instance keeps working.
TEST_F(HostileInputTest, TenMegabytesOfGarbageAsDataSources) {
  std::mt19937 random(99);
  std::string garbage(10u << 20, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  garbage.replace(garbage.size() / 2, 0, "\r\n7;COM1;Port COM1\r\n");
  EXPECT_EQ(SetState(garbage), 0);
  ExpectStillWorking();
  EXPECT_EQ(SetState("7;COM1;Port COM1"), 0);
  ExpectStillWorking();
}

// Identifiers that do not fit 32 bits are no identifiers: skipped, never
// wrapped into some other source's number.
TEST_F(HostileInputTest, DataSourceIdentifiersBeyond32BitsAreSkipped) {
  ASSERT_EQ(SetState("18446744073709551614;WRAPPED;x\r\n-9223372036854775808;MIN;x\r\n"
                     "4294967303;SEVEN;x\r\n7;COM1;Port COM1"),
            0);
  Params p;
  std::string bytes = "x\r";
  for (uint32_t source : {static_cast<uint32_t>(-2), 0u}) {
    VlCallRec r = DataRec(p.get(), bytes);
    r.DataSourceID = source;
    EXPECT_EQ(ProcessData(&r), -1) << "no worker for source " << static_cast<int32_t>(source);
  }
  ExpectStillWorking();
}

}  // namespace
}  // namespace vorlane::testing
