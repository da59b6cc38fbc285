// The 32-bit tick counter wraps every 49.7 days; intervals are differences
// modulo 2^32.  These tests run the packet path through the exports on a
// virtual clock that crosses the wrap, and check that minimal intervals and
// the sweep of idle clients keep their periods across it.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "parser/client_state.h"
#include "platform/timer.h"
#include "support/loaded_module.h"

namespace vorlane::testing {
namespace {

constexpr uint32_t kHourMs = 3600u * 1000u;

// A virtual clock that can run something at the moment its next reading is
// taken, as another thread would run just after it.
class HookClock final : public platform::IClock {
 public:
  HookClock() { platform::SetClock(this); }
  ~HookClock() override { platform::SetClock(nullptr); }
  uint32_t TickCount() override {
    uint32_t now = now_;
    if (auto hook = std::exchange(onNextReading_, nullptr)) hook();
    return now;
  }
  platform::LocalDateTime LocalTime() override { return {2026, 12, 22, 10, 30, 0, 0, 2}; }
  void Sleep(uint32_t ms) override { now_ += ms; }
  void Set(uint32_t t) { now_ = t; }
  void Advance(uint32_t ms) { now_ += ms; }
  uint32_t Now() const { return now_; }
  void OnNextReading(std::function<void()> hook) { onNextReading_ = std::move(hook); }

 private:
  uint32_t now_ = 0;
  std::function<void()> onNextReading_;
};

class ClockWrapTest : public ::testing::Test {
 protected:
  HookClock clock_;
  LoadedModule module_;

  void Start(const std::string& common) { ASSERT_TRUE(module_.Start(common)); }
  // The text the call returned.
  std::string Process(std::string_view bytes, uint32_t client = 0) { return module_.Process(bytes, client).text; }
  // Moves the clock to `until` in steps of the sweep's period, firing the
  // timers that fall due, as the timer thread would.
  void RunTimersUntil(uint32_t until) {
    while (static_cast<int32_t>(until - clock_.Now()) > 0) {
      clock_.Advance(std::min<uint32_t>(300, until - clock_.Now()));
      platform::Timers().FireDue();
    }
  }
  module::DataSourceWorker* Worker() {
    module::DataSourceWorker* worker = nullptr;
    module_.Module().Parsing.WithWorker(7, [&](module::DataSourceWorker& w) { worker = &w; });
    return worker;
  }
};

// A day that straddles the wrap: every ten seconds a packet that passes the
// nine-second minimal interval, and eight seconds after it one that must not.
TEST_F(ClockWrapTest, MinimalIntervalKeepsItsPeriodAcrossTheWrap) {
  clock_.Set(0u - 12 * kHourMs);
  Start("Min interval=9000\r\n");
  int passed = 0, early = 0, cycles = 0;
  for (uint32_t t = 0; t < 24 * kHourMs; t += 10000, ++cycles) {
    clock_.Set(0u - 12 * kHourMs + t);
    passed += Process("on time\r") == "on time<{[::]}>";
    clock_.Advance(8000);
    early += Process("too early\r") != "";
  }
  EXPECT_EQ(passed, cycles);
  EXPECT_EQ(early, 0);
  EXPECT_LT(clock_.Now(), 13 * kHourMs) << "the counter wrapped";
}

// Clients idle for more than a minute are swept, also when the minute
// straddles the wrap; an idle client takes its partial packet with it.
TEST_F(ClockWrapTest, IdleClientsGoAfterAMinuteAcrossTheWrap) {
  const uint32_t t0 = 0u - 30000;  // the counter wraps 30 s in
  clock_.Set(t0);
  Start("Sign timeout=0\r\n");
  EXPECT_EQ(Process("one", 1), "");
  EXPECT_EQ(Process("two", 2), "");
  EXPECT_EQ(Process("three", 3), "");
  RunTimersUntil(t0 + 59000);
  EXPECT_EQ(Process("\rmore", 3), "three<{[::]}>") << "59 s idle: kept";
  RunTimersUntil(t0 + 61000 + 300);
  EXPECT_EQ(Process("\r", 1), "<{[::]}>") << "61 s idle: swept with its bytes";
  EXPECT_EQ(Process("\r", 3), "more<{[::]}>") << "active 2.3 s ago: kept";
}

// A client that sends data at the moment the sweep has read the clock is
// no idle client: the sweep must not take it for one idle for 49 days.
TEST_F(ClockWrapTest, AClientBackWhileTheSweepRunsIsKept) {
  const uint32_t t0 = 0u - 1000;
  clock_.Set(t0);
  Start("Sign timeout=0\r\n");
  EXPECT_EQ(Process("one", 1), "");
  EXPECT_EQ(Process("two", 2), "");
  clock_.Set(t0 + 61000);  // both idle past the limit, the counter wrapped
  module::DataSourceWorker* worker = Worker();
  ASSERT_TRUE(worker);
  // The sweep reads the clock; before it looks at the clients, client 1's
  // data call (another host thread) runs a few milliseconds later.
  clock_.OnNextReading([&] {
    clock_.Advance(5);
    EXPECT_EQ(Process("more", 1), "");
  });
  parser::SweepIdleClients(worker->Clients);
  EXPECT_EQ(Process("\r", 1), "onemore<{[::]}>") << "the client that came back kept its bytes";
  EXPECT_EQ(Process("\r", 2), "<{[::]}>") << "the idle one was swept";
}

}  // namespace
}  // namespace vorlane::testing
