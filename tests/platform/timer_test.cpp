/*
 * Drives Timer objects on a virtual clock and checks when their callbacks run. A test makes
 * timers, moves the clock, and lets Timers().FireDue() run what is due on the calling thread;
 * RunFor in the fixture joins these steps for single-threaded cases. The timers meet in the queue
 * behind Timers(), so a test that counts them compares with the count it started from. The last
 * two tests call FireDue from a thread of their own and check that destroying a timer waits for
 * its running callback.
 */
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace vorlane::platform {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  // Moves virtual time forward by `ms`, stopping at every moment a timer
  // falls due, as a real clock would pass through them.
  void RunFor(uint32_t ms) {
    uint32_t left = ms;
    for (;;) {
      // Firing comes before the step, and the loop returns only after another firing, so timers
      // due at the start and exactly at the end both run. RunFor(60) with a 50 ms timer steps 50,
      // then 10, then finds nothing left.
      Timers().FireDue();
      auto next = Timers().UntilNextDue();
      // The minimum of 1 keeps time moving when a timer is still reported as due now; a step of 0
      // would end the loop with time left. With no timer pending, the rest passes in one step.
      uint32_t step = next ? std::max<uint32_t>(*next, 1) : left;
      step = std::min(step, left);
      if (step == 0) return;
      clock_.Advance(step);
      left -= step;
    }
  }
  // Tests use differences of this count, which unsigned subtraction keeps right even if it wraps.
  uint32_t Now() { return clock_.TickCount(); }

  // A fixture member, so it exists before a test body makes its first timer and outlives the
  // timers local to that body.
  testing::VirtualClock clock_;
};

TEST_F(TimerTest, WorkerTimersFireAtTheirOwnRateOnTheCallingThread) {
  struct Probe {
    uint32_t interval;
    std::vector<uint32_t> ticks;
  };
  Probe probes[] = {{50, {}}, {20, {}}, {300, {}}};
  const uint32_t start = Now();
  std::vector<std::unique_ptr<Timer>> timers;
  const auto self = std::this_thread::get_id();
  bool onOtherThread = false;
  for (auto& p : probes)
    timers.push_back(std::make_unique<Timer>(p.interval, true, [&, pp = &p] {
      pp->ticks.push_back(Now() - start);
      onOtherThread |= std::this_thread::get_id() != self;
    }));
  // 900 is a multiple of 50, 20 and 300, so the last tick of each probe falls exactly on the end:
  // 18, 45 and 3 ticks.
  RunFor(900);
  EXPECT_FALSE(onOtherThread);
  for (const auto& p : probes) {
    SCOPED_TRACE(p.interval);
    ASSERT_EQ(p.ticks.size(), 900 / p.interval);
    for (std::size_t i = 0; i < p.ticks.size(); ++i) EXPECT_EQ(p.ticks[i], (i + 1) * p.interval);
  }
}

TEST_F(TimerTest, DisabledOrZeroIntervalTimersNeverFire) {
  int fired = 0;
  Timer disabled(10, false, [&] { ++fired; });
  Timer zero(0, true, [&] { ++fired; });
  // A zero interval leaves the timer enabled but gives it no due time, so the queue has nothing to
  // wait for.
  EXPECT_FALSE(Timers().UntilNextDue().has_value());
  RunFor(1000);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(disabled.Enabled());
  EXPECT_TRUE(zero.Enabled());
}

TEST_F(TimerTest, ALateFireDueFiresOnceAndTheNextPeriodCountsFromThen) {
  int fired = 0;
  Timer t(50, true, [&] { ++fired; });
  // Ten periods pass in one jump, yet the missed ones are not made up.
  clock_.Advance(500);
  EXPECT_EQ(Timers().FireDue(), 1u);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Timers().FireDue(), 0u);
  // Counted from the late firing at 500, so the next one is due at 550.
  EXPECT_EQ(Timers().UntilNextDue(), 50u);
}

TEST_F(TimerTest, ChangesRestartThePeriodButSettingTheCurrentValueDoesNot) {
  struct Case {
    const char* name;
    void (*change)(Timer&);
    // A restarted period gives the full 100 or 70 ms; an untouched one gives the remaining 100 -
    // 60 = 40.
    uint32_t firstFireAfterChange;  // with the change made 60 ms into a 100 ms period
  };
  const Case cases[] = {
      {"re-enable", [](Timer& t) { t.SetEnabled(false); t.SetEnabled(true); }, 100},
      {"new interval", [](Timer& t) { t.SetInterval(70); }, 70},
      {"same interval", [](Timer& t) { t.SetInterval(100); }, 40},
      {"enable again", [](Timer& t) { t.SetEnabled(true); }, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> ticks;
    Timer t(100, true, [&] { ticks.push_back(Now()); });
    RunFor(60);
    const uint32_t changedAt = Now();
    c.change(t);
    RunFor(200);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks[0] - changedAt, c.firstFireAfterChange);
  }
}

TEST_F(TimerTest, ACallbackMayDestroyItsOwnTimerOrAnotherDueInTheSamePass) {
  const std::size_t before = Timers().Count();
  int selfFired = 0, victimFired = 0, killerFired = 0;
  // Declared before killer, so killer is destroyed first and its callback cannot reach a dead
  // pointer.
  std::unique_ptr<Timer> self, victim;
  self = std::make_unique<Timer>(10, true, [&] {
    // Counted before the reset, so no captured variable is read once the timer is gone.
    ++selfFired;
    self.reset();  // destroyed from inside its own callback
  });
  // Created before the victim, so it runs first in the pass where both fall due.
  Timer killer(20, true, [&] {
    ++killerFired;
    victim.reset();
  });
  victim = std::make_unique<Timer>(20, true, [&] { ++victimFired; });
  RunFor(100);
  EXPECT_EQ(selfFired, 1);
  EXPECT_EQ(victimFired, 0);
  // At 20, 40, 60, 80 and 100 ms; resetting the already empty victim again does nothing.
  EXPECT_EQ(killerFired, 5);
  EXPECT_EQ(Timers().Count(), before + 1);
}

TEST_F(TimerTest, ACallbackCanRearmAndCreateTimersThatStartFromNow) {
  std::vector<uint32_t> childTicks;
  std::unique_ptr<Timer> child;
  int parentFired = 0;
  Timer parent(30, true, [&] {
    ++parentFired;
    // The check keeps the parent's second firing at +60 from replacing the child, which ticks at
    // +40, +50 and +60.
    if (!child) child = std::make_unique<Timer>(10, true, [&] { childTicks.push_back(Now()); });
  });
  const uint32_t start = Now();
  RunFor(60);
  EXPECT_EQ(parentFired, 2);
  // Made at +30, the child first fires at +40, not in the pass that made it.
  ASSERT_EQ(childTicks.size(), 3u);
  EXPECT_EQ(childTicks[0] - start, 40u);
}

TEST_F(TimerTest, ACallbackNeverRunsNestedInItself) {
  int depth = 0, maxDepth = 0, fired = 0;
  Timer t(10, true, [&] {
    ++fired;
    maxDepth = std::max(maxDepth, ++depth);
    // A nested message loop inside a callback: the timer is due again.
    if (depth < 3) {
      // These 10 ms come on top of those RunFor counts, so the timer is due again while its
      // callback runs and the inner FireDue must pass it over. The depth limit ends the recursion
      // if it does not.
      clock_.Advance(10);
      Timers().FireDue();
    }
    --depth;
  });
  RunFor(10);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(maxDepth, 1);
}

TEST_F(TimerTest, PauseSuppressesCallbacksAndKeepsChangesMadeMeanwhile) {
  int fired = 0;
  Timer t(10, true, [&] { ++fired; });
  {
    TimerPause outer(t);
    {
      TimerPause inner(t);
      RunFor(50);
    }
    RunFor(50);  // still paused by the outer pause
    EXPECT_EQ(fired, 0);
    // Enabled() reports the setting, not the pause; the end of the pause must then keep the change
    // made below instead of restoring the old value.
    EXPECT_TRUE(t.Enabled());
    t.SetEnabled(false);  // e.g. a pass on another thread stops the queue
  }
  EXPECT_FALSE(t.Enabled());
  RunFor(50);
  EXPECT_EQ(fired, 0);
  t.SetEnabled(true);
  {
    TimerPause p(t);
  }
  RunFor(50);
  EXPECT_EQ(fired, 5);
}

TEST_F(TimerTest, AThrowingCallbackKeepsTheTimerRunning) {
  int fired = 0;
  Timer t(10, true, [&] {
    ++fired;
    throw std::runtime_error("callback failure");
  });
  // The exception must stay inside FireDue, or it would leave RunFor at the first tick instead of
  // reaching 10, 20 and 30 ms.
  RunFor(30);
  EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, DestroyingOnAnotherThreadWaitsForTheRunningCallback) {
  std::promise<void> entered;
  std::atomic<bool> destroyStarted{false}, callbackEnded{false};
  auto timer = std::make_unique<Timer>(10, true, [&] {
    entered.set_value();
    while (!destroyStarted) std::this_thread::yield();
    // Give a destructor that does not wait every chance to return first.
    for (int i = 0; i < 2000; ++i) std::this_thread::yield();
    callbackEnded = true;
  });
  clock_.Advance(10);
  std::thread firing([] { Timers().FireDue(); });
  // Without this wait the destructor could win the race and the callback would never run.
  entered.get_future().wait();
  bool endedWhenDestructorReturned = false;
  std::thread destroying([&] {
    destroyStarted = true;
    timer.reset();
    // Read right after the reset, so it is true only if the destructor outlasted the callback.
    endedWhenDestructorReturned = callbackEnded;
  });
  destroying.join();
  firing.join();
  EXPECT_TRUE(endedWhenDestructorReturned);
}

TEST_F(TimerTest, NoCallbackAfterDestructionUnderConcurrentChanges) {
  // Host threads enable, re-time and destroy timers while another thread
  // fires them: a callback must never see its timer already destroyed.
  constexpr int kThreads = 4, kRounds = 300;
  std::atomic<bool> stop{false};
  std::atomic<int> violations{0};
  std::atomic<long> callbacks{0};
  std::thread firing([&] {
    while (!stop) {
      clock_.Advance(1);
      Timers().FireDue();
    }
  });
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([&, n] {
      std::mt19937 rng(static_cast<unsigned>(n) + 1);
      for (int r = 0; r < kRounds; ++r) {
        // Shared with the callback by value, so the flag can still be read after the timer and
        // this round are gone.
        auto destroyed = std::make_shared<std::atomic<bool>>(false);
        auto t = std::make_unique<Timer>(1 + rng() % 3, true, [&, destroyed] {
          if (*destroyed) ++violations;
          ++callbacks;
        });
        for (int k = 0; k < 20; ++k) {
          if (rng() % 2) t->SetEnabled(rng() % 4 != 0);
          else t->SetInterval(rng() % 4);
          std::this_thread::yield();
        }
        // The flag is set only after the destructor returns, so a callback that sees it set ran
        // too late.
        t.reset();
        *destroyed = true;
      }
    });
  }
  // Firing goes on until the last changing thread is done, so destructions race with it to the
  // end.
  for (auto& t : threads) t.join();
  stop = true;
  firing.join();
  EXPECT_EQ(violations.load(), 0);
  // Guards against a pass in which no callback ran at all.
  EXPECT_GT(callbacks.load(), 0);
}

}  // namespace
}  // namespace vorlane::platform
