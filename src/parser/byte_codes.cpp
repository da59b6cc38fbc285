#include "parser/byte_codes.h"

#include "base/text.h"

namespace vorlane::parser {

std::string DecodeByteCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '#' && i + 1 < text.size()) {
      if (text[i + 1] == '#') {
        out.push_back('#');
        ++i;
        continue;
      }
      if (i + 2 < text.size()) {
        int hi = base::HexDigit(text[i + 1]), lo = base::HexDigit(text[i + 2]);
        if (hi >= 0 && lo >= 0) {
          out.push_back(static_cast<char>(hi * 16 + lo));
          i += 2;
          continue;
        }
      }
    }
    out.push_back(c);
  }
  return out;
}

std::string EncodeByteCodes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '#') {
      out += "##";
    } else if (c < 32 || c >= 127) {
      base::AppendHexByte(out, '#', c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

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
