/*
 * Covers packet filter rules from their text form to the decision on a packet. A line holds
 * situation, match type, expression and action, separated by "||"; CompileFilters turns the lines
 * into a list that replaces the previous one. Decide goes through that list in order, and the
 * first rule that applies settles whether the packet is parsed. If none applies, it is parsed. The
 * closing tests repeat this while another thread rebuilds the list, and with random rules and
 * packets.
 */
#include "parser/filters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vorlane::parser {
namespace {

class FiltersTest : public ::testing::Test {
 protected:
  FiltersTest() : rules(true) {}
  // Compiles `text` and says whether each packet is parsed.
  std::vector<bool> Run(std::string_view text, const std::vector<std::string>& packets) {
    // Compiling replaces the earlier rules, so the rows of a table do not influence one another.
    CompileFilters(text, rules);
    std::vector<bool> parsed;
    for (const auto& p : packets) {
      FilterDecision d = Decide(rules, p, scratch);
      // Errors are unexpected for everything sent through this helper; tests of failing patterns
      // that report one call Decide themselves.
      EXPECT_TRUE(d.Errors.empty()) << text << " on " << p;
      parsed.push_back(d.Parse);
    }
    return parsed;
  }

  base::ObjectList<FilterRule> rules;
  // Passed to each decision and reused, so results must not depend on what an earlier match left
  // in it.
  RegexMatch scratch;
};

// The expression can contain a bar only as "[7C]", since "||" separates the fields: "a[7C]b"
// becomes "a|b". Numbers from 0 to 255 are kept even where they have no meaning, as type 5 or
// action 7, while 300 is stored as 255. A situation of 0 or below drops the line.
TEST_F(FiltersTest, CompilesFieldsOfARule) {
  struct Case {
    std::string line;
    bool compiled;
    // Filler in the rows that do not compile, because the loop skips the field checks for them.
    uint8_t situation, type, action;
    std::string expression;
  } cases[] = {
      {"1||0||ERR||0", true, 1, 0, 0, "ERR"},
      {" 2 ||\t1|| ^T= ||1 ", true, 2, 1, 1, "^T="},   // fields trimmed
      {"1||0||a[7C]b||1", true, 1, 0, 1, "a|b"},
      {"1||0||[7C]||0", true, 1, 0, 0, "|"},
      {"3||0||X||0", true, 3, 0, 0, "X"},              // kept, never applies
      {"1||5||X||7", true, 1, 5, 7, "X"},
      {"1||0||X||0||extra", true, 1, 0, 0, "X"},
      {"+1||0||X||0", true, 1, 0, 0, "X"},
      {"1||1||X||300", true, 1, 1, 255, "X"},          // out of byte range: never applies
      {"0||0||ERR||0", false, 0, 0, 0, ""},            // Disabled
      {"-1||0||ERR||0", false, 0, 0, 0, ""},
      {"x||0||ERR||0", false, 0, 0, 0, ""},
      {"||0||ERR||0", false, 0, 0, 0, ""},
      {"1||-1||ERR||0", false, 0, 0, 0, ""},
      {"1||||ERR||0", false, 0, 0, 0, ""},             // type missing
      {"1||0||  ||0", false, 0, 0, 0, ""},             // empty expression
      {"1||0||ERR", false, 0, 0, 0, ""},               // action missing
      {"1||0||ERR|||0", false, 0, 0, 0, ""},           // "|" before the separator
      {"1||0||ERR||x", false, 0, 0, 0, ""},
      {"1||0||ERR||99999999999", false, 0, 0, 0, ""},
      {"1|0|ERR|0", false, 0, 0, 0, ""},
      {"", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    auto rule = CompileFilterLine(c.line);
    ASSERT_EQ(rule != nullptr, c.compiled) << c.line;
    if (!rule) continue;
    EXPECT_EQ(rule->Situation, c.situation) << c.line;
    EXPECT_EQ(rule->MatchType, c.type) << c.line;
    EXPECT_EQ(rule->Action, c.action) << c.line;
    EXPECT_EQ(rule->Expression, c.expression) << c.line;
    // Only regular expression rules carry a compiled pattern; for the other types the expression
    // stays plain text.
    EXPECT_EQ(rule->CompiledExpression.IsCompiled(), c.type == kMatchRegExpr) << c.line;
  }
}

TEST_F(FiltersTest, RuleTextLinesAndOrder) {
  // CR LF, LF and CR alone each end a line. The disabled second line and the blank one leave no
  // entry, and the remaining three keep the order they were written in, which matters because the
  // first applicable rule decides.
  CompileFilters("1||0||A||0\r\n0||0||B||0\n2||1||C||1\r3||0||D||0\r\n\r\n", rules);
  ASSERT_EQ(rules.Count(), 3);
  EXPECT_EQ(rules[0]->Expression, "A");
  EXPECT_EQ(rules[1]->Expression, "C");
  EXPECT_EQ(rules[2]->Expression, "D");
  CompileFilters("", rules);  // recompiling replaces
  EXPECT_EQ(rules.Count(), 0);
}

// Situation 1 applies when the expression is found and 2 when it is not. With "OK parses" followed
// by "not OK ignores", only "T=1 OK" gets through. An unknown type finds nothing, so it does
// nothing under situation 1 but applies to every packet under 2.
TEST_F(FiltersTest, Decisions) {
  // The packets differ in letter case, in whether "T=" stands at the front, and in being empty, so
  // each row shows which of these matter to its rule.
  const std::vector<std::string> packets = {"T=1 OK", "T=2 ERR", "t=3 err", "x T=4", "", "ok"};
  struct Case {
    const char* text;
    std::vector<bool> parsed;
  } cases[] = {
      {"", {true, true, true, true, true, true}},
      {"1||0||ERR||0", {true, false, true, true, true, true}},
      {"1||0||err||0", {true, true, false, true, true, true}},  // text: case-sensitive
      {"1||1||err||0", {true, false, false, true, true, true}}, // regex: caseless
      {"1||0||OK||1\r\n2||0||OK||0", {true, false, false, false, false, false}},
      {"1||1||^T=||0", {false, false, false, true, true, true}},
      {"2||1||^T=||1", {true, true, true, true, true, true}},   // parse is the default anyway
      {"2||1||^T=||0", {true, true, true, false, false, false}},
      {"1||0|| ERR ||0", {true, false, true, true, true, true}},
      {"0||0||ERR||0", {true, true, true, true, true, true}},   // Disabled
      {"3||0||ERR||0", {true, true, true, true, true, true}},   // never applies
      {"3||0||ERR||0\r\n1||0||T||0", {false, false, true, false, true, true}},
      {"1||5||ERR||0", {true, true, true, true, true, true}},   // unknown type: no match
      {"2||5||ERR||0", {false, false, false, false, false, false}},
      {"1||0||ERR||2", {true, false, true, true, true, true}},  // any action but 1 ignores
      {"1||0||T||1\r\n1||0||ERR||0", {true, true, true, true, true, true}},  // first decides
      {"1||1||o.?k$||0", {false, true, true, true, true, false}},
      {"1||1||=\\d\\s(ok|err)$||0", {false, false, false, true, true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text, packets), c.parsed) << c.text;
}

TEST_F(FiltersTest, RegexIsDotAll) {
  // The dot also matches a line break, but only one character of it: "A.B" spans LF and not CR LF,
  // which takes the two dots below.
  EXPECT_EQ(Run("1||1||A.B||0", {"A\r\nB", "A\nB", "AB"}), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(Run("1||1||A..B||0", {"A\r\nB"}), std::vector<bool>{false});
}

// The first packet repeats the pattern's own text, so falling back to a plain text search would
// change both results.
TEST_F(FiltersTest, InvalidPatternMatchesNothingSilently) {
  // Contains never holds; Not contains always does.
  EXPECT_EQ(Run("1||1||T=([0-9||0", {"T=([0-9", "x"}), (std::vector<bool>{true, true}));
  EXPECT_EQ(Run("2||1||T=([0-9||0", {"T=([0-9", "x"}), (std::vector<bool>{false, false}));
}

TEST_F(FiltersTest, FailingPatternIsLoggedAndCountsAsNoMatch) {
  // The nested repetition can split the run of a's in a huge number of ways, and the final "b"
  // defeats each of them, so matching ends at the limit instead of with an answer.
  std::string packet(30000, 'a');
  packet += 'b';
  CompileFilters("1||1||(a+)+$||0\r\n1||0||b||1\r\n1||0||a||0", rules);
  // The first %s takes the expression and the second the reason; a call without this argument uses
  // the longer default wording checked below.
  FilterDecision d = Decide(rules, packet, scratch, "RE %s [%s]");
  EXPECT_TRUE(d.Parse);  // the second rule decides
  ASSERT_EQ(d.Errors.size(), 1u);
  EXPECT_EQ(d.Errors[0], "RE (a+)+$ [match limit exceeded]");

  // A failed match counts as not found, which is just what situation 2 waits for, so here the
  // failure makes the packet ignored.
  CompileFilters("2||1||(a+)+$||0", rules);
  d = Decide(rules, packet, scratch);
  EXPECT_FALSE(d.Parse);
  ASSERT_EQ(d.Errors.size(), 1u);
  EXPECT_EQ(d.Errors[0],
            "An invalid regular expression (a+)+$ [match limit exceeded]. Please, use valid "
            "regexp syntax.");
}

TEST(FiltersLockedTest, DecisionsWhileTheListIsRebuilt) {
  base::ThreadObjectList<FilterRule> rules(true);
  CompileFilters("1||0||ERR||0", rules);
  std::thread writer([&] {
    // Both texts give the same decisions for the two packets below, so the outcome is fixed
    // whichever list is current. A reader that saw the list emptied but not yet refilled would
    // parse "x ERR" and fail the test.
    for (int i = 0; i < 300; ++i) CompileFilters(i % 2 ? "1||0||ERR||0" : "1||1||err||0", rules);
  });
  RegexMatch scratch;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_FALSE(Decide(rules, "x ERR", scratch).Parse);
    ASSERT_TRUE(Decide(rules, "x OK", scratch).Parse);
  }
  // The count is read after the writer has ended, when the last rebuild is complete.
  writer.join();
  EXPECT_EQ(rules.Count(), 1);
}

TEST(FiltersFuzzTest, RandomRuleTextsAndPackets) {
  // Digits, separators and line breaks are among the pieces so that some random joins form whole
  // rules and get past the compiler.
  static const std::string_view pieces[] = {"0", "1", "2", "3", "||", "|", "[7C]", " ", "\r\n",
                                            "\n", "ERR", "(", ")", "+", "*", "a", "\\", "[",
                                            "-", "$", "^", ".", "\t", "\xFF"};
  std::mt19937 rng(7);
  base::ObjectList<FilterRule> rules(true);
  RegexMatch scratch;
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    for (int n = static_cast<int>(rng() % 30); n > 0; --n) text += pieces[rng() % std::size(pieces)];
    CompileFilters(text, rules);
    for (const FilterRule* r : rules) {
      // Whatever the text was, a rule that made it into the list has a positive situation and a
      // non-empty expression.
      ASSERT_GT(r->Situation, 0);
      ASSERT_FALSE(r->Expression.empty());
    }
    std::string packet;
    for (int n = static_cast<int>(rng() % 60); n > 0; --n) packet += "aERR1 |\n("[rng() % 9];
    FilterDecision d = Decide(rules, packet, scratch);
    // Random patterns may fail while matching; that is allowed as long as the reason is not blank.
    for (const auto& e : d.Errors) EXPECT_NE(e, "");
  }
}

}  // namespace
}  // namespace vorlane::parser
