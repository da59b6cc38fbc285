#include "parser/character_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "parser/byte_codes.h"
#include "platform/platform.h"

namespace vorlane::parser {
namespace {

// A map with the three header lines and entries at the given codes.
std::vector<std::string> Map(std::string below32, std::string above127, std::string caseLine,
                             std::vector<std::pair<int, std::string>> entries = {}) {
  std::vector<std::string> lines = {below32, above127, caseLine};
  for (auto& [code, entry] : entries) {
    if (lines.size() < static_cast<std::size_t>(code) + 4) lines.resize(code + 4);
    lines[code + 3] = entry;
  }
  return lines;
}

TEST(TranslationTest, AppliesTheRulesOfAMap) {
  // The cases fix the order of the rules: case conversion, then the two removal flags, then the
  // entries. With upper case and R for 'A', "abc" becomes "ABC" and then "BC". What an entry
  // produces is not checked again, so C9 gives a tab even where codes below 32 are removed.
  struct Case {
    const char* what;
    std::vector<std::string> map;
    std::string in, out;
  } cases[] = {
      {"empty map", {}, std::string("a\r\n\x80\x00z", 6), std::string("a\r\n\x80\x00z", 6)},
      {"header only", Map("N", "N", "0"), "A\tB", "A\tB"},
      {"remove below 32", Map("Y", "N", "0"), "A\r\nB", "AB"},
      {"line 0 needs upper-case Y", Map("y", "N", "0"), "A\rB", "A\rB"},
      {"remove above 127 keeps 127", Map("N", "Y", "0"), "a\x7F\x80\xFF" "b", "a\x7F" "b"},
      {"upper case before entries", Map("N", "N", "1", {{'A', "R"}}), "abc", "BC"},
      {"entry for a lower-case letter never applies under upper case",
       Map("N", "N", "1", {{'a', "R"}}), "abc", "ABC"},
      {"lower case", Map("N", "N", "2"), "AbC", "abc"},
      {"lower case beyond ASCII", Map("N", "N", "2"), "\xC4\xD6", "\xE4\xF6"},
      {"case line 01 reads as 1", Map("N", "N", "01"), "ab", "AB"},
      {"case line not a number", Map("N", "N", "1x"), "ab", "ab"},
      {"case line 3", Map("N", "N", "3"), "ab", "ab"},
      {"C32 replaces tab", Map("N", "N", "0", {{9, "C32"}}), "a\tb", "a b"},
      {"C modulo 256", Map("N", "N", "0", {{'x', "C321"}}), "xy", "Ay"},
      {"C negative wraps", Map("N", "N", "0", {{'x', "C-1"}}), "x", "\xFF"},
      {"C not a number keeps", Map("N", "N", "0", {{'x', "Cab"}}), "x", "x"},
      {"C alone keeps", Map("N", "N", "0", {{'x', "C"}}), "x", "x"},
      {"S grows the text", Map("N", "N", "0", {{10, "S#0D#0A"}}), "a\nb\n", "a\r\nb\r\n"},
      {"S alone removes", Map("N", "N", "0", {{'x', "S"}}), "axb", "ab"},
      {"S with ## and plain text", Map("N", "N", "0", {{'|', "S##or#"}}), "a|b", "a#or#b"},
      {"R removes", Map("N", "N", "0", {{'x', "R"}}), "xax", "a"},
      {"unknown entry keeps", Map("N", "N", "0", {{'x', "Q"}}), "x", "x"},
      {"entry for NUL", Map("N", "N", "0", {{0, "C48"}}), std::string("a\0", 2), "a0"},
      {"entry for 255", Map("N", "N", "0", {{255, "S<ff>"}}), "\xFF", "<ff>"},
      {"flags beat entries", Map("Y", "N", "0", {{9, "C32"}}), "a\tb", "ab"},
      {"entries may produce removed codes", Map("Y", "N", "0", {{'x', "C9"}}), "x", "\t"},
  };
  for (const Case& c : cases) {
    CharacterMap t;
    t.Compile(c.map);
    EXPECT_EQ(t.Translate(c.in), c.out) << c.what;
  }
}

TEST(TranslationTest, CompilesFieldsAndItems) {
  CharacterMap t;
  // Before any Compile the map already reports 1, the length of a character that is kept.
  EXPECT_EQ(t.MaxReplacementLength(), 1u);
  t.Compile(Map("Y", "Y", "2", {{10, "S#0D#0A"}, {'a', "C66"}, {'b', "R"}, {'c', "S"}}));
  EXPECT_TRUE(t.RemoveBelow32());
  EXPECT_TRUE(t.RemoveAbove127());
  EXPECT_EQ(t.CaseConversion(), 2);
  EXPECT_EQ(t.MaxReplacementLength(), 2u) << "length after #XX decoding";
  EXPECT_EQ(t.Item(10), (CharacterMapEntry{CharacterMapMode::ReplaceString, "\r\n"}));
  EXPECT_EQ(t.Item('a'), (CharacterMapEntry{CharacterMapMode::ReplaceChar, "B"}));
  EXPECT_EQ(t.Item('b'), (CharacterMapEntry{CharacterMapMode::Remove, ""}));
  // A bare "S" stays a replacement by empty text and is not turned into Remove, although both
  // delete the character.
  EXPECT_EQ(t.Item('c'), (CharacterMapEntry{CharacterMapMode::ReplaceString, ""}));
  EXPECT_FALSE(t.Item('d').has_value());

  // A recompile starts from nothing: old entries and flags are gone.
  t.Compile(Map("N", "N", "0", {{'d', "R"}}));
  EXPECT_FALSE(t.RemoveBelow32());
  EXPECT_FALSE(t.RemoveAbove127());
  EXPECT_EQ(t.CaseConversion(), 0);
  EXPECT_EQ(t.MaxReplacementLength(), 1u);
  EXPECT_FALSE(t.Item(10).has_value());
  // The line feed comes through unchanged only if both the flag and the old entry for code 10 are
  // gone: the flag would drop it, the entry would give CR LF.
  EXPECT_EQ(t.Translate("a\nbd"), "a\nb");
}

TEST(TranslationTest, UsesOnlyTheFirst255CharactersAndCodesUpTo255) {
  // The limit of 255 counts the text after the mode letter: of the 300 'y' 255 remain, not 254.
  std::vector<std::string> map = Map("N", "N", "0", {{'x', "S" + std::string(300, 'y')}});
  map.resize(259 + 5, "R");  // lines past 258 would be codes above 255
  // 253 zeros and "65" make exactly 255 characters after the "C", which read as 65, 'A'. If the
  // "9" were read too, 659 modulo 256 would give 147 instead.
  map[3 + 'a'] = "C" + std::string(253, '0') + "65" + "9";  // the "9" is character 256
  CharacterMap t;
  t.Compile(map);
  EXPECT_EQ(t.MaxReplacementLength(), 255u);
  EXPECT_EQ(t.Translate("x"), std::string(255, 'y'));
  EXPECT_EQ(t.Translate("a"), "A");
  EXPECT_EQ(t.Translate("\xFF"), "") << "line 258 is the entry of code 255";
}

TEST(TranslationTest, CompilesAMapText) {
  CharacterMap t;
  t.CompileText("Y\r\nN\r0\n" + std::string(9, '\n') + "C32\r\n");
  EXPECT_TRUE(t.RemoveBelow32());
  EXPECT_EQ(t.Item(9), (CharacterMapEntry{CharacterMapMode::ReplaceChar, " "}));
}

TEST(TranslationTest, TranslateIntoReplacesTheOutput) {
  CharacterMap t;
  t.Compile(Map("N", "N", "0", {{'b', "S<B>"}}));
  std::string out = "previous content";
  t.TranslateInto("abc", out);
  EXPECT_EQ(out, "a<B>c");
  // Empty input has to clear the buffer as well; returning early without touching it would leave
  // "a<B>c".
  t.TranslateInto("", out);
  EXPECT_EQ(out, "");
}

// The rules read straight, one character at a time, to check the folded
// table against.
std::string ReferenceTranslate(const std::vector<std::string>& lines, const std::string& text) {
  if (text.empty()) return "";
  bool below = lines.size() > 0 && lines[0] == "Y";
  bool above = lines.size() > 1 && lines[1] == "Y";
  std::string conv = lines.size() > 2 ? lines[2] : "";
  // Only the exact texts "1" and "2" count here, while CharacterMap also reads "01" as 1. The
  // random maps write this line as a plain 0 to 3, so the two agree.
  std::string s = conv == "1" ? platform::UpperText(text) : conv == "2" ? platform::LowerText(text) : text;
  std::string out;
  for (char ch : s) {
    // Unsigned, because a plain char may be negative from 0x80 on and would then pass for a code
    // below 32 and index the wrong line.
    auto b = static_cast<unsigned char>(ch);
    if ((b < 32 && below) || (b >= 128 && above)) continue;
    std::string entry = b + 3u < lines.size() ? lines[b + 3] : "";
    if (entry.empty()) {
      out.push_back(ch);
    } else if (entry[0] == 'R') {
    } else if (entry[0] == 'C' && entry.size() > 1) {
      std::string n = entry.substr(1);
      // Fewer than nine digits keep std::stoi within int. A sign counts as no number here, unlike
      // "C-1" in the table above, so the random entries must not contain one.
      bool number = !n.empty() && n.find_first_not_of("0123456789") == std::string::npos && n.size() < 9;
      out.push_back(number ? static_cast<char>(std::stoi(n) % 256) : ch);
    } else if (entry[0] == 'S') {
      out += DecodeByteCodes(entry.substr(1));
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

TEST(TranslationTest, MatchesTheRulesOnRandomMaps) {
  // A fixed seed repeats the same maps and texts on each run, so the round number in a failure is
  // enough to find its map again.
  std::mt19937 rng(20240605);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* entries[] = {"", "R", "C", "C65", "C9", "C200", "Cx", "S", "S##", "S#0D#0A",
                           "Sabc", "S#41#4", "X", "r"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> map = {pick(2) ? "Y" : "N", pick(3) ? "N" : "Y",
                                    std::to_string(pick(4))};
    // Up to 259 entries: a short map leaves the high codes without an entry, a long one runs up to
    // three lines past code 255.
    int entriesCount = pick(260);
    for (int i = 0; i < entriesCount; ++i) map.push_back(entries[pick(std::size(entries))]);
    CharacterMap t;
    t.Compile(map);
    for (int k = 0; k < 5; ++k) {
      std::string text(pick(40), '\0');
      for (char& c : text) c = static_cast<char>(pick(256));
      ASSERT_EQ(t.Translate(text), ReferenceTranslate(map, text)) << "round " << round;
    }
  }
}

TEST(TranslationTest, SurvivesGarbageMaps) {
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    std::vector<std::string> map(rng() % 300);
    for (auto& line : map) {
      line.resize(rng() % 12);
      for (char& c : line) c = static_cast<char>(rng() % 256);
      // About half of the non-empty lines get a real mode letter, so that garbage also reaches the
      // reading of numbers and "#XX" codes instead of mostly being an unknown entry.
      if (!line.empty() && rng() % 2) line[0] = "RCS"[rng() % 3];
    }
    CharacterMap t;
    t.Compile(map);
    std::string text(rng() % 64, '\0');
    for (char& c : text) c = static_cast<char>(rng() % 256);
    std::string out = t.Translate(text);
    // One input byte yields at most the longest replacement, so ten bytes with a longest
    // replacement of 2 give no more than twenty.
    EXPECT_LE(out.size(), text.size() * t.MaxReplacementLength());
  }
}

// A recompile on one thread never shows another thread a mixture of the
// old and the new map.
TEST(TranslationTest, RecompilingWhileTranslatingGivesOldOrNew) {
  const std::vector<std::string> upper = Map("N", "N", "1", {{'X', "S[x]"}});
  // The two maps treat 'x', the letters' case and the line end differently, so a translation that
  // switched maps midway, such as "[x]yz", matches neither expected text.
  const std::vector<std::string> remove = Map("Y", "N", "0", {{'x', "R"}});
  CharacterMap t;
  // Has to come before the readers start: an empty map would return the text unchanged, which
  // counts as bad.
  t.Compile(upper);
  const std::string text = "xyz\r\nxyz";
  const std::string a = "[x]YZ\r\n[x]YZ", b = "yzyz";
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      // Each reader owns its output buffer; the map is the object under contention.
      std::string out;
      while (!stop.load()) {
        t.TranslateInto(text, out);
        if (out != a && out != b) ++bad;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) t.Compile(i % 2 ? upper : remove);
  stop = true;
  for (auto& th : readers) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace vorlane::parser
