// Packet filters: the rules that decide whether a completed packet is parsed
// or ignored, compiled from the filter rule text.
//
// Rule text: one rule per line (CR LF; CR or LF alone also read), four fields
// separated by "||": situation (0 Disabled, 1 Contains, 2 Not contains), type
// (0 Text, 1 Reg. expr.), expression ("[7C]" stands for "|"), action
// (0 Ignore, 1 Parse).  Fields are trimmed of codes <= 32.
//
//   base::ObjectList<FilterRule> rules(true);
//   CompileFilters("1||0||OK||1\r\n2||0||OK||0", rules);   // keep only OK
//   RegexMatch scratch;
//   Decide(rules, "T=1 OK", scratch).Parse;   // true
//   Decide(rules, "T=1", scratch).Parse;      // false
//
// The first rule whose condition holds decides; without one the packet is
// parsed.  Text rules compare exactly (case-sensitive); regular expressions
// are caseless and dot-all, compiled once here.  Decide returns the log lines
// (level 0) of regular expressions that failed while running; such a rule
// counts as not matching.  Pure: nothing is logged here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser/regex.h"
#include "base/thread_lists.h"

namespace vorlane::parser {

enum FilterSituation : uint8_t {
  kSituationDisabled = 0,
  kSituationContains = 1,
  kSituationNotContains = 2,
};
enum FilterMatchType : uint8_t { kMatchText = 0, kMatchRegExpr = 1 };
enum FilterAction : uint8_t { kActionIgnore = 0, kActionParse = 1 };

struct FilterRule {
  // Numbers above 255 are kept as 255, which never applies (situation),
  // never matches (type) and ignores (action).
  uint8_t Situation = kSituationContains;
  uint8_t MatchType = kMatchText;
  uint8_t Action = kActionIgnore;
  std::string Expression;
  // The rule's line in the rule text, from 1 (a skipped line keeps its
  // number), so a decision can name the rule as the user sees it.
  int Line = 0;
  // Reg. expr. rules: Expression compiled with kRegexParsing; a pattern that
  // does not compile matches nothing.
  Regex CompiledExpression;
};

// One line of the rule text; null when the line is skipped (Disabled or
// malformed).
std::unique_ptr<FilterRule> CompileFilterLine(std::string_view line);
// target := the rules of the text, in line order.
void CompileFilters(std::string_view ruleText, base::ObjectList<FilterRule>& target);
// The same for the module's locked list: the rules are built aside and
// swapped in under the write lock, so a decision never sees a half-built list.
void CompileFilters(std::string_view ruleText, base::ThreadObjectList<FilterRule>& target);

struct FilterDecision {
  bool Parse = true;
  int Rule = 0;  // Line of the rule that decided; 0: none did
  std::vector<std::string> Errors;  // MsgRegExprError lines, for the log at level 0
};

// Whether one packet text is parsed.  `scratch` takes the regular expression
// searches (one per thread, or per call).
FilterDecision Decide(const base::ObjectList<FilterRule>& rules, std::string_view packetText,
                      RegexMatch& scratch,
                      std::string_view msgRegExprError = kMsgRegExprErrorCaption);
// The same holding the module's list under its write lock for the whole
// decision.
FilterDecision Decide(base::ThreadObjectList<FilterRule>& rules, std::string_view packetText,
                      RegexMatch& scratch,
                      std::string_view msgRegExprError = kMsgRegExprErrorCaption);

}  // namespace vorlane::parser
