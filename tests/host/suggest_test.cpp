// vorlane-host --suggest end to end, run in this process against the real
// module: the host proposes settings for a sample, reads them back with
// --ini and gives the rows a person reads from the sample; a sample without
// sense and bad input end with their exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/app.h"
#include "host_run.h"
#include "io/host_io.h"
#include "module_fixture.h"
#include "test_paths.h"

namespace vlhost {
namespace {

std::string Write(const std::string& name, const std::string& content) {
  std::string path = hosttest::ProgramDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The lines of a CSV text after its header, CR LF or LF.
std::vector<std::string> Body(const std::string& csv) {
  std::vector<std::string> lines;
  std::size_t start = csv.find('\n');
  while (start != std::string::npos && start + 1 < csv.size()) {
    std::size_t end = csv.find('\n', start + 1);
    std::string line = csv.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end;
  }
  return lines;
}

TEST(HostSuggest, TheProposalReadsBackAndGivesTheRows) {
  SKIP_WITHOUT_PARSING();
  struct Case {
    const char* sample;
    const char* expected;  // a CSV of the values, its header aside
  };
  const Case cases[] = {
      {"examples/weather-station/weather.vcap", "examples/weather-station/expected.csv"},
      {"bench/suggest/scale-stx-etx/sample.vcap", "bench/suggest/scale-stx-etx/expected.csv"},
      {"bench/suggest/semicolon-comma/sample.txt", "bench/suggest/semicolon-comma/expected.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string sample = hosttest::Source(c.sample);
    HostRunResult s = Host({"--suggest", sample});
    ASSERT_EQ(s.code, 0) << s.err;
    EXPECT_EQ(s.out.rfind("; ", 0), 0u) << "reasons first, as comments";
    EXPECT_NE(s.out.find("\r\n[Common]\r\n"), std::string::npos) << s.out;
    const std::string ini = Write("host_suggest_test.ini", s.out);
    HostRunResult check = Host({"--check", "--ini", ini});
    EXPECT_EQ(check.code, 0) << "the settings check finds nothing: " << check.out << check.err;
    HostRunResult rows = Host({"--ini", ini, "--file", sample, "--format", "csv", "--no-standard", "--linger", "0"});
    std::remove(ini.c_str());
    EXPECT_EQ(rows.code, 0) << rows.err;
    EXPECT_EQ(rows.err.find("rror"), std::string::npos) << rows.err;
    EXPECT_EQ(Body(rows.out), Body(io::ReadWholeFile(hosttest::Source(c.expected)))) << s.out;
  }
}

TEST(HostSuggest, NothingSensibleAndBadInput) {
  SKIP_WITHOUT_PARSING();
  const std::string noTerminator = Write("host_suggest_none.txt", "abcdefgh");
  const std::string empty = Write("host_suggest_empty.txt", "");
  const std::string badCapture = Write("host_suggest_bad.vcap", ";vorlane-capture 1\r\n+0 a#0D\r\nnot a piece\r\n");
  struct Case {
    std::string file;
    int code;
    const char* mentions;
  };
  const Case cases[] = {
      {noTerminator, kExitFailed, "no recurring terminator"},
      {empty, kExitUsage, "empty"},
      {badCapture, kExitUsage, ":3:"},
      {hosttest::ProgramDir() + "host_suggest_missing.txt", kExitUsage, "host_suggest_missing.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HostRunResult r = Host({"--suggest", c.file});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
  for (const std::string& f : {noTerminator, empty, badCapture}) std::remove(f.c_str());
}

// A large file: the proposal is made from its first megabyte and says so;
// a small one says nothing of the kind.
TEST(HostSuggest, ALargeFileIsJudgedByItsStartAndTheProposalSaysSo) {
  SKIP_WITHOUT_PARSING();
  const std::string record = "T=21.5;H=40;P=1013\r\n";
  std::string big;
  while (big.size() < (3u << 20)) big += record;
  const std::string large = Write("host_suggest_large.txt", big);
  const std::string small = Write("host_suggest_small.txt", big.substr(0, 200 * record.size()));
  HostRunResult r = Host({"--suggest", large});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out.rfind("; Made from the first 1 MiB of host_suggest_large.txt (of " + std::to_string(big.size()) +
                            " bytes) only",
                        0),
            0u)
      << r.out.substr(0, 300);
  HostRunResult s = Host({"--suggest", small});
  EXPECT_EQ(s.code, kExitOk) << s.err;
  EXPECT_EQ(s.out.find("Made from the first"), std::string::npos);
  // The start holds the layout the whole has.
  for (const HostRunResult* run : {&r, &s}) {
    EXPECT_NE(run->out.find("\r\nEnd string=#0D#0A\r\n"), std::string::npos) << run->out;
    EXPECT_NE(run->out.find("|T|4|Float|"), std::string::npos) << run->out;
  }
  for (const std::string& f : {large, small}) std::remove(f.c_str());
}

}  // namespace
}  // namespace vlhost
