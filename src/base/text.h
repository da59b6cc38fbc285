// Small text helpers every layer uses: trimming, ASCII case, decimal numbers.
// Each is defined once here; variants that differ on purpose say how in
// their names.
//
//   base::Trim(" \t12;\r\n")          // "12;"
//   base::TrimSpaces(" a\r ")        // "a\r"  (only blanks and tabs go)
//   base::SameText("Start", "START") // true
//   int32_t n; base::ReadDecimal("-17", n)   // true, n == -17
//   base::Split("a||b", '|')        // {"a", "", "b"}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::base {

// Without the control characters and blanks (bytes up to ' ') at both ends.
std::string_view Trim(std::string_view s);
// Without the blanks and tabs at both ends; other control characters stay.
std::string_view TrimSpaces(std::string_view s);

// 'A'..'Z' to 'a'..'z'; every other byte unchanged.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerAscii(std::string_view s);
// Equal when ASCII letters are compared without regard to case.
bool SameText(std::string_view a, std::string_view b);

// The value of a hexadecimal digit (either case), -1 for any other byte.
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
// Upper-case hexadecimal digits, indexed by value.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";
// `prefix` and the byte's two upper-case hexadecimal digits: '%', 0x0A → "%0A".
inline void AppendHexByte(std::string& out, char prefix, unsigned char byte) {
  out.push_back(prefix);
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 15]);
}

// The pieces between separators, empty ones included; one piece (the whole
// text) without a separator.
std::vector<std::string_view> Split(std::string_view s, char separator);

// An optional sign and decimal digits only, within the 32-bit range; false
// (and `out` unchanged) for anything else, the empty text included.
bool ReadDecimal(std::string_view s, int32_t& out);

}  // namespace vorlane::base
