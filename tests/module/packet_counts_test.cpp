// The module's drop counts (command "PACKET-COUNTS"), through the exports as
// a host asks for them: every reason a packet or byte did not become a row,
// per data source, the one-line summary, the debug lines, and the Preview
// counting a sample alike.
#include <gtest/gtest.h>

#include "parser/byte_codes.h"
#include "parser/drop_counts.h"
#include "parser/preview.h"
#include "config/settings_store.h"
#include "support/loaded_module.h"

namespace vorlane::testing {
namespace {

struct Counts {
  int32_t result = 0;
  std::string result_text, summary, details;
};

Counts Ask(const LoadedModule& m, uint32_t source, bool details) {
  Params p;
  p.Text("COMMAND", "PACKET-COUNTS").Null("RESULT").Null("SUMMARY");
  if (details) p.Null("DETAILS");
  VlCallRec r = Rec(m.id, p.get());
  r.DataSourceID = source;
  Counts c;
  c.result = ExecutePluginCommand(&r);
  c.result_text = p.TextOf("RESULT");
  c.summary = p.TextOf("SUMMARY");
  c.details = p.TextOf("DETAILS");
  return c;
}

// The configuration of `common` as the Preview takes it.
std::unique_ptr<config::DataSourceSettings> Configured(const LoadedModule& m, const std::string& common) {
  std::string ini = m.sandbox.File("preview.ini");
  WriteFile(ini, "[Common]\r\n" + common);
  auto cfg = std::make_unique<config::DataSourceSettings>();
  config::SettingsStore store;
  store.INIFile = ini;
  store.Components = config::DataSourcePropertyMap();
  store.ReadProperties(cfg.get());
  return cfg;
}

struct Case {
  const char* what;
  const char* common;
  std::vector<std::string> calls;  // #XX text, one data call each, 6 s apart
  const char* summary;
};

const Case kCases[] = {
    {"a checksum that fails names its first failure", "End string=#0D\r\nChecksum=XOR8\r\n", {"AB#03#0DAB#3C#0DAC#3C#0DAD#3C#0D"},
     "4 frames: 1 row; 3 dropped: checksum 3 (first: expected 03, found 3C)"},
    {"filter rules by the rule that decided", "End string=#0D\r\nFilter=1||0||ERR||0%0D%0A1||0||BAD||0\r\n",
     {"ERR 1#0DOK#0DBAD#0DERR 2#0D"}, "4 frames: 1 row; 3 dropped: filtered 3 (rule 1: 2, rule 2: 1)"},
    {"minimum and maximum length", "End string=#0D\r\nMinimum length=3\r\nMaximum length=5\r\n", {"a#0Dabcdefg#0Dabc#0D"},
     "3 frames: 1 row; 2 dropped: too short 1, too long 1"},
    {"control length", "End string=#0D\r\nString length=4\r\n", {"abc#0Dab#0D"}, "2 frames: 1 row; 1 dropped: control length 1"},
    {"minimal interval", "End string=#0D\r\nMin interval=1000\r\n", {"a#0Db#0Dc#0D"}, "3 frames: 1 row; 2 dropped: minimal interval 2"},
    {"bytes before a start sign, and a restart at one",
     "Start string=$\r\nEnd string=#0A\r\nRestart at start sign=True\r\n", {"junk$a$b#0Axy$c#0A"},
     "3 frames: 2 rows; 1 dropped: restarted at a start sign 1; 6 bytes before a start sign"},
    {"an unfinished packet past the sign timeout", "Start string=$\r\nEnd string=#0A\r\nSign timeout=5000\r\n",
     {"$abc", "$d#0A"}, "2 frames: 1 row; 1 dropped: sign timeout 1"},
};

class PacketCountsTest : public ::testing::TestWithParam<Case> {
 protected:
  VirtualClock clock_;
};

TEST_P(PacketCountsTest, TheSummaryNamesEveryReason) {
  const Case& c = GetParam();
  LoadedModule m;
  ASSERT_TRUE(m.Start(c.common));
  std::string all;
  for (const std::string& call : c.calls) {
    clock_.Advance(6000);
    std::string bytes = parser::DecodeByteCodes(call);
    all += bytes;
    m.Process(bytes);
  }
  Counts counts = Ask(m, LoadedModule::kSource, false);
  EXPECT_EQ(counts.result, 0);
  EXPECT_EQ(counts.summary, c.summary);
  EXPECT_EQ(Ask(m, 0, false).summary, c.summary) << "all data sources together";
  if (c.calls.size() == 1) {
    // The Preview counts the same sample the same way.
    parser::PreviewRun run(*Configured(m, c.common), parser::MessageCaptions{}, all);
    while (!run.Step(1 << 20)) {
    }
    EXPECT_EQ(parser::DropSummary(run.Drops()), c.summary) << "the Preview";
  }
}

INSTANTIATE_TEST_SUITE_P(Reasons, PacketCountsTest, ::testing::ValuesIn(kCases));

TEST(PacketCounts, TheCountsTextAndOneDebugLinePerDrop) {
  VirtualClock clock;
  LoadedModule m;
  ASSERT_TRUE(m.Start("End string=#0D\r\nChecksum=XOR8\r\n"));
  EXPECT_EQ(Ask(m, LoadedModule::kSource, true).details, "") << "the first ask starts the keeping";
  m.Process(parser::DecodeByteCodes("AB#03#0DAB#3C#0DAC#3C#0D"));
  Counts c = Ask(m, LoadedModule::kSource, true);
  EXPECT_EQ(c.result_text,
            "frames=3\r\nrows=1\r\ndropped=2\r\nchecksum=2\r\nchecksum-first=expected 03, found 3C\r\n");
  EXPECT_EQ(c.details,
            "COM1: dropped: checksum (expected 03, found 3C): AB<\r\n"
            "COM1: dropped: checksum (expected 02, found 3C): AC<\r\n");
  EXPECT_EQ(Ask(m, LoadedModule::kSource, true).details, "") << "each line once";
  EXPECT_EQ(Ask(m, 99, false).result, -1) << "a data source without a worker";
  Params noResult;
  EXPECT_EQ(Command(m.id, noResult, "PACKET-COUNTS"), -1);
}

// A regular expression that finds nothing leaves its item the default, and
// the conversion line about the default does not say why: the debug lines
// and the Preview do.
TEST(PacketCounts, ARegularExpressionThatFindsNothingIsNamed) {
  VirtualClock clock;
  LoadedModule m;
  const std::string common = "End string=#0D\r\nParser config=V|V|4|Float||||||V=([0-9]%2B)|1|%0D%0A\r\n";
  ASSERT_TRUE(m.Start(common));
  Ask(m, LoadedModule::kSource, true);
  m.Process("V=12\rX=3\r");
  EXPECT_EQ(Ask(m, LoadedModule::kSource, true).details,
            "COM1: note: V: the regular expression \"V=([0-9]+)\" found nothing in the packet\r\n");

  parser::PreviewRun run(*Configured(m, common), parser::MessageCaptions{}, std::string("X=3\r"));
  while (!run.Step(1 << 20)) {
  }
  ASSERT_EQ(run.Packets().size(), 1u);
  EXPECT_EQ(run.Packets()[0].notes,
            std::vector<std::string>{"V: the regular expression \"V=([0-9]+)\" found nothing in the packet"});
  ASSERT_EQ(run.Packets()[0].log.size(), 1u) << "the conversion line stays";
  EXPECT_NE(run.Packets()[0].log[0].find("is not a valid floating point value"), std::string::npos) << run.Packets()[0].log[0];
}

// A client buffer that fills without an end sign gives up its oldest bytes:
// counted as lost, not silently.
TEST(PacketCounts, BufferOverflowIsCountedInBytes) {
  VirtualClock clock;
  LoadedModule m;
  ASSERT_TRUE(m.Start("End string=#0D\r\n"));
  std::string chunk(30000, 'x');
  for (int i = 0; i < 3; ++i) m.Process(chunk);
  m.Process("\r");
  // The third call finds room for 5535 of its bytes; the end sign finds the
  // buffer full, which gives up a block of 64 for it.
  EXPECT_EQ(Ask(m, LoadedModule::kSource, false).summary, "1 frame: 1 row; 24529 bytes buffer overflow");
}

}  // namespace
}  // namespace vorlane::testing
