// The request schedulers over long stretches of virtual time, through the
// exports: a host whose "fSendData" refuses everything for ten minutes gets
// at most one offer per 50 ms pass and no flood of log lines, and a day of
// requests across the wrap of the tick counter keeps every period.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/timer.h"
#include "support/loaded_module.h"
#include "support/query_support.h"

namespace vorlane::testing {
namespace {

constexpr uint8_t kParser = 1u << VL_MTT_DATA_PARSER;
constexpr uint8_t kQuery = 1u << VL_MTT_DATA_QUERY;
constexpr uint64_t kMinuteMs = 60'000;
constexpr uint64_t kHourMs = 60 * kMinuteMs;

// Virtual time counted in 64 bits: the tick count is its low 32 bits from
// `startTick` on, so it wraps, while the local time of day runs on evenly.
class WrapClock final : public platform::IClock {
 public:
  WrapClock(uint32_t startTick, int startHour) : startTick_(startTick), startMs_(startHour * kHourMs) {
    platform::SetClock(this);
  }
  ~WrapClock() override { platform::SetClock(nullptr); }
  uint32_t TickCount() override { return startTick_ + static_cast<uint32_t>(elapsed_); }
  platform::LocalDateTime LocalTime() override {
    uint64_t ms = (startMs_ + elapsed_) % (24 * kHourMs);
    platform::LocalDateTime t{2026, 12, 22, 0, 0, 0, 0, 2};
    t.hour = static_cast<int>(ms / kHourMs);
    t.minute = static_cast<int>(ms / kMinuteMs % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
  }
  void Sleep(uint32_t ms) override { elapsed_ += ms; }
  uint64_t Elapsed() const { return elapsed_; }
  // Runs the timers through `ms` of virtual time, stopping whenever one is due.
  void RunFor(uint64_t ms) {
    const uint64_t end = elapsed_ + ms;
    for (;;) {
      platform::Timers().FireDue();
      auto next = platform::Timers().UntilNextDue();
      uint64_t step = std::min<uint64_t>(next ? std::max<uint32_t>(*next, 1) : end - elapsed_, end - elapsed_);
      if (step == 0) return;
      elapsed_ += step;
    }
  }

 private:
  uint32_t startTick_;
  uint64_t startMs_;
  uint64_t elapsed_ = 0;
};

// The scheduler's sends, as (request, virtual ms) in order.
struct Send {
  std::string bytes;
  uint64_t at;
};

class RequestsOverTimeTest : public ::testing::Test {
 protected:
  LoadedModule module_;
  platform::posix::FakeHostWindow& host_ = module_.host;

  void SetUp() override { SendRecorder::Instance().Clear(); }
  ~RequestsOverTimeTest() override { SendRecorder::Instance().Clear(); }

  void Start(WrapClock& clock, const std::string& requests) {
    clock_ = &clock;
    module_.Configure("Requests=" + requests + "\r\n");
    ASSERT_EQ(module_.Load(), 0);
    module::VorlaneModule& plugin = module_.Module();
    // The host's send functions: recorders in place of the ones LOAD found.
    plugin.SendData = &SendRecorder::Data;
    plugin.SendByte = &SendRecorder::Byte;
    start_ = TickNow();
    ASSERT_EQ(module_.SetState(LoadedModule::kOneSource, kParser | kQuery), 0);
  }
  // Every fSendData call so far, at its virtual time since Start.
  std::vector<Send> Sends() {
    std::vector<Send> out;
    for (const SendCall& c : SendRecorder::Instance().Calls())
      if (c.function == "fSendData") out.push_back({c.bytes, static_cast<uint32_t>(c.tick - start_)});
    return out;
  }
  uint32_t TickNow() { return platform::Clock().TickCount(); }

  WrapClock* clock_ = nullptr;
  uint32_t start_ = 0;
};

TEST_F(RequestsOverTimeTest, ARefusingHostGetsOneOfferPerPassAndNoFloodOfLines) {
  WrapClock clock(0u - 5 * 60'000, 9);  // the counter wraps five minutes in
  SendRecorder::Instance().Force(-1);   // the port stays closed
  Start(clock, "1|E|EVERY-1-1,TIMEOUT-500%0D%0A1|ON|ONCE%0D%0A");
  host_.ClearMessages();
  clock.RunFor(10 * kMinuteMs);
  std::vector<Send> refused = Sends();
  // The every request is offered once and waits out its timeout; then the
  // once request is offered again on every pass, never faster.
  ASSERT_GT(refused.size(), 11'000u);
  EXPECT_LE(refused.size(), 10 * kMinuteMs / 50 + 1);
  EXPECT_EQ(refused[0].bytes, "E");
  for (std::size_t i = 1; i < refused.size(); ++i) {
    EXPECT_EQ(refused[i].bytes, "ON");
    ASSERT_GE(refused[i].at - refused[i - 1].at, 50u) << "offer " << i;
  }
  EXPECT_LE(host_.CopyData().size() + host_.Posted().size(), 1u) << "no log line per refused offer";

  // The host takes requests again: the once request goes out once, the
  // every request resumes its period of a second.
  SendRecorder::Instance().Clear();
  clock.RunFor(10'000);
  std::map<std::string, int> taken;
  for (const Send& s : Sends()) ++taken[s.bytes];
  EXPECT_EQ(taken["ON"], 1);
  EXPECT_GE(taken["E"], 9);
  EXPECT_LE(taken["E"], 10);
}

// A day that straddles the wrap: two every-requests and a daily time slot.
// Each period is the same before, across and after the wrap (a pass or two
// later when the other request holds the scheduler), and noon comes once.
TEST_F(RequestsOverTimeTest, ADayAcrossTheWrapKeepsEveryPeriodAndTheTimeSlot) {
  WrapClock clock(0u - static_cast<uint32_t>(12 * kHourMs), 18);  // 18:00, the counter wraps at 06:00
  Start(clock, "1|A|EVERY-10-1%0D%0A1|B|EVERY-7-1%0D%0A1|NOON|TIME-12:00:00%0D%0A");
  clock.RunFor(24 * kHourMs);
  std::map<std::string, std::vector<uint64_t>> at;
  for (const Send& s : Sends()) at[s.bytes].push_back(s.at);
  for (const auto& [name, period] : std::map<std::string, uint64_t>{{"A", 10'000}, {"B", 7'000}}) {
    SCOPED_TRACE(name);
    const std::vector<uint64_t>& t = at[name];
    ASSERT_GT(t.size(), 24 * kHourMs / (period + 150));
    std::size_t acrossTheWrap = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
      ASSERT_GT(t[i] - t[i - 1], period) << "send " << i;
      ASSERT_LE(t[i] - t[i - 1], period + 150) << "send " << i;
      acrossTheWrap += t[i - 1] < 12 * kHourMs && t[i] >= 12 * kHourMs;
    }
    EXPECT_EQ(acrossTheWrap, 1u);
  }
  ASSERT_EQ(at["NOON"].size(), 1u);
  EXPECT_GE(at["NOON"][0], 18 * kHourMs);
  EXPECT_LT(at["NOON"][0], 18 * kHourMs + 10'000) << "within its ten seconds";
}

}  // namespace
}  // namespace vorlane::testing
