/*
 * Checks the parameter lists through the raw VlParamsList struct: look-up by name, adding,
 * replacing, copying and clearing items, and rows lists, where a VL_NEW_ROW item ends a row. The
 * Params helper builds a list, free functions work on its pointer, and the tests then read Count,
 * Items and the variants directly, so the layout is under test along with the behaviour.
 * Single-byte text turns into an OLE string on its way into an item and comes back through
 * VariantToText. Ownership differs by function: Add copies its value, whereas AddShared takes it
 * over and leaves the caller's variant empty.
 */
#include "plugin/params_list.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "plugin/errors.h"
#include "test_support.h"

namespace vorlane::plugin {
namespace {

using testing::Params;

TEST(ParamsListTest, LooksUpIgnoringAsciiCaseOnly) {
  Params p;
  p.Text("COMMAND", "LOAD").Text("lower", "x").Text("\xC4rger", "umlaut");
  struct Case {
    const char* name;
    int index;
  } cases[] = {
      {"command", 0}, {"COMMAND", 0}, {"CoMmAnD", 0}, {"LOWER", 1},
      // Only ASCII letters fold in the key; the stored lower form of a
      // non-ASCII capital is not reached by its capital.
      {"\xC4rger", -1}, {"\xE4rger", 2}, {"missing", -1}, {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(IndexOf(p.get(), c.name), c.index) << c.name;
}

TEST(ParamsListTest, IndexOfHonoursRange) {
  Params p;
  p.Int("a", 1).Int("b", 2).Int("a", 3);
  // The last two arguments are an inclusive index range. A last index of -1 runs to the end and 99
  // is cut to the last item, so both find the second "a" at 2; a first index of -5 starts at 0;
  // the range 1 to 1 holds just "b", hence -1.
  EXPECT_EQ(IndexOf(p.get(), "a", 1, -1), 2);
  EXPECT_EQ(IndexOf(p.get(), "a", -5, 0), 0);
  EXPECT_EQ(IndexOf(p.get(), "a", 1, 1), -1);
  EXPECT_EQ(IndexOf(p.get(), "a", 1, 99), 2);
}

TEST(ParamsListTest, AddTrimsOnlyToDecideEmptiness) {
  Params p;
  EXPECT_EQ(Add(p.get(), "   ", Variant::Int(1).get()), nullptr);
  EXPECT_EQ(p.get()->Count, 0);
  VlParamsListItem* item = Add(p.get(), " x ", Variant::Int(1).get());
  ASSERT_NE(item, nullptr);
  // The blanks are kept in the stored name, so a look-up must include them: "x" misses and " X "
  // hits.
  EXPECT_EQ(ItemName(item), " x ");
  EXPECT_EQ(item->State, 2);
  EXPECT_EQ(IndexOf(p.get(), "x"), -1);
  EXPECT_EQ(IndexOf(p.get(), " X "), 0);
}

TEST(ParamsListTest, TextValuesAreStoredAsOleStrings) {
  Params p;
  // A single-byte text value, as a host's own run-time would pass it.
  VlText t = NewText("hello");
  VlVariant single;
  VariantInit(single);
  single.vt = kVarString;
  single.u.record.pvRecord = t;
  // The same variant goes to Add here and to SetValue further down, so both must convert a copy
  // and leave the test's reference alone until VariantClear.
  VlParamsListItem* added = Add(p.get(), "A", single);
  EXPECT_EQ(added->Value.vt, VL_VT_BSTR);
  EXPECT_EQ(VariantToText(added->Value), "hello");
  Add(p.get(), "B", Variant::Int(7).get());
  VlParamsListItem* set = SetValue(p.get(), "b", single, false);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Value.vt, VL_VT_BSTR);
  VariantClear(single);  // drops the test's reference
}

// Units of the OLE string of a single-byte text (Windows-1252 on POSIX):
// ASCII unit for unit, NULs included, the code page from 128 on.
TEST(ParamsListTest, OleStringsOfAnsiTexts) {
  // One literal is split after \xE9 because a hex escape takes in every hex digit that follows and
  // would swallow the B, C, D, E and F.
  struct Case {
    std::string_view ansi;
    std::u16string units;
  } cases[] = {
      {"", u""},
      {"T=21.5\r", u"T=21.5\r"},
      {std::string_view("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\x7F", u"\x7F"},
      {"\x80", u"\x20AC"},
      {"caf\xE9", u"caf\xE9"},
      // Longer than a word of eight, non-ASCII in the word or in the rest.
      {"ABCDEFGHIJK", u"ABCDEFGHIJK"},
      {"\xE9" "BCDEFGHIJK", u"\xE9" "BCDEFGHIJK"},
      {"ABCDEFGHIJ\xE9", u"ABCDEFGHIJ\xE9"},
  };
  for (const Case& c : cases) {
    VlBstr b = NewBstr(c.ansi);
    ASSERT_NE(b, nullptr);
    // The length is asked of the string itself instead of searching for a NUL, so "a\0b" counts as
    // three units.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b), platform::BstrLength(b)), c.units) << c.ansi;
    EXPECT_EQ(b[c.units.size()], 0) << "NUL after the last unit";
    EXPECT_EQ(BstrToAnsi(b), c.ansi);
    platform::BstrFree(b);
  }
}

TEST(ParamsListTest, SetValueAddsOnlyWhenAsked) {
  Params p;
  EXPECT_EQ(SetValue(p.get(), "RESULT", Variant::Int(5).get(), false), nullptr);
  EXPECT_EQ(p.get()->Count, 0);
  VlParamsListItem* item = SetValue(p.get(), "RESULT", Variant::Int(5).get(), true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(p.get()->Count, 1);
  EXPECT_EQ(item->Value.vt, VL_VT_I4);
  EXPECT_EQ(item->Value.u.lVal, 5);
}

TEST(ParamsListTest, GetValueEmptiesTheOutputFirst) {
  Params p;
  p.Text("X", "1");
  // Starting from an old text shows that a miss clears the output too; otherwise a caller would
  // take the previous value for the missing one.
  Variant out = Variant::Text("stale");
  GetValue(p.get(), "missing", out.get());
  EXPECT_EQ(out.get().vt, VL_VT_EMPTY);
  GetValue(p.get(), "x", out.get());
  EXPECT_EQ(VariantToText(out.get()), "1");
}

TEST(ParamsListTest, AddFromCopiesEveryItemInOrder) {
  Params a, b;
  b.Text("one", "1").Int("two", 2);
  EXPECT_FALSE(AddFrom(a.get(), nullptr));
  Params empty;
  EXPECT_FALSE(AddFrom(a.get(), empty.get()));
  EXPECT_TRUE(AddFrom(a.get(), b.get()));
  ASSERT_EQ(a.get()->Count, 2);
  EXPECT_EQ(ItemName(ItemAt(a.get(), 1)), "two");
  // Deep copies: freeing the source leaves the copy intact.
  Clear(b.get());
  EXPECT_EQ(a.TextOf("one"), "1");
}

// A list refilled with every call keeps an array of a usual size; one that
// grew large gives its array back, so a burst pins no memory.
TEST(ParamsListTest, ClearEmptiesAndGivesBackALargeArray) {
  // The two sizes lie on either side of the 16384 used below: after 100 rows nothing is asserted
  // about the array, after 20000 it must be gone.
  for (int n : {100, 20000}) {
    Params rows(ListKind::Rows);
    for (int i = 0; i < n; ++i) NewRow(rows.get());
    Clear(rows.get());
    const VlParamsList* list = rows.get();
    EXPECT_EQ(list->Count, 0) << n;
    EXPECT_TRUE(IsUsableList(list)) << n;
    if (n > 16384) {
      EXPECT_EQ(list->Capacity, 0);
      EXPECT_EQ(list->Items, nullptr);
    }
    NewRow(rows.get());
    EXPECT_EQ(ItemName(ItemAt(list, 0)), VL_NEW_ROW) << "refilled after Clear";
  }
}

TEST(ParamsListTest, IndexingAndPutBounds) {
  Params p;
  p.Int("a", 1);
  EXPECT_EQ(ItemAt(p.get(), -1), nullptr);
  EXPECT_EQ(ItemAt(p.get(), 1), nullptr);
  EXPECT_NE(ItemAt(p.get(), 0), nullptr);
  EXPECT_THROW(Put(p.get(), 1, nullptr), AssertionFailure);
}

TEST(ParamsListTest, DeadListFailsLookUpWithAssertion) {
  Params p;
  p.Int("a", 1);
  p.get()->Signature = 0;
  EXPECT_THROW(IndexOf(p.get(), "a"), AssertionFailure);
  // The signature is mended first, so the next throw can come from Count alone.
  p.get()->Signature = VL_LIST_SIGNATURE;
  // An item array that cannot hold Count is as bad as a wrong signature.
  p.get()->Count = 5;
  EXPECT_THROW(IndexOf(p.get(), "a"), AssertionFailure);
  // Index 3 lies below the damaged Count of 5, so comparing against Count is not enough to reject
  // it.
  EXPECT_EQ(ItemAt(p.get(), 3), nullptr);
  p.get()->Count = 1;
}

TEST(ParamsListTest, RowEndCheck) {
  Params rows(ListKind::Rows);
  EnsureRowEnd(rows.get());
  EXPECT_EQ(rows.get()->Count, 0) << "an empty rows list stays empty";
  rows.Int("A", 1);
  EnsureRowEnd(rows.get());
  ASSERT_EQ(rows.get()->Count, 2);
  EXPECT_EQ(ItemName(ItemAt(rows.get(), 1)), VL_NEW_ROW);
  EXPECT_EQ(ItemAt(rows.get(), 1)->Value.vt, VL_VT_NULL);
  EnsureRowEnd(rows.get());
  EXPECT_EQ(rows.get()->Count, 2) << "an ended row is left alone";
  Params plain;
  plain.Int("A", 1);
  EnsureRowEnd(plain.get());
  EXPECT_EQ(plain.get()->Count, 1) << "only rows lists get row ends";
}

TEST(ParamsListTest, ClassNamesReadThroughTheClassSlot) {
  Params p, rows(ListKind::Rows);
  EXPECT_EQ(ClassNameOf(p.get()->ClassRef), "TdekParamsList");
  EXPECT_EQ(ClassNameOf(rows.get()->ClassRef), "TdekRowsParamsList");
  p.Int("a", 1);
  EXPECT_EQ(ClassNameOf(ItemAt(p.get(), 0)->ClassRef), "TdekParamsListItem");
  EXPECT_TRUE(IsRowsList(rows.get()));
  EXPECT_FALSE(IsRowsList(p.get()));
}

TEST(ParamsListTest, CreatedListHasGuidAndTagZero) {
  Params p;
  std::string_view id = TextView(p.get()->ListID);
  // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38.
  ASSERT_EQ(id.size(), 38u);
  EXPECT_EQ(id.front(), '{');
  EXPECT_EQ(id.back(), '}');
  EXPECT_EQ(p.get()->Tag, 0);
  Params q;
  EXPECT_NE(id, TextView(q.get()->ListID));
}

// Row entries: the value handed over, the name texts shared constants that
// survive the items (and a list cleared under them).
TEST(ParamsListTest, AddSharedHandsValuesOverUnderConstantNames) {
  Params rows(ListKind::Rows);
  const SharedName temp(" Temp");
  Variant text = Variant::Text("21,5"), number = Variant::Double(1.5);
  VlText single = NewText("abc");
  VlVariant singleValue;
  VariantInit(singleValue);
  singleValue.vt = kVarString;
  singleValue.u.record.pvRecord = single;

  VlParamsListItem* a = AddShared(rows.get(), temp, text.get());
  VlParamsListItem* b = AddShared(rows.get(), temp, number.get());
  // This value cannot be moved as it is: the text becomes an OLE string and its only reference is
  // released, so single must not be used afterwards.
  VlParamsListItem* c = AddShared(rows.get(), temp, singleValue);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(text.get().vt, VL_VT_EMPTY) << "handed over, not copied";
  EXPECT_EQ(number.get().vt, VL_VT_EMPTY);
  EXPECT_EQ(singleValue.vt, VL_VT_EMPTY) << "the single-byte text is released";
  EXPECT_EQ(VariantToText(a->Value), "21,5");
  EXPECT_EQ(b->Value.vt, VL_VT_R8);
  EXPECT_EQ(c->Value.vt, VL_VT_BSTR);
  EXPECT_EQ(VariantToText(c->Value), "abc");
  for (VlParamsListItem* item : {a, b, c}) {
    EXPECT_EQ(ClassNameOf(item->ClassRef), "TdekParamsListItem");
    EXPECT_EQ(item->State, 2);
    // These compare pointers, not characters: the three items must point at the very same text.
    EXPECT_EQ(item->Name, temp.Name()) << "one text for every item";
    EXPECT_EQ(item->LowerName, temp.LowerName());
  }
  // The header lies directly before the first character. A count of -1 marks a constant, which
  // reference counting leaves alone, so releasing an item does not free the name.
  EXPECT_EQ(reinterpret_cast<VlTextHeader*>(a->Name - sizeof(VlTextHeader))->refCount, -1);
  EXPECT_EQ(ItemName(a), " Temp") << "as given, not trimmed";
  EXPECT_EQ(IndexOf(rows.get(), " TEMP"), 0);
  EXPECT_EQ(SharedName(" Temp").Name(), temp.Name()) << "the same name gives the same texts";

  Variant kept = Variant::Int(3);
  EXPECT_EQ(AddShared(rows.get(), SharedName("  "), kept.get()), nullptr);
  EXPECT_EQ(kept.get().vt, VL_VT_I4) << "a blank name takes nothing";
  EXPECT_EQ(rows.get()->Count, 3);

  Clear(rows.get());
  EXPECT_EQ(TextView(temp.Name()), " Temp");
  EXPECT_EQ(TextView(temp.LowerName()), " temp");
}

TEST(ParamsListTest, TextsCarryTheRunTimeHeader) {
  VlText t = NewText("abc");
  auto* h = reinterpret_cast<VlTextHeader*>(t - sizeof(VlTextHeader));
  EXPECT_EQ(h->codePage, 0);
  EXPECT_EQ(h->elementSize, 1);
  EXPECT_EQ(h->refCount, 1);
  EXPECT_EQ(h->length, 3);
  EXPECT_EQ(t[3], '\0');
  // ReleaseText nulls the variable it is given; h pointed into the freed block and must not be
  // read from here on.
  ReleaseText(t);
  EXPECT_EQ(t, nullptr);
  // The empty text has no block at all: it is the null pointer.
  EXPECT_EQ(NewText(""), nullptr);
}

}  // namespace
}  // namespace vorlane::plugin
