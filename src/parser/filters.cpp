/*
 * Turns filter rule text into compiled rules and applies them to a packet's text. CompileAll feeds
 * each line to CompileFilterLine and keeps the rules that come back, and Decide walks them in
 * order until one condition holds. Patterns are compiled with the rule, so a decision only
 * searches. The locked overload of Decide takes the lock and hands over to the plain one.
 */
#include "parser/filters.h"

#include "base/text.h"
#include "parser/byte_codes.h"
#include <array>

#include "parser/value_types.h"
#include "base/rw_lock.h"

namespace vorlane::parser {

namespace {

// A decimal integer with an optional sign; -1 for anything else, including
// numbers outside 32 bits.
int64_t ReadNumber(std::string_view s) {
  // Callers treat any negative result as malformed, so a written "-5" is refused just like text.
  int32_t v;
  return base::ReadDecimal(s, v) ? v : -1;
}

// Without the cap a large number would wrap into a valid code: 257 would become 1. Negative values
// must be refused before the call, since they are not caught here.
uint8_t Saturated(int64_t v) { return v > 255 ? uint8_t{255} : static_cast<uint8_t>(v); }

// False covers a failed search and an unknown type as well as a plain miss. Under Not contains,
// each of these makes the rule's condition hold.
bool Matches(const FilterRule& rule, std::string_view text, RegexMatch& scratch,
             std::string_view caption, std::vector<std::string>& errors) {
  switch (rule.MatchType) {
    case kMatchText:
      return text.find(rule.Expression) != std::string_view::npos;
    case kMatchRegExpr:
      switch (rule.CompiledExpression.Search(text, 0, scratch)) {
        case MatchStatus::Matched:
          return true;
        case MatchStatus::NoMatch:
          return false;
        case MatchStatus::Failed:
          errors.push_back(RegExprErrorLine(rule.Expression, scratch.Error(), caption));
          return false;
      }
      return false;
    default:
      return false;
  }
}

std::vector<std::unique_ptr<FilterRule>> CompileAll(std::string_view ruleText) {
  std::vector<std::unique_ptr<FilterRule>> rules;
  int number = 0;
  for (const std::string& line : base::SplitLines(ruleText)) {
    ++number;
    if (auto rule = CompileFilterLine(line)) {
      rule->Line = number;
      rules.push_back(std::move(rule));
    }
  }
  return rules;
}

}  // namespace

std::unique_ptr<FilterRule> CompileFilterLine(std::string_view line) {
  std::array<std::string_view, 4> fields{};
  std::size_t n = 0, start = 0;
  // Stops after four fields, so "1||0||OK||1||note" loses its last part. With fewer separators the
  // remaining fields stay empty.
  while (n < fields.size()) {
    std::size_t sep = line.find("||", start);
    fields[n++] = TrimControls(line.substr(start, sep == std::string_view::npos ? sep : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 2;
  }

  int64_t situation = ReadNumber(fields[0]);
  // Drops Disabled (0) and unreadable numbers (-1) in one test.
  if (situation <= 0) return nullptr;
  int64_t type = ReadNumber(fields[1]);
  if (type < 0) return nullptr;
  // Decoded only after the split, so bars written as "[7C][7C]" reach the expression without
  // acting as a separator.
  std::string expression = DecodeFieldBars(fields[2]);
  if (expression.empty()) return nullptr;
  int64_t action = ReadNumber(fields[3]);
  if (action < 0) return nullptr;

  auto rule = std::make_unique<FilterRule>();
  rule->Situation = Saturated(situation);
  rule->MatchType = Saturated(type);
  rule->Action = Saturated(action);
  rule->Expression = std::move(expression);
  // Reads the rule's own Expression because the local string has been moved from.
  if (rule->MatchType == kMatchRegExpr)
    rule->CompiledExpression = Regex(rule->Expression, kRegexParsing);
  return rule;
}

void CompileFilters(std::string_view ruleText, base::ObjectList<FilterRule>& target) {
  base::ReplaceAll(target, CompileAll(ruleText));
}

void CompileFilters(std::string_view ruleText, base::ThreadObjectList<FilterRule>& target) {
  base::ReplaceAll(target, CompileAll(ruleText));
}

FilterDecision Decide(const base::ObjectList<FilterRule>& rules, std::string_view packetText,
                      RegexMatch& scratch, std::string_view msgRegExprError) {
  FilterDecision decision;
  for (const FilterRule* rule : rules) {
    bool match = Matches(*rule, packetText, scratch, msgRegExprError, decision.Errors);
    // A situation other than these two never holds, though its match was still run and may have
    // added an error.
    bool condition = rule->Situation == kSituationContains      ? match
                     : rule->Situation == kSituationNotContains ? !match
                                                                : false;
    if (condition) {
      // Any action but Parse ignores the packet. The break leaves later rules unsearched, so their
      // failures are not reported.
      decision.Parse = rule->Action == kActionParse;
      decision.Rule = rule->Line;
      break;
    }
  }
  return decision;
}

FilterDecision Decide(base::ThreadObjectList<FilterRule>& rules, std::string_view packetText,
                      RegexMatch& scratch, std::string_view msgRegExprError) {
  // Held until the decision is built; the result owns its strings and refers to no rule, so it
  // stays valid after the lock is released.
  base::WriteGuard guard(rules.Lock());
  return Decide(rules.Unlocked(), packetText, scratch, msgRegExprError);
}

}  // namespace vorlane::parser
