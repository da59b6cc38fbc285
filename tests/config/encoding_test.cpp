// The stored forms of settings piece by piece: setting-text encoding,
// numbers, map lines, section names, lock names, the INI file model and
// property path resolution.
#include <gtest/gtest.h>

#include "base/text.h"
#include "config/cfg_options.h"
#include "config/ini_file.h"
#include "config/settings_store.h"

namespace vorlane::testing {
namespace {

using namespace config;

// Each row is checked in both directions, so this table can hold only pairs where the stored form
// is exactly what the encoder writes. Forms that are merely accepted on reading belong in the
// decoding test below.
TEST(ConfigEncoding, EncodingExamples) {
  struct Case {
    // Both fields are std::string because of the last row: a const char* would end at the zero
    // byte and compare as an empty text.
    std::string text, stored;
  } cases[] = {
      {" a+b%c ", "+a%2Bb%%c+"},
      {"x\r\ny\r\n", "x%0D%0Ay%0D%0A"},  // a string list with the lines x and y
      {"a b", "a b"},
      {"", ""},
      {"   ", "+++"},
      {"  a  b  ", "++a  b++"},
      {"\ta", "%09a"},             // a tab is a control character, not a blank
      {"a \r\n", "a %0D%0A"},      // followed by CR: not a trailing blank
      {"100%", "100%%"},
      {"#0D", "#0D"},
      {"HH\":\"NN", "HH\":\"NN"},
      {std::string("\x7F\x80\xFF", 3), std::string("\x7F\x80\xFF", 3)},
      {std::string("\0", 1), "%00"},
  };
  // In the first row the blanks at both ends become plus signs, so trimming a stored line cannot
  // lose them. The plus inside therefore has to become %2B, or it would be read back as a blank,
  // and the percent sign is doubled because it starts a code.
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeSettingText(c.text), c.stored) << c.text;
    EXPECT_EQ(DecodeSettingText(c.stored), c.text) << c.stored;
  }
}

// Decoding is more lenient than encoding. "%41" and lower-case "%0d" are read although the encoder
// writes "A" and "%0D", so these rows are checked in one direction only. In "%4g1" the g is no hex
// digit and the text stays as it is; in "%%41" the doubled percent is taken first, which leaves
// "%41" and not "A".
TEST(ConfigEncoding, DecodingKeepsPercentSignsThatStartNoCode) {
  struct Case {
    const char* stored;
    const char* text;
  } cases[] = {
      {"%4", "%4"},     {"%zz", "%zz"}, {"%41", "A"},   {"%%", "%"},      {"+", " "},
      {"%0d%0a", "\r\n"}, {"%", "%"},   {"a%", "a%"},   {"%4g1", "%4g1"}, {"%%41", "%41"},
      {"%2b", "+"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeSettingText(c.stored), c.text) << c.stored;
}

TEST(ConfigEncoding, EveryByteRoundTrips) {
  std::string all;
  // The counter is an int since an unsigned char could never reach 256 and the loop would not end.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // The added blanks put one at each end of the text, while byte 32 inside it is an inner blank,
  // so both treatments of blanks are covered in one string.
  std::string stored = EncodeSettingText(" " + all + " ");
  // A stored value has to fit on one INI line, so no raw CR or LF may be left in it.
  EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(stored.front(), '+');
  EXPECT_EQ(stored.back(), '+');
  EXPECT_EQ(DecodeSettingText(stored), " " + all + " ");
}

// Numbers are rounded to 15 significant digits, and the separator replaces only the decimal point.
// Plain notation holds down to 0.0001 and up to 15 digits before the point. Beyond that an
// exponent without plus sign or padding is used: 0.00001 gives 1E-5, and the 16 digits of
// 1234567890123456 give 1.23456789012346E15.
TEST(ConfigEncoding, FloatsAsTheSystemWritesThem) {
  struct Case {
    double value;
    char sep;
    const char* text;
  } cases[] = {
      {0.5, ',', "0,5"},
      {0.5, '.', "0.5"},
      {500, ',', "500"},
      {1033, '.', "1033"},
      {-2.25, ',', "-2,25"},
      {0.1, '.', "0.1"},
      {1.0 / 3, '.', "0.333333333333333"},
      {0.0001, '.', "0.0001"},
      {0.00001, '.', "1E-5"},
      {0.000015, ',', "1,5E-5"},
      {1e20, '.', "1E20"},
      {123456789012345.0, '.', "123456789012345"},
      {1234567890123456.0, '.', "1.23456789012346E15"},
      {0, '.', "0"},
      {500.9, '.', "500.9"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToText(c.value, c.sep), c.text) << c.value;
}

TEST(ConfigEncoding, IniFloatsReadWithPointOrComma) {
  EXPECT_EQ(ParseIniFloat("0,5"), 0.5);
  EXPECT_EQ(ParseIniFloat("0.5"), 0.5);
  EXPECT_EQ(ParseIniFloat(" -1,25 "), -1.25);
  EXPECT_EQ(ParseIniFloat("+2"), 2);
  EXPECT_EQ(ParseIniFloat("1E20"), 1e20);
  EXPECT_EQ(ParseIniFloat("1,5E-5"), 0.000015);
  // Unreadable and empty text both give 0, so the result alone does not tell a caller whether a
  // zero was really stored.
  EXPECT_EQ(ParseIniFloat("abc"), 0);
  EXPECT_EQ(ParseIniFloat(""), 0);
  EXPECT_EQ(ParseIniFloat("1.234,5"), 0);  // not a number in either convention
  // The expected value is the number read back from the point form, not v itself, because writing
  // rounds: 1.0 / 3 becomes 0.333333333333333, which is a different double.
  for (double v : {0.1, 1.0 / 3, 12345.678, -0.000015, 1e300})
    EXPECT_EQ(ParseIniFloat(FloatToText(v, ',')), std::stod(FloatToText(v, '.'))) << v;
}

// Both 0x and $ introduce hexadecimal, which may fill all 32 bits, so 0xFFFFFFFF is -1. A decimal
// number outside the int32_t range gives 0 and is not clamped: 2147483647 is kept, 2147483648
// becomes 0. Trailing characters also make the whole text 0, as in "12a".
TEST(ConfigEncoding, IniIntegers) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},         {"-5", -5},        {" 7 ", 7},           {"0x10", 16},
      {"0X1f", 31},       {"$10", 16},       {"0xFFFFFFFF", -1},   {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN}, {"2147483648", 0}, {"99999999999", 0}, {"abc", 0},
      {"", 0},            {"0x", 0},         {"12a", 0},           {"1.5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << c.text;
}

// Letters are lowered, and the colon, slashes, dot, dash and blank each become one underscore, so
// "C:\" turns into "c__". Different paths can end up with the same name, as "A-b" and "A b" would;
// their users then merely wait for each other.
TEST(ConfigEncoding, LockNames) {
  EXPECT_EQ(IniLockName("C:\\Data\\My.ini"), "c__data_my_ini");
  EXPECT_EQ(IniLockName("/tmp/A-b 9.INI"), "_tmp_a_b_9_ini");
  EXPECT_EQ(IniLockName(""), "");
}

TEST(ConfigEncoding, MapLines) {
  // The part before the comma is the property path. The part after it is a key path whose last
  // piece is the value name and whose earlier pieces form subPath. Blanks around either part are
  // dropped, blanks inside the value name are kept.
  MapLine l = ParseMapLine("  spIntBetween.Value , Interval between requests  ");
  EXPECT_TRUE(l.process);
  EXPECT_EQ(l.propertyPath, "spIntBetween.Value");
  EXPECT_EQ(l.subPath, "");
  EXPECT_EQ(l.valueName, "Interval between requests");

  l = ParseMapLine("MapTransl0.Strings,Translation\\Map0");
  EXPECT_EQ(l.subPath, "Translation");
  EXPECT_EQ(l.valueName, "Map0");

  // Blanks are trimmed around every piece, not just around the whole path, and the remaining
  // pieces before the last are joined again with a backslash.
  l = ParseMapLine("A, x \\ y \\ z ");
  EXPECT_EQ(l.subPath, "x\\y");
  EXPECT_EQ(l.valueName, "z");

  l = ParseMapLine("A,B\\\\C");  // an empty piece ends the key path
  EXPECT_TRUE(l.process);
  // B is the last piece before the empty one, so it becomes the value name, and C is ignored.
  EXPECT_EQ(l.subPath, "");
  EXPECT_EQ(l.valueName, "B");

  std::string many = "A,";
  // This makes the pieces k0 to k299. The 255th is k254, which becomes the value name, and the
  // rest is dropped.
  for (int i = 0; i < 300; ++i) many += "k" + std::to_string(i) + "\\";
  l = ParseMapLine(many);
  EXPECT_EQ(l.valueName, "k254");  // at most 255 pieces

  // A line is skipped when it is blank, when its first character after blanks is a semicolon, or
  // when the property path or the value name is missing. "Left,\x" counts as the last case,
  // because its key path starts with an empty piece and so ends before any name.
  for (const char* skipped : {";---short---", "  ; Left,Left", "", " ", ",Key", " , Key", "Left", "Left,",
                              "Left,\\x"})
    EXPECT_FALSE(ParseMapLine(skipped).process) << skipped;
}

// The prefix comes first, then the key path, joined by a dot, with "Common" taking the place of an
// empty key path. Backslashes in either part turn into dots.
TEST(ConfigEncoding, IniSections) {
  EXPECT_EQ(IniSectionName("", ""), "Common");
  EXPECT_EQ(IniSectionName("", "Translation"), "Translation");
  EXPECT_EQ(IniSectionName("Port1", "Translation"), "Port1.Translation");
  EXPECT_EQ(IniSectionName("Port1", ""), "Port1.Common");
  EXPECT_EQ(IniSectionName("", "a\\b"), "a.b");
  EXPECT_EQ(IniSectionName("P\\Q", ""), "P.Q.Common");
}

// --- The INI file model ---------------------------------------------------------------

TEST(ConfigIniFile, KeepsEveryLineItDoesNotChange) {
  const std::string text =
      "; written by the host\r\n"
      "\r\n"
      "[Host]\r\n"
      "  Window = 1, 2 ,3  \r\n"
      "some line without equals\r\n"
      "; a comment\r\n"
      "\r\n"
      "[Common]\r\n"
      "Left=1\r\n"
      "\r\n"
      "; trailing comment\r\n";
  IniFile ini;
  ini.Parse(text);
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ini.Serialize(), text);
  std::string v;
  // Section and key are matched without regard to case, and the blanks around the value are
  // trimmed for the caller while the line itself keeps them.
  EXPECT_TRUE(ini.Read("host", "WINDOW", v));
  EXPECT_EQ(v, "1, 2 ,3");
  ini.Write("Common", "left", "2");  // replaced in place, spelling kept
  ini.Write("Common", "Top", "3");   // after the section's last line
  // A section the file lacks is appended after a blank line. The value goes in as given, with its
  // percent codes untouched: encoding is the caller's job, not that of the file model.
  ini.Write("Translation", "Map0", "a%0D%0A");
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.Serialize(),
            "; written by the host\r\n"
            "\r\n"
            "[Host]\r\n"
            "  Window = 1, 2 ,3  \r\n"
            "some line without equals\r\n"
            "; a comment\r\n"
            "\r\n"
            "[Common]\r\n"
            "Left=2\r\n"
            "\r\n"
            "; trailing comment\r\n"
            "Top=3\r\n"
            "\r\n"
            "[Translation]\r\n"
            "Map0=a%0D%0A\r\n");
}

TEST(ConfigIniFile, NewKeysGoBeforeTheBlankLinesOfTheirSection) {
  IniFile ini;
  // The blank line ahead of [B] separates the sections, so z=3 has to go between x=1 and that
  // line.
  ini.Parse("[A]\nx=1\n\n[B]\ny=2\n");
  ini.Write("a", "z", "3");
  EXPECT_EQ(ini.Serialize(), "[A]\nx=1\nz=3\n\n[B]\ny=2\n");  // LF files stay LF
}

TEST(ConfigIniFile, WritingTheSameValueChangesNothing) {
  IniFile ini;
  ini.Parse("[Common]\r\nLeft=1\r\n");
  // Modified stays false when the value is already there, so it tells a caller whether there is
  // anything to write back.
  ini.Write("Common", "Left", "1");
  EXPECT_FALSE(ini.Modified());
}

TEST(ConfigIniFile, DeleteDuplicatesBomAndKeysOutsideSections) {
  IniFile ini;
  ini.Parse("\xEF\xBB\xBFstray=0\r\n[S]\r\nk=first\r\nk=second\r\nother=1\r\n");
  std::string v;
  // A key ahead of the first section cannot be read through an empty section name, yet its line,
  // like the byte order mark, survives serializing.
  EXPECT_FALSE(ini.Read("", "stray", v));
  EXPECT_TRUE(ini.Read("S", "k", v));
  EXPECT_EQ(v, "first");
  // Deleting removes both lines with this key. If just the first went, "second" would surface as
  // the value.
  ini.DeleteKey("s", "K");
  EXPECT_FALSE(ini.ValueExists("S", "k"));
  EXPECT_EQ(ini.Serialize(), "\xEF\xBB\xBFstray=0\r\n[S]\r\nother=1\r\n");
  // Deleting a key that does not exist is allowed and changes nothing.
  ini.DeleteKey("S", "missing");
  EXPECT_EQ(ini.Keys("S"), (std::vector<std::string>{"other"}));
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"S"}));
}

TEST(ConfigIniFile, ANewFileGetsCrLfAndValuesStayOneLine) {
  IniFile ini;
  ini.Parse("");
  ini.Write("Common", "Left", "1");
  // CR and LF each become a blank, hence the two blanks in the result. A raw break would split the
  // value, and its second half would be parsed as a line of its own.
  ini.Write("Common", "Bad", "a\r\nb");
  EXPECT_EQ(ini.Serialize(), "[Common]\r\nLeft=1\r\nBad=a  b\r\n");
}

// --- Property paths ----------------------------------------------------------------------

class Edit : public PropertyObject {
 public:
  std::string Text;
  LineList Items;
  const std::vector<PropertyInfo>& Properties() const override {
    // The table is built on the first call and shared by all instances. Its entries hold member
    // pointers, so the object has to be passed to each getter or setter, and a pointer to an entry
    // stays valid after the call.
    static const std::vector<PropertyInfo> t = {StringProperty("Text", &Edit::Text),
                                                StringListProperty("Items", &Edit::Items)};
    return t;
  }
};

// The property table is empty, so the index can be reached only through the ItemIndexHolder
// interface.
class Combo : public PropertyObject, public ItemIndexHolder {
 public:
  int32_t index = -1;
  const std::vector<PropertyInfo>& Properties() const override {
    static const std::vector<PropertyInfo> t;
    return t;
  }
  int32_t ItemIndex() const override { return index; }
  void SetItemIndex(int32_t i) override { index = i; }
};

class Form : public PropertyObject {
 public:
  int32_t Left = 5;
  Edit BegSign;
  Combo Choice;
  const std::vector<PropertyInfo>& Properties() const override {
    static const std::vector<PropertyInfo> t = {IntegerProperty("Left", &Form::Left)};
    return t;
  }
  // The method is const but hands out pointers that can be written through, hence the casts.
  // Writing through them is defined only if the form itself was not declared const. An unknown
  // name gives null.
  PropertyObject* FindComponent(std::string_view name) const override {
    if (base::SameText(name, "BegSign")) return const_cast<Edit*>(&BegSign);
    if (base::SameText(name, "Choice")) return const_cast<Combo*>(&Choice);
    return nullptr;
  }
};

TEST(ConfigPaths, ComponentPropertyOnOtherRoots) {
  Form f;
  // The first piece is looked up with FindComponent and the second in that component's property
  // table, so the resolved object is the component and not the form.
  ResolvedProperty r = ResolvePropertyPath(&f, "BegSign.Text");
  EXPECT_EQ(r.object, &f.BegSign);
  EXPECT_EQ(r.kind, TypeKind::LString);
  r = ResolvePropertyPath(&f, "Left");
  EXPECT_EQ(r.object, &f);
  EXPECT_EQ(r.kind, TypeKind::Integer);
  r = ResolvePropertyPath(&f, "begsign.items");
  EXPECT_EQ(r.kind, TypeKind::Class);
  // The getter returns the address of the list inside the component, not a copy, so changes made
  // through it reach the form.
  EXPECT_EQ(r.info->getObject(*r.object), &f.BegSign.Items);
  // A missing component gives no object (a virtual line).
  r = ResolvePropertyPath(&f, "NoSuch.Text");
  EXPECT_EQ(r.object, nullptr);
  // A property the object lacks: the object, kind unknown.
  r = ResolvePropertyPath(&f, "BegSign.Nothing");
  EXPECT_EQ(r.object, &f.BegSign);
  EXPECT_EQ(r.info, nullptr);
  EXPECT_EQ(r.kind, TypeKind::Unknown);
  // A pseudo-property of the registered handler "ItemIndex".
  r = ResolvePropertyPath(&f, "Choice.*ItemIndex");
  EXPECT_EQ(r.object, &f.Choice);
  ASSERT_NE(r.custom, nullptr);
  EXPECT_EQ(r.kind, TypeKind::Integer);
  // The configuration flattens the whole path.
  DataSourceSettings c;
  // The dot becomes an underscore to give the property name. Unlike a form, the configuration is
  // returned as the object even when the name is unknown; only the kind and the missing entry show
  // that.
  r = ResolvePropertyPath(&c, "spIntBetween.Value");
  EXPECT_EQ(r.object, &c);
  EXPECT_EQ(r.name, "spIntBetween_Value");
  EXPECT_EQ(r.kind, TypeKind::Float);
  r = ResolvePropertyPath(&c, "Nope.Value");
  EXPECT_EQ(r.object, &c);
  EXPECT_EQ(r.kind, TypeKind::Unknown);
}

TEST(ConfigPaths, FormsOfTheApplicationAndTheMainForm) {
  Form main, other;
  // The first callback finds a form by name, the second returns the main form. Both capture locals
  // by reference, and the registration outlasts this call.
  SetApplicationForms({[&](std::string_view name) -> PropertyObject* {
                         return base::SameText(name, "frmOther") ? &other : nullptr;
                       },
                       [&]() -> PropertyObject* { return &main; }});
  // Without a root object the path starts at the main form.
  ResolvedProperty r = ResolvePropertyPath(nullptr, "Left");
  EXPECT_EQ(r.object, &main);
  // The first piece is tried as a form name before it is taken for a component, so the root given
  // here does not matter.
  r = ResolvePropertyPath(&main, "frmOther.BegSign.Text");
  EXPECT_EQ(r.object, &other.BegSign);
  r = ResolvePropertyPath(&main, "frmMissing.BegSign.Text");  // not a form: a component path
  EXPECT_EQ(r.object, nullptr);
  // The registration has to be cleared before main and other go out of scope, or later lookups
  // would call lambdas with dangling references. With it cleared, a null root resolves to nothing.
  SetApplicationForms({});
  EXPECT_EQ(ResolvePropertyPath(nullptr, "Left").object, nullptr);
}

}  // namespace
}  // namespace vorlane::testing
