// The host's lists in the layout of <vorlane/sdk.h>, and the reading of the
// rows lists the module returns (a corrupt one is refused, not read).
#include <gtest/gtest.h>

#include <cstring>

#include "io/host_io.h"
#include "client/plugin.h"
#include "client/sdk_lists.h"

namespace vlhost {
namespace {

// The module sees only memory, so the list is checked through its raw fields first and through the
// wrapper's own lookups afterwards.
TEST(HostLists, LayoutAsTheModuleReadsIt) {
  ParamsList p;
  p.Text("COMMAND", "LOAD").Int("RESULT", 7).Handle("HANDLE", 0x12345678u).Null("X");
  const VlParamsList* l = p.get();
  EXPECT_EQ(l->Signature, VL_LIST_SIGNATURE);
  EXPECT_EQ(ClassNameOf(l), "TdekParamsList");
  ASSERT_EQ(l->Count, 4);
  ASSERT_GE(l->Capacity, l->Count);
  EXPECT_EQ(TextValue(l->ListID).front(), '{');
  const VlParamsListItem* it = l->Items[0];
  EXPECT_EQ(ClassNameOf(it), "TdekParamsListItem");
  EXPECT_EQ(TextValue(it->Name), "COMMAND");
  EXPECT_EQ(TextValue(it->LowerName), "command");
  EXPECT_EQ(it->State, 2);
  ASSERT_EQ(it->Value.vt, VL_VT_BSTR);
  EXPECT_EQ(io::BstrLength(it->Value.u.bstrVal), 4u);
  // Ten bytes are four UTF-16 units and the NUL, two bytes each, while the length checked above
  // counts only the four units.
  EXPECT_EQ(std::memcmp(it->Value.u.bstrVal, u"LOAD", 10), 0) << "UTF-16 with its NUL";
  // Texts carry their header: code page 0, one byte a character, a count.
  const auto* h = reinterpret_cast<const VlTextHeader*>(it->Name - sizeof(VlTextHeader));
  EXPECT_EQ(h->elementSize, 1);
  EXPECT_EQ(h->refCount, 1);
  // The count leaves out the terminating NUL, which sits at index 7 just behind the text.
  EXPECT_EQ(h->length, 7);
  EXPECT_EQ(it->Name[7], '\0');
  // A handle is as wide as the module reads handles.
  const VlVariant* handle = p.Find("handle");
  ASSERT_TRUE(handle);
  // The value is below 2^31, so it reads back as the same positive number from either width.
  EXPECT_EQ(handle->vt, sizeof(void*) == 4 ? VL_VT_I4 : VL_VT_I8);
  EXPECT_EQ(Value::FromVariant(*handle).i, 0x12345678);
  EXPECT_EQ(p.Find("x")->vt, VL_VT_NULL);
  EXPECT_EQ(p.TextOf("Command"), "LOAD");
  EXPECT_FALSE(p.TextOf("RESULT")) << "not a text";
  EXPECT_FALSE(p.Find("MISSING"));
}

TEST(HostLists, GrowsPastItsCapacity) {
  ParamsList p;
  auto name = [](char prefix, int i) {
    std::string s(1, prefix);
    s += std::to_string(i);
    return s;
  };
  for (int i = 0; i < 100; ++i) p.Int(name('N', i), i);
  ASSERT_EQ(p.get()->Count, 100);
  // The names were added with a capital N and are looked up with a small one, so this also shows
  // that lookups still ignore case after the list has grown.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Value::FromVariant(*p.Find(name('n', i))).i, i);
}

// A rows list built the way the module builds one, on the shared heap.
class RowsList {
 public:
  // Only the class reference is exchanged; items are still added and freed by the ordinary list,
  // whose layout the two kinds share.
  RowsList() { list_.get()->ClassRef = RowsListClass().ref(); }
  RowsList& Add(const std::string& name, Variant v) {
    list_.Add(name, std::move(v));
    return *this;
  }
  // A row end is itself an item, named VL_NEW_ROW with a Null value, so it adds to Count like a
  // column does.
  RowsList& NewRow() { return Add(VL_NEW_ROW, Variant::Null()); }
  VlParamsList* get() { return list_.get(); }

 private:
  ParamsList list_;
};

TEST(HostLists, RowsAreSplitAtTheRowEnds) {
  RowsList l;
  l.Add("A", Variant::Int(1)).Add("B", Variant::Text("x")).NewRow().Add("A", Variant::Int(2)).NewRow().NewRow().Add(
      "A", Variant::Int(3));
  EXPECT_EQ(ClassNameOf(l.get()), "TdekRowsParamsList");
  RowSet rows = ReadRows(l.get());
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[0][1].name, "B");
  EXPECT_EQ(rows[0][1].value.text, u"x");
  EXPECT_EQ(rows[1][0].value.i, 2);
  EXPECT_TRUE(rows[2].empty()) << "an empty row is a row";
  EXPECT_EQ(rows[3][0].value.i, 3) << "a last row without its end is kept";
}

// The module names row items in its single-byte text, as it names the
// items it publishes; the host compares and prints both as UTF-8.
TEST(HostLists, NamesBeyondAsciiComeOutAsUtf8) {
  RowsList l;
  l.Add("TEMP_\xE9", Variant::Int(1)).Add("T", Variant::Int(2)).NewRow();
  RowSet rows = ReadRows(l.get());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].name, "TEMP_\xC3\xA9");
  EXPECT_EQ(rows[0][1].name, "T");
  EXPECT_EQ(ParseItemsText("Caption|TEMP_\xE9|Float|").at(0).name, rows[0][0].name);
}

// The compact form for the writer's thread unpacks to exactly the rows
// read directly: every kind of value, texts of any length, the names by
// position, the kept fields only, the rows' ends.
TEST(HostLists, PackedRowsUnpackToTheRowsReadDirectly) {
  RowsList l;
  l.Add("N", Variant::Int(-7)).Add("T", Variant::Text("h\xC3\xA9llo")).Add("D", Variant::Int(0)).Add("E", Variant::Text(""));
  l.Add("NAME_\xE9", Variant::Int64(1ll << 40)).Add("X", Variant::Null()).NewRow().NewRow();
  l.Add("N", Variant::Int(2)).Add("T", Variant::Text(std::string(300, 'z'))).Add("D", Variant::Int(0));
  // The same position under another name, in the same call.
  l.Add("F", Variant::Int(3)).NewRow().Add("N", Variant::Int(4));
  VlParamsListItem** items = l.get()->Items;
  items[2]->Value.vt = VL_VT_R8;
  items[2]->Value.u.dblVal = 21.53;
  items[10]->Value.vt = VL_VT_DATE;
  items[10]->Value.u.date = 45429.5;
  ClearVariant(items[3]->Value);  // its text freed first
  items[3]->Value.vt = VL_VT_BOOL;
  items[3]->Value.u.boolVal = -1;
  auto same = [](const RowSet& a, const RowSet& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
      ASSERT_EQ(a[r].size(), b[r].size()) << "row " << r;
      for (std::size_t f = 0; f < a[r].size(); ++f) {
        const Field &x = a[r][f], &y = b[r][f];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.value.kind, y.value.kind) << x.name;
        EXPECT_EQ(x.value.vt, y.value.vt) << x.name;
        EXPECT_EQ(x.value.i, y.value.i) << x.name;
        EXPECT_EQ(x.value.d, y.value.d) << x.name;
        EXPECT_EQ(x.value.b, y.value.b) << x.name;
        EXPECT_EQ(x.value.text, y.value.text) << x.name;
      }
    }
  };
  for (const std::vector<std::string>& keep : {std::vector<std::string>{}, std::vector<std::string>{"T", "F", "NAME_\xE9"}}) {
    SCOPED_TRACE(keep.size());
    RowSet direct;
    direct.KeepOnly(keep);
    ReadRows(l.get(), direct);
    PackedRows packed;
    packed.KeepOnly(keep);
    RowSet unpacked;
    // Twice into the same storage, as a batch is used again.
    for (int pass = 0; pass < 2; ++pass) {
      ReadRows(l.get(), packed);
      packed.Unpack(unpacked);
      same(direct, unpacked);
    }
    EXPECT_EQ(unpacked.size(), 4u);
  }
  RowSet all;
  PackedRows packed;
  ReadRows(l.get(), packed);
  packed.Unpack(all);
  EXPECT_EQ(all[0][4].name, "NAME_\xC3\xA9");
  EXPECT_EQ(all[2][3].name, "F") << "a later name at a position";
  EXPECT_EQ(all[0][3].name, "E") << "leaves the earlier rows' name";
  EXPECT_EQ(FormatValue(all[0][2].value, ItemType::Float), "21.53");
}

TEST(HostLists, ACorruptListIsRefused) {
  RowsList l;
  l.Add("A", Variant::Int(1)).NewRow();
  VlParamsList* raw = l.get();
  // One field is broken at a time and restored before the next, so each refusal has a single
  // cause. The list must be whole again at the end, both for the last read and for its destructor.
  raw->Signature = 0;
  EXPECT_THROW(ReadRows(raw), HostError);
  raw->Signature = VL_LIST_SIGNATURE;
  int32_t count = raw->Count;
  raw->Count = -1;
  EXPECT_THROW(ReadRows(raw), HostError);
  raw->Count = count;
  EXPECT_THROW(ReadRows(nullptr), HostError);
  EXPECT_EQ(ReadRows(raw).size(), 1u);
}

TEST(HostLists, EmptyingAListFreesItsItems) {
  // The sanitizer build tells a leak or a double free here.
  RowsList l;
  l.Add("A", Variant::Text("text")).NewRow().Add("B", Variant::Int(1)).NewRow();
  // This frees the items but not the list, which RowsList still owns and fills again below.
  EmptyModuleList(l.get());
  EXPECT_EQ(l.get()->Count, 0);
  EXPECT_TRUE(ReadRows(l.get()).empty());
  l.Add("C", Variant::Int(2)).NewRow();
  EXPECT_EQ(ReadRows(l.get()).size(), 1u) << "the list is usable afterwards";
}

TEST(HostLists, TextReferencesAreCounted) {
  VlText t = NewText("abc");
  auto* h = reinterpret_cast<VlTextHeader*>(t - sizeof(VlTextHeader));
  // The second reference is taken by hand, so the first release only counts down and the text may
  // still be read. The second release gives up the last reference; t must not be used after it.
  ++h->refCount;
  ReleaseText(t);
  EXPECT_EQ(TextValue(t), "abc") << "still referenced once";
  ReleaseText(t);
  // The empty text has no block at all: it is a null pointer, and TextValue turns null back into
  // "".
  EXPECT_EQ(NewText(""), nullptr);
  EXPECT_EQ(TextValue(nullptr), "");
}

}  // namespace
}  // namespace vlhost
