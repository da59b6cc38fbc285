/*
 * Copies variants into host-owned values and turns those into UTF-8 text. DecodeVariant does the
 * reading: it sorts the many variant types into a few kinds, and Assign and FromVariant wrap it.
 * AppendValue then picks the text form by kind, with the item type deciding only how dates and raw
 * bytes look. The Append functions extend a string of the caller's, and the Format functions wrap
 * them to return a fresh one. No changing state is kept between calls.
 */
#include "client/values.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "io/host_io.h"

namespace vlhost {

namespace {

// The first bytes of the variant's payload as T: the narrow types lie at
// its start, as in the union.
template <typename T>
T Payload(const VlVariant& v) {
  // memcpy reads the bytes as T without the undefined behaviour of a cast pointer. T must be
  // trivially copyable and no larger than the union.
  T out;
  std::memcpy(&out, &v.u, sizeof out);
  return out;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// v (not negative, below 10^width unless the year is wider) with leading zeros.
void AppendPadded(std::string& out, int64_t v, int width) {
  // 24 characters hold any int64_t, at most 19 digits and a sign, so to_chars cannot run out of
  // room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  for (auto n = end - buf; n < width; ++n) out += '0';
  out.append(buf, end);
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

// Declared early because FormatOleDate calls it ahead of its definition. When it returns false,
// out is unchanged.
bool AppendOleDate(std::string& out, double oleDate, DateStyle style);

// Expects a code point up to 0x10FFFF that is no surrogate; the callers see to that. U+20AC takes
// the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// Counts in eras of 400 years (146097 days) and in years that begin on 1 March, so that a leap day
// is the last day of its year. Adding 719468 moves day 0 from 1970-01-01 to 0000-03-01. For z = 0
// this gives era 4, year of era 369 and day of year 306, which comes out as 1 January 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Division truncates toward zero, so a negative z is lowered first to round down: -1 belongs to
  // era -1, not era 0.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far before dividing by 365; otherwise the last days of an
  // era would land in a year too many.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // From March on, month lengths repeat as 31, 30, 31, 30, 31, which is 153 days in five months.
  // mp is 0 for March and 11 for February.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year but belong to the next calendar year.
  if (m <= 2) ++y;
}

Value Value::FromVariant(const VlVariant& v) {
  Value out;
  out.Assign(v);
  return out;
}

Value::Kind DecodeVariant(const VlVariant& v, VariantScalar& out, std::u16string& text) {
  using Kind = Value::Kind;
  // Fields the kind does not use end up zero even when out is reused. text is only appended to, so
  // clearing it is the caller's part.
  out.i = 0;
  out.d = 0;
  out.b = false;
  switch (v.vt) {
    case VL_VT_EMPTY: out.kind = Kind::Empty; break;
    case VL_VT_NULL: out.kind = Kind::Null; break;
    case VL_VT_I4: out.kind = Kind::Int; out.i = v.u.lVal; break;
    case VL_VT_I8: out.kind = Kind::Int; out.i = v.u.llVal; break;
    case VL_VT_I2: out.kind = Kind::Int; out.i = Payload<int16_t>(v); break;
    case VL_VT_I1: out.kind = Kind::Int; out.i = Payload<int8_t>(v); break;
    case VL_VT_UI1: out.kind = Kind::Int; out.i = Payload<uint8_t>(v); break;
    case VL_VT_UI2: out.kind = Kind::Int; out.i = Payload<uint16_t>(v); break;
    case VL_VT_UI4:
    case VL_VT_UINT: out.kind = Kind::Int; out.i = Payload<uint32_t>(v); break;
    case VL_VT_INT: out.kind = Kind::Int; out.i = v.u.lVal; break;
    case VL_VT_R4: out.kind = Kind::Double; out.d = Payload<float>(v); break;
    case VL_VT_R8: out.kind = Kind::Double; out.d = v.u.dblVal; break;
    case VL_VT_CY: out.kind = Kind::Currency; out.i = v.u.cyVal; break;
    case VL_VT_DATE: out.kind = Kind::Date; out.d = v.u.date; break;
    // OLE writes true as -1, so the test is against zero and not against 1.
    case VL_VT_BOOL: out.kind = Kind::Bool; out.b = v.u.boolVal != 0; break;
    case VL_VT_BSTR: {
      out.kind = Kind::Text;
      const uint16_t* bstr = v.u.bstrVal;
      // A null BSTR is an empty text in OLE: the kind stays Text and nothing is appended.
      if (bstr) {
        uint32_t n = io::BstrLength(bstr);
        text.append(reinterpret_cast<const char16_t*>(bstr), n);
      }
      break;
    }
    case VL_VT_STRING: {
      out.kind = Kind::Text;
      const char* t = static_cast<const char*>(v.u.record.pvRecord);
      if (t) {
        int32_t len;
        // The length is an int32_t in the four bytes before the first character. A negative one is
        // taken as 0 below, since as a size_t it would be huge.
        std::memcpy(&len, t - 4, sizeof len);
        text += io::AnsiToUtf16(std::string_view(t, len > 0 ? static_cast<std::size_t>(len) : 0));
      }
      break;
    }
    default: out.kind = Kind::Unsupported; break;
  }
  return out.kind;
}

void Value::Assign(const VlVariant& v) {
  VariantScalar scalar;
  // DecodeVariant appends, so without this a reused Value would keep its former text in front of
  // the new one.
  text.clear();
  kind = DecodeVariant(v, scalar, text);
  i = scalar.i;
  d = scalar.d;
  b = scalar.b;
  vt = v.vt;
}

ItemType ItemTypeFromName(std::string_view name) {
  static const struct {
    const char* name;
    ItemType type;
  } kTypes[] = {{"String", ItemType::String},     {"Memo", ItemType::Memo},       {"Bytes", ItemType::Bytes},
                {"Blob", ItemType::Blob},         {"Boolean", ItemType::Boolean}, {"Float", ItemType::Float},
                {"Smallint", ItemType::Integer},  {"Word", ItemType::Integer},    {"Integer", ItemType::Integer},
                {"Date", ItemType::Date},         {"Time", ItemType::Time},       {"DateTime", ItemType::DateTime},
                {"DWord", ItemType::Integer},     {"Byte", ItemType::Integer},    {"Shortint", ItemType::Integer},
                {"Int64", ItemType::Int64},       {"Currency", ItemType::Currency}};
  for (const auto& t : kTypes)
    if (EqualsIgnoringCase(name, t.name)) return t.type;
  return ItemType::Unknown;
}

std::optional<std::string> FormatOleDate(double oleDate, DateStyle style) {
  std::string out;
  if (!AppendOleDate(out, oleDate, style)) return std::nullopt;
  return out;
}

namespace {

bool AppendOleDate(std::string& out, double oleDate, DateStyle style) {
  // OLE dates proper begin at 0100-01-01, but the module makes dates of
  // any year from 1 (0001-01-01 is day -693593); all print as ISO 8601.
  if (!std::isfinite(oleDate) || oleDate <= -693594.0 || oleDate >= 2958466.0) return false;
  // Below zero the whole part counts days back while the fraction is still
  // the time of that day: -1.25 is 1899-12-29 06:00.
  double whole = std::trunc(oleDate);
  // 45429.5 gives whole 45429, ms 43200000 and day 19860, which prints as 2024-05-17T12:00:00.
  int64_t ms = std::llround(std::fabs(oleDate - whole) * 86400000.0);
  auto day = static_cast<int64_t>(whole) - 25569;  // days from 1970-01-01
  // Rounding can fill the day: a fraction of 0.999999999 becomes 86400000 ms. Without the carry
  // the hour would print as 24.
  if (ms >= 86400000) {
    ms -= 86400000;
    ++day;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(day, y, m, d);
  // The carry above can push the last moment of 9999-12-31 into year 10000. This is tested before
  // anything is appended.
  if (y > 9999) return false;
  if (style != DateStyle::Time) {
    AppendPadded(out, y, 4);
    out += '-';
    AppendPadded(out, m, 2);
    out += '-';
    AppendPadded(out, d, 2);
    if (style == DateStyle::Date) return true;
    out += 'T';
  }
  AppendPadded(out, ms / 3600000, 2);
  out += ':';
  AppendPadded(out, ms / 60000 % 60, 2);
  out += ':';
  AppendPadded(out, ms / 1000 % 60, 2);
  if (ms % 1000) {
    out += '.';
    AppendPadded(out, ms % 1000, 3);
  }
  return true;
}

}  // namespace

std::string FormatDouble(double v) {
  std::string out;
  AppendDouble(out, v);
  return out;
}

namespace {

// Readings mostly have a few decimals.  Their shortest form is found here
// with a few multiplications and a 32-bit conversion, where
// std::to_chars's general search costs several times more; the text is the
// same to the byte: the fewest decimals that read back exactly, the only
// such digits, in fixed notation where that is not longer than the
// scientific one.  False where that is not shown: to_chars decides.
bool AppendShortDecimal(std::string& out, double v) {
  static constexpr double kPow[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  const double a = v < 0 ? -v : v;
  if (!(a >= 1e-3 && a < 1e9)) return false;
  // m and the power of ten are both exact doubles, so the one rounding in the division yields the
  // double nearest to the decimal. Equality with a therefore means that the printed text reads
  // back as a.
  auto readsBack = [a](int32_t m, int d) { return m >= 0 && static_cast<double>(m) / kPow[d] == a; };
  // Fewest decimals first. 21.5 fails at d = 0, where the product is not whole, and passes at d =
  // 1 with m = 215.
  for (int d = 0; d < 7; ++d) {
    const double scaled = a * kPow[d];
    // Keeps m and m + 1 within int32_t; converting a double beyond its range is undefined.
    if (scaled >= 2e9) return false;
    const auto m = static_cast<int32_t>(scaled + 0.5);
    // Only a product that is whole can be the reading's digits; others,
    // which could still read back, are caught below.
    if (static_cast<double>(m) != scaled || !readsBack(m, d)) continue;
    // If a neighbour read back too, the digits would not be unique, and to_chars must choose
    // between them.
    if (readsBack(m - 1, d) || readsBack(m + 1, d)) return false;
    // The step before may have been passed over only because rounding left its product not whole.
    // If digits with one decimal fewer read back after all, m is not the shortest form.
    if (d > 0) {
      const auto r = static_cast<int32_t>(a * kPow[d - 1] + 0.5);
      if (readsBack(r - 1, d - 1) || readsBack(r, d - 1) || readsBack(r + 1, d - 1)) return false;
    }
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, m);
    (void)ec;
    const int n = static_cast<int>(end - buf);
    int significant = n;
    // Trailing zeros do not count in scientific form. 1000000 has one significant digit, so
    // "1e+06" is shorter and to_chars writes it; 1200000 would need seven characters either way
    // and stays fixed.
    for (int32_t t = m; t % 10 == 0 && significant > 1; t /= 10) --significant;
    // Without an integer part the text is "0." and d digits: 0.05 has m = 5, n = 1, d = 2 and so
    // length 4, with one zero filled in before the 5.
    const int fixedLength = d == 0 ? n : (n > d ? n + 1 : d + 2);
    const int scientificLength = significant + (significant > 1) + 4;  // e+NN, e-NN
    if (fixedLength > scientificLength) return false;
    if (v < 0) out += '-';
    if (d == 0) {
      out.append(buf, end);
    } else if (n > d) {
      out.append(buf, static_cast<std::size_t>(n - d));
      out += '.';
      out.append(buf + (n - d), static_cast<std::size_t>(d));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(d - n), '0');
      out.append(buf, end);
    }
    return true;
  }
  return false;
}

}  // namespace

void AppendDouble(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "nan";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
  } else if (v == 0) {
    out += '0';  // also -0: a reading, not a sign
  } else if (!AppendShortDecimal(out, v)) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;  // 64 characters hold any double's shortest form
    out.append(buf, end);
  }
}

namespace {

void AppendCurrency(std::string& out, int64_t scaled) {
  // Magnitude as unsigned so that the most negative amount has one too.
  uint64_t mag = scaled < 0 ? uint64_t(0) - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  if (scaled < 0) out += '-';
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mag / 10000);
  (void)ec;
  out.append(buf, end);
  unsigned frac = static_cast<unsigned>(mag % 10000);
  if (frac) {
    out += '.';
    // Stops when the rest is zero, which drops trailing zeros but keeps inner ones: 10050 prints
    // as 1.005, 1234500 as 123.45. frac is below 10000, so it reaches zero by div = 1 at the
    // latest.
    for (unsigned div = 1000; frac; div /= 10) {
      out += static_cast<char>('0' + frac / div);
      frac %= div;
    }
  }
}

}  // namespace

std::string FormatCurrency(int64_t scaled) {
  std::string out;
  AppendCurrency(out, scaled);
  return out;
}

std::string FormatValue(const Value& v, ItemType type) {
  std::string out;
  AppendValue(out, v, type);
  return out;
}

void AppendValue(std::string& out, const Value& v, ItemType type) {
  switch (v.kind) {
    case Value::Kind::Empty:
    case Value::Kind::Null: return;
    case Value::Kind::Int: AppendInt(out, v.i); return;
    case Value::Kind::Double: AppendDouble(out, v.d); return;
    case Value::Kind::Currency: AppendCurrency(out, v.i); return;
    case Value::Kind::Bool: out += v.b ? "true" : "false"; return;
    case Value::Kind::Date: {
      // Any item type but Date and Time, Unknown included, shows both parts, so no information is
      // dropped.
      DateStyle style = type == ItemType::Date ? DateStyle::Date
                        : type == ItemType::Time ? DateStyle::Time
                                                 : DateStyle::DateTime;
      // A date that AppendOleDate refuses is shown as its plain number, such as 2958466. Cutting
      // back to start leaves what the caller already had in out.
      const std::size_t start = out.size();
      if (!AppendOleDate(out, v.d, style)) {
        out.resize(start);
        AppendDouble(out, v.d);
      }
      return;
    }
    case Value::Kind::Text:
      // Bytes and Blob items carry raw bytes, one per character.
      if (type == ItemType::Bytes || type == ItemType::Blob) out += HexBytes(io::Utf16ToAnsi(v.text));
      else AppendUtf16AsUtf8(out, v.text);
      return;
    case Value::Kind::Unsupported: out += "<variant type " + std::to_string(v.vt) + ">"; return;
  }
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendUtf16AsUtf8(out, s);
  return out;
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view s) {
  // ASCII, the usual text, one byte each straight into place.
  std::size_t ascii = 0;
  while (ascii < s.size() && s[ascii] < 0x80) ++ascii;
  const std::size_t start = out.size();
  out.resize(start + ascii);
  for (std::size_t i = 0; i < ascii; ++i) out[start + i] = static_cast<char>(s[i]);
  for (std::size_t i = ascii; i < s.size(); ++i) {
    uint32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The low
      // half is then skipped, or it would be read again as a lone surrogate.
      u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(s[i + 1]) - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    AppendUtf8(out, u);
  }
}

std::u16string Utf8ToUtf16(std::string_view s) {
  // The smallest code point that needs 0 to 3 continuation bytes. A lower result is an overlong
  // form and is refused: C0 80 decodes to 0, below 0x80.
  static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // Failure is the default: U+FFFD for one byte, with reading resumed at the next. E2 82 41 thus
    // gives two U+FFFD and then "A", so a broken sequence never swallows a good character.
    uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra == 0) {
      cp = c;
    } else if (extra > 0 && i + static_cast<std::size_t>(extra) < s.size()) {
      // Keeps the payload bits of the lead byte: five, four or three for 1, 2 or 3 continuation
      // bytes.
      uint32_t v = c & (0x3Fu >> extra);
      bool ok = true;
      for (int k = 1; k <= extra; ++k) {
        auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (cc & 0x3Fu);
      }
      if (ok && v >= kMin[extra] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = static_cast<std::size_t>(extra) + 1;
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string HexBytes(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    // char may be signed; without the cast a byte from 0x80 up would give a negative index.
    auto c = static_cast<unsigned char>(ch);
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace vlhost
