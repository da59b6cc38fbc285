// The data entries (ProcessData, GetData, GetEvents) and the entries that
// deliver into host buffers (ShowOptionsDialog, GetLogEx, GetCustomCommands),
// including reading what the module hands back with the host's own code.
#include "host.h"

#include <cctype>
#include <cstring>

using namespace vlhost;

namespace {

constexpr uint8_t kParser = role(VL_MTT_DATA_PARSER);
constexpr uint8_t kExport = role(VL_MTT_DATA_EXPORT);
constexpr uint8_t kQuery = role(VL_MTT_DATA_QUERY);

bool isRegistryGuid(const std::string& s) {
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

bool onProcessHeap(const void* block) { return HeapValidate(GetProcessHeap(), 0, const_cast<void*>(block)) != 0; }

TEST(ProcessData, WithoutRolesAnswersZeroAndNeverHandsBackTheInput) {
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "loaded" : "before LOAD");
    Instance inst;
    if (loaded) {
      ASSERT_EQ(inst.load(), 0);
    }
    HostList p;
    char bytes[] = "abc";
    VlCallRec r = inst.rec(p.get());
    r.DataKind = VL_DATAKIND_BYTES;
    r.DataSize = 3;
    r.Data = bytes;
    r.ResultValue = 99;
    EXPECT_EQ(dll().ProcessData(&r), 0);
    EXPECT_EQ(r.Data, nullptr);
    EXPECT_EQ(r.ResultValue, 0);
  }
}

// An export call without data is answered 0 without reaching the data
// handler (which, loaded but without data sources, would refuse with -1).
TEST(ProcessData, ExportCallWithoutDataIsNotProcessed) {
  Instance inst;
  ASSERT_EQ(inst.load(), 0);
  for (uint8_t roles : {kExport, uint8_t(kExport | kParser)}) {
    for (bool emptyList : {false, true}) {
      SCOPED_TRACE(std::string(emptyList ? "empty rows list" : "no data") + ", roles " + std::to_string(roles));
      HostList p;
      HostList rows = HostList::rows();
      VlCallRec r = inst.rec(p.get(), roles);
      r.DataKind = emptyList ? VL_DATAKIND_LIST : VL_DATAKIND_BYTES;
      r.Data = emptyList ? rows.get() : nullptr;
      r.ResultValue = 99;
      EXPECT_EQ(dll().ProcessData(&r), 0);
      EXPECT_EQ(r.Data, nullptr);
      EXPECT_EQ(r.ResultValue, 0);
      EXPECT_EQ(rows.count(), 0);
    }
  }
}

TEST(GetData, AnswersZeroAndResetsTheResult) {
  Instance inst;
  ASSERT_EQ(inst.load(), 0);
  for (uint8_t roles : {uint8_t{0}, kParser}) {
    SCOPED_TRACE(int{roles});
    HostList p;
    char buffer[] = "host";
    VlCallRec r = inst.rec(p.get(), roles);
    r.DataKind = VL_DATAKIND_BYTES;
    r.DataSize = 4;
    r.Data = buffer;
    r.ResultValue = 99;
    EXPECT_EQ(dll().GetData(&r), 0);
    EXPECT_EQ(r.ResultValue, 0);
    if (roles) {
      EXPECT_EQ(r.Data, nullptr) << "nothing to deliver: no data block";
    }
  }
}

// An export call's rows list gets its last row terminated, in the host's own
// list: the module recognises the host's class by name only, grows the host's
// item array and adds an item the host can read and free.
struct RowEndCase {
  const char* label;
  const char* listClass;
  std::vector<const char*> items;  // "$NEW_ROW$" and "$new_row$" get Null values
  uint8_t roles;
  bool terminated;
};

const RowEndCase kRowEnds[] = {
    {"open_last_row", "TdekRowsParamsList", {"A", "B", VL_NEW_ROW, "A", "B"}, kExport, true},
    {"class_name_in_other_case", "TDEKROWSPARAMSLIST", {"A"}, kExport, true},
    {"row_end_name_compared_exactly", "TdekRowsParamsList", {"A", "$new_row$"}, kExport, true},
    {"already_terminated", "TdekRowsParamsList", {"A", VL_NEW_ROW}, kExport, false},
    {"plain_parameter_list", "TdekParamsList", {"A"}, kExport, false},
    {"other_class_name", "TdekRowsParamsListEx", {"A"}, kExport, false},
    {"without_export_role", "TdekRowsParamsList", {"A"}, kParser, false},
    {"empty_rows_list", "TdekRowsParamsList", {}, kExport, false},
    {"empty_rows_list_for_query", "TdekRowsParamsList", {}, kExport | kQuery, false},
};

class RowEnd : public ::testing::TestWithParam<RowEndCase> {};

TEST_P(RowEnd, TerminatesTheLastRowOfAHostRowsList) {
  const RowEndCase& c = GetParam();
  HostClass cls(c.listClass);
  // Full to capacity, so that an appended item needs a larger item array.
  HostList data(cls, static_cast<int32_t>(c.items.size()));
  for (const char* name : c.items) {
    if (std::string(name) == VL_NEW_ROW || std::string(name) == "$new_row$")
      data.null(name);
    else
      data.text(name, "value");
  }
  std::vector<VlParamsListItem*> hostItems(data.get()->Items, data.get()->Items + data.count());

  Instance inst;
  HostList p;
  VlCallRec r = inst.rec(p.get(), c.roles);
  r.DataKind = VL_DATAKIND_LIST;
  r.Data = data.get();
  int32_t rc = dll().ProcessData(&r);
  EXPECT_NE(rc, -3);
  EXPECT_EQ(r.Data, nullptr) << "the host's input never comes back as output";

  std::vector<std::string> expected(c.items.begin(), c.items.end());
  if (c.terminated) expected.push_back(VL_NEW_ROW);
  ASSERT_EQ(data.names(), expected);
  EXPECT_EQ(data.get()->Signature, VL_LIST_SIGNATURE);
  for (size_t i = 0; i < hostItems.size(); ++i) EXPECT_EQ(data.item(static_cast<int32_t>(i)), hostItems[i]);
  if (!c.terminated) return;

  const VlParamsList* list = data.get();
  EXPECT_GE(list->Capacity, list->Count);
  EXPECT_TRUE(onProcessHeap(list->Items)) << "the grown item array is on the process heap";
  const VlParamsListItem* added = data.item(data.count() - 1);
  EXPECT_TRUE(onProcessHeap(added));
  EXPECT_EQ(ClassNameOf(added), "TdekParamsListItem");
  EXPECT_TRUE(isHeapText(added->Name));
  EXPECT_TRUE(isHeapText(added->LowerName));
  EXPECT_EQ(textOf(added->LowerName), "$new_row$");
  EXPECT_EQ(added->State, 2);
  EXPECT_EQ(added->Value.vt, VL_VT_NULL);
}

INSTANTIATE_TEST_SUITE_P(ExportCalls, RowEnd, ::testing::ValuesIn(kRowEnds),
                         [](const ::testing::TestParamInfo<RowEndCase>& tested) { return tested.param.label; });

// Before LOAD there is no list: a null ResultValue acknowledges the null
// reference (nothing to do); any other value gets the null reference.
TEST(GetEvents, BeforeLoadHandsOverANullReference) {
  Instance inst;
  HostList p;
  VlCallRec r = inst.rec(p.get());
  EXPECT_EQ(dll().GetEvents(&r), 0);
  EXPECT_EQ(r.ResultValue, 0);

  r.ResultKind = 0;
  r.ResultValue = 0x1234;  // e.g. a reference kept from an earlier instance
  EXPECT_EQ(dll().GetEvents(&r), 0);
  EXPECT_EQ(r.ResultKind, VL_RESULTKIND_ROWS);
  EXPECT_EQ(r.ResultValue, 0);
}

TEST(GetEvents, HandsOverTheRowsListUntilAcknowledged) {
  Instance inst, other;
  ASSERT_EQ(inst.load(), 0);
  ASSERT_EQ(other.load(), 0);
  HostList p;
  VlCallRec r = inst.rec(p.get());
  ASSERT_EQ(dll().GetEvents(&r), 0);
  ASSERT_EQ(r.ResultKind, VL_RESULTKIND_ROWS);
  ASSERT_NE(r.ResultValue, 0);
  const intptr_t ref = r.ResultValue;

  // Read with the host's own code, through the class slot.
  const auto* rows = reinterpret_cast<const VlParamsList*>(ref);
  EXPECT_EQ(ClassNameOf(rows), "TdekRowsParamsList");
  EXPECT_EQ(rows->Signature, VL_LIST_SIGNATURE);
  EXPECT_EQ(rows->Count, 0) << "nothing in this module adds events";
  EXPECT_GE(rows->Capacity, rows->Count);
  EXPECT_EQ(rows->Tag, 0);
  EXPECT_TRUE(isHeapText(rows->ListID));
  EXPECT_TRUE(isRegistryGuid(textOf(rows->ListID))) << textOf(rows->ListID);
  EXPECT_TRUE(onProcessHeap(rows)) << "list objects live on the process heap";

  EXPECT_EQ(dll().GetEvents(&r), 0) << "acknowledgement";
  EXPECT_EQ(r.ResultValue, ref);
  EXPECT_EQ(rows->Signature, VL_LIST_SIGNATURE) << "emptied, not destroyed";
  EXPECT_EQ(rows->Count, 0);

  for (intptr_t notTheReference : {intptr_t{0}, ref + 8}) {
    r.ResultValue = notTheReference;
    EXPECT_EQ(dll().GetEvents(&r), 0);
    EXPECT_EQ(r.ResultValue, ref) << "the same list is handed over again";
  }

  intptr_t otherRef = 0;
  EXPECT_EQ(other.getEvents(otherRef), 0);
  EXPECT_NE(otherRef, 0);
  EXPECT_NE(otherRef, ref) << "each instance has its own events list";
}

TEST(ShowOptionsDialog, ReportsNoDialogOrNoInstance) {
  const struct {
    const char* what;
    bool instance;
    bool loaded;
    bool params;
    intptr_t expected;
  } cases[] = {
      // An instance shows its options dialog: dialog_test.cpp drives those.
      {"InstanceID 0", false, false, true, VL_DIALOG_NO_INSTANCE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instance inst;
    if (c.loaded) {
      ASSERT_EQ(inst.load(), 0);
    }
    HostList p;
    p.text("INI-FILE", inst.iniFile()).text("LANGUAGE", "EN").integer("OWNERFORM", 0);
    VlCallRec r = c.instance ? inst.rec(c.params ? p.get() : nullptr) : callRec(0, p.get());
    r.ResultKind = 0;
    r.ResultSize = 0;
    r.ResultValue = 77;
    dll().ShowOptionsDialog(&r);
    EXPECT_EQ(r.ResultKind, VL_RESULTKIND_INT);
    EXPECT_EQ(r.ResultSize, 4);
    EXPECT_EQ(r.ResultValue, c.expected);
  }
}

// GetLogEx and GetCustomCommands deliver nothing here: 0, the needed length 0,
// and the host's buffer untouched.
TEST(BufferEntries, DeliverNothingWithoutLinesOrCommands) {
  const struct {
    const char* name;
    Exports::RecFn fn;
  } entries[] = {{"GetLogEx", dll().GetLogEx}, {"GetCustomCommands", dll().GetCustomCommands}};
  for (const auto& entry : entries) {
    for (int32_t capacity : {0, 64}) {
      SCOPED_TRACE(std::string(entry.name) + " buffer " + std::to_string(capacity));
      Instance inst;  // no message window known: no log line can wait either
      HostList p;
      char buffer[64];
      std::memset(buffer, 'x', sizeof buffer);
      VlCallRec r = inst.rec(p.get());
      r.DataKind = VL_DATAKIND_BYTES;
      r.DataSize = capacity;
      r.Data = capacity ? buffer : nullptr;
      r.ResultKind = 0;
      r.ResultValue = 55;
      EXPECT_EQ(entry.fn(&r), 0);
      EXPECT_EQ(r.ResultValue, 0);
      EXPECT_EQ(r.ResultKind, VL_RESULTKIND_INT);
      EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
    }
  }
}

}  // namespace
