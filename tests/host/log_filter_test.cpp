/*
 * Feeds hand-made log lines to a LogFilter and compares the strings it passes on with the expected
 * list. Shown does the work for both tests: it builds a filter for one level, adds the lines in
 * order, finishes it and returns what came out. One test pins which severities a level lets
 * through, the other how a run of equal lines shrinks to the line and a count.
 */
#include "output/log_filter.h"

#include <gtest/gtest.h>

namespace vlhost {
namespace {

std::vector<std::string> Shown(LogLevel level, const std::vector<LogLine>& lines) {
  std::vector<std::string> out;
  LogFilter f(level, [&out](const std::string& s) { out.push_back(s); });
  for (const LogLine& l : lines) f.Add(l);
  // The count of a run still open at the end comes out here, as in the A, N, A case.
  f.Finish();
  return out;
}

TEST(HostLogFilter, EachLevelShowsItsLinesAndThoseAbove) {
  const std::vector<LogLine> lines = {{0, false, "E"}, {1, false, "W"}, {2, false, "N"}, {-1, false, "L"}};
  struct Case {
    LogLevel level;
    std::vector<std::string> shown;
  };
  const Case cases[] = {{LogLevel::Error, {"[error] E"}},
                        {LogLevel::Warning, {"[error] E", "[warning] W"}},
                        {LogLevel::Info, {"[error] E", "[warning] W", "[note] N", "[log] L"}},
                        {LogLevel::Debug, {"[error] E", "[warning] W", "[note] N", "[log] L"}}};
  for (const Case& c : cases) EXPECT_EQ(Shown(c.level, lines), c.shown) << static_cast<int>(c.level);
}

TEST(HostLogFilter, RepeatsAreCountedNotPrinted) {
  // The first of the 35001 lines is printed, which leaves 35000 repeats.
  std::vector<LogLine> lines(35001, LogLine{1, false, "Vorlane. TEMP: 'x' is not a number"});
  lines.push_back({1, false, "other"});
  lines.push_back({1, false, "other"});
  // Seen before, but not directly before, so it is printed in full.
  lines.push_back({1, false, "Vorlane. TEMP: 'x' is not a number"});
  lines.push_back({0, false, "hidden at warning? no: an error"});
  EXPECT_EQ(Shown(LogLevel::Warning, lines),
            (std::vector<std::string>{"[warning] Vorlane. TEMP: 'x' is not a number", "the last line repeated 35000 times",
                                      "[warning] other", "the last line repeated 1 time",
                                      "[warning] Vorlane. TEMP: 'x' is not a number",
                                      "[error] hidden at warning? no: an error"}));
  // Lines dropped by the level do not break a run of repeats.
  EXPECT_EQ(Shown(LogLevel::Error, {{0, false, "A"}, {2, false, "N"}, {0, false, "A"}}),
            (std::vector<std::string>{"[error] A", "the last line repeated 1 time"}));
}

}  // namespace
}  // namespace vlhost
