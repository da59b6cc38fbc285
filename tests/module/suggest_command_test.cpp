// The module's command "SUGGEST", through ExecutePluginCommand as a host
// sends it: the proposal's settings text, why there is none, and the
// result codes of a call without its items.
#include <gtest/gtest.h>

#include "parser/preview.h"
#include "parser/suggest.h"
#include "support/test_support.h"

namespace vorlane::testing {
namespace {

// Hosts reach the engine through the module's command "SUGGEST".
TEST(SuggestCommand, ThroughTheExports) {
  const uint32_t id = NewInstanceId();
  {
    Params p;
    p.Text("SAMPLE", ";vorlane-capture 1\r\n+0 T=21.5;H=40#0D\r\n+1000 T=22.5;H=41#0D\r\n").Null("RESULT").Null("WHY");
    EXPECT_EQ(Command(id, p, "SUGGEST"), 0);
    EXPECT_EQ(p.TextOf("RESULT"), parser::SuggestionIni(parser::Suggest(parser::PreviewSample("T=21.5;H=40#0DT=22.5;H=41#0D"))));
    EXPECT_EQ(p.TextOf("WHY"), "");
  }
  {
    Params p;
    p.Text("SAMPLE", "abc").Null("RESULT").Null("WHY");
    EXPECT_EQ(Command(id, p, "SUGGEST"), 1);
    EXPECT_EQ(p.TextOf("RESULT"), "");
    EXPECT_NE(p.TextOf("WHY").find("no recurring terminator"), std::string::npos);
  }
  Params noSample, noResult;
  noSample.Null("RESULT");
  noResult.Text("SAMPLE", "a#0Db#0D");
  EXPECT_EQ(Command(id, noSample, "SUGGEST"), -1);
  EXPECT_EQ(Command(id, noResult, "SUGGEST"), -1);
  Params other;
  EXPECT_EQ(Command(id, other, "SUGGEST-MORE"), -2);
  Release(id);
}

}  // namespace
}  // namespace vorlane::testing
