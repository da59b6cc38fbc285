// Runs a program to its end with a time limit, as the host's end-to-end
// tests need: its output streams are collected, a program that does not end
// in time is killed (and reported as such), nothing is left running.
//
//   ProcessResult r = RunProcess({host, "--file", "x"}, {}, 10000);
//   EXPECT_FALSE(r.timedOut);
//   EXPECT_EQ(r.exitCode, 4);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

struct ProcessResult {
  int exitCode = -1;  // 128 + signal when killed by one
  bool timedOut = false;
  std::string out, err;
  uint64_t elapsedMs = 0;
  uint64_t peakKb = 0;  // the program's peak resident memory
};

// env: variables to set on top of the test's own environment; started is
// called with the process id once the program runs.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                         uint32_t timeoutMs, const std::string& input = {},
                         const std::function<void(int pid)>& started = {});


}  // namespace hosttest
