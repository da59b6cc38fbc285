/*
 * Checks how field text becomes a typed variant, and how a failed conversion becomes a log line.
 * Most tests start from the same default settings, change what they need, and pass text, a type
 * code and those settings through one helper that calls ConvertValue. A success is judged by the
 * variant's tag and by the union member which that tag selects. A failure must leave a null
 * variant and an error text, and that text is what ConversionErrorLine later wraps in a caption.
 * Tests that need the current time create a virtual clock before they convert anything.
 */
#include "parser/value_types.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>

#include "parser/character_map.h"
#include "base/ole_date.h"
#include "support/test_support.h"

namespace vorlane::parser {
namespace {

// The settings a fresh configuration gives.
ConversionSettings Defaults() {
  ConversionSettings s;
  s.dateFormat = "DD.MM.YYYY";
  // Without the C++ escapes this is HH":"NN":"SS. The quotes around the colons are part of the
  // template and show up again in the logged line of a time failure.
  s.timeFormat = "HH\":\"NN\":\"SS";
  s.dateTimeFormat = "DD.MM.YYYY HH\":\"NN\":\"SS";
  return s;
}

struct Result {
  bool ok;
  sdk::Variant value;
  std::string error;
};

// The default argument builds fresh settings for each call, so a test that changes its settings
// has to pass them explicitly or the change has no effect.
Result Convert(std::string_view text, uint8_t type, const ConversionSettings& s = Defaults()) {
  Result r;
  r.ok = ConvertValue(text, type, s, r.value, &r.error);
  return r;
}

TEST(ValueTypesTest, ReadsFloatsWithPointOrComma) {
  struct Case {
    const char* text;
    char separator;
    double expected;
  } cases[] = {
      {"21,5", '.', 21.5},  {"21.5", '.', 21.5},    {"21.5", ',', 21.5},  {"21,5", ',', 21.5},
      {" 21,5\t\r", '.', 21.5}, {"-3.25e2", '.', -325.0}, {"+.5", '.', 0.5}, {"5.", '.', 5.0},
      {"1E-3", '.', 0.001}, {"0", '.', 0.0}, {"1e-400", '.', 0.0},
  };
  // Point and comma are both accepted whichever separator is configured. The range ends differ:
  // 1e-400 underflows and reads as 0, while 1e400 is refused in the list of bad texts below.
  for (const Case& c : cases) {
    ConversionSettings s = Defaults();
    s.decimalSeparator = c.separator;
    Result r = Convert(c.text, kTypeFloat, s);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
    EXPECT_EQ(r.value.get().vt, VL_VT_R8);
    EXPECT_DOUBLE_EQ(r.value.get().u.dblVal, c.expected) << c.text;
  }
  for (const char* bad : {"1,2.5", "", " ", "abc", ".", "1e", "1e+", "--1", "1 2", "0x10", "inf",
                          "nan", "1e400", "12a", "+-1", "1-", "-", "1..2", ",,"}) {
    Result r = Convert(bad, kTypeFloat);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.value.get().vt, VL_VT_NULL) << bad;
    // The message quotes the trimmed text, so the expected string goes through TrimControls too
    // instead of using the raw input.
    EXPECT_EQ(r.error, "'" + std::string(TrimControls(bad)) + "' is not a valid floating point value");
  }
}

// The very double of the decimal text, also beyond a stack buffer's length
// and at the ends of the range.
TEST(ValueTypesTest, ReadsFloatsExactly) {
  // The three long texts are 73, 401 and 403 characters. The first is an ordinary large double,
  // the second is 1e400 and beyond the largest double, and the third is 1e-401 and below the
  // smallest.
  const std::string longNumber = std::string(70, '7') + ",25";
  const std::string huge = "1" + std::string(400, '0');
  const std::string tiny = "0." + std::string(400, '0') + "1";
  for (const std::string& text : {std::string("0.1"), std::string("-12.05"), std::string("1013,25"),
                                  std::string("+000123.45"), std::string("2.2250738585072014e-308"), longNumber,
                                  tiny}) {
    std::string dotted = text;
    for (char& c : dotted)
      if (c == ',') c = '.';
    // std::from_chars takes a leading minus but no leading plus, so the plus is skipped for the
    // reference value only. Convert still gets it.
    const char* first = dotted.data() + (dotted[0] == '+' ? 1 : 0);
    // The zero matters: from_chars leaves its output untouched when the result is out of range, so
    // for the tiny text this start value is the expected result.
    double expected = 0;
    std::from_chars(first, dotted.data() + dotted.size(), expected);
    Result r = Convert(text, kTypeFloat);
    ASSERT_TRUE(r.ok) << text << ": " << r.error;
    // Compared with EXPECT_EQ because EXPECT_DOUBLE_EQ would let a result pass that is a few units
    // off in the last place.
    EXPECT_EQ(r.value.get().u.dblVal, expected) << text;
  }
  EXPECT_FALSE(Convert(huge, kTypeFloat).ok) << "too large is no value";
}

// Random plain decimals of up to 19 digits, point or comma anywhere: every
// one reads as the double std::from_chars gives, bit for bit.
TEST(ValueTypesTest, ReadsRandomDecimalsExactly) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 rng(20261222);
  ConversionSettings s = Defaults();
  int checked = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string digits;
    for (int k = 1 + static_cast<int>(rng() % 19); k > 0; --k) digits.push_back(static_cast<char>('0' + rng() % 10));
    // The position may be 0 or the full length, which gives texts such as ".123" and "123.". At
    // the full length a further draw decides whether a separator is written at all.
    std::size_t point = rng() % (digits.size() + 1);
    std::string text = (rng() % 3 == 0 ? "-" : "") + digits.substr(0, point);
    std::string dotted = text;
    if (point < digits.size() || rng() % 2) {
      text += rng() % 2 ? "," : ".";
      dotted += ".";
    }
    text += digits.substr(point);
    dotted += digits.substr(point);
    double expected;
    auto [end, ec] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), expected);
    // Only texts that the reference reads to their end are compared. The count after the loop
    // makes sure that such skips stay rare.
    if (ec != std::errc() || end != dotted.data() + dotted.size()) continue;
    Result r = Convert(text, kTypeFloat, s);
    ASSERT_TRUE(r.ok) << text;
    // Zero and minus zero compare equal, so a lost sign on a text like "-0" would slip through the
    // value check alone.
    ASSERT_EQ(std::signbit(r.value.get().u.dblVal), std::signbit(expected)) << text;
    ASSERT_EQ(r.value.get().u.dblVal, expected) << text;
    ++checked;
  }
  EXPECT_GT(checked, 190000);
}

TEST(ValueTypesTest, ReadsIntegersAs32Or64Bits) {
  struct Case {
    const char* text;
    uint8_t type;
    int64_t expected;
  } cases[] = {
      {" 42 ", kTypeInteger, 42},
      {"\t-7\r\n", kTypeSmallint, -7},
      {"+7", kTypeWord, 7},
      {"1000", kTypeByte, 1000},  // types are not checked against their own ranges
      {"-1", kTypeDWord, -1},
      {"300", kTypeShortint, 300},
      {"2147483647", kTypeDWord, 2147483647},
      {"-2147483648", kTypeInteger, -2147483648LL},
      {"9223372036854775807", kTypeInt64, INT64_MAX},
      {"-9223372036854775808", kTypeInt64, INT64_MIN},
      {"007", kTypeInt64, 7},
  };
  for (const Case& c : cases) {
    Result r = Convert(c.text, c.type);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
    // Only kTypeInt64 yields a 64-bit variant. The other integer types here share the signed
    // 32-bit one, so the union member to read depends on the type.
    if (c.type == kTypeInt64) {
      EXPECT_EQ(r.value.get().vt, VL_VT_I8);
      EXPECT_EQ(r.value.get().u.llVal, c.expected) << c.text;
    } else {
      EXPECT_EQ(r.value.get().vt, VL_VT_I4);
      EXPECT_EQ(r.value.get().u.lVal, c.expected) << c.text;
    }
  }
  struct Bad {
    const char* text;
    uint8_t type;
    const char* message;
  } bad[] = {
      {"12a", kTypeInteger, "'12a' is not a valid integer value"},
      {" 12a ", kTypeInteger, "'12a' is not a valid integer value"},
      {"2147483648", kTypeDWord, "'2147483648' is not a valid integer value"},
      {"-2147483649", kTypeInteger, "'-2147483649' is not a valid integer value"},
      {"9223372036854775808", kTypeInt64, "'9223372036854775808' is not a valid integer value"},
      {"", kTypeInteger, "'' is not a valid integer value"},
      {"-", kTypeInteger, "'-' is not a valid integer value"},
      {"1.0", kTypeInteger, "'1.0' is not a valid integer value"},
      {"1 2", kTypeInt64, "'1 2' is not a valid integer value"},
  };
  // The limits are those of the variant and not of the named type: 2147483648 is one too many even
  // for kTypeDWord, as the value is kept in a signed 32-bit integer.
  for (const Bad& b : bad) {
    Result r = Convert(b.text, b.type);
    EXPECT_FALSE(r.ok) << b.text;
    EXPECT_EQ(r.value.get().vt, VL_VT_NULL);
    EXPECT_EQ(r.error, b.message);
  }
}

TEST(ValueTypesTest, ReadsBooleans) {
  for (const char* yes : {"1", "TRUE", "true", "Yes", "yEs"}) {
    Result r = Convert(yes, kTypeBoolean);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.get().vt, VL_VT_BOOL);
    EXPECT_EQ(r.value.get().u.boolVal, VL_VARIANT_TRUE) << yes;
  }
  // Only 1, true and yes count as true, in any letter case. The text is not trimmed first, so " 1"
  // and "1 " are false, and unknown words give false instead of an error.
  for (const char* no : {"0", "on", "", " 1", "1 ", "11", "truex", "y", "-1"}) {
    Result r = Convert(no, kTypeBoolean);
    ASSERT_TRUE(r.ok) << "Boolean never fails";
    EXPECT_EQ(r.value.get().u.boolVal, VL_VARIANT_FALSE) << no;
  }
}

TEST(ValueTypesTest, ReadsCurrencyExactlyToFourPlaces) {
  struct Case {
    const char* text;
    // Currency is a 64-bit integer counting ten-thousandths: 12,5 becomes 125000. 1.23456 is
    // 12345.6 such units and rounds to 12346, while 2.5e-4 is exactly 2.5 units and goes to the
    // even 2.
    int64_t scaled;
  } cases[] = {
      {"12,5", 125000},
      {"12.5", 125000},
      {" 3.5 ", 35000},
      {"-1.5", -15000},
      {"1.23456", 12346},
      {"0.00005", 0},  // halves go to the even neighbour
      {"0.00015", 2},
      {"0.000151", 2},
      {"2.5e-4", 2},
      {"1e3", 10000000},
      {"0.1", 1000},  // exact, where a double would not be
      {"922337203685477.5807", INT64_MAX},
      {"-922337203685477.5808", INT64_MIN},
      {"000000000000000000000001", 10000},
  };
  for (const Case& c : cases) {
    Result r = Convert(c.text, kTypeCurrency);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
    EXPECT_EQ(r.value.get().vt, VL_VT_CY);
    EXPECT_EQ(r.value.get().u.cyVal, c.scaled) << c.text;
  }
  // The first text scales to one more than INT64_MAX, and 1e15 scales to 1e19, also too large. A
  // leading tab is refused here although blanks around the number are accepted and floats allow
  // both.
  for (const char* bad : {"922337203685477.5808", "1e15", "1,2.5", "", "\t5", "abc", "1e999999999999"}) {
    Result r = Convert(bad, kTypeCurrency);
    EXPECT_FALSE(r.ok) << bad;
    // Unlike the float test, the raw text is expected in the message, so the tab of "\t5" stays in
    // it.
    EXPECT_EQ(r.error, "'" + std::string(bad) + "' is not a valid floating point value");
  }
}

TEST(ValueTypesTest, StringsPassTranslationThenTrims) {
  CharacterMap table;
  std::vector<std::string> map = {"N", "N", "0"};
  // The first three entries are a header, and the entry for a character sits at 3 plus its code.
  // For x, code 120, that is index 123, so the table needs 124 entries.
  map.resize(3 + 'x' + 1);
  map[3 + 'x'] = "S#20#09";  // becomes blank and tab, which a trim then removes
  table.Compile(map);
  ConversionSettings s = Defaults();
  // The settings are given only the table's address, so the table has to outlive the conversions
  // that use them.
  s.stringTable = &table;

  struct Case {
    bool left, right;
    uint8_t type;
    const char* text;
    const char* expected;
  } cases[] = {
      {false, false, kTypeString, " ab\r\n", " ab\r\n"},
      {false, true, kTypeString, " ab \r\n", " ab"},
      {true, false, kTypeMemo, "\t ab ", "ab "},
      {true, true, kTypeString, "xabx", "ab"},
      {false, false, kTypeString, "xab", " \tab"},
      {true, true, kTypeBytes, " xab ", " xab "},  // no translation, no trim
      {true, true, kTypeBlob, "\x01x", "\x01x"},
      {true, true, 17, " xa ", "a"},  // unknown type reads as String
  };
  // The order shows in "xabx": translation gives blank, tab, ab, blank, tab, and the trims then
  // leave "ab". Trimming first would find nothing to remove and leave the translated blanks in
  // place.
  for (const Case& c : cases) {
    s.leftTrim = c.left;
    s.rightTrim = c.right;
    Result r = Convert(c.text, c.type, s);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.get().vt, VL_VT_BSTR);
    EXPECT_EQ(sdk::VariantToText(r.value.get()), c.expected) << c.text;
  }
}

TEST(ValueTypesTest, ReadsDatesWithTheTemplateOfTheirType) {
  testing::VirtualClock clock;
  ConversionSettings s = Defaults();
  struct Case {
    uint8_t type;
    const char* text;
    platform::LocalDateTime expected;
  } cases[] = {
      {kTypeDate, " 05.11.2021\r\n", {2021, 11, 5, 0, 0, 0, 0}},
      {kTypeTime, "13:45:10", {1899, 12, 30, 13, 45, 10, 0}},
      {kTypeDateTime, "05.11.2021 13:45:10", {2021, 11, 5, 13, 45, 10, 0}},
  };
  // A time without a date lies on 30 December 1899, day zero of OLE dates, so 13:45:10 is stored
  // as the bare fraction 49510/86400, about 0.573.
  for (const Case& c : cases) {
    Result r = Convert(c.text, c.type, s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.get().vt, VL_VT_DATE);
    EXPECT_DOUBLE_EQ(r.value.get().u.date, base::EncodeOleDate(c.expected)) << c.text;
  }

  // Locale and both flags come from the settings.
  s.localeId = 1031;
  s.dateFormat = "D. MMMM";
  // The text below holds only a day and a month. With both flags set, the year 2026 and the time
  // 10:30 in the expected result come from the virtual clock.
  s.useNowDate = true;
  s.useNowTime = true;
  Result r = Convert("3. Mai", kTypeDate, s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_DOUBLE_EQ(r.value.get().u.date, base::EncodeOleDate({2026, 5, 3, 10, 30, 0, 0}));

  // Locale data read once by the caller win over the identifier.
  s.locale = std::make_shared<const platform::LocaleData>(platform::ReadLocaleData(1033));
  // localeId is still 1031, German, but the attached data is for 1033, US English. So "Mai" must
  // fail now and "May" must pass.
  EXPECT_FALSE(Convert("3. Mai", kTypeDate, s).ok);
  EXPECT_TRUE(Convert("3. May", kTypeDate, s).ok);
}

// Templates compiled once for a configuration read as the templates do, and
// a compiled template that no longer matches the settings is not used.
TEST(ValueTypesTest, PreparedTemplatesFollowTheSettings) {
  testing::VirtualClock clock;
  ConversionSettings plain = Defaults(), prepared = Defaults();
  PrepareDateTemplates(prepared);
  struct Case {
    uint8_t type;
    const char* text;
  } cases[] = {
      {kTypeDate, " 05.11.2021\r\n"}, {kTypeTime, "13:45:10"}, {kTypeDateTime, "05.11.2021 13:45:10"},
      {kTypeDate, "12/05/2020"},      {kTypeTime, "25:00:00"}, {kTypeDateTime, "05.11.2021 13:x"},
  };
  // Failing texts are compared as well, so both routes must agree on the error wording and not
  // just on the values.
  for (const Case& c : cases) {
    Result a = Convert(c.text, c.type, plain), b = Convert(c.text, c.type, prepared);
    EXPECT_EQ(a.ok, b.ok) << c.text;
    EXPECT_EQ(a.error, b.error) << c.text;
    EXPECT_EQ(a.value.get().vt, b.value.get().vt) << c.text;
    EXPECT_EQ(a.value.get().u.date, b.value.get().u.date) << c.text;
  }

  // The template changes without a new PrepareDateTemplates call. The compiled DD.MM.YYYY would
  // reject the slashes, so reading 5 December shows that the current template was used.
  prepared.dateFormat = "MM/DD/YYYY";
  Result r = Convert("12/05/2020", kTypeDate, prepared);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.get().u.date, base::EncodeOleDate({2020, 12, 5, 0, 0, 0, 0}));

  // Compiles MM/DD/YYYY, which the next two assignments make stale again. The month name can then
  // be read only if the fallback also uses the attached German locale data.
  PrepareDateTemplates(prepared);
  prepared.locale = std::make_shared<const platform::LocaleData>(platform::ReadLocaleData(1031));
  prepared.dateFormat = "D. MMMM YYYY";
  EXPECT_TRUE(Convert("3. Mai 2020", kTypeDate, prepared).ok) << "the locale data of the settings";
}

TEST(ValueTypesTest, BuildsTheLoggedLineOfAFailure) {
  ConversionSettings s = Defaults();
  Result r = Convert(" 12/05/2020 ", kTypeDate, s);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value.get().vt, VL_VT_NULL);
  // The value is quoted without its outer blanks. The part in parentheses is the error from
  // ConvertValue, showing the template and text that remained after the day 12 was read.
  EXPECT_EQ(ConversionErrorLine(" 12/05/2020 ", kTypeDate, s, r.error),
            "Error occurred while converting date/time string value '12/05/2020' with the "
            "template DD.MM.YYYY (On format: MM.YYYY string: /05/2020)");

  // The text fits the template, but hour 25 cannot be encoded as a time. The type also selects
  // which of the three templates the line names.
  r = Convert("25:00:00", kTypeTime, s);
  EXPECT_EQ(ConversionErrorLine("25:00:00", kTypeTime, s, r.error),
            "Error occurred while converting date/time string value '25:00:00' with the "
            "template HH\":\"NN\":\"SS (Invalid argument to time encode)");

  // Types other than dates get a shorter caption without value or template, as their error already
  // quotes the text.
  r = Convert("1,2.5", kTypeFloat, s);
  EXPECT_EQ(ConversionErrorLine("1,2.5", kTypeFloat, s, r.error),
            "Error occurred while parameter formatting ('1,2.5' is not a valid floating point "
            "value)");

  // In a packet the message names the item, and a date type's template.
  r = Convert("", kTypeDate, s);
  s.dateFormat = "DDMMYY";
  r = Convert("", kTypeDate, s);
  EXPECT_EQ(ConversionErrorLine("", kTypeDate, s, r.error, kLogParCaption, kMsgCovertErrorCaption, "RMC_DATE"),
            "Error occurred while converting date/time string value '' with the template DDMMYY (RMC_DATE: template "
            "DDMMYY, day: '' is not a valid integer value)");
  // An integer has no template to report, so only the item name is put before the message.
  r = Convert("12a", kTypeInteger, s);
  EXPECT_EQ(ConversionErrorLine("12a", kTypeInteger, s, r.error, kLogParCaption, kMsgCovertErrorCaption, "SATS"),
            "Error occurred while parameter formatting (SATS: '12a' is not a valid integer value)");

  // A translated caption is filled the same way.
  EXPECT_EQ(ConversionErrorLine("x", kTypeInteger, s, "E", "Fehler (%s)"), "Fehler (E)");
}

// Each %s takes the next argument. A missing argument leaves nothing in its place, and surplus
// ones are dropped.
TEST(ValueTypesTest, FillsCaptions) {
  EXPECT_EQ(FillCaption("a %s b %s", {"1", "2"}), "a 1 b 2");
  EXPECT_EQ(FillCaption("a %s b %s", {"1"}), "a 1 b ");
  EXPECT_EQ(FillCaption("a %s", {"1", "2"}), "a 1");
  // Only %% and %s are special: the first becomes a single percent sign, while %d and a lone
  // percent sign at the end are copied as they are.
  EXPECT_EQ(FillCaption("100%% %d %s%", {"x"}), "100% %d x%");
  EXPECT_EQ(FillCaption("%s", {"%s"}), "%s") << "arguments are not read again";
}

// Whatever text arrives, a conversion ends with a value or a message.
TEST(ValueTypesTest, SurvivesRandomTexts) {
  testing::VirtualClock clock;
  std::mt19937 rng(99);
  ConversionSettings s = Defaults();
  CharacterMap table;
  table.Compile({"Y", "N", "1"});
  s.stringTable = &table;
  // The x after \xFF also ends that escape. A hex digit such as A directly behind it would be
  // taken into the same escape.
  const char alphabet[] = "0123456789 .,+-eE:/\t\x01\xFFxAMP";
  for (int round = 0; round < 4000; ++round) {
    std::string text(rng() % 30, '\0');
    // The size is reduced by one to keep the array's terminating zero out of the draw.
    for (char& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
    // Draws codes 0 to 18, which include 17, a type the converter does not know and reads as a
    // string.
    auto type = static_cast<uint8_t>(rng() % 19);
    Result r = Convert(text, type, s);
    if (r.ok) {
      EXPECT_NE(r.value.get().vt, VL_VT_NULL);
      if (r.value.get().vt == VL_VT_R8) {
        EXPECT_TRUE(std::isfinite(r.value.get().u.dblVal));
      }
    } else {
      EXPECT_EQ(r.value.get().vt, VL_VT_NULL);
      EXPECT_FALSE(r.error.empty()) << text;
    }
  }
}

}  // namespace
}  // namespace vorlane::parser
