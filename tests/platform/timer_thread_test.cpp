// A native host's timers fire by themselves when it asks for the timer
// thread (an environment variable read when the first timer is made), so
// the check runs in a child process of its own.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/timer.h"

extern char** environ;

namespace vorlane::platform {
namespace {

TEST(TimerThreadTest, ChildRunsTimers) {
  if (!std::getenv("VORLANE_TIMER_THREAD")) GTEST_SKIP() << "runs in the child process of the next test";
  std::atomic<int> fired{0};
  Timer t(20, true, [&] { ++fired; });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fired < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(fired.load(), 3) << "nobody called FireDue: only the timer thread can have fired it";
}

TEST(TimerThreadTest, FiresByItselfInAHostProcess) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("GTEST_", 0) != 0) env.emplace_back(*e);
  env.emplace_back("VORLANE_TIMER_THREAD=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=TimerThreadTest.ChildRunsTimers";
  char* argv[] = {self, filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vorlane::platform
