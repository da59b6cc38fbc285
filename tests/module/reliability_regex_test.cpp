// Regular expressions from the configuration cannot hang a data call: a
// pattern that backtracks catastrophically over a 64 KiB packet gives up at
// the match and depth limits, the failure is logged, and the same bytes are
// not searched again on the next call.  No timing here: a search without
// limits would run for ages and hit the test timeout.
#include <gtest/gtest.h>

#include "support/loaded_module.h"

namespace vorlane::testing {
namespace {

// The client buffer holds 65535 bytes: the packet and its end sign fill it.
const std::string kHopeless = std::string(65533, 'a') + "?";

class RegexLimitsTest : public ::testing::Test {
 protected:
  LoadedModule module_;
  platform::posix::FakeHostWindow& host_ = module_.host;

  void Start(const std::string& common) {
    ASSERT_TRUE(module_.Start(common));
    host_.ClearMessages();
  }
  using Call = LoadedModule::Call;
  Call Process(std::string_view bytes) { return module_.Process(bytes); }
  // Log lines the host received that report a failed pattern.
  int PatternFailures() {
    int n = 0;
    for (const auto& m : host_.CopyData())
      if (m.bytes.find("An invalid regular expression") != std::string::npos) ++n;
    return n;
  }
};

struct Case {
  const char* where;
  std::string common;
  std::string packet;    // the hopeless packet as sent
  std::string next;      // a good packet after it
  std::string expected;  // the text the good packet gives
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.where; }

class RegexLimitsCases : public RegexLimitsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RegexLimitsCases, AHopelessPatternIsReportedOnceAndTheStreamGoesOn) {
  const Case& c = GetParam();
  Start(c.common);
  Call hopeless = Process(c.packet);
  EXPECT_GE(hopeless.result, 0);
  EXPECT_EQ(PatternFailures(), 1) << "the failed search is logged once";
  host_.ClearMessages();
  Call next = Process(c.next);
  EXPECT_EQ(next.text, c.expected);
  EXPECT_EQ(PatternFailures(), 0) << "the bytes that failed are not searched again";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RegexLimitsCases,
    ::testing::Values(
        // An item's pattern: the packet is still accepted, the item falls
        // back to its default.
        Case{"item", "Parser config=V|V|4|String||||||(a%2B)%2B$|1|%0D%0A\r\n", kHopeless + "\r", "ok\r",
             "ok<{[::]}>"},
        // A filter's pattern counts as not matching: the packet is parsed.
        Case{"filter", "Filter=1||1||(a%2B)%2B$||0\r\n", kHopeless + "\r", "ok\r", "ok<{[::]}>"},
        // An end sign: the partial packet cannot be framed and is dropped.
        Case{"end sign", "End string=(a%2B)%2B$\r\nEnd string RE=True\r\nSign timeout=0\r\n", kHopeless,
             "okaa", "ok<{[::]}>"},
        // A start sign: the bytes searched are dropped.
        Case{"start sign", "Start string=(?:a%2B)%2B(?=!)\r\nStart string RE=True\r\nSign timeout=0\r\n",
             std::string(4000, 'a') + "?", "aa!ok\r", "!ok<{[::]}>"}),
    [](const ::testing::TestParamInfo<Case>& param) {
      std::string name = param.param.where;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

}  // namespace
}  // namespace vorlane::testing
