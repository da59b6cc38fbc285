// The "#XX" byte-code notation of signs, delimiters, replacement strings and
// requests: read left to right, "##" gives "#", "#" and two hex digits give
// that byte, every other character is copied.
//
//   DecodeByteCodes("#02data#03")  == "\x02" "data\x03"
//   DecodeByteCodes("50##")        == "50#"
//   DecodeByteCodes("#G1")         == "#G1"
#pragma once

#include <string>
#include <string_view>

namespace vorlane::parser {

std::string DecodeByteCodes(std::string_view text);

}  // namespace vorlane::parser
