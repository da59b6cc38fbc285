/*
 * Checks how item lines turn into ItemRule objects and how those rules turn packets into typed
 * values. Table tests compile single lines and whole texts, including lines that must give no
 * item. A fixture then compiles one line, extracts one value from one packet and compares it in a
 * short "kind:text" form together with the log lines. The later tests run whole item lists over a
 * packet, read the row list back in order, and feed seeded random input through both stages.
 * Extraction gets its settings and a regex scratch object from the caller, and the tests reuse
 * these from call to call.
 */
#include "parser/item_extraction.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/params_list.h"
#include "sdk/parser_items.h"

namespace vorlane::parser {
namespace {

// An item line as the options dialog writes it: each field followed by "|".
std::string Line(std::initializer_list<std::string_view> fields) {
  // The final "|" closes the last field and opens no further one, so eleven fields give eleven
  // bars. Nothing is escaped here: a bar inside a field would split it, and has to be passed in as
  // [7C].
  std::string s;
  for (std::string_view f : fields) {
    s += f;
    s += '|';
  }
  return s;
}

// The value as "kind:text", so tables can name it.
std::string Describe(const VlVariant& v) {
  std::ostringstream out;
  switch (v.vt) {
    // Null and empty carry no payload and return a bare word, which keeps them apart from an empty
    // text, shown as "text:".
    case VL_VT_NULL: return "null";
    case VL_VT_EMPTY: return "empty";
    case VL_VT_I4: out << "int:" << v.u.lVal; break;
    case VL_VT_I8: out << "int64:" << v.u.llVal; break;
    case VL_VT_R8: out << "float:" << v.u.dblVal; break;
    // Compared with zero, so whatever non-zero number stands for true, the result is "bool:1".
    case VL_VT_BOOL: out << "bool:" << (v.u.boolVal != 0); break;
    case VL_VT_BSTR: out << "text:" << sdk::VariantToText(v); break;
    // Kinds without a case of their own, dates among them, show their numeric type: a converted
    // date starts with "vt7:".
    default: out << "vt" << v.vt << ":" << sdk::VariantToText(v); break;
  }
  return out.str();
}

TEST(ItemCompileTest, LinesToItems) {
  struct Case {
    // The fields run: description, name, parser type, data type, position, length, delimiter,
    // field ordinal, default, expression, match number. In the first row the 2 selects the
    // delimited parser, ";" is the delimiter and 3 the ordinal, while position and length stay
    // empty.
    std::string line;
    uint8_t parserType;
    // Position is a start character, a field ordinal or a match number, depending on the parser
    // type. An unreadable number falls back to 0 for a fixed position or length but to 1 for an
    // ordinal or match number: "-3" gives 0 in the one and 1 in the other. Length is -1 for items
    // that are not fixed position.
    int32_t position, length;
    // Holds the delimiter or the expression and is empty for the other two kinds. A delimiter is
    // #XX decoded, so "##;" becomes "#;", while the expression "#09(x)" stays as written. [7C]
    // becomes "|" in both.
    std::string pattern;
    uint8_t dataType;
  } cases[] = {
      // The dialog's own example: third ";"-separated field as a Float.
      {"Temperature|TEMP|2|Float|||;|3||||", kParserDelimited, 3, -1, ";", kTypeFloat},
      {Line({"d", "N", "1", "String", "3", "4", "", "", "", "", ""}), kParserFixedPosition, 3, 4, "", kTypeString},
      // "0" + field: empty reads 0, a sign or other text the default.
      {Line({"d", "N", "1", "String", "", "-3", "", "", "", "", ""}), kParserFixedPosition, 0, 0, "", kTypeString},
      {Line({"d", "N", "1", "String", "x", "+4", "", "", "", "", ""}), kParserFixedPosition, 0, 0, "", kTypeString},
      {Line({"d", "N", "1", "String", "007", "99999999999", "", "", "", "", ""}), kParserFixedPosition, 7, 0, "", kTypeString},
      {Line({"d", "N", "2", "String", "", "", "#09", "", "", "", ""}), kParserDelimited, 0, -1, "\t", kTypeString},
      {Line({"d", "N", "2", "String", "", "", "##;", "-3", "", "", ""}), kParserDelimited, 1, -1, "#;", kTypeString},
      {Line({"d", "N", "2", "String", "", "", "[7C]", " 2", "", "", ""}), kParserDelimited, 1, -1, "|", kTypeString},
      {Line({"d", "N", "3", "Integer", "1", "1", ";", "1", "5", "x", "1"}), kParserDefaultValue, -1, -1, "", kTypeInteger},
      {Line({"d", "N", "4", "String", "", "", "", "", "", "#09(x)", "2"}), kParserRegularExpression, 2, -1, "#09(x)", kTypeString},
      {Line({"d", "N", "4", "String", "", "", "", "", "", "a[7C]b", "-1"}), kParserRegularExpression, 1, -1, "a|b", kTypeString},
      // 9 or 10 fields: the rest is empty, so entrance position 0.
      {Line({"d", "N", "4", "String", "", "", "", "", ""}), kParserRegularExpression, 0, -1, "", kTypeString},
      {Line({"d", "N", "4", "String", "", "", "", "", "", "(x)"}), kParserRegularExpression, 0, -1, "(x)", kTypeString},
      {Line({"d", "N", "4", "String", "", "", "", "", "", "(x)", "1", "extra", "more"}), kParserRegularExpression, 1, -1, "(x)", kTypeString},
      {"d|N|3|Integer|||||5", kParserDefaultValue, -1, -1, "", kTypeInteger},  // no final "|"
      // Type names ignore case; an unknown one is String.
      {Line({"d", "N", "3", "float", "", "", "", "", "", "", ""}), kParserDefaultValue, -1, -1, "", kTypeFloat},
      {Line({"d", "N", "3", "Double", "", "", "", "", "", "", ""}), kParserDefaultValue, -1, -1, "", kTypeString},
      {Line({"d", "N", "3", "", "", "", "", "", "", "", ""}), kParserDefaultValue, -1, -1, "", kTypeString},
      {"d|N|1|String|1|2|;|1||", kParserFixedPosition, 1, 2, "", kTypeString},           // 9: the last is empty
  };
  for (const Case& c : cases) {
    auto item = CompileItemLine(c.line);
    // ASSERT, because the checks below dereference the item.
    ASSERT_NE(item, nullptr) << c.line;
    EXPECT_EQ(item->ParserType, c.parserType) << c.line;
    EXPECT_EQ(item->Position, c.position) << c.line;
    EXPECT_EQ(item->Length, c.length) << c.line;
    EXPECT_EQ(item->Pattern, c.pattern) << c.line;
    EXPECT_EQ(item->DataType, c.dataType) << c.line;
  }
  // A line gives no item for one of two reasons: it has fewer than nine fields, or its parser type
  // does not read as 1 to 4. An empty, non-numeric or overflowing type falls under the second.
  const std::string skipped[] = {
      Line({"d", "N", "1", "String", "1", "2", ";", "1"}),           // 8 fields
      "d|N|1|String|1|2|;|1",                                         // 8, no final "|"
      Line({"d", "N", "0", "String", "1", "2", ";", "1", "", "", ""}),  // None
      Line({"d", "N", "7", "String", "1", "2", ";", "1", "", "", ""}),
      Line({"d", "N", "x", "String", "1", "2", ";", "1", "", "", ""}),
      Line({"d", "N", "", "String", "1", "2", ";", "1", "", "", ""}),
      Line({"d", "N", "99999999999", "String", "", "", "", "", "", "", ""}),
      "",
  };
  for (const std::string& line : skipped) EXPECT_EQ(CompileItemLine(line), nullptr) << line;
}

TEST(ItemCompileTest, TextFieldsAndEscapes) {
  // A raw bar would end the field, so the text carries [7C] in its place: "T[7C]1" must come back
  // as "T|1". The default value is the ninth field.
  auto item = CompileItemLine(Line({"Temp [7C] out[7C]", "T[7C]1", "3", "Double", "", "", "",
                                    "", "a[7C]b", "", ""}));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Description, "Temp | out|");
  EXPECT_EQ(item->ItemName, "T|1");
  // The unknown type name is kept here although DataType falls back to String for it.
  EXPECT_EQ(item->DataTypeName, "Double");  // as written
  EXPECT_EQ(item->DefaultValue, "a|b");
  EXPECT_EQ(item->Pattern, "");
}

TEST(ItemCompileTest, TextOfSeveralLines) {
  // Mixes CRLF, LF and CR as line ends. The CR after C is followed by a CRLF, which makes a blank
  // line, and the last line has no line end. The line named B has parser type 0, so A, C and D
  // remain.
  std::string text = Line({"A", "A", "1", "String", "1", "1", "", "", "", "", ""}) + "\r\n" +
                     Line({"bad", "B", "0", "String", "", "", "", "", "", "", ""}) + "\n" +
                     Line({"C", "C", "3", "String", "", "", "", "", "c", "", ""}) + "\r" +
                     "\r\n" + Line({"D", "D", "4", "String", "", "", "", "", "", "(", "1"});
  base::ObjectList<ItemRule> items(true);
  items.Add(new ItemRule);  // replaced, not appended to
  CompileItems(text, items);
  // ASSERT, because the items are indexed below.
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items[0]->ItemName, "A");
  EXPECT_EQ(items[1]->ItemName, "C");
  EXPECT_EQ(items[2]->ItemName, "D");
  // The expression "(" does not compile, yet the line still gives an item. Dropping it would
  // remove the entry from the row instead of filling it with the default.
  EXPECT_FALSE(items[2]->CompiledPattern.IsCompiled());  // kept, matches nothing

  // The other list type must give the same count from the same text.
  base::ThreadObjectList<ItemRule> locked(true);
  CompileItems(text, locked);
  EXPECT_EQ(locked.Count(), 3);
  // Empty text has to clear the three items of the call before, not leave them in place.
  CompileItems("", locked);
  EXPECT_EQ(locked.Count(), 0);
}

// One item, one packet: the value and the lines to log.
class ExtractTest : public ::testing::Test {
 protected:
  // Compiles the line, extracts from the text and returns the Describe form. The log is
  // overwritten on each call that reaches extraction, so a size checked afterwards counts the
  // lines of that call alone.
  std::string Value(const std::string& line, std::string_view text,
                    std::vector<std::string>* log = nullptr) {
    auto item = CompileItemLine(line);
    // An ASSERT cannot be used in a function that returns a value, so a missing item is reported
    // here and the next line leaves before it is dereferenced.
    EXPECT_NE(item, nullptr) << line;
    if (!item) return "no item";
    std::vector<std::string> errors;
    sdk::Variant v;
    ExtractItemValue(*item, text, settings, scratch, v, errors);
    if (log) *log = errors;
    return Describe(v.get());
  }
  // The default is "NULL", so a fallback shows as "null" and cannot be mistaken for an empty cut,
  // which shows as "text:".
  static std::string Fixed(std::string_view pos, std::string_view len, std::string_view type = "String") {
    return Line({"", "N", "1", type, pos, len, "", "", "NULL", "", ""});
  }
  // The delimiter and the ordinal are the seventh and eighth fields. Callers that test the
  // fallback pass their own default.
  static std::string Delimited(std::string_view sep, std::string_view n, std::string_view type = "String",
                               std::string_view def = "NULL") {
    return Line({"", "N", "2", type, "", "", sep, n, def, "", ""});
  }
  // The expression comes before the match number, although the parameters and the two last fields
  // both read in that order after the default.
  static std::string Pattern(std::string_view re, std::string_view n, std::string_view type = "String",
                             std::string_view def = "NULL") {
    return Line({"", "N", "4", type, "", "", "", "", def, re, n});
  }

  // GoogleTest builds a new fixture for each test, so a date format set in one test does not reach
  // another.
  ConversionSettings settings;
  // Shared by the calls of one test, so a case also runs on whatever the case before it left
  // behind.
  RegexMatch scratch;
};

TEST_F(ExtractTest, FixedPosition) {
  // Positions count from 1, and 0 acts like 1. In "AB1234CD" position 3 with length 4 gives
  // "1234", position 7 with length 10 is cut to "CD", and position 9 lies past the end and gives
  // empty text, not the default.
  struct Case {
    const char* pos;
    const char* len;
    const char* value;
  } cases[] = {
      {"3", "4", "text:1234"}, {"0", "2", "text:AB"},  {"1", "2", "text:AB"},
      {"9", "2", "text:"},     {"8", "1", "text:D"},   {"7", "10", "text:CD"},
      {"3", "0", "text:"},     {"3", "", "text:"},     {"2147483647", "2147483647", "text:"},
      {"1", "2147483647", "text:AB1234CD"},
  };
  // Adding position and length in the rows with 2147483647 would overflow 32 bits. They must still
  // give empty text past the end and the whole packet from position 1.
  for (const Case& c : cases)
    EXPECT_EQ(Value(Fixed(c.pos, c.len), "AB1234CD"), c.value) << c.pos << "," << c.len;
  // The cut happens first and the conversion to the data type works on the piece.
  EXPECT_EQ(Value(Fixed("3", "4", "Integer"), "AB1234CD"), "int:1234");
}

TEST_F(ExtractTest, Delimited) {
  // Ordinals count from 1. "a;b; 21.5 ;d" splits into "a", "b", " 21.5 " and "d", and the third is
  // trimmed to "21.5". An ordinal of 0 or one past the last field gives empty text, so a String
  // item does not fall back to its default.
  struct Case {
    // The delimiter is matched as a whole: with ";;" the text "a;b;;c;;d" has the fields "a;b",
    // "c" and "d", and the single ";" stays inside the first.
    const char* sep;
    const char* n;
    const char* text;
    const char* value;
  } cases[] = {
      {";", "3", "a;b; 21.5 ;d", "text:21.5"},     // trimmed
      {";", "1", "a;b; 21.5 ;d", "text:a"},
      {";", "4", "a;b; 21.5 ;d", "text:d"},
      {";", "5", "a;b; 21.5 ;d", "text:"},
      {";", "0", "a;b", "text:"},
      {";", "2", "a;;c", "text:"},                 // adjacent delimiters
      {";", "3", "a;;c", "text:c"},
      {";", "2", "a;", "text:"},
      {";", "1", "", "text:"},
      {"#09", "2", "x\ty z\t3", "text:y z"},
      {";;", "2", "a;b;;c;;d", "text:c"},          // several characters, exact
      {"X", "2", "axbXc", "text:c"},               // case-sensitive
      {"", "1", " whole text ", "text:whole text"},  // no delimiter: one field
      {"", "2", "whole", "text:"},
      {";", "", "a;b", "text:"},                   // empty ordinal reads 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(Value(Delimited(c.sep, c.n), c.text), c.value) << c.sep << " #" << c.n << " " << c.text;
}

TEST_F(ExtractTest, RegularExpression) {
  // The number picks a match, and the value is capture group 1 of that match: in "T=1 T=2" number
  // 2 gives "2". With (\d*) on "12,,34" the empty match right after "12" is skipped, the one at
  // the second comma counts as number 2, and "34" is number 3.
  struct Case {
    const char* re;
    const char* n;
    std::string text;
    const char* value;
  } cases[] = {
      {"T=([0-9.]+)", "2", "T=1 T=2", "text:2"},
      {"T=([0-9.]+)", "1", "t=1 T=2", "text:1"},   // caseless
      {"T=([0-9.]+)", "3", "T=1 T=2", "null"},     // fewer matches: default
      {"T=([0-9.]+)", "0", "T=1 T=2", "null"},
      {"(.+)", "1", "a\r\nb", "text:a\r\nb"},      // dot-all
      {"(\\d*)", "2", "12,34", "text:34"},         // empty match at the end of one is skipped
      {"(\\d*)", "3", "12,,34", "text:34"},
      {"(x)?y", "1", "y", "text:"},                // group 1 took no part
      {"T=([0-9", "1", "T=1", "null"},             // does not compile: silently default
      {"#54=(1)", "1", "T=1", "null"},             // the pattern is not #XX decoded
  };
  for (const Case& c : cases) {
    // An expression that does not compile, a number past the last match and number 0 give the
    // default without a log line, so the log must stay empty in each row.
    std::vector<std::string> log;
    EXPECT_EQ(Value(Pattern(c.re, c.n), c.text, &log), c.value) << c.re << " #" << c.n;
    EXPECT_TRUE(log.empty()) << c.re;
  }
  // The captured text goes through the same conversion as a cut field.
  EXPECT_EQ(Value(Pattern("T=([0-9.]+)", "2", "Float"), "T=1 T=2.5"), "float:2.5");
  // A 9-field line: no pattern, entrance position 0, always the default.
  EXPECT_EQ(Value(Line({"", "N", "4", "Integer", "", "", "", "", "8"}), "T=1"), "int:8");
}

TEST_F(ExtractTest, PatternFailuresAreLoggedAndTakeTheDefault) {
  // These failures arise while matching, after the expression has compiled. That is why they are
  // logged, unlike the broken expression in the test above.
  std::vector<std::string> log;
  // No capture group: group 1 does not exist.
  EXPECT_EQ(Value(Pattern("T=[0-9]+", "1", "Integer", "-1"), "T=5", &log), "int:-1");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "An invalid regular expression T=[0-9]+ [unknown substring]. Please, use "
                    "valid regexp syntax.");
  // ... but only once a match is there to read it from.
  EXPECT_EQ(Value(Pattern("T=[0-9]+", "2", "Integer", "-1"), "T=5", &log), "int:-1");
  EXPECT_TRUE(log.empty());

  // The final "b" keeps "$" from matching after the run of 30000 "a", so the nested repeat tries
  // one split after another until the engine's limit stops it. The item then takes its default and
  // logs one line.
  std::string packet(30000, 'a');
  packet += 'b';
  EXPECT_EQ(Value(Pattern("(a+)+$", "1", "String", "NULL"), packet, &log), "null");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "An invalid regular expression (a+)+$ [match limit exceeded]. Please, use "
                    "valid regexp syntax.");
}

TEST_F(ExtractTest, DefaultPath) {
  std::vector<std::string> log;
  // A Default value item gives its default for every packet.
  EXPECT_EQ(Value(Line({"", "N", "3", "Integer", "", "", "", "", "5", "", ""}), "anything", &log), "int:5");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Value(Line({"", "N", "3", "Boolean", "", "", "", "", "yes", "", ""}), ""), "bool:1");
  // The exact spelling "NULL" gives Null. In lower case it is ordinary text, and for a String item
  // an empty default is empty text.
  EXPECT_EQ(Value(Line({"", "N", "3", "String", "", "", "", "", "NULL", "", ""}), "x"), "null");
  EXPECT_EQ(Value(Line({"", "N", "3", "String", "", "", "", "", "null", "", ""}), "x"), "text:null");
  EXPECT_EQ(Value(Line({"", "N", "3", "String", "", "", "", "", "", "", ""}), "x"), "text:");

  // A failed conversion goes to the default; each failure is a log line.
  EXPECT_EQ(Value(Delimited(";", "5", "Integer", "7"), "a;b; 21.5 ;d", &log), "int:7");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Error occurred while parameter formatting (N: '' is not a valid integer value)");
  // A "NULL" default needs no conversion and adds no second line.
  EXPECT_EQ(Value(Delimited(";", "5", "Integer", "NULL"), "a;b", &log), "null");
  EXPECT_EQ(log.size(), 1u);
  // Here both steps fail: first "12a", then the lower-case "null", which is tried as an Integer
  // because it is not the Null spelling.
  EXPECT_EQ(Value(Delimited(";", "2", "Integer", "null"), "1;12a", &log), "null");
  ASSERT_EQ(log.size(), 2u);  // the text, then the default
  EXPECT_EQ(log[1], "Error occurred while parameter formatting (N: 'null' is not a valid integer value)");
  // The field converts once it is trimmed, so the empty default is not consulted and nothing is
  // logged.
  EXPECT_EQ(Value(Delimited(";", "2", "Integer", ""), "1; 42 ", &log), "int:42");
  EXPECT_TRUE(log.empty());
  // Without a default a failed number or date is one line, not a second one
  // for the empty default.
  for (const char* type : {"Integer", "Float", "Date"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Value(Delimited(";", "2", type, ""), "1;x9", &log), "null");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("'x9'"), std::string::npos) << log[0];
  }
}

TEST_F(ExtractTest, DateItemsUseTheTemplate) {
  settings.dateFormat = "DD.MM.YYYY";
  std::vector<std::string> log;
  // Searching backwards from position 0 makes this a prefix test: the value must be a date,
  // whatever text follows.
  EXPECT_EQ(Value(Delimited(";", "2", "Date"), "x;05.11.2021", &log).rfind("vt7:", 0), 0u);
  EXPECT_TRUE(log.empty());
  // The text fits the template but names a day that does not exist, so it fails in date encoding
  // and takes the "NULL" default.
  EXPECT_EQ(Value(Delimited(";", "2", "Date"), "x;31.02.2021", &log), "null");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Error occurred while converting date/time string value '31.02.2021' with the "
                    "template DD.MM.YYYY (N: template DD.MM.YYYY, Invalid argument to date encode)");
}

TEST(ExtractPacketTest, RowEntriesInItemOrder) {
  std::string text =
      Line({"", "FIRST", "2", "Integer", "", "", ";", "1", "NULL", "", ""}) + "\r\n" +
      Line({"", " ", "1", "String", "1", "1", "", "", "", "", ""}) + "\r\n" +  // blank name: no entry
      Line({"", "THIRD", "4", "Float", "", "", "", "", "0", "V=([\\d.]+)", "1"}) + "\r\n" +
      Line({"", "FOURTH", "3", "String", "", "", "", "", "NULL", "", ""}) + "\r\n";
  base::ThreadObjectList<ItemRule> items(true);
  CompileItems(text, items);
  ASSERT_EQ(items.Count(), 4);

  ConversionSettings settings;
  RegexMatch scratch;
  VlParamsList* row = sdk::CreateList(sdk::ListKind::Rows);
  // The caller's framing: a value before, the items, then NewRow.
  sdk::Add(row, "DATA_PACKET", sdk::Variant::Text("12;V=2.5").get());
  // FIRST cuts "12" before the ";", THIRD captures "2.5", and FOURTH still gets an entry although
  // its value is Null.
  std::vector<std::string> log = ExtractPacketValues(items, "12;V=2.5", settings, row, scratch);
  // Appends the $NEW_ROW$ entry that closes the row. ExtractPacketValues does not add it.
  sdk::NewRow(row);
  // The log is replaced, so the check below sees the second packet's lines. "x" fails as an
  // Integer and becomes Null, and THIRD finds no match and takes its default 0 silently.
  log = ExtractPacketValues(items, "x;y", settings, row, scratch);
  sdk::NewRow(row);

  std::vector<std::string> got;
  for (int i = 0; i < row->Count; ++i) {
    const VlParamsListItem* it = sdk::ItemAt(row, i);
    got.push_back(std::string(sdk::ItemName(it)) + "=" + Describe(it->Value));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"DATA_PACKET=text:12;V=2.5", "FIRST=int:12",
                                           "THIRD=float:2.5", "FOURTH=null", "$NEW_ROW$=null",
                                           "FIRST=null", "THIRD=float:0", "FOURTH=null",
                                           "$NEW_ROW$=null"}));
  ASSERT_EQ(log.size(), 1u);  // "x" as Integer
  EXPECT_NE(log[0].find("'x' is not a valid integer value"), std::string::npos) << log[0];
  sdk::DestroyList(row);
}

// Items of one packet that cut it at delimiters, in any order, also at two
// delimiters and beyond many fields, each get their own field.
TEST(ExtractPacketTest, DelimitedItemsOfOnePacketEachGetTheirField) {
  // Gives "v1;a,b;v3;...;v40": forty fields at ";", with the one comma inside the second.
  std::string packet = "v1;a,b";
  for (int k = 3; k <= 40; ++k) packet += ";v" + std::to_string(k);
  // The rows change delimiter and jump backwards, from field 40 to 33 and later to 2, so a
  // position remembered for one item must not spoil the next. At "," the second field starts at
  // offset 5, right after "v1;a,".
  struct Want {
    const char* sep;
    const char* n;
    std::string value;
  } want[] = {
      {";", "1", "v1"}, {",", "2", packet.substr(5)}, {";", "40", "v40"}, {";", "33", "v33"},
      {";", "41", ""},  {";", "2", "a,b"},            {",", "1", "v1;a"}, {";", "0", ""},
  };
  std::string text;
  for (const Want& w : want) text += Line({"", "N", "2", "String", "", "", w.sep, w.n, "", "", ""}) + "\r\n";
  base::ObjectList<ItemRule> items(true);
  CompileItems(text, items);
  ASSERT_EQ(items.Count(), static_cast<int>(std::size(want)));
  ConversionSettings settings;
  RegexMatch scratch;
  VlParamsList* row = sdk::CreateList(sdk::ListKind::Rows);
  ExtractPacketValues(items, packet, settings, row, scratch);
  // The items share the name N and must still give an entry apiece, which are then compared by
  // index.
  ASSERT_EQ(row->Count, static_cast<int>(std::size(want)));
  for (int i = 0; i < row->Count; ++i)
    EXPECT_EQ(sdk::VariantToText(row->Items[i]->Value), want[i].value) << want[i].sep << want[i].n;
  sdk::DestroyList(row);
}

TEST(ItemFuzzTest, RandomDefinitionsAndPackets) {
  // The pieces include bars, line breaks and lone brackets, so a random field can shift the
  // columns, split its line or leave an expression that does not compile.
  static const std::string_view pieces[] = {
      "|", "[7C]", "0", "1", "2", "-", "String", "Integer", "Float", "Date", "Boolean", "NULL",
      ";", "#09", "#", "(", ")", "(.*)", "+", "\\d", "\r\n", " ", "x", "\xFF", "99999999999"};
  // 4 appears twice to give regular expressions more weight. The last three entries name no parser
  // and exercise the skipping of lines.
  static const std::string_view types[] = {"1", "2", "3", "4", "4", "0", "x", ""};
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(424242);
  auto field = [&] {
    std::string f;
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) f += pieces[rng() % std::size(pieces)];
    return f;
  };
  ConversionSettings settings;
  settings.dateFormat = "DD.MM.YYYY";
  RegexMatch scratch;
  int items = 0;
  for (int i = 0; i < 2000; ++i) {
    // Lines of 7 to 12 mostly well-formed fields with random contents.
    std::string text;
    for (int l = static_cast<int>(rng() % 4); l > 0; --l) {
      // 7 to 12 fields, which lies on both sides of the minimum of nine.
      int fields = 7 + static_cast<int>(rng() % 6);
      for (int f = 0; f < fields; ++f) {
        text += f == 2 ? std::string(types[rng() % std::size(types)]) : field();
        text += '|';
      }
      text += rng() % 2 ? "\r\n" : "\n";
    }
    base::ObjectList<ItemRule> list(true);
    CompileItems(text, list);
    items += list.Count();
    for (const ItemRule* it : list) {
      // Rules that hold for whatever was compiled: a parser type of 1 to 4 and a known data type.
      ASSERT_GE(it->ParserType, kParserFixedPosition);
      ASSERT_LE(it->ParserType, kParserRegularExpression);
      ASSERT_LT(it->DataType, sdk::kNoDataType);
    }
    std::string packet;
    for (int n = static_cast<int>(rng() % 80); n > 0; --n)
      packet += "a1;.,\t T=(|\n\xFF"[rng() % 14];  // NUL included
    VlParamsList* row = sdk::CreateList(sdk::ListKind::Rows);
    std::vector<std::string> log = ExtractPacketValues(list, packet, settings, row, scratch);
    // Not an equality, because an item with a blank name adds no entry.
    EXPECT_LE(row->Count, list.Count());
    for (const auto& line : log) EXPECT_NE(line, "");
    sdk::DestroyList(row);
  }
  EXPECT_GT(items, 500);  // the generator must reach extraction
}

}  // namespace
}  // namespace vorlane::parser
