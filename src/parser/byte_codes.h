// The "#XX" byte-code notation of signs, delimiters, replacement strings and
// requests: read left to right, "##" gives "#", "#" and two hex digits give
// that byte, every other character is copied.
//
//   DecodeByteCodes("#02data#03")  == "\x02" "data\x03"
//   DecodeByteCodes("50##")        == "50#"
//   DecodeByteCodes("#G1")         == "#G1"
//   EncodeByteCodes("\x02" "a#")   == "#02a##"
#pragma once

#include <string>
#include <string_view>

#include "vorlane/capture.h"

namespace vorlane::parser {

// The notation of captures (vorlane/capture.h), which hosts write too.
using capture::DecodeByteCodes;
// Bytes as text that DecodeByteCodes reads back exactly, for showing data:
// "#" as "##", codes below 32, 127 and above as "#XX".
using capture::EncodeByteCodes;

// A field of an item or filter definition line with each "[7C]" read as the
// "|" it stands for (the lines separate their fields with "|").
std::string DecodeFieldBars(std::string_view field);

}  // namespace vorlane::parser
