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

// The pieces between separators, empty ones included; one piece (the whole
// text) without a separator.
std::vector<std::string_view> Split(std::string_view s, char separator);

// An optional sign and decimal digits only, within the 32-bit range; false
// (and `out` unchanged) for anything else, the empty text included.
bool ReadDecimal(std::string_view s, int32_t& out);

}  // namespace vorlane::base
