#include "parser/value_types.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>

#include "parser/date_template.h"
#include "parser/character_map.h"

namespace vorlane::parser {

namespace {

// Built by appending: "'" + std::string trips a false -Wrestrict in GCC 12.
std::string QuotedMessage(std::string_view text, std::string_view rest) {
  std::string s;
  s.reserve(text.size() + rest.size() + 2);
  s.push_back('\'');
  s.append(text);
  s.push_back('\'');
  s.append(rest);
  return s;
}

std::string InvalidInteger(std::string_view text) {
  return QuotedMessage(text, " is not a valid integer value");
}

std::string InvalidFloat(std::string_view text) {
  return QuotedMessage(text, " is not a valid floating point value");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A signed decimal in [min, max].
bool ReadInteger(std::string_view s, int64_t min, int64_t max, int64_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Rejects both the empty text and a lone sign.
  if (i == s.size()) return false;
  // Magnitudes up to 2^63 fit an unsigned 64-bit value.
  uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    unsigned d = static_cast<unsigned>(s[i] - '0');
    // Tests v * 10 + d > limit without computing it, so nothing wraps. With limit 2147483647 and v
    // 214748364, d = 7 passes (the quotient is 214748364) and d = 8 fails (it is 214748363).
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // Negating as unsigned lets a magnitude of 2^63 become the lowest int64_t, which negating a
  // signed value could not reach.
  out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// A decimal number split into its parts: [sign] digits [point digits]
// [e [sign] digits], at least one mantissa digit.
struct DecimalParts {
  bool negative = false;
  // Views into the text given to SplitDecimal, which must outlive them. Either may be empty, but
  // not both after a successful split: "5." has no fraction and ".5" no whole part.
  std::string_view whole, fraction;
  int64_t exponent = 0;
};

// `s` must already hold "." as its only decimal point.
bool SplitDecimal(std::string_view s, DecimalParts& p) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) p.negative = s[i++] == '-';
  std::size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  p.whole = s.substr(start, i - start);
  if (i < s.size() && s[i] == '.') {
    start = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    p.fraction = s.substr(start, i - start);
  }
  if (p.whole.empty() && p.fraction.empty()) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    // An "e" needs at least one digit after it, so "1e" and "1e+" fail.
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (!IsDigit(s[i])) return false;
      // Digits past the cap are still checked but no longer added, so the exponent stays below
      // 10000000 and the sums made with it cannot overflow.
      if (p.exponent < 1000000) p.exponent = p.exponent * 10 + (s[i] - '0');  // saturates
    }
    if (negExp) p.exponent = -p.exponent;
  }
  // Whatever is left over makes the text invalid; this is where a second point is caught, as in
  // "1.2.5".
  return i == s.size();
}

// Every "." and "," (and the separator itself) become the decimal point.
std::string UnifyDecimalPoint(std::string_view s, char separator) {
  std::string out(s);
  for (char& c : out)
    if (c == '.' || c == ',' || c == separator) c = '.';
  return out;
}

// Falls back to the point for unusable separators. With 'e' as separator, for instance, "1e5"
// would be read as 1.5.
char UsableSeparator(char c) {
  // A separator that would change the meaning of a number cannot be one.
  if (IsDigit(c) || c == '+' || c == '-' || c == 'e' || c == 'E' || c == ' ' || c == '\0')
    return '.';
  return c;
}

// Fifteen digits stay below 10^15, under 2^53, so the mantissa converts to double without
// rounding.
constexpr std::size_t kExactDigits = 15;
// Ends at 1e22, the last power of ten a double holds exactly (5^22 is below 2^53). A longer table
// would break the single-rounding argument of ReadPlainDecimal.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The usual form, [sign] digits [point digits], with up to 15 significant
// digits and 22 decimals, read straight from the text; false for anything
// else, which takes the full reading.  There both the digits and the power
// of ten are exact doubles, so one correctly rounded division gives the very
// double std::from_chars would (where doubles are computed as doubles, not
// in a wider format).
bool ReadPlainDecimal(std::string_view text, char sep, double& out) {
  if constexpr (FLT_EVAL_METHOD != 0) return false;
  const char* p = text.data();
  const char* const e = p + text.size();
  bool negative = false;
  if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint64_t mantissa = 0;  // the significant digits as one integer
  std::size_t digits = 0, significant = 0, decimals = 0;
  bool point = false;
  for (; p < e; ++p) {
    const char c = *p;
    // Characters below '0' wrap to large unsigned values, so the one test d < 10 recognises a
    // digit.
    const auto d = static_cast<unsigned>(c - '0');
    if (d < 10) {
      ++digits;
      decimals += point;
      // Leading zeros count as digits and decimals but not as significant ones: "0.001" gives
      // mantissa 1 with 3 decimals. Zeros after the first nonzero digit do count.
      if (significant || d) {
        if (++significant > kExactDigits) return false;
        mantissa = mantissa * 10 + d;
      }
    } else if (!point && (c == '.' || c == ',' || c == sep)) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is required, and the number of decimals must index the table. "21,5"
  // arrives here as mantissa 215 with 1 decimal and becomes 215 / 10 = 21.5.
  if (digits == 0 || decimals >= std::size(kPowersOfTen)) return false;
  out = static_cast<double>(mantissa) / kPowersOfTen[decimals];
  // The sign is applied to the double, not to the integer mantissa, so "-0" keeps its negative
  // zero.
  if (negative) out = -out;
  return true;
}

// Expects text already trimmed, since a blank fails both readings. A false from ReadPlainDecimal
// only means "not the plain form"; the full reading below decides whether the text is a number.
bool ReadFloat(std::string_view text, char separator, double& out) {
  const char sep = UsableSeparator(separator);
  if (ReadPlainDecimal(text, sep, out)) return true;
  // The unified copy on the stack for a number of any sane length.
  char small[64];
  std::string large;
  char* copy = small;
  if (text.size() > sizeof small) {
    large.resize(text.size());
    copy = large.data();
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    copy[i] = c == '.' || c == ',' || c == sep ? '.' : c;
  }
  const std::string_view s(copy, text.size());
  if (s.empty()) return false;
  DecimalParts p;
  // Checks the grammar before std::from_chars, which would also accept words such as "inf" and
  // "nan". The parts are needed again below to tell overflow from underflow.
  if (!SplitDecimal(s, p)) return false;
  // std::from_chars accepts a leading minus but no plus, so the plus is stepped over.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), out);
  if (ec == std::errc::result_out_of_range) {
    // Too small gives zero; too large is no value.
    std::size_t lead = p.whole.find_first_not_of('0');
    // The number is 0.ddd times ten to the power magnitude + exponent. "123" has magnitude 3 and
    // "0.001" has -2. So "1e400" gives 401 and is refused, while "1e-400" gives -399 and becomes
    // zero.
    int64_t magnitude = lead != std::string_view::npos
                            ? static_cast<int64_t>(p.whole.size() - lead)
                            : -static_cast<int64_t>(p.fraction.find_first_not_of('0'));
    if (magnitude + p.exponent > 0) return false;
    out = p.negative ? -0.0 : 0.0;
    return true;
  }
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Exact decimal to fixed point with four places, rounded half to even.
bool ReadCurrency(std::string_view text, char separator, int64_t& out) {
  // Strips only code 32, unlike TrimControls: a tab next to the number makes the reading fail.
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  text = text.substr(b, text.find_last_not_of(' ') - b + 1);
  std::string s = UnifyDecimalPoint(text, UsableSeparator(separator));
  DecimalParts p;
  if (!SplitDecimal(s, p)) return false;

  std::string digits = std::string(p.whole) + std::string(p.fraction);
  std::size_t lead = digits.find_first_not_of('0');
  // Zero is settled before the size check, so "0e99" is 0 rather than out of range. Past this
  // point the first digit is nonzero, which the test on keep relies on.
  if (lead == std::string::npos) {
    out = 0;
    return true;
  }
  digits.erase(0, lead);
  const int64_t len = static_cast<int64_t>(digits.size());
  // Scales by 10^4 by moving the point instead of multiplying. "1.23456" has digits 123456 and
  // shift 0 - 5 + 4 = -1, so keep is 5: v becomes 12345, the dropped 6 rounds it to 12346, and the
  // value is 1.2346.
  const int64_t shift = p.exponent - static_cast<int64_t>(p.fraction.size()) + 4;
  const int64_t keep = len + shift;  // digits left of the scaled point
  // Twenty digits with a nonzero first one exceed int64_t in any case. Stopping here also keeps v
  // within uint64_t and bounds the loops below when the exponent is huge.
  if (keep > 19) return false;

  uint64_t v = 0;
  for (int64_t k = 0; k < keep && k < len; ++k) v = v * 10 + static_cast<unsigned>(digits[k] - '0');
  // Supplies the zeros the text does not spell out: "12" has keep 6 and ends as 120000.
  for (int64_t k = len; k < keep; ++k) v *= 10;
  // With a negative keep the number is under a tenth of the last place, so v stays 0. With keep 0
  // the first digit itself decides the rounding.
  if (keep < len && keep >= 0) {
    int round = digits[keep] - '0';
    bool sticky = digits.find_first_not_of('0', static_cast<std::size_t>(keep) + 1) != std::string::npos;
    // An exact half goes to the even neighbour: "0.00015" gives 2 (0.0002) and "0.00005" gives 0.
    // A nonzero digit after the 5 makes it more than half and rounds up.
    if (round > 5 || (round == 5 && (sticky || (v & 1)))) ++v;
  }
  // Checked after rounding, which can itself push v over the limit. The negative side reaches one
  // further.
  const uint64_t limit = p.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (v > limit) return false;
  out = p.negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// Folds only the letters a to z; all other bytes must match exactly, whatever the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Any type other than Date and Time gets the DateTime template, so callers check for a date type
// first. The reference points into the settings.
const std::string& TemplateOf(uint8_t dataType, const ConversionSettings& s) {
  return dataType == kTypeDate ? s.dateFormat
         : dataType == kTypeTime ? s.timeFormat
                                 : s.dateTimeFormat;
}

bool IsDateType(uint8_t t) { return t == kTypeDate || t == kTypeTime || t == kTypeDateTime; }

// The compiled template of a date type, when the settings hold one made for
// their own templates and locale data.
const DateTemplate* CompiledTemplate(uint8_t dataType, const ConversionSettings& s) {
  const CompiledDateTemplates* c = s.dateTemplates.get();
  // Compares the address of the locale data, not its contents: after settings.locale is replaced,
  // the templates count as stale until PrepareDateTemplates runs again.
  if (!c || c->locale != s.locale.get()) return nullptr;
  const DateTemplate& t = dataType == kTypeDate ? c->date : dataType == kTypeTime ? c->time : c->dateTime;
  // Catches a format string changed after compiling; the caller then reads with the current text
  // instead of the old compiled form.
  return t.Format() == TemplateOf(dataType, s) ? &t : nullptr;
}

}  // namespace

std::string_view TrimControls(std::string_view text) {
  // The casts to unsigned char below matter where char is signed: codes 128 to 255 would be
  // negative there and be trimmed as if they were controls.
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

bool ConvertValue(std::string_view text, uint8_t dataType, const ConversionSettings& settings,
                  sdk::Variant& out, std::string* error) {
  auto fail = [&](std::string message) {
    out = sdk::Variant::Null();
    if (error) *error = std::move(message);
    return false;
  };

  switch (dataType) {
    case kTypeBytes:
    case kTypeBlob:
      out = sdk::Variant::Text(text);
      return true;

    case kTypeBoolean:
      out = sdk::Variant::Bool(text == "1" || EqualsIgnoringCase(text, "true") ||
                                  EqualsIgnoringCase(text, "yes"));
      return true;

    case kTypeFloat: {
      std::string_view t = TrimControls(text);
      double d;
      if (!ReadFloat(t, settings.decimalSeparator, d)) return fail(InvalidFloat(t));
      out = sdk::Variant::Double(d);
      return true;
    }

    case kTypeSmallint:
    case kTypeWord:
    case kTypeInteger:
    case kTypeDWord:
    case kTypeByte:
    case kTypeShortint: {
      std::string_view t = TrimControls(text);
      int64_t v;
      if (!ReadInteger(t, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return fail(InvalidInteger(t));
      out = sdk::Variant::Int(static_cast<int32_t>(v));
      return true;
    }

    case kTypeInt64: {
      std::string_view t = TrimControls(text);
      int64_t v;
      if (!ReadInteger(t, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), v))
        return fail(InvalidInteger(t));
      out = sdk::Variant::Int64(v);
      return true;
    }

    case kTypeCurrency: {
      int64_t scaled;
      if (!ReadCurrency(text, settings.decimalSeparator, scaled)) return fail(InvalidFloat(text));
      out = sdk::Variant::Currency(scaled);
      return true;
    }

    case kTypeDate:
    case kTypeTime:
    case kTypeDateTime: {
      std::string_view t = TrimControls(text);
      std::shared_ptr<const platform::LocaleData> locale = settings.locale;
      if (!locale)
        locale = std::make_shared<const platform::LocaleData>(platform::ReadLocaleData(settings.localeId));
      double d;
      std::string message;
      const DateTemplate* compiled = CompiledTemplate(dataType, settings);
      bool read = compiled ? ReadDateTime(*compiled, t, *locale, settings.useNowTime, settings.useNowDate, d, &message)
                           : ReadDateTime(TemplateOf(dataType, settings), t, *locale, settings.useNowTime,
                                          settings.useNowDate, d, &message);
      if (!read) return fail(std::move(message));
      out = sdk::Variant::Date(d);
      return true;
    }

    default: {  // String, Memo, and unknown types read as String
      std::string s = settings.stringTable ? settings.stringTable->Translate(text) : std::string(text);
      std::string_view v = s;
      if (settings.leftTrim) {
        while (!v.empty() && static_cast<unsigned char>(v.front()) <= 32) v.remove_prefix(1);
      }
      if (settings.rightTrim) {
        while (!v.empty() && static_cast<unsigned char>(v.back()) <= 32) v.remove_suffix(1);
      }
      out = sdk::Variant::Text(v);
      return true;
    }
  }
}

void PrepareDateTemplates(ConversionSettings& s) {
  // Comes first because the templates are compiled against this data. localeId is consulted only
  // when locale is empty, so after changing the id, clear locale before calling this.
  if (!s.locale) s.locale = std::make_shared<const platform::LocaleData>(platform::ReadLocaleData(s.localeId));
  // Keeps the plain address of the locale data as the mark CompiledTemplate compares; ownership
  // stays with s.locale.
  s.dateTemplates = std::make_shared<const CompiledDateTemplates>(CompiledDateTemplates{
      DateTemplate(s.dateFormat, *s.locale), DateTemplate(s.timeFormat, *s.locale),
      DateTemplate(s.dateTimeFormat, *s.locale), s.locale.get()});
}

std::string FillCaption(std::string_view caption, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(caption.size() + 64);
  auto next = args.begin();
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A "%" at the very end has no partner and is copied as it is.
    if (caption[i] == '%' && i + 1 < caption.size()) {
      if (caption[i + 1] == 's') {
        // The argument goes straight to the output and is not scanned again, so a "%s" inside a
        // converted text stays literal.
        if (next != args.end()) out.append(*next++);
        ++i;
        continue;
      }
      // Both characters are consumed together, so "%%s" yields "%s" and uses up no argument.
      if (caption[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
    }
    out.push_back(caption[i]);
  }
  return out;
}

std::string ConversionErrorLine(std::string_view text, uint8_t dataType,
                                const ConversionSettings& settings, std::string_view error,
                                std::string_view logParCaption,
                                std::string_view msgCovertErrorCaption, std::string_view itemName) {
  const bool date = IsDateType(dataType);
  std::string named;
  if (!itemName.empty()) {
    named.assign(itemName);
    named += ": ";
    if (date) {
      named += "template ";
      named += TemplateOf(dataType, settings);
      named += ", ";
    }
    named += error;
    error = named;
  }
  if (date) return FillCaption(msgCovertErrorCaption, {TrimControls(text), TemplateOf(dataType, settings), error});
  return FillCaption(logParCaption, {error});
}

}  // namespace vorlane::parser
