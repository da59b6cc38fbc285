/*
 * Checks the list of named variant values that the sdk functions build and read through a raw list
 * pointer. Most cases fill a Params list, call sdk functions on its pointer, then inspect the
 * items, Count and stored variant types directly. Look-up, adding, replacing, clearing and row
 * ends are covered, along with the conversion of single-byte texts to OLE strings. Some cases
 * build variants or damage list fields by hand, so they must release or restore these themselves.
 */
#include "sdk/params_list.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "base/errors.h"
#include "support/test_support.h"

namespace vorlane::plugin {
namespace {

using testing::Params;

TEST(ParamsListTest, LooksUpIgnoringAsciiCaseOnly) {
  Params p;
  // The order of adding fixes the expected indexes: COMMAND is 0, lower is 1 and the umlaut name
  // is 2.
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
  for (const Case& c : cases) EXPECT_EQ(sdk::IndexOf(p.get(), c.name), c.index) << c.name;
}

TEST(ParamsListTest, IndexOfHonoursRange) {
  Params p;
  p.Int("a", 1).Int("b", 2).Int("a", 3);
  // The last index is inclusive and -1 means up to the end, so a search from 1 skips the "a" at 0
  // and finds the one at 2.
  EXPECT_EQ(sdk::IndexOf(p.get(), "a", 1, -1), 2);
  // A negative start counts as 0. In the calls below, the range 1 to 1 holds only "b", and a last
  // index of 99 is cut to the list's end.
  EXPECT_EQ(sdk::IndexOf(p.get(), "a", -5, 0), 0);
  EXPECT_EQ(sdk::IndexOf(p.get(), "a", 1, 1), -1);
  EXPECT_EQ(sdk::IndexOf(p.get(), "a", 1, 99), 2);
}

TEST(ParamsListTest, AddTrimsOnlyToDecideEmptiness) {
  Params p;
  EXPECT_EQ(sdk::Add(p.get(), "   ", sdk::Variant::Int(1).get()), nullptr);
  EXPECT_EQ(p.get()->Count, 0);
  VlParamsListItem* item = sdk::Add(p.get(), " x ", sdk::Variant::Int(1).get());
  ASSERT_NE(item, nullptr);
  // The name keeps its blanks, so a later look-up must include them: "x" misses while " X "
  // matches.
  EXPECT_EQ(sdk::ItemName(item), " x ");
  EXPECT_EQ(item->State, 2);
  EXPECT_EQ(sdk::IndexOf(p.get(), "x"), -1);
  EXPECT_EQ(sdk::IndexOf(p.get(), " X "), 0);
}

TEST(ParamsListTest, TextValuesAreStoredAsOleStrings) {
  Params p;
  // A single-byte text value, as a host's own run-time would pass it.
  VlText t = sdk::NewText("hello");
  // Built by hand: the type tag says single-byte text and the text pointer travels in the record
  // field.
  VlVariant single;
  sdk::VariantInit(single);
  single.vt = VL_VT_STRING;
  single.u.record.pvRecord = t;
  VlParamsListItem* added = sdk::Add(p.get(), "A", single);
  EXPECT_EQ(added->Value.vt, VL_VT_BSTR);
  EXPECT_EQ(sdk::VariantToText(added->Value), "hello");
  sdk::Add(p.get(), "B", sdk::Variant::Int(7).get());
  // "b" matches the stored "B". As adding is switched off, a non-null result shows that the
  // existing item was overwritten.
  VlParamsListItem* set = sdk::SetValue(p.get(), "b", single, false);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Value.vt, VL_VT_BSTR);
  sdk::VariantClear(single);  // drops the test's reference
}

// Units of the OLE string of a single-byte text (Windows-1252 on POSIX):
// ASCII unit for unit, NULs included, the code page from 128 on.
TEST(ParamsListTest, OleStringsOfAnsiTexts) {
  // The text with a NUL inside needs an explicit length, or the view would end at "a". The
  // literals after \xE9 are split because B to F would otherwise be read as more hex digits of the
  // escape.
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
    VlBstr b = sdk::NewBstr(c.ansi);
    ASSERT_NE(b, nullptr);
    // The length comes from the OLE string itself, not from a search for NUL, so "a\0b" compares
    // as three units.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b), platform::BstrLength(b)), c.units) << c.ansi;
    EXPECT_EQ(b[c.units.size()], 0) << "NUL after the last unit";
    EXPECT_EQ(sdk::BstrToAnsi(b), c.ansi);
    platform::BstrFree(b);
  }
}

TEST(ParamsListTest, SetValueAddsOnlyWhenAsked) {
  Params p;
  EXPECT_EQ(sdk::SetValue(p.get(), "RESULT", sdk::Variant::Int(5).get(), false), nullptr);
  EXPECT_EQ(p.get()->Count, 0);
  // The same call with the last argument true creates the item that the call above refused to add.
  VlParamsListItem* item = sdk::SetValue(p.get(), "RESULT", sdk::Variant::Int(5).get(), true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(p.get()->Count, 1);
  EXPECT_EQ(item->Value.vt, VL_VT_I4);
  EXPECT_EQ(item->Value.u.lVal, 5);
}

TEST(ParamsListTest, GetValueEmptiesTheOutputFirst) {
  Params p;
  p.Text("X", "1");
  // The output starts with an old text, so a miss that left it untouched would show up as a value.
  sdk::Variant out = sdk::Variant::Text("stale");
  sdk::GetValue(p.get(), "missing", out.get());
  EXPECT_EQ(out.get().vt, VL_VT_EMPTY);
  sdk::GetValue(p.get(), "x", out.get());
  EXPECT_EQ(sdk::VariantToText(out.get()), "1");
}

TEST(ParamsListTest, AddFromCopiesEveryItemInOrder) {
  Params a, b;
  b.Text("one", "1").Int("two", 2);
  // A null source and an empty one both return false, and neither adds anything, so Count is
  // exactly 2 after the real copy.
  EXPECT_FALSE(sdk::AddFrom(a.get(), nullptr));
  Params empty;
  EXPECT_FALSE(sdk::AddFrom(a.get(), empty.get()));
  EXPECT_TRUE(sdk::AddFrom(a.get(), b.get()));
  ASSERT_EQ(a.get()->Count, 2);
  EXPECT_EQ(sdk::ItemName(sdk::ItemAt(a.get(), 1)), "two");
  // Deep copies: freeing the source leaves the copy intact.
  sdk::Clear(b.get());
  EXPECT_EQ(a.TextOf("one"), "1");
}

// A list refilled with every call keeps an array of a usual size; one that
// grew large gives its array back, so a burst pins no memory.
TEST(ParamsListTest, ClearEmptiesAndGivesBackALargeArray) {
  // One size on each side of the 16384 limit tested below: 100 rows only have to be emptied, 20000
  // must also lose their array.
  for (int n : {100, 20000}) {
    Params rows(sdk::ListKind::Rows);
    for (int i = 0; i < n; ++i) sdk::NewRow(rows.get());
    sdk::Clear(rows.get());
    const VlParamsList* list = rows.get();
    EXPECT_EQ(list->Count, 0) << n;
    EXPECT_TRUE(sdk::IsUsableList(list)) << n;
    if (n > 16384) {
      EXPECT_EQ(list->Capacity, 0);
      EXPECT_EQ(list->Items, nullptr);
    }
    // After the large case this add starts from a null array with capacity 0, so the list must
    // allocate again.
    sdk::NewRow(rows.get());
    EXPECT_EQ(sdk::ItemName(sdk::ItemAt(list, 0)), VL_NEW_ROW) << "refilled after sdk::Clear";
  }
}

TEST(ParamsListTest, IndexingAndPutBounds) {
  Params p;
  p.Int("a", 1);
  EXPECT_EQ(sdk::ItemAt(p.get(), -1), nullptr);
  EXPECT_EQ(sdk::ItemAt(p.get(), 1), nullptr);
  EXPECT_NE(sdk::ItemAt(p.get(), 0), nullptr);
  // With one item, index 1 is the first out of range. Reading there gives null, but Put throws.
  EXPECT_THROW(sdk::Put(p.get(), 1, nullptr), base::AssertionFailure);
}

TEST(ParamsListTest, DeadListFailsLookUpWithAssertion) {
  Params p;
  p.Int("a", 1);
  p.get()->Signature = 0;
  EXPECT_THROW(sdk::IndexOf(p.get(), "a"), base::AssertionFailure);
  // The signature is restored first, so that the next failure can come only from Count.
  p.get()->Signature = VL_LIST_SIGNATURE;
  // An item array that cannot hold Count is as bad as a wrong signature.
  p.get()->Count = 5;
  EXPECT_THROW(sdk::IndexOf(p.get(), "a"), base::AssertionFailure);
  // Index 3 is below the false Count of 5, yet the result is null: ItemAt checks the array too,
  // but without throwing.
  EXPECT_EQ(sdk::ItemAt(p.get(), 3), nullptr);
  // Count matches the single real item again before p is destroyed.
  p.get()->Count = 1;
}

TEST(ParamsListTest, RowEndCheck) {
  Params rows(sdk::ListKind::Rows);
  sdk::EnsureRowEnd(rows.get());
  EXPECT_EQ(rows.get()->Count, 0) << "an empty rows list stays empty";
  rows.Int("A", 1);
  sdk::EnsureRowEnd(rows.get());
  ASSERT_EQ(rows.get()->Count, 2);
  EXPECT_EQ(sdk::ItemName(sdk::ItemAt(rows.get(), 1)), VL_NEW_ROW);
  // A row end is an ordinary item, recognised by its reserved name and carrying a null value.
  EXPECT_EQ(sdk::ItemAt(rows.get(), 1)->Value.vt, VL_VT_NULL);
  sdk::EnsureRowEnd(rows.get());
  EXPECT_EQ(rows.get()->Count, 2) << "an ended row is left alone";
  Params plain;
  plain.Int("A", 1);
  sdk::EnsureRowEnd(plain.get());
  EXPECT_EQ(plain.get()->Count, 1) << "only rows lists get row ends";
}

TEST(ParamsListTest, ClassNamesReadThroughTheClassSlot) {
  Params p, rows(sdk::ListKind::Rows);
  EXPECT_EQ(sdk::ClassNameOf(p.get()->ClassRef), "TdekParamsList");
  EXPECT_EQ(sdk::ClassNameOf(rows.get()->ClassRef), "TdekRowsParamsList");
  p.Int("a", 1);
  EXPECT_EQ(sdk::ClassNameOf(sdk::ItemAt(p.get(), 0)->ClassRef), "TdekParamsListItem");
  EXPECT_TRUE(sdk::IsRowsList(rows.get()));
  EXPECT_FALSE(sdk::IsRowsList(p.get()));
}

TEST(ParamsListTest, CreatedListHasGuidAndTagZero) {
  Params p;
  std::string_view id = sdk::TextView(p.get()->ListID);
  // A GUID in text form: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  ASSERT_EQ(id.size(), 38u);
  EXPECT_EQ(id.front(), '{');
  EXPECT_EQ(id.back(), '}');
  EXPECT_EQ(p.get()->Tag, 0);
  Params q;
  EXPECT_NE(id, sdk::TextView(q.get()->ListID));
}

// Row entries: the value handed over, the name texts shared constants that
// survive the items (and a list cleared under them).
TEST(ParamsListTest, AddSharedHandsValuesOverUnderConstantNames) {
  Params rows(sdk::ListKind::Rows);
  const sdk::SharedName temp(" Temp");
  sdk::Variant text = sdk::Variant::Text("21,5"), number = sdk::Variant::Double(1.5);
  VlText single = sdk::NewText("abc");
  VlVariant singleValue;
  sdk::VariantInit(singleValue);
  singleValue.vt = VL_VT_STRING;
  singleValue.u.record.pvRecord = single;

  VlParamsListItem* a = sdk::AddShared(rows.get(), temp, text.get());
  VlParamsListItem* b = sdk::AddShared(rows.get(), temp, number.get());
  VlParamsListItem* c = sdk::AddShared(rows.get(), temp, singleValue);
  // The items are dereferenced below, so a null one must stop the test here.
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(text.get().vt, VL_VT_EMPTY) << "handed over, not copied";
  EXPECT_EQ(number.get().vt, VL_VT_EMPTY);
  EXPECT_EQ(singleValue.vt, VL_VT_EMPTY) << "the single-byte text is released";
  EXPECT_EQ(sdk::VariantToText(a->Value), "21,5");
  EXPECT_EQ(b->Value.vt, VL_VT_R8);
  EXPECT_EQ(c->Value.vt, VL_VT_BSTR);
  EXPECT_EQ(sdk::VariantToText(c->Value), "abc");
  for (VlParamsListItem* item : {a, b, c}) {
    EXPECT_EQ(sdk::ClassNameOf(item->ClassRef), "TdekParamsListItem");
    EXPECT_EQ(item->State, 2);
    // Compares pointers, not characters: the three items refer to the same text.
    EXPECT_EQ(item->Name, temp.Name()) << "one text for every item";
    EXPECT_EQ(item->LowerName, temp.LowerName());
  }
  // The header lies directly before the first character. A count of -1 marks a constant that is
  // not reference counted, whereas a text from NewText starts at 1.
  EXPECT_EQ(reinterpret_cast<VlTextHeader*>(a->Name - sizeof(VlTextHeader))->refCount, -1);
  EXPECT_EQ(sdk::ItemName(a), " Temp") << "as given, not trimmed";
  EXPECT_EQ(sdk::IndexOf(rows.get(), " TEMP"), 0);
  EXPECT_EQ(sdk::SharedName(" Temp").Name(), temp.Name()) << "the same name gives the same texts";

  sdk::Variant kept = sdk::Variant::Int(3);
  // On a null result the caller still owns the value, as the unchanged type of kept shows.
  EXPECT_EQ(sdk::AddShared(rows.get(), sdk::SharedName("  "), kept.get()), nullptr);
  EXPECT_EQ(kept.get().vt, VL_VT_I4) << "a blank name takes nothing";
  EXPECT_EQ(rows.get()->Count, 3);

  // Clearing drops all three items that used the name, yet both of its texts must stay readable.
  sdk::Clear(rows.get());
  EXPECT_EQ(sdk::TextView(temp.Name()), " Temp");
  EXPECT_EQ(sdk::TextView(temp.LowerName()), " temp");
}

TEST(ParamsListTest, TextsCarryTheRunTimeHeader) {
  VlText t = sdk::NewText("abc");
  auto* h = reinterpret_cast<VlTextHeader*>(t - sizeof(VlTextHeader));
  EXPECT_EQ(h->codePage, 0);
  EXPECT_EQ(h->elementSize, 1);
  EXPECT_EQ(h->refCount, 1);
  // The length leaves out the closing NUL, which stands at index 3.
  EXPECT_EQ(h->length, 3);
  EXPECT_EQ(t[3], '\0');
  // Releasing also sets the caller's pointer to null, so it cannot be used again by mistake.
  sdk::ReleaseText(t);
  EXPECT_EQ(t, nullptr);
  // An empty text is a null pointer without a header, so code that reads the header must check for
  // null first.
  EXPECT_EQ(sdk::NewText(""), nullptr);
}

}  // namespace
}  // namespace vorlane::plugin
