// The portable half of the user-interface platform layer: text conversions
// and colour mixing.
#include "platform/widgets.h"

#include <gtest/gtest.h>

namespace vorlane::platform {
namespace {

TEST(WidgetsTest, Utf8IsCheckedStrictly) {
  struct Case {
    const char* text;
    bool utf8;
  };
  // Literals such as "\xC3\x9C" "ber" are split because a hex escape swallows following hex
  // digits, and b and e are such digits. The last two cases are a value above U+10FFFF and a
  // continuation byte with no lead.
  for (const Case& c : {Case{"plain", true}, Case{"\xC3\x9C" "ber", true}, Case{"\xE2\x82\xAC", true},
                        Case{"\xF0\x9F\x98\x80", true}, Case{"\xDC" "ber", false},   // an ANSI byte
                        Case{"\xC3", false},                                        // cut short
                        Case{"\xC0\xAF", false}, Case{"\xE0\x80\xAF", false},       // overlong
                        Case{"\xED\xA0\x80", false},                                 // a surrogate
                        Case{"\xF4\x90\x80\x80", false}, Case{"\x80", false}}) {
    EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
  }
}

TEST(WidgetsTest, Utf8AndUtf16RoundTrip) {
  const std::string text = "A\xC3\x9C\xE2\x82\xAC\xF0\x9F\x98\x80";
  std::u16string wide = Utf8ToUtf16(text);
  // U+1F600 lies beyond 16 bits: less 0x10000 it is 0xF600, whose upper and lower ten bits give
  // 0xD83D and 0xDE00.
  EXPECT_EQ(wide, (std::u16string{u'A', 0x00DC, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  // The bad byte becomes one replacement character and the text after it is kept.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx") << "a lone surrogate";
}

TEST(WidgetsTest, AnsiTextConvertsToAndFromUtf8) {
  EXPECT_EQ(AnsiToUtf8("\xDC" "ber"), "\xC3\x9C" "ber");
  EXPECT_EQ(Utf8ToAnsi("\xC3\x9C" "ber"), "\xDC" "ber");
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8("#0D x")), "#0D x");
}

TEST(WidgetsTest, MixWeighsTowardTheSecondColour) {
  EXPECT_EQ(Mix({0, 100, 200}, {255, 100, 0}, 0), (Color{0, 100, 200}));
  // The weight is in 256ths: 255 * 128 / 256 is 127.5, cut to 127, and 200 falls halfway to 100. A
  // weight of 256 therefore gives the second colour exactly.
  EXPECT_EQ(Mix({0, 100, 200}, {255, 100, 0}, 128), (Color{127, 100, 100}));
  EXPECT_EQ(Mix({0, 100, 200}, {255, 100, 0}, 256), (Color{255, 100, 0}));
}

}  // namespace
}  // namespace vorlane::platform
