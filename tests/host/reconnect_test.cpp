// Reopening a device: the pauses between attempts, one report per outage
// and per recovery however many attempts fail, and no writes while away.
#include <gtest/gtest.h>

#include <deque>

#include "sources/reconnect.h"

namespace vlhost {
namespace {

// A channel that plays a list of read results, then ends.
class Scripted : public io::Channel {
 public:
  explicit Scripted(std::deque<io::ReadResult> script) : script_(std::move(script)) {}
  io::ReadResult Read(void*, std::size_t, uint32_t) override {
    if (script_.empty()) return {io::ReadResult::End, 0, {}};
    io::ReadResult r = script_.front();
    script_.pop_front();
    return r;
  }
  bool Write(const void*, std::size_t, std::string&) override { return true; }
  bool Writable() const override { return true; }

 private:
  std::deque<io::ReadResult> script_;
};

TEST(Reconnect, PausesGrowFromHalfASecondToThirtySeconds) {
  Backoff b;
  std::vector<uint32_t> got;
  for (int i = 0; i < 9; ++i) got.push_back(b.Next());
  EXPECT_EQ(got, (std::vector<uint32_t>{500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  b.Reset();
  EXPECT_EQ(b.Next(), 500u);
}

TEST(Reconnect, OneReportPerOutageAndRecoveryWhateverTheFailedAttempts) {
  uint64_t now = 0;
  ReconnectClock clock;
  clock.now = [&] { return now; };
  clock.sleep = [&](uint32_t ms) { now += ms; };
  int opens = 0, failOpens = 3;
  std::vector<uint64_t> attempts;
  std::vector<std::string> events;
  ReconnectingChannel c(
      std::make_unique<Scripted>(std::deque<io::ReadResult>{{io::ReadResult::Data, 3, {}}, {io::ReadResult::Error, 0, "reset"}}),
      [&]() -> std::unique_ptr<io::Channel> {
        attempts.push_back(now);
        if (++opens <= failOpens) throw HostError(kExitSource, "cannot connect");
        return std::make_unique<Scripted>(std::deque<io::ReadResult>{{io::ReadResult::Data, 5, {}}});
      },
      {[&](const std::string& why, bool) { events.push_back("lost: " + why); }, [&](bool) { events.push_back("back"); }},
      clock);
  char buf[16];
  EXPECT_EQ(c.Read(buf, sizeof buf, 100).kind, io::ReadResult::Data);
  EXPECT_EQ(c.Read(buf, sizeof buf, 100).kind, io::ReadResult::Timeout);  // the loss
  std::string error;
  EXPECT_FALSE(c.Write("x", 1, error));
  EXPECT_FALSE(error.empty());
  io::ReadResult r;
  for (int i = 0; i < 200 && r.kind != io::ReadResult::Data; ++i) r = c.Read(buf, sizeof buf, 100);
  ASSERT_EQ(r.kind, io::ReadResult::Data);
  EXPECT_EQ(r.count, 5u);
  EXPECT_TRUE(c.Write("x", 1, error));
  // After the loss at 0: 0.5 s, then 1, 2 and 4 s later.
  EXPECT_EQ(attempts, (std::vector<uint64_t>{500, 1500, 3500, 7500}));
  EXPECT_EQ(events, (std::vector<std::string>{"lost: reset", "back"}));
  // The second outage starts again from half a second.
  attempts.clear();
  EXPECT_EQ(c.Read(buf, sizeof buf, 100).kind, io::ReadResult::Timeout);  // end of the second channel
  uint64_t lostAt = now;
  for (int i = 0; i < 20 && attempts.empty(); ++i) c.Read(buf, sizeof buf, 100);
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0] - lostAt, 500u);
  EXPECT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2], "lost: the device went away");
}

// A server that accepts and closes at once: each reopen succeeds, but no
// data comes, so the pauses keep growing and the repeats are marked; data
// on a reopen starts the pauses from half a second again.
TEST(Reconnect, ADeviceThatClosesAtOnceIsReopenedLessAndLessOften) {
  uint64_t now = 0;
  ReconnectClock clock;
  clock.now = [&] { return now; };
  clock.sleep = [&](uint32_t ms) { now += ms; };
  std::vector<uint64_t> attempts;
  std::vector<std::string> events;
  int opens = 0;
  ReconnectingChannel c(
      std::make_unique<Scripted>(std::deque<io::ReadResult>{{io::ReadResult::Data, 3, {}}}),
      [&]() -> std::unique_ptr<io::Channel> {
        attempts.push_back(now);
        // The sixth connection gives data before it closes.
        if (++opens == 6) return std::make_unique<Scripted>(std::deque<io::ReadResult>{{io::ReadResult::Data, 2, {}}});
        return std::make_unique<Scripted>(std::deque<io::ReadResult>{});
      },
      {[&](const std::string&, bool repeated) { events.push_back(repeated ? "lost again" : "lost"); },
       [&](bool repeated) { events.push_back(repeated ? "back again" : "back"); }},
      clock);
  char buf[16];
  for (int i = 0; i < 2000 && attempts.size() < 8; ++i) c.Read(buf, sizeof buf, 100);
  ASSERT_EQ(attempts.size(), 8u);
  std::vector<uint64_t> pauses;
  for (std::size_t i = 1; i < attempts.size(); ++i) pauses.push_back(attempts[i] - attempts[i - 1]);
  // 1, 2, 4, 8 s between the empty connections; after the one with data
  // (the sixth) the pause is half a second again, then a second.
  EXPECT_EQ(pauses, (std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 500, 1000}));
  EXPECT_EQ(events, (std::vector<std::string>{"lost", "back", "lost again", "back again", "lost again", "back again",
                                              "lost again", "back again", "lost again", "back again", "lost again",
                                              "back again", "lost", "back", "lost again", "back again"}))
      << events.size();
}

}  // namespace
}  // namespace vlhost
