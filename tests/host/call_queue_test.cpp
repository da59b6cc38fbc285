// The hand-over of data-call results to the writer's thread: every batch
// written once, in the order of its lane, with a bounded number in flight,
// and a failed write ending the writing without stranding the callers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "output/call_queue.h"

namespace vlhost {
namespace {

// A batch's content for these tests: its lane and its number in the lane.
void Mark(CallBatch& b, std::size_t lane, int n) {
  b.sourceId = static_cast<uint32_t>(lane);
  b.result.rc = n;
}

TEST(CallQueue, WritesEveryBatchOnceInTheOrderOfItsLane) {
  constexpr std::size_t kLanes = 4;
  constexpr int kPerLane = 500;
  std::vector<std::vector<int>> seen(kLanes);  // the writer's thread only
  std::atomic<int> inFlightMax[kLanes] = {};
  std::atomic<int> written[kLanes] = {};
  std::thread::id writerThread;
  CallQueue q(kLanes, [&](CallBatch& b) {
    writerThread = std::this_thread::get_id();
    seen[b.sourceId].push_back(b.result.rc);
    ++written[b.sourceId];
  }, nullptr);
  std::vector<std::thread> callers;
  for (std::size_t lane = 0; lane < kLanes; ++lane)
    callers.emplace_back([&, lane] {
      for (int n = 0; n < kPerLane; ++n) {
        CallBatch& b = q.Take(lane);
        Mark(b, lane, n);
        q.Hand(lane, b);
        int inFlight = n + 1 - written[lane];
        int max = inFlightMax[lane];
        while (inFlight > max && !inFlightMax[lane].compare_exchange_weak(max, inFlight)) {
        }
      }
    });
  for (std::thread& t : callers) t.join();
  q.Finish();
  EXPECT_NE(writerThread, std::this_thread::get_id());
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    ASSERT_EQ(seen[lane].size(), static_cast<std::size_t>(kPerLane)) << lane;
    for (int n = 0; n < kPerLane; ++n) ASSERT_EQ(seen[lane][n], n) << "lane " << lane;
    EXPECT_LE(inFlightMax[lane], static_cast<int>(CallQueue::kBatchesPerLane)) << "memory stays bounded";
  }
}

TEST(CallQueue, ACallerWaitsWhileItsBatchesAreAllHandedOver) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  CallQueue q(2, [&](CallBatch&) { released.wait(); }, nullptr);
  for (std::size_t i = 0; i < CallQueue::kBatchesPerLane; ++i) q.Hand(0, q.Take(0));
  // The other lane has batches of its own.
  CallBatch& other = q.Take(1);
  std::atomic<bool> took{false};
  std::thread caller([&] {
    q.Take(0);
    took = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (!took && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_FALSE(took) << "one batch more than the lane has, all waiting for the writer";
  release.set_value();
  caller.join();
  EXPECT_TRUE(took);
  q.Hand(1, other);
  q.Finish();
}

TEST(CallQueue, WaitReturnsOnceWrittenAndTheWriterGoesIdleAfter) {
  std::vector<int> written;  // the writer's thread, until Wait returns
  std::atomic<int> count{0};
  std::atomic<bool> told{false};
  std::promise<int> idleAfterWrite;  // how many were written when it went idle
  CallQueue q(1, [&](CallBatch& b) {
    written.push_back(b.result.rc);
    ++count;
  }, [&] {
    if (count > 0 && !told.exchange(true)) idleAfterWrite.set_value(count);
  });
  for (int n = 1; n <= 3; ++n) {
    CallBatch& b = q.Take(0);
    Mark(b, 0, n);
    q.Hand(0, b);
  }
  q.Wait();
  EXPECT_EQ(written, (std::vector<int>{1, 2, 3}));
  // A writer that gathers text must write it out before it waits.
  std::future<int> idle = idleAfterWrite.get_future();
  ASSERT_EQ(idle.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_GE(idle.get(), 1);
  q.Finish();
}

// A writer sleeps until a few batches wait; one batch of live rows goes
// out as soon as its caller says it waits itself, not after the idle time.
TEST(CallQueue, ALoneBatchIsWrittenWhenNudged) {
  std::promise<void> written;
  CallQueue q(1, [&](CallBatch&) { written.set_value(); }, nullptr, /*idleMs=*/600000);
  std::future<void> done = written.get_future();
  q.Hand(0, q.Take(0));
  q.Nudge();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  q.Finish();
}

TEST(CallQueue, AFailedWriteStopsTheWritingAndIsRethrown) {
  std::vector<int> written;
  CallQueue q(1, [&](CallBatch& b) {
    if (b.result.rc == 3) throw std::runtime_error("disk full");
    written.push_back(b.result.rc);
  }, nullptr);
  // More batches than the lane has: the callers are not stranded.
  for (int n = 1; n <= 20; ++n) {
    CallBatch& b = q.Take(0);
    Mark(b, 0, n);
    b.result.text = "kept";
    q.Hand(0, b);
  }
  EXPECT_THROW(q.Finish(), std::runtime_error);
  EXPECT_EQ(written, (std::vector<int>{1, 2}));
  // Every batch came back to its lane, written or not.
  for (std::size_t i = 0; i < CallQueue::kBatchesPerLane; ++i) EXPECT_EQ(q.Take(0).result.text, "kept");
}

}  // namespace
}  // namespace vlhost
