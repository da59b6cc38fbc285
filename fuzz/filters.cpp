// Filter rule text and one packet: the rules are compiled and decide.
//   fields: rule text, packet
#include "fuzz_support.h"
#include "parser/filters.h"

using namespace vorlane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = fuzz::Fields(data, size, 2);
  base::ObjectList<parser::FilterRule> rules(true);
  parser::CompileFilters(f[0], rules);
  parser::RegexMatch scratch;
  parser::FilterDecision d = parser::Decide(rules, f[1], scratch);
  // A second decision with the same scratch gives the same answer.
  parser::FilterDecision again = parser::Decide(rules, f[1], scratch);
  fuzz::Require(d.Parse == again.Parse, "decisions repeat");
  return 0;
}
