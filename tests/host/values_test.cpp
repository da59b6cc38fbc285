// Values as the host shows them: every variant kind the module may return,
// dates in ISO 8601 (also before 1899-12-30, where OLE dates count days back
// but the fraction still counts forward), numbers that read back exactly,
// and texts through UTF-16.
#include <gtest/gtest.h>

#include <charconv>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "io/host_io.h"
#include "client/sdk_lists.h"
#include "client/values.h"

namespace vlhost {
namespace {

TEST(HostValues, OleDatesInIso8601) {
  struct Case {
    double date;
    DateStyle style;
    const char* text;
  };
  // The whole part picks the day and the size of the fraction the time: -1.25 is day -1,
  // 1899-12-29, plus a quarter day, so 06:00. For the same reason -0.5 is noon of day 0, just as
  // 0.5 is. Milliseconds are written only when there are some: 0.25 / 86400 adds 250 ms and gives
  // .250, while whole seconds end without a fraction.
  const Case cases[] = {
      {0.0, DateStyle::DateTime, "1899-12-30T00:00:00"},
      {1.0, DateStyle::Date, "1899-12-31"},
      {2.0, DateStyle::Date, "1900-01-01"},
      {60.0, DateStyle::Date, "1900-02-28"},
      {61.0, DateStyle::Date, "1900-03-01"},  // no 29 February 1900 in OLE dates
      {45429.0 + (10 * 60 + 15) / 1440.0, DateStyle::DateTime, "2024-05-17T10:15:00"},
      {45351.0, DateStyle::Date, "2024-02-29"},
      {0.5, DateStyle::Time, "12:00:00"},
      {45429.5 + 0.25 / 86400.0, DateStyle::DateTime, "2024-05-17T12:00:00.250"},
      {-1.25, DateStyle::DateTime, "1899-12-29T06:00:00"},
      {-0.5, DateStyle::DateTime, "1899-12-30T12:00:00"},
      {-657434.0, DateStyle::Date, "0100-01-01"},
      {-657435.0, DateStyle::Date, "0099-12-31"},
      {-693593.25, DateStyle::DateTime, "0001-01-01T06:00:00"},  // the module's first day
      {2958465.0 + 86399.0 / 86400.0, DateStyle::DateTime, "9999-12-31T23:59:59"},
      // Half a millisecond before midnight rounds into the next day.
      {1.0 - 0.0004 / 86400.0, DateStyle::DateTime, "1899-12-31T00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<std::string> s = FormatOleDate(c.date, c.style);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, c.text);
  }
  // -693594 is the day before 0001-01-01 and 2958466 the day after 9999-12-31. Beyond these ends,
  // and for NaN and infinity, there is no text at all.
  EXPECT_FALSE(FormatOleDate(-693594.0, DateStyle::Date));
  EXPECT_FALSE(FormatOleDate(2958466.0, DateStyle::Date));
  EXPECT_FALSE(FormatOleDate(std::nan(""), DateStyle::Date));
  EXPECT_FALSE(FormatOleDate(std::numeric_limits<double>::infinity(), DateStyle::Date));
}

TEST(HostValues, EveryDayOfFourCenturiesHasItsDate) {
  // Walks day by day and checks that the dates count up as a calendar does.
  int y = 1899, m = 12, d = 30;
  const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 146097 is 400 * 365 + 97, the days of one full Gregorian cycle, so each case of the leap year
  // rule occurs: 1900 without the extra day, 2000 with it.
  for (int n = 0; n < 146097; ++n) {
    char want[40];
    std::snprintf(want, sizeof want, "%04d-%02d-%02d", y, m, d);
    std::optional<std::string> got = FormatOleDate(n, DateStyle::Date);
    ASSERT_TRUE(got);
    ASSERT_EQ(*got, want) << "OLE date " << n;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int len = days[m - 1] + (m == 2 && leap ? 1 : 0);
    // The date moves on after the comparison, so n = 0 is checked against 1899-12-30. At n = 60 it
    // is 1900-02-28, d becomes 29, which is over 28, and n = 61 expects 1900-03-01.
    if (++d > len) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
}

TEST(HostValues, NumbersReadBackExactly) {
  EXPECT_EQ(FormatDouble(21.53), "21.53");
  EXPECT_EQ(FormatDouble(0.1), "0.1");
  EXPECT_EQ(FormatDouble(-3.0), "-3");
  // The sign of a negative zero is dropped.
  EXPECT_EQ(FormatDouble(-0.0), "0");
  EXPECT_EQ(FormatDouble(1e21), "1e+21");
  EXPECT_EQ(FormatDouble(std::nan("")), "nan");
  EXPECT_EQ(FormatDouble(-std::numeric_limits<double>::infinity()), "-inf");
  // The fixed seed gives the same numbers in every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double d;
    // Random bits taken as a double spread over all exponents, very small and very large numbers
    // included, which random decimals would hardly reach.
    std::memcpy(&d, &bits, sizeof d);
    // NaN is unequal even to itself, so the comparison below could not hold for it.
    if (!std::isfinite(d)) continue;
    std::string s = FormatDouble(d);
    ASSERT_EQ(std::strtod(s.c_str(), nullptr), d == 0 ? 0.0 : d) << s;
  }
}

// Readings of a few decimals take a shorter way than std::to_chars; the
// text must be to_chars's to the byte, fixed or scientific alike.
TEST(HostValues, NumbersAreWrittenAsToCharsWritesThem) {
  // Without a precision, to_chars gives the shortest text that reads back as the same double. That
  // is at most 24 characters, so buf is large enough and ec needs no check. No NUL is written, so
  // the string is built up to end.
  auto reference = [](double d) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
  };
  // Many of these sit where the notation changes. The shorter form wins, and fixed wins a tie:
  // 1000 stays 1000, but 100000 becomes 1e+05; 0.001 ties with 1e-03 and stays fixed, while 1e-4
  // becomes 1e-04. 0.1 + 0.2 needs 17 digits and so is no reading of a few decimals.
  std::vector<double> values = {0.001, 0.0012, 0.00099, 1e-4,    100000, 123456,   1000,     1e8,      999999999,
                                1e9,   9.995,  0.35,    1001.56, -18.71, 80605.33, 0.1 + 0.2, 2147483.647,
                                1.5e-3, 2e5,   1.25e7,  -0.07,   0.000999999, 1999999999.5, 0.1234567};
  std::mt19937_64 rng(11);
  static const uint64_t kPow[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
                                  10000000000, 100000000000, 1000000000000};
  for (int i = 0; i < 300000; ++i) {
    // The limit is itself drawn, from 10 to 10^12, so short numbers come up as often as long ones.
    // With a single limit of 10^12 nearly all would have 11 or 12 digits.
    const uint64_t digits = rng() % kPow[1 + rng() % 12];
    // Both operands are whole numbers below 2^53 and so exact, which makes the quotient the double
    // nearest to the decimal: 2153 / 100 is the same double as 21.53.
    const double d = static_cast<double>(digits) / static_cast<double>(kPow[rng() % 13]);
    values.push_back(rng() % 2 ? -d : d);
  }
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
  }
  for (double d : values) {
    // to_chars writes a negative zero as -0 and FormatDouble as 0, so zeros are left out; the loop
    // above can produce them.
    if (d == 0) continue;
    ASSERT_EQ(FormatDouble(d), reference(d)) << reference(d);
  }
}

// The integer counts ten-thousandths, and trailing zeros are dropped: 1234500 is 123.4500, written
// 123.45. With -2500 the whole part is 0 and cannot carry the sign. The smallest int64_t has no
// positive counterpart, so plain negation would overflow.
TEST(HostValues, CurrencyKeepsItsFourDecimals) {
  EXPECT_EQ(FormatCurrency(1234500), "123.45");
  EXPECT_EQ(FormatCurrency(10000), "1");
  EXPECT_EQ(FormatCurrency(1), "0.0001");
  EXPECT_EQ(FormatCurrency(-1), "-0.0001");
  EXPECT_EQ(FormatCurrency(-2500), "-0.25");
  EXPECT_EQ(FormatCurrency(0), "0");
  EXPECT_EQ(FormatCurrency(std::numeric_limits<int64_t>::min()), "-922337203685477.5808");
  EXPECT_EQ(FormatCurrency(std::numeric_limits<int64_t>::max()), "922337203685477.5807");
}

TEST(HostValues, EachVariantKindAsTheTableShowsIt) {
  struct Case {
    Value value;
    ItemType type;
    const char* text;
  };
  // The value's kind and the item's type decide together: 45429.75 is shown as a date with time,
  // or as the time alone, depending on the type. With Unknown the kind decides by itself.
  const Case cases[] = {
      {Value::Int(-42), ItemType::Integer, "-42"},
      {Value::Int(int64_t{1} << 40), ItemType::Int64, "1099511627776"},
      {Value::Double(21.5), ItemType::Float, "21.5"},
      {Value::Currency(-12345), ItemType::Currency, "-1.2345"},
      {Value::Bool(true), ItemType::Boolean, "true"},
      {Value::Bool(false), ItemType::Unknown, "false"},
      {Value::Null(), ItemType::Float, ""},
      {Value{}, ItemType::String, ""},
      {Value::Date(45429.0), ItemType::Date, "2024-05-17"},
      {Value::Date(45429.75), ItemType::Time, "18:00:00"},
      {Value::Date(45429.75), ItemType::DateTime, "2024-05-17T18:00:00"},
      {Value::Date(45429.75), ItemType::Unknown, "2024-05-17T18:00:00"},
      // Out of the calendar: the number, not a made-up date.
      {Value::Date(1e9), ItemType::Date, "1e+09"},
      {Value::Text(u"21.53 \u00b0C"), ItemType::String, "21.53 \xC2\xB0" "C"},
      {Value::Text(u"\x01" u"A\u00ff"), ItemType::Bytes, "01 41 FF"},
      {Value::Text(u"\u20ac"), ItemType::Blob, "80"},  // the euro sign is byte 0x80 in the ANSI code page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatValue(c.value, c.type), c.text);
  }
}

TEST(HostValues, VariantsAreCopiedOutByKind) {
  // Copies the payload's bytes into the union, so the argument's C++ type must have the width that
  // vt implies; this is why the callers spell out int16_t or uint8_t. The rest of the variant
  // stays zero.
  auto variant = [](uint16_t vt, auto payload) {
    VlVariant v{};
    v.vt = vt;
    std::memcpy(&v.u, &payload, sizeof payload);
    return v;
  };
  EXPECT_EQ(Value::FromVariant(variant(VL_VT_I4, int32_t{-7})).i, -7);
  EXPECT_EQ(Value::FromVariant(variant(VL_VT_I8, int64_t{-1} << 40)).i, int64_t{-1} << 40);
  EXPECT_EQ(Value::FromVariant(variant(2, int16_t{-300})).i, -300);
  // 200 and 4000000000 have the top bit of their width set. Read as signed they would come out as
  // -56 and -294967296.
  EXPECT_EQ(Value::FromVariant(variant(17, uint8_t{200})).i, 200);
  EXPECT_EQ(Value::FromVariant(variant(19, uint32_t{4000000000u})).i, 4000000000ll);
  EXPECT_FLOAT_EQ(static_cast<float>(Value::FromVariant(variant(4, 1.5f)).d), 1.5f);
  EXPECT_EQ(Value::FromVariant(variant(VL_VT_R8, 2.25)).d, 2.25);
  EXPECT_EQ(Value::FromVariant(variant(VL_VT_CY, int64_t{15000})).kind, Value::Kind::Currency);
  EXPECT_EQ(Value::FromVariant(variant(VL_VT_DATE, 1.5)).kind, Value::Kind::Date);
  // OLE's true is -1, all 16 bits set, not 1.
  EXPECT_TRUE(Value::FromVariant(variant(VL_VT_BOOL, int16_t{-1})).b);
  EXPECT_EQ(Value::FromVariant(variant(VL_VT_NULL, 0)).kind, Value::Kind::Null);
  EXPECT_EQ(Value::FromVariant(variant(0x2008, 0)).kind, Value::Kind::Unsupported);  // an array: not read
  // The text names the type in decimal: 0x2008 is 8200.
  EXPECT_EQ(FormatValue(Value::FromVariant(variant(0x2008, 0)), ItemType::Unknown), "<variant type 8200>");

  // An OLE string is read with its length, so a NUL inside it stays.
  Variant text = Variant::Text(std::string("a\0b", 3));
  // release passes the string on to v, so it has to be freed with ClearVariant after the reading.
  VlVariant v = text.release();
  Value got = Value::FromVariant(v);
  EXPECT_EQ(got.text, std::u16string(u"a\0b", 3));
  ClearVariant(v);
  VlVariant null{};
  null.vt = VL_VT_BSTR;  // a null OLE string is the empty text
  EXPECT_EQ(Value::FromVariant(null).kind, Value::Kind::Text);
  EXPECT_TRUE(Value::FromVariant(null).text.empty());
}

TEST(HostValues, TextsThroughUtf16) {
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // a lone surrogate
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'\xDC00', u'a'}), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  // Each byte that fits no valid sequence gives one U+FFFD of its own, and decoding goes on with
  // the next byte, so the y after 0xFF is kept.
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\xFFFD");                  // cut short
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");        // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");  // an encoded surrogate
  EXPECT_EQ(Utf8ToUtf16("x\xFFy"), u"x\xFFFDy");
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    std::u16string s;
    for (int k = 0; k < 8; ++k) {
      char32_t c = rng() % 0x10FFFF;
      // A surrogate by itself would come back as U+FFFD and break the round trip.
      if (c >= 0xD800 && c <= 0xDFFF) c = 'x';
      if (c >= 0x10000) {
        // For U+1F600 the rest after 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and
        // its lower ten, 0x200, give 0xDE00.
        s.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        s.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        s.push_back(static_cast<char16_t>(c));
      }
    }
    ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
  }
}

TEST(HostValues, AnsiCodePageRoundTrip) {
  // Every byte the module can put in a text comes back as the same byte,
  // which is what shows Bytes items in hex.
  std::string all;
  // The counter is an int because an unsigned char would never reach 256. NUL is left out.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(io::Utf16ToAnsi(io::AnsiToUtf16(all)), all);
  // Any one-to-one table would pass the round trip; the euro sign pins down which one is used.
  EXPECT_EQ(io::AnsiToUtf16("\x80"), u"\u20ac");
}

// Case does not matter, and DWord is a second name for Integer. A name that is not known gives
// Unknown, not an error.
TEST(HostValues, ItemTypeNames) {
  EXPECT_EQ(ItemTypeFromName("datetime"), ItemType::DateTime);
  EXPECT_EQ(ItemTypeFromName("DWord"), ItemType::Integer);
  EXPECT_EQ(ItemTypeFromName("Blob"), ItemType::Blob);
  EXPECT_EQ(ItemTypeFromName(""), ItemType::Unknown);
  EXPECT_EQ(ItemTypeFromName("Double"), ItemType::Unknown);
}

}  // namespace
}  // namespace vlhost
