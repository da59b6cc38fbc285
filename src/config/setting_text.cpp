#include "config/setting_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "platform/platform.h"

namespace vorlane::config {

std::string EncodeSettingText(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      bool inner = first != std::string_view::npos && first < i && i < last;
      out.push_back(inner ? ' ' : '+');
    } else if (c == '%') {
      out += "%%";
    } else if (c < 32 || c == '+') {
      base::AppendHexByte(out, '%', c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string DecodeSettingText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else if (c == '%' && i + 2 < s.size() && base::HexDigit(s[i + 1]) >= 0 && base::HexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(base::HexDigit(s[i + 1]) * 16 + base::HexDigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string FloatToText(double value, char sep) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);  // d.dddddddddddddde[+-]x: 15 digits
  std::string_view s = buf;
  bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  std::size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // The conversion's own exponent counts the digits before the point.
  int pointAt = exponent + 1;
  if (pointAt > 15 || pointAt < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (pointAt <= 0) {
    out += '0';
    out += sep;
    out.append(static_cast<std::size_t>(-pointAt), '0');
    out += digits;
  } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(pointAt) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(pointAt));
    out += sep;
    out += digits.substr(static_cast<std::size_t>(pointAt));
  }
  return out;
}

double ParseIniFloat(std::string_view text) {
  std::string t(base::Trim(text));
  for (char& c : t)
    if (c == ',') c = '.';
  std::string_view s = t;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

int32_t ParseIniInteger(std::string_view text) {
  std::string_view s = base::Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  if (base == 16) {
    if (v > 0xFFFFFFFFull) return 0;
    uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(negative ? 0u - u : u);
  }
  // Range first: negating a magnitude of 2^63 or more overflows.
  if (v > 0x80000000ull) return 0;
  int64_t signedV = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (signedV < INT32_MIN || signedV > INT32_MAX) return 0;
  return static_cast<int32_t>(signedV);
}

std::string IniSectionName(std::string_view prefix, std::string_view subPath) {
  std::string section = subPath.empty() ? std::string("Common") : std::string(subPath);
  if (!prefix.empty()) section = std::string(prefix) + "." + section;
  for (char& c : section)
    if (c == '\\') c = '.';
  return section;
}

std::string IniLockName(std::string_view iniFile) {
  std::string name = platform::LowerText(iniFile);
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
  return name;
}

}  // namespace vorlane::config
