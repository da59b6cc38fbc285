/*
 * Exercises the wrapper around PCRE2: compiling, searching from an offset, reading groups, walking
 * successive matches and wording errors. A Regex holds the pattern, while each Search writes its
 * result into a RegexMatch supplied by the caller, which is then asked for text, positions, groups
 * or the error. The RegexTest cases run once per engine through their parameter; the fuzz test
 * instead builds both engines side by side and demands equal answers from them.
 */
#include "parser/regex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vorlane::parser {
namespace {

// Every behaviour must hold with and without the JIT.
class RegexTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  // Adds the engine bit of the current run to the options. A test that constructs a Regex directly
  // bypasses this and covers just one engine.
  Regex Compile(std::string_view pattern, uint32_t options) {
    return Regex(pattern, options | GetParam());
  }
};

// Parameter 0 leaves the JIT allowed and names the run Jit; the flag value names it Interpreter.
INSTANTIATE_TEST_SUITE_P(Engines, RegexTest, ::testing::Values(0u, uint32_t{kRegexNoJit}),
                         [](const auto& p) { return p.param ? "Interpreter" : "Jit"; });

// Pins what the two option sets change. For example a.b matches a\nb with kRegexParsing but not
// with 0, and it misses a\r\nb because two bytes stand between the letters.
TEST_P(RegexTest, OptionsOfTheParsingAndMacroPaths) {
  struct Case {
    const char* pattern;
    uint32_t options;
    // A std::string rather than a char pointer, so that the three-byte subject with a NUL in the
    // middle keeps its full length.
    std::string subject;
    bool matches;
  } cases[] = {
      {"err", kRegexParsing, "AN ERROR", true},
      {"err", kRegexMacros, "AN ERROR", false},  // macros are case-sensitive
      {"a.b", kRegexParsing, "a\nb", true},
      {"a.b", kRegexMacros, "a\r\nb", false},
      {"a..b", kRegexMacros, "a\r\nb", true},    // dot-all on both paths
      {"a.b", 0, "a\nb", false},
      {"^T=", kRegexParsing, "T=5", true},
      {"^T=", kRegexParsing, "xT=5", false},
      {"\\xE4", kRegexParsing, "\xE4", true},    // bytes above 127 match as themselves
      {"a\\x00b", kRegexParsing, std::string("a\0b", 3), true},
  };
  for (const Case& c : cases) {
    Regex re = Compile(c.pattern, c.options);
    ASSERT_TRUE(re.IsCompiled()) << c.pattern;
    RegexMatch m;
    // Rows marked false accept NoMatch and Failed alike, because both differ from Matched.
    EXPECT_EQ(re.Search(c.subject, 0, m) == MatchStatus::Matched, c.matches) << c.pattern;
  }
}

TEST_P(RegexTest, SearchFromAnOffsetReportsMatchAndGroups) {
  Regex re = Compile("T=([0-9.]+)(x)?", kRegexParsing);
  ASSERT_TRUE(re.IsCompiled());
  EXPECT_EQ(re.CaptureCount(), 2u);
  // Starting at 1 skips the match at 0, so the search finds t=22.5 at 4 to 10. Positions count
  // from the start of the subject, not from the offset, which is why group 1 starts at 6.
  std::string subject = "T=1 t=22.5 end";
  RegexMatch m;
  ASSERT_EQ(re.Search(subject, 1, m), MatchStatus::Matched);
  EXPECT_EQ(m.Start(), 4u);
  EXPECT_EQ(m.End(), 10u);
  EXPECT_EQ(m.Text(), "t=22.5");
  std::string_view g;
  ASSERT_TRUE(m.Group(1, g));
  EXPECT_EQ(g, "22.5");
  EXPECT_EQ(m.GroupStart(1), 6u);
  // A group that took no part: empty, no position, no failure.
  ASSERT_TRUE(m.Group(2, g));
  // The view still held 22.5 from group 1, so this also proves that Group overwrites it for an
  // unused group.
  EXPECT_EQ(g, "");
  EXPECT_EQ(m.GroupStart(2), std::string_view::npos);
  // A group the pattern does not have is a failure with PCRE2's text.
  EXPECT_FALSE(m.Group(3, g));
  EXPECT_EQ(RegexErrorDetail(m.Error()), "unknown substring");

  // Only the given length is searched, even where the buffer goes on.
  EXPECT_EQ(re.Search(subject.data(), 5, 1, m), MatchStatus::NoMatch);
  // The subject has 14 characters: offset 14 is its end and 19 lies beyond it. Both are an
  // ordinary NoMatch, not a Failed.
  EXPECT_EQ(re.Search(subject, subject.size(), m), MatchStatus::NoMatch);
  EXPECT_EQ(re.Search(subject, subject.size() + 5, m), MatchStatus::NoMatch);
}

// One RegexMatch serves a pattern with one group, then one with twelve, then the first again. Its
// room must grow for the second search, and leftovers of that search must not show through after
// the third.
TEST_P(RegexTest, ScratchIsReusedAcrossPatternsWithMoreGroups) {
  Regex one = Compile("(a)", kRegexParsing);
  Regex many = Compile("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", kRegexParsing);
  RegexMatch m;
  ASSERT_EQ(one.Search("xa", 0, m), MatchStatus::Matched);
  ASSERT_EQ(many.Search("abcdefghijkl", 0, m), MatchStatus::Matched);
  std::string_view g;
  ASSERT_TRUE(m.Group(12, g));
  EXPECT_EQ(g, "l");
  ASSERT_EQ(one.Search("ba", 0, m), MatchStatus::Matched);
  EXPECT_FALSE(m.Group(2, g));  // the groups of the last pattern count
}

TEST_P(RegexTest, CompileFailureMatchesNothingAndSaysWhy) {
  Regex re = Compile("T=([0-9", kRegexParsing);
  EXPECT_FALSE(re.IsCompiled());
  // The message names the PCRE2 call and a code in brackets, then the text that RegexErrorDetail
  // extracts.
  EXPECT_NE(re.Error().find("pcre2_compile ("), std::string::npos) << re.Error();
  EXPECT_EQ(RegexErrorDetail(re.Error()), "missing terminating ] for character class");
  RegexMatch m;
  EXPECT_EQ(re.Search("T=5", 0, m), MatchStatus::NoMatch);

  // Single-byte texts: UTF mode is refused rather than failing on every byte.
  EXPECT_FALSE(Compile("(*UTF)a", kRegexParsing).IsCompiled());
  // A default-constructed Regex holds no pattern, and searching with it is a NoMatch like
  // searching with one that failed to compile.
  Regex unset;
  EXPECT_EQ(unset.Search("a", 0, m), MatchStatus::NoMatch);
  // The empty pattern is valid, however the empty text is passed.
  Regex empty = Compile(std::string_view(), kRegexParsing);
  ASSERT_TRUE(empty.IsCompiled()) << empty.Error();
  // A default string_view has a null data pointer and length zero, so null reaches both the
  // pattern and the subject side here.
  EXPECT_EQ(empty.Search(std::string_view(), 0, m), MatchStatus::Matched);
}

TEST_P(RegexTest, CatastrophicBacktrackingEndsAsAFailure) {
  // The trailing b keeps $ from matching after the run of a, so a backtracking matcher tries the
  // many ways to split 30000 letters between the nested repeats.
  std::string subject(30000, 'a');
  subject += 'b';
  for (const char* pattern : {"(a+)+$", "(a|aa)+$", "(a*)*b$x"}) {
    Regex re = Compile(pattern, kRegexParsing);
    ASSERT_TRUE(re.IsCompiled());
    RegexMatch m;
    MatchStatus st = re.Search(subject, 0, m);
    // NoMatch is allowed as well as Failed, since an engine may rule a pattern out early: the
    // third one needs an x that the subject lacks.
    EXPECT_NE(st, MatchStatus::Matched) << pattern;
    if (st == MatchStatus::Failed) {
      EXPECT_NE(RegexErrorDetail(m.Error()), "") << m.Error();
    }
  }
  // The first one is the classic: it must hit a limit, not merely finish.
  Regex re = Compile("(a+)+$", kRegexParsing);
  RegexMatch m;
  ASSERT_EQ(re.Search(subject, 0, m), MatchStatus::Failed);
  EXPECT_EQ(RegexErrorDetail(m.Error()), "match limit exceeded");
}

TEST_P(RegexTest, LongRepetitionBeyondTheJitStackStillMatches) {
  // A repeated group over a long packet outgrows JIT's default stack.
  std::string subject;
  // Makes 15000 characters, so with the E the match must end at 15001.
  for (int i = 0; i < 5000; ++i) subject += "12;";
  subject += "E";
  Regex re = Compile("^((\\d+);)+E", kRegexParsing);
  RegexMatch m;
  ASSERT_EQ(re.Search(subject, 0, m), MatchStatus::Matched) << m.Error();
  std::string_view g;
  ASSERT_TRUE(m.Group(2, g));
  // A repeated group keeps the text of its last repetition.
  EXPECT_EQ(g, "12");
  EXPECT_EQ(m.End(), subject.size());
}

// Trace of \d* on 12,,34: 12 ends at 2, the empty match at 2 is skipped, the one at 3 is reported,
// and the search then goes on from 4 and finds 34.
TEST_P(RegexTest, WalkerAdvancesPastEmptyMatches) {
  struct Case {
    const char* pattern;
    const char* subject;
    std::vector<std::string> matches;
  } cases[] = {
      {"T=([0-9.]+)", "T=1 T=2", {"T=1", "T=2"}},
      {"t=\\d", "T=1 x", {"T=1"}},
      {"x", "abc", {}},
      // The first match may be empty; a further empty match exactly where the
      // previous one ended is searched again one character on.
      {"\\d*", "12,34", {"12", "34"}},
      {"\\d*", "12,,34", {"12", "", "34"}},
      {"\\d*", ",5", {"", "5"}},
      {"a*", "", {""}},
      {"", "ab", {"", "", ""}},
      {"(?=b)", "abb", {"", ""}},
  };
  for (const Case& c : cases) {
    Regex re = Compile(c.pattern, kRegexParsing);
    RegexMatch m;
    MatchWalker walk(re, c.subject, m);
    std::vector<std::string> got;
    MatchStatus st;
    // The limit of 20 stops a walker that no longer advances. Next runs before the size test, so
    // such a loop leaves st at Matched and the check below fails.
    while ((st = walk.Next()) == MatchStatus::Matched && got.size() < 20)
      got.emplace_back(m.Text());
    EXPECT_EQ(st, MatchStatus::NoMatch) << c.pattern;
    EXPECT_EQ(got, c.matches) << c.pattern << " on " << c.subject;
    EXPECT_EQ(walk.Next(), MatchStatus::NoMatch);  // stays ended
  }
}

TEST_P(RegexTest, SharedPatternAcrossThreads) {
  Regex re = Compile("V=(\\d+)", kRegexParsing);
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread touches just its own element, so no lock is
  // needed.
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // The compiled pattern is shared, but the match scratch belongs to one thread.
      RegexMatch m;
      for (int i = 0; i < 2000; ++i) {
        // Numbers of different threads cannot coincide, as i stays below 10000, so a result
        // leaking from another thread would be noticed.
        std::string s = "x V=" + std::to_string(t * 10000 + i) + " y";
        std::string_view g;
        if (re.Search(s, 0, m) == MatchStatus::Matched && m.Group(1, g) &&
            g == std::to_string(t * 10000 + i))
          ++good[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int n : good) EXPECT_EQ(n, 2000);
}

// Trailing blanks are trimmed from the detail. In the caption the pattern fills the first %s and
// the detail the second; inserted text is not scanned for placeholders again, while %% in the
// caption becomes one percent sign.
TEST(RegexMessageTest, DetailAndLogLine) {
  EXPECT_EQ(RegexErrorDetail("pcre2_match (error -47): match limit exceeded "),
            "match limit exceeded");
  EXPECT_EQ(RegexErrorDetail("a (b): c (d): e"), "c (d): e");  // the first "): " counts
  EXPECT_EQ(RegexErrorDetail("no separator here"), "");
  EXPECT_EQ(RegExprErrorLine("(a+)+$", "pcre2_match (error -47): match limit exceeded"),
            "An invalid regular expression (a+)+$ [match limit exceeded]. Please, use valid "
            "regexp syntax.");
  // A translated caption is filled the same way; "%" in the pattern stays.
  EXPECT_EQ(RegExprErrorLine("5%s", "x (y): z", "Bad %s: %s (100%%)"), "Bad 5%s: z (100%)");
}

TEST(RegexFuzzTest, RandomPatternsAgreeBetweenJitAndInterpreter) {
  static const std::string_view pieces[] = {
      "a", "b", "\\d", ".", "*", "+", "?", "(", ")", "|", "[", "]", "^", "$", "{2,3}",
      "\\", "(?:", "(?=", "(?!", "\\1", "*?", "\\x41", "[^a]", "\\s", "\\b", "#", "\n", "\xE9"};
  // The fixed seed makes each run produce the same patterns and subjects, so a failure can be
  // repeated.
  std::mt19937 rng(20240611);
  int compiled = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string pattern;
    // Joins 1 to 10 pieces, as the loop includes zero; the subject loop below gives 0 to 39
    // characters.
    for (int n = static_cast<int>(rng() % 10); n >= 0; --n) pattern += pieces[rng() % std::size(pieces)];
    std::string subject;
    for (int n = static_cast<int>(rng() % 40); n > 0; --n)
      subject += "ab1 \n#\xE9"[rng() % 7];
    Regex jit(pattern, kRegexParsing);
    Regex interp(pattern, kRegexParsing | kRegexNoJit);
    // Whether a pattern is valid must not depend on the engine.
    ASSERT_EQ(jit.IsCompiled(), interp.IsCompiled()) << pattern;
    if (!jit.IsCompiled()) {
      EXPECT_NE(RegexErrorDetail(jit.Error()), "") << jit.Error();
      continue;
    }
    ++compiled;
    RegexMatch a, b;
    MatchWalker wa(jit, subject, a), wb(interp, subject, b);
    for (int k = 0; k < 50; ++k) {
      MatchStatus sa = wa.Next(), sb = wb.Next();
      if (sa == MatchStatus::Failed || sb == MatchStatus::Failed) break;  // limits count differently
      ASSERT_EQ(sa, sb) << pattern << " on " << subject;
      if (sa != MatchStatus::Matched) break;
      ASSERT_EQ(a.Start(), b.Start()) << pattern;
      ASSERT_EQ(a.End(), b.End()) << pattern;
      ASSERT_LE(a.End(), subject.size());
    }
  }
  EXPECT_GT(compiled, 300);  // the generator must reach the matcher
}

}  // namespace
}  // namespace vorlane::parser
