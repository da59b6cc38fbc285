/*
 * Restores bars in one left-to-right pass without rescanning the output: "a[7C]b" gives "a|b",
 * while "[7c]" is copied unchanged.
 */
#include "parser/byte_codes.h"

namespace vorlane::parser {

std::string DecodeFieldBars(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size();) {
    if (field.compare(i, 4, "[7C]") == 0) {
      out.push_back('|');
      i += 4;
    } else {
      out.push_back(field[i++]);
    }
  }
  return out;
}

}  // namespace vorlane::parser
