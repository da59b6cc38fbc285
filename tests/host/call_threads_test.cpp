// Data calls on threads of their own: a source's jobs in order on one
// thread, sources at once on different threads, a bounded queue per source.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

#include "sources/call_threads.h"

namespace vlhost {
namespace {

TEST(CallThreads, ASourcesJobsRunInOrderOnOneThreadWhileSourcesRunAtOnce) {
  constexpr std::size_t kThreads = 4, kSources = 8;
  constexpr int kJobs = 200;
  std::mutex m;
  std::condition_variable cv;
  int started = 0;  // first jobs of the sources of threads 0..3 that began
  std::vector<std::vector<int>> order(kSources);
  std::vector<std::set<std::size_t>> threadsOf(kSources);
  bool allAtOnce = true;
  {
    CallThreads t(kThreads, kSources, nullptr);
    for (int n = 0; n < kJobs; ++n)
      for (std::size_t s = 0; s < kSources; ++s)
        t.Post(s, 10, [&, s, n](std::size_t thread) {
          std::unique_lock<std::mutex> lock(m);
          if (n == 0 && s < kThreads) {
            // Each of the first four sources waits for the others' first
            // jobs: only threads of their own get all four going.
            ++started;
            cv.notify_all();
            if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == static_cast<int>(kThreads); }))
              allAtOnce = false;
          }
          order[s].push_back(n);
          threadsOf[s].insert(thread);
        });
    t.Finish();
  }
  EXPECT_TRUE(allAtOnce);
  for (std::size_t s = 0; s < kSources; ++s) {
    ASSERT_EQ(order[s].size(), static_cast<std::size_t>(kJobs));
    for (int n = 0; n < kJobs; ++n) ASSERT_EQ(order[s][n], n) << "source " << s;
    ASSERT_EQ(threadsOf[s].size(), 1u) << "source " << s << " moved";
    EXPECT_EQ(*threadsOf[s].begin(), s % kThreads);
  }
}

TEST(CallThreads, AFullSourceRefusesMoreAndTellsWhenThereIsRoom) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> roomMade{0};
  CallThreads t(2, 2, [&] { ++roomMade; });
  // One job the size of the queue holds the source's thread.
  ASSERT_TRUE(t.TryPost(0, CallThreads::kQueueBytes, [&](std::size_t) { released.wait(); }));
  EXPECT_FALSE(t.TryPost(0, 1, [](std::size_t) {}));
  EXPECT_TRUE(t.TryPost(1, 1, [](std::size_t) {})) << "another source has a queue of its own";
  EXPECT_EQ(roomMade, 0);
  release.set_value();
  t.Wait();
  EXPECT_EQ(roomMade, 1);
  EXPECT_TRUE(t.TryPost(0, 1, [](std::size_t) {}));
  t.Finish();
}

TEST(CallThreads, AJobsExceptionStopsItsThreadAndIsRethrownOnce) {
  std::atomic<int> ran{0};
  CallThreads t(1, 1, nullptr);
  t.Post(0, 1, [&](std::size_t) { ++ran; });
  t.Post(0, 1, [](std::size_t) { throw std::runtime_error("corrupt list"); });
  t.Post(0, 1, [&](std::size_t) { ++ran; });
  t.Wait();
  EXPECT_THROW(t.Rethrow(), std::runtime_error);
  EXPECT_NO_THROW(t.Finish());
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace vlhost
