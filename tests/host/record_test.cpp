// Recording: the capture a recorder writes (pieces with the pauses between
// them, read back by the host's own capture parser, in lines the Preview
// page reads too), when it reaches the disk, and the file names of several
// sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sources/capture.h"
#include "io/host_io.h"
#include "sources/record.h"
#include "test_paths.h"

namespace vlhost {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Recording : ::testing::Test {
  std::string path = hosttest::ProgramDir() + "host_test_record.vcap";
  uint64_t now = 5000;
  void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(Recording, PiecesKeepTheirBytesAndThePausesBetweenThem) {
  const std::string binary("\x02#A\r\n\x00\xFF ", 8);
  {
    CaptureRecorder r(path, "TCP 127.0.0.1:5020", [&] { return now; });
    now += 120;
    r.Add("T=21.5\r");
    r.Add(binary);  // no pause
    now += 1'500'000'000;  // longer than a pause line holds
    r.Add("x");
    r.Finish();
  }
  std::string text = Slurp(path);
  ASSERT_TRUE(IsCapture(text)) << text;
  EXPECT_NE(text.find("; source: TCP 127.0.0.1:5020\n"), std::string::npos) << text;
  std::vector<CaptureChunk> pieces = ParseCapture(text, path);
  ASSERT_EQ(pieces.size(), 4u) << text;
  EXPECT_EQ(pieces[0].pauseMs, 120u);
  EXPECT_EQ(pieces[0].bytes, "T=21.5\r");
  EXPECT_EQ(pieces[1].pauseMs, 0u);
  EXPECT_EQ(pieces[1].bytes, binary);
  // The Preview page reads nine digits of a pause at most.
  EXPECT_EQ(pieces[2].pauseMs + pieces[3].pauseMs, 1'500'000'000u);
  EXPECT_EQ(pieces[2].bytes, "");
  EXPECT_EQ(pieces[3].bytes, "x");
  // "+", one to nine digits, then the end or one blank and the bytes.
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == ';') continue;
    std::size_t digits = std::min(line.find_first_not_of("0123456789", 1), line.size());
    EXPECT_TRUE(line[0] == '+' && digits >= 2 && digits <= 10 && (digits == line.size() || line[digits] == ' ')) << line;
  }
}

TEST_F(Recording, WhatArrivedIsOnDiskWithinASecond) {
  CaptureRecorder r(path, "COM1", [&] { return now; });
  now += 2000;
  r.Add("first");  // after a quiet second: written at once
  EXPECT_NE(Slurp(path).find("first"), std::string::npos);
  now += 300;
  r.Add("second");
  r.Tick();
  EXPECT_EQ(Slurp(path).find("second"), std::string::npos) << "written more often than once a second";
  now += 700;
  r.Tick();
  EXPECT_NE(Slurp(path).find("second"), std::string::npos);
}

TEST_F(Recording, AnOutageIsMarkedBetweenThePieces) {
  {
    CaptureRecorder r(path, "TCP 127.0.0.1:5020", [&] { return now; });
    r.Add("T=1;H");
    r.Outage("connection reset\r\nby peer");
    now += 700;
    r.Add("T=2\r");
    r.Finish();
  }
  std::string text = Slurp(path);
  EXPECT_NE(text.find("+0 T=1;H\n;!outage connection reset  by peer\n+700 T=2#0D\n"), std::string::npos) << text;
}

TEST(RecordPath, OneSourceKeepsTheNameSeveralAreNumbered) {
  struct Case {
    const char* path;
    std::size_t index, count;
    const char* expected;
  } cases[] = {{"run.vcap", 0, 1, "run.vcap"},         {"run.vcap", 1, 3, "run-2.vcap"},
               {"dir.x/run", 0, 2, "dir.x/run-1"},     {"C:\\a.b\\run.vcap", 2, 3, "C:\\a.b\\run-3.vcap"},
               {".vcap", 0, 2, ".vcap-1"}};
  for (const Case& c : cases) EXPECT_EQ(RecordPath(c.path, c.index, c.count), c.expected) << c.path;
}

TEST(RecordPath, AFileThatCannotBeMadeIsASourceError) {
  try {
    CaptureRecorder r(hosttest::ProgramDir() + "no-such-folder/x.vcap", "COM1", [] { return uint64_t{0}; });
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), kExitSource);
  }
}

}  // namespace
}  // namespace vlhost
