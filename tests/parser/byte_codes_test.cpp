/*
 * Tests the decoder of "#XX" hex pairs and "##" on a table of literals, and the encoder by a round
 * trip over all byte values.
 */
#include "parser/byte_codes.h"

#include <gtest/gtest.h>

namespace vorlane::parser {
namespace {

TEST(ByteCodesTest, DecodesLeftToRight) {
  struct Case {
    const char* text;
    std::string decoded;
  } cases[] = {
      {"", ""},
      {"#02data#03", std::string("\x02") + "data\x03"},
      {"#0d#0A", "\r\n"},
      {"##", "#"},
      {"###41", "#A"},   // "##" is consumed first
      {"#G1", "#G1"},    // not a hex pair: copied
      {"#4", "#4"},      // too short at the end
      {"#", "#"},
      {"a#00b", std::string("a\0b", 3)},
      {"#FF", "\xFF"},
      {"#7C", "|"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeByteCodes(c.text), c.decoded) << c.text;
}

TEST(ByteCodesTest, EncodedBytesReadBackExactly) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  all += "\r\n#";
  EXPECT_EQ(DecodeByteCodes(EncodeByteCodes(all)), all);
  // The "#" is doubled so that the "#02" after it still decodes as byte 2: "a", "##", "#02".
  EXPECT_EQ(EncodeByteCodes("a#\x02\r\n\xE4~"), "a###02#0D#0A#E4~");
}

}  // namespace
}  // namespace vorlane::parser
