/*
 * Runs date templates against text values, mostly as tables of template, value and expected
 * result. A reading yields an OLE date or an error message, and a successful one is decoded back
 * into calendar parts for the comparison. Fields that the template leaves out start from fixed
 * values or from the clock, which the fixture keeps virtual. Template expansion and the
 * translation of Windows time pictures are checked on their own as plain string functions. A final
 * run with random input checks only the general promise: a date in range or a message.
 */
#include "parser/date_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/ole_date.h"
#include "support/test_support.h"

namespace vorlane::parser {
namespace {

// The defaulted comparison covers the seven fields at once, so a single EXPECT_EQ checks a whole
// date and time.
struct Parts {
  int year, month, day, hour, minute, second, millisecond;
  bool operator==(const Parts&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it in failure messages,
// which would otherwise show raw bytes.
std::ostream& operator<<(std::ostream& os, const Parts& p) {
  return os << p.year << "-" << p.month << "-" << p.day << " " << p.hour << ":" << p.minute << ":"
            << p.second << "." << p.millisecond;
}

// Expected values are compared after decoding, so these tests rely on DecodeOleDate as well as on
// the reader. The encoded number itself is checked separately in the epoch test.
Parts PartsOf(double d) {
  platform::LocalDateTime t = base::DecodeOleDate(d);
  return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
}

// "Now" is 2026-12-22 10:30:00.000 for every test here.
class DateTemplateTest : public ::testing::Test {
 protected:
  // A member of the fixture, so it is in place before a test body runs and the expectations built
  // on today's date hold on whatever day the tests run.
  testing::VirtualClock clock_;
};

// SSS divides its number by the next power of ten above it and takes that share of a minute: 5, 50
// and 500 all give 0.5, or 30 seconds, 999 gives 59.94, cut to 59, and "07" counts as 7, so 0.7 or
// 42 seconds. The weekday name is consumed but not checked against the date: 9 December 1899 was a
// Saturday, yet "Wed Dec 09" is accepted.
TEST_F(DateTemplateTest, ReadsValues) {
  struct Case {
    uint32_t locale;
    const char* format;
    // Values are single-byte text, not UTF-8: the German month name carries the one byte C4
    // between "m" and "rz".
    const char* value;
    // These choose the start values of the parts the template does not set. Without them the date
    // starts at 30 December 1899 and the time at midnight; with `nowDate`, "HH" on "07" gives 7:00
    // on the clock's day, and with `nowTime` a date alone gets 10:30.
    bool nowTime, nowDate;
    Parts expected;
  } cases[] = {
      {1033, "DD.MM.YYYY", "05.11.2021", false, false, {2021, 11, 5, 0, 0, 0, 0}},
      {1033, "DD.MM.YYYY", "05.11.2021", true, false, {2021, 11, 5, 10, 30, 0, 0}},
      {1033, "HH\":\"NN\":\"SS", "13:45:10", false, false, {1899, 12, 30, 13, 45, 10, 0}},
      {1033, "HH\":\"NN\":\"SS", "13:45:10", false, true, {2026, 12, 22, 13, 45, 10, 0}},
      {1033, "dd.mm.yyyy hh:nn:ss.zzz", "05.11.2021 13:45:10.123", false, false,
       {2021, 11, 5, 13, 45, 10, 123}},
      // Two-digit years pivot at 50.
      {1033, "DD.MM.YY", "01.02.49", false, false, {2049, 2, 1, 0, 0, 0, 0}},
      {1033, "DD.MM.YY", "01.02.50", false, false, {1950, 2, 1, 0, 0, 0, 0}},
      // Widths are upper bounds; blanks before the first digit count.
      {1033, "D.M.YYYY", "5.1.2021", false, false, {2021, 1, 5, 0, 0, 0, 0}},
      {1033, "DD.MM.YYYY", " 5. 1.2021", false, false, {2021, 1, 5, 0, 0, 0, 0}},
      {1033, "DDMMYYYY", "05112021", false, false, {2021, 11, 5, 0, 0, 0, 0}},
      // What the value does not reach keeps its start value.
      {1033, "DD.MM.YYYY", "05.11", false, false, {1899, 11, 5, 0, 0, 0, 0}},
      {1033, "DD.MM.YYYY", "05.11", false, true, {2026, 11, 5, 0, 0, 0, 0}},
      {1033, "HH", "07", false, true, {2026, 12, 22, 7, 0, 0, 0}},
      // Reading stops at the first character that is no token.
      {1033, "DD.MM.YYYY X HH", "05.11.2021 X 13", false, false, {2021, 11, 5, 0, 0, 0, 0}},
      {1033, "DD.MM.YYYY", "05.11.2021 and more", false, false, {2021, 11, 5, 0, 0, 0, 0}},
      // SSS: a fraction of a minute by the size of the number.
      {1033, "SSS", "5", false, false, {1899, 12, 30, 0, 0, 30, 0}},
      {1033, "SSS", "50", false, false, {1899, 12, 30, 0, 0, 30, 0}},
      {1033, "SSS", "500", false, false, {1899, 12, 30, 0, 0, 30, 0}},
      {1033, "SSS", "999", false, false, {1899, 12, 30, 0, 0, 59, 0}},
      {1033, "SSS", "07", false, false, {1899, 12, 30, 0, 0, 42, 0}},
      {1033, "HH:NN:S", "10:20:5", false, false, {1899, 12, 30, 10, 20, 5, 0}},
      {1033, "Z", "7", false, false, {1899, 12, 30, 0, 0, 0, 7}},
      // AM/PM adjust the hour read before them.
      {1033, "HH:NN AM/PM", "12:30 am", false, false, {1899, 12, 30, 0, 30, 0, 0}},
      {1033, "HH:NN AM/PM", "01:30 PM", false, false, {1899, 12, 30, 13, 30, 0, 0}},
      {1033, "HH:NN AM/PM", "12:15 PM", false, false, {1899, 12, 30, 12, 15, 0, 0}},
      {1033, "HH:NN AM/PM", "11:15 AM", false, false, {1899, 12, 30, 11, 15, 0, 0}},
      {1033, "H:NNA/P", "11:05p", false, false, {1899, 12, 30, 23, 5, 0, 0}},
      {1033, "H:NN AMPM", "7:00 pm", false, false, {1899, 12, 30, 19, 0, 0, 0}},
      // Names of the locale, any case.
      {1033, "D MMM YYYY", "3 mar 2020", false, false, {2020, 3, 3, 0, 0, 0, 0}},
      {1033, "DDDD, MMMM D, YYYY", "TUESDAY, march 3, 2020", false, false, {2020, 3, 3, 0, 0, 0, 0}},
      {1033, "DDD MMM DD", "Wed Dec 09", false, false, {1899, 12, 9, 0, 0, 0, 0}},
      {1031, "D. MMMM YYYY", "1. m\xC4rz 2021", false, false, {2021, 3, 1, 0, 0, 0, 0}},
      {1036, "D MMMM YYYY", "15 AO\xDBT 2021", false, false, {2021, 8, 15, 0, 0, 0, 0}},
      {1049, "D MMMM YYYY", "1 \xCC\xE0\xF0\xF2 2021", false, false, {2021, 3, 1, 0, 0, 0, 0}},
      // Quoted text, either quote, any case.
      {1033, "YYYY-MM-DD'T'HH:NN", "2020-03-03t14:05", false, false, {2020, 3, 3, 14, 5, 0, 0}},
      {1033, "HH' h 'NN", "14 H 05", false, false, {1899, 12, 30, 14, 5, 0, 0}},
      {1033, "HH\"<at>\"NN", "14<AT>05", false, false, {1899, 12, 30, 14, 5, 0, 0}},
      // A quote followed by another before the next letter or digit is text.
      {1033, "HH'-' '-'NN", "10-' '-30", false, false, {1899, 12, 30, 10, 30, 0, 0}},
      // "/" and ":" are the locale's separators.
      {1031, "DD/MM/YYYY", "05.11.2021", false, false, {2021, 11, 5, 0, 0, 0, 0}},
      {1033, "MM/DD/YYYY", "11/05/2021", false, false, {2021, 11, 5, 0, 0, 0, 0}},
      // Locale formats.
      {1033, "C", "3/4/2020 1:05:09 PM", false, false, {2020, 3, 4, 13, 5, 9, 0}},
      {1033, "T", "1:05 am", false, false, {1899, 12, 30, 1, 5, 0, 0}},
      {1031, "TT", "21:05:09", false, false, {1899, 12, 30, 21, 5, 9, 0}},
      {1031, "DDDDD", "05.11.2021", false, false, {2021, 11, 5, 0, 0, 0, 0}},
      {1033, "DDDDDD", "Friday, November 5, 2021", false, false, {2021, 11, 5, 0, 0, 0, 0}},
      {1049, "DDDDDD", "5 \xCD\xEE\xFF\xE1\xF0\xFC 2021 \xE3.", false, false, {2021, 11, 5, 0, 0, 0, 0}},
      {9999, "D MMMM", "5 May", false, false, {1899, 5, 5, 0, 0, 0, 0}},  // unknown: 1033
  };
  for (const Case& c : cases) {
    platform::LocaleData locale = platform::ReadLocaleData(c.locale);
    // Far outside the range of valid dates, so a reading that reports success without storing a
    // result cannot pass by chance.
    double d = -1e9;
    std::string error;
    // Fatal on purpose: after a failed reading `d` holds no date worth decoding.
    ASSERT_TRUE(ReadDateTime(c.format, c.value, locale, c.nowTime, c.nowDate, d, &error))
        << c.format << " on " << c.value << ": " << error;
    EXPECT_EQ(PartsOf(d), c.expected) << c.format << " on " << c.value;
  }
}

// F reads its digits as a decimal fraction, however many F's are written: ".5" and ".50" are both
// 500 ms and ".05" is 50 ms. Z takes the number as it stands, so ".50" is 50 ms there. In the
// nine-digit case 987654321 rounds to 988 ms, and the leftover 4 is read by the second HH, which
// replaces hour 19 with 4.
TEST_F(DateTemplateTest, ReadsFractionsOfASecond) {
  struct Case {
    const char* format;
    const char* value;
    Parts expected;
  } cases[] = {
      {"HHNNSS.F", "194050.50", {1899, 12, 30, 19, 40, 50, 500}},
      {"HHNNSS.F", "194050.5", {1899, 12, 30, 19, 40, 50, 500}},
      {"HHNNSS.FFF", "194050.05", {1899, 12, 30, 19, 40, 50, 50}},
      {"HHNNSS.F", "194050.123456", {1899, 12, 30, 19, 40, 50, 123}},
      {"HHNNSS.F", "194050.1235", {1899, 12, 30, 19, 40, 50, 124}},  // half rounds up
      {"HHNNSS.F", "194050.1234999", {1899, 12, 30, 19, 40, 50, 123}},
      {"HHNNSS.F", "194050.000", {1899, 12, 30, 19, 40, 50, 0}},
      {"HHNNSS.F", "194050.9999", {1899, 12, 30, 19, 40, 50, 999}},  // no carry into the second
      // Nine digits at most: the tenth is left over.
      {"HHNNSS.FHH", "194050.9876543214", {1899, 12, 30, 4, 40, 50, 988}},
      {"f", "7", {1899, 12, 30, 0, 0, 0, 700}},
      // ZZZ keeps reading milliseconds.
      {"HHNNSS.ZZZ", "194050.50", {1899, 12, 30, 19, 40, 50, 50}},
  };
  platform::LocaleData locale = platform::ReadLocaleData(1033);
  for (const Case& c : cases) {
    double d = -1e9;
    std::string error;
    ASSERT_TRUE(ReadDateTime(c.format, c.value, locale, false, false, d, &error))
        << c.format << " on " << c.value << ": " << error;
    EXPECT_EQ(PartsOf(d), c.expected) << c.format << " on " << c.value;
  }
  // F needs at least one digit. The message starts with the name of the part, followed by the text
  // that could not be converted, which is empty here.
  double d = 0;
  std::string error;
  EXPECT_FALSE(ReadDateTime("HHNNSS.F", "194050.x", locale, false, false, d, &error));
  EXPECT_EQ(error, "fraction: '' is not a valid integer value");
}

// A mismatch reports what was left of the template and of the value, both in upper case. The
// template token that failed is already taken off while its text is not: "DD.MM.YYYY" on
// "12/05/2020" fails at the first dot, leaving "MM.YYYY" and "/05/2020". Encode errors come from
// values that were read without trouble but name no real date or time: 1900 was no leap year, and
// 13 with PM would be hour 25.
TEST_F(DateTemplateTest, ReportsFailures) {
  struct Case {
    uint32_t locale;
    const char* format;
    const char* value;
    const char* message;
  } cases[] = {
      {1033, "DD.MM.YYYY", "12/05/2020", "On format: MM.YYYY string: /05/2020"},
      {1033, "", "05.11", "On format:  string: 05.11"},
      {1033, "X", "05.11", "On format:  string: 05.11"},
      {1033, "YYY", "2020", "On format:  string: 2020"},
      {1033, "ZZ", "12", "On format:  string: 12"},
      {1033, "MMMMM", "March", "On format:  string: MARCH"},
      {1033, "D MMM YYYY", "3 xyz 2020", "On format:  YYYY string: XYZ 2020"},
      {1033, "HH:NN AM/PM", "10:00 xm", "On format:  string: XM"},
      {1031, "HH:NN AMPM", "10:00 PM", "On format:  string: PM"},  // no designators
      {1033, "HH'h'NN", "10:30", "On format: NN string: :30"},
      {1033, "DD.MM.YYYY", "31.02.2021", "Invalid argument to date encode"},
      {1033, "DD.MM.YYYY", "29.02.1900", "Invalid argument to date encode"},
      {1033, "DD.MM.YYYY", "01.01.0000", "Invalid argument to date encode"},
      {1033, "MM", "13", "Invalid argument to date encode"},
      {1033, "HH:NN", "25:00", "Invalid argument to time encode"},
      {1033, "HH:NN AM/PM", "13:00 PM", "Invalid argument to time encode"},
      // A number that is not there names its part before the integer message.
      {1033, "DD.MM.YYYY", "x5.11.2021", "day: '' is not a valid integer value"},
      {1033, "DD.MM.YYYY", "  .11.2021", "day: '  ' is not a valid integer value"},
      {1033, "DD", "", "day: '' is not a valid integer value"},
      {1033, "DD.MM.YYYY", "05.-1.2021", "month: '' is not a valid integer value"},
      {1033, "HHNNSS", "1940x", "second: '' is not a valid integer value"},
      {1033, "YYYY", "y", "year: '' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    platform::LocaleData locale = platform::ReadLocaleData(c.locale);
    double d = 0;
    std::string error;
    EXPECT_FALSE(ReadDateTime(c.format, c.value, locale, false, false, d, &error))
        << c.format << " on " << c.value;
    // The whole message is compared, blanks included, so a change to the wording or to how much
    // text a token consumes shows up here.
    EXPECT_EQ(error, c.message) << c.format << " on " << c.value;
  }
}

// The whole part counts days from 30 December 1899 and the fraction is the time of day, so 18:00
// adds .75. Before the epoch the fraction is taken away from the negative day: 29 December at
// 06:00 is -1 - 0.25 = -1.25, where plain addition would give -0.75.
TEST_F(DateTemplateTest, EncodesOleDatesOnBothSidesOfTheEpoch) {
  platform::LocaleData en = platform::ReadLocaleData(1033);
  struct Case {
    const char* value;
    double expected;
  } cases[] = {
      {"30.12.1899 00:00", 0.0},
      {"31.12.1899 06:00", 1.25},
      {"29.12.1899 06:00", -1.25},  // before the epoch the time still counts forward
      {"01.01.1900 12:00", 2.5},
      {"05.11.2021 18:00", 44505.75},
      {"01.01.0001 00:00", -693593.0},
  };
  for (const Case& c : cases) {
    double d = 0;
    std::string error;
    ASSERT_TRUE(ReadDateTime("DD.MM.YYYY HH:NN", c.value, en, false, false, d, &error)) << error;
    // The times are quarters of a day, which a double holds exactly, so no rounding blurs the
    // comparison.
    EXPECT_DOUBLE_EQ(d, c.expected) << c.value;
  }
}

// Expansion depends on the template and the locale alone, so no clock is needed. A run of letters
// is split into the longest tokens first, and the output ends where the remainder is no token:
// "ZZZZ" is ZZZ and Z and stays whole, "ZZZZZ" leaves ZZ, which is no token, and shrinks to "ZZZ".
// "YYYYY" loses its fifth Y the same way. An unclosed quote runs to the end of the template.
TEST(DateTemplateExpansionTest, ExpandsLocaleFormatsAndStopsAtNonTokens) {
  platform::LocaleData en = platform::ReadLocaleData(1033);
  platform::LocaleData de = platform::ReadLocaleData(1031);
  struct Case {
    // A pointer lets each row name one of the two locales above without copying it.
    const platform::LocaleData* locale;
    const char* format;
    const char* expanded;
  } cases[] = {
      {&en, "c", "M/D/YYYY H:NN:SS AMPM"},
      {&en, "t", "H:NN AMPM"},
      {&en, "tt", "H:NN:SS AMPM"},
      {&de, "TT", "HH:NN:SS"},
      {&en, "DDDDD", "M/D/YYYY"},
      {&en, "dddddd", "DDDD, MMMM D, YYYY"},
      {&en, "DDDDDDD", "DDDD, MMMM D, YYYYD"},  // six are taken, then a D
      {&en, "'c't", "'C'H:NN AMPM"},            // quoted text is copied
      {&en, "dd.mm.yyyy x hh", "DD.MM.YYYY "},
      {&en, "HH<NN", "HH"},
      {&en, "YYYYY", "YYYY"},
      {&en, "SSSS", "SSSS"},
      {&en, "ZZZZ", "ZZZZ"},
      {&en, "ZZZZZ", "ZZZ"},
      {&en, "A/P AM", "A/P "},
      {&en, "'open", "'OPEN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandDateTemplate(c.format, *c.locale), c.expanded) << c.format;
}

// Minutes have to become N because M means the month in a template, and "tt" becomes AMPM wherever
// it stands. The hour letters keep their case, and quoted text passes through untouched.
TEST(DateTemplateExpansionTest, TranslatesWindowsTimePictures) {
  EXPECT_EQ(TimePictureToTemplate("h:mm:ss tt"), "h:NN:ss AMPM");
  EXPECT_EQ(TimePictureToTemplate("HH 'h' mm"), "HH 'h' NN");
  EXPECT_EQ(TimePictureToTemplate("tt h:mm"), "AMPM h:NN");
  EXPECT_EQ(TimePictureToTemplate("H:mm 'Uhr'"), "H:NN 'Uhr'");
}

// Random templates and values: every reading ends, with a valid date or a
// message.
TEST_F(DateTemplateTest, SurvivesRandomTemplatesAndValues) {
  // The fixed seed repeats the same inputs on every run, so a failing round can be reproduced.
  std::mt19937 rng(424242);
  const char* pieces[] = {"D", "DD", "DDD", "DDDD", "DDDDD", "DDDDDD", "M", "MM", "MMM", "MMMM",
                          "YY", "YYYY", "H", "N", "S", "SS", "SSS", "Z", "ZZZ", "T", "TT", "C",
                          "AM/PM", "A/P", "AMPM", "'", "\"", "/", ":", " ", ".", "-", "X", "'a'"};
  const uint32_t locales[] = {1033, 2057, 1031, 1036, 1049};
  for (int round = 0; round < 3000; ++round) {
    std::string format;
    // Zero to nine pieces, so the empty template is covered too.
    int n = static_cast<int>(rng() % 10);
    for (int i = 0; i < n; ++i) {
      // About one piece in eight is a raw byte instead of a token, NUL and bytes above 127
      // included.
      if (rng() % 8 == 0) format.push_back(static_cast<char>(rng() % 256));
      else format += pieces[rng() % std::size(pieces)];
    }
    std::string value(rng() % 24, '\0');
    // Each character is, with equal chance, a raw byte, a digit, a separator or a letter from
    // names and AM/PM marks. Purely random bytes would mostly fail at the first token and leave
    // the later steps untested.
    for (char& ch : value) {
      unsigned r = rng() % 4;
      ch = r == 0 ? static_cast<char>(rng() % 256) : r == 1 ? static_cast<char>('0' + rng() % 10)
                   : r == 2 ? " ./:"[rng() % 4] : "APMJanMar"[rng() % 9];
    }
    platform::LocaleData locale = platform::ReadLocaleData(locales[rng() % 5]);
    double d = 0;
    std::string error;
    if (ReadDateTime(format, value, locale, rng() % 2, rng() % 2, d, &error)) {
      EXPECT_TRUE(std::isfinite(d));
      // 1 January of year 1 is day -693593, and a time on it is subtracted, so values come close
      // to -693594 from above. The upper bound is the day after 31 December 9999, day 2958465.
      EXPECT_GE(d, -693594.0);
      EXPECT_LT(d, 2958466.0);
    } else {
      // A refusal without a message would leave the caller nothing to report.
      EXPECT_FALSE(error.empty()) << format << " on " << value;
    }
  }
}

}  // namespace
}  // namespace vorlane::parser
