// The request scheduler of one worker in virtual time: the send
// times of its edge cases, the byte step, retries, the port-opening reset,
// and the date/time macros.
#include "module/data_source_worker.h"
#include "query/request_scheduler.h"

#include <gtest/gtest.h>

#include "platform/posix/host_window.h"
#include "support/query_support.h"
#include "support/test_support.h"

namespace vorlane::query {
namespace {

using testing::AdvancingClock;
using testing::SendCall;
using testing::SendRecorder;

class SchedulerTest : public ::testing::Test {
 protected:
  // 11:59:50.000 at the start, so time slots at noon come 10 s in.
  AdvancingClock clock_{{2024, 2, 3, 11, 59, 50, 0, 6}};
  platform::posix::FakeHostWindow host_;
  VlCallRec ownerRec_ = testing::Rec(1);
  plugin::ModuleBase owner_{&ownerRec_};
  std::unique_ptr<module::DataSourceWorker> worker_;
  SendWarning warning_;
  uint32_t t0_ = 0;

  void SetUp() override {
    SendRecorder::Instance().Clear();
    owner_.HostWindow = host_.handle();
    owner_.HostTag = 0x77;
    owner_.SendData = &SendRecorder::Data;
    owner_.SendByte = &SendRecorder::Byte;
    owner_.ModuleState[VL_MTT_DATA_QUERY] = true;
    worker_ = std::make_unique<module::DataSourceWorker>(owner_, [] { return nullptr; },
                                                      parser::SourceIdentity{7, "COM1", "Port COM1"});
    worker_->OnQueueTimer = [this](RequestQueue& w) { ProcessRequestQueue(w, false, warning_); };
  }
  void TearDown() override { worker_.reset(); }

  // Compiles the definitions into the worker's list and restarts its
  // scheduler, as an apply does; t0_ is that moment.
  void Define(const std::string& text, uint32_t minInterval = 0) {
    // The clock in force: a case may run on a clock of its own.
    BuildRequestList(worker_->RequestList, text, {false, Stamp(platform::Clock().TickCount())});
    worker_->MinRequestInterval = minInterval;
    t0_ = platform::Clock().TickCount();
    RestartScheduler(*worker_, warning_);
  }
  // Send times relative to t0_, with the bytes: "A@0", "B@350".
  std::vector<std::string> Sent(const std::string& function = "fSendData") {
    std::vector<std::string> out;
    for (const SendCall& c : SendRecorder::Instance().Calls())
      if (c.function == function) out.push_back(c.bytes + "@" + std::to_string(c.tick - t0_));
    return out;
  }
  void Answer() {
    RequestAnswered(*worker_);
    ProcessRequestQueue(*worker_, false, warning_);
  }
};

TEST_F(SchedulerTest, TwoEveryRequestsKeepTheMinimalIntervalBetweenCycles) {
  Define("1|A|EVERY-1-1\r\n1|B|EVERY-1-1", 300);
  clock_.RunFor(2500);
  // A at once; its cycle ends on the next pass (50 ms), B 300 ms after that;
  // each again about every second.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A@0", "B@350", "A@1050", "B@1400", "A@2100", "B@2450"}));
}

TEST_F(SchedulerTest, EveryRequestsAreSentOnTheFirstPassWhateverTheUptime) {
  // Right after the system started the tick count is below the period; a
  // LastTick of 0 still means "never sent".
  clock_.Advance(0u - clock_.TickCount() + 5);  // tick 5
  Define("1|A|EVERY-1-2");
  clock_.RunFor(100);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A@0"}));
}

TEST_F(SchedulerTest, TimeoutEndsByTheAnswerOrByTime) {
  struct Case {
    const char* what;
    uint32_t minInterval;
    bool answer;
    std::vector<std::string> sent;
  } cases[] = {
      {"answered after 400 ms: B right after the answer", 0, true, {"A@0", "B@400"}},
      {"answered, minimal interval 300: B 300 ms after the answer", 300, true, {"A@0", "B@700"}},
      {"no answer: B once 2000 ms have passed", 0, false, {"A@0", "B@2050"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendRecorder::Instance().Clear();
    Define("1|A|EVERY-5-1,TIMEOUT-2000\r\n1|B|ONCE", c.minInterval);
    clock_.RunFor(400);
    if (c.answer) Answer();
    clock_.RunFor(2000);
    EXPECT_EQ(Sent(), c.sent);
    clock_.RunFor(5000);  // A's period ends; B was a once request
  }
}

TEST_F(SchedulerTest, AnyPacketAnswersTheWaitingRequestButNoOther) {
  Define("1|A|ONCE,TIMEOUT-5000\r\n1|B|ONCE");
  clock_.RunFor(100);
  Answer();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A@0", "B@100"}));
  clock_.RunFor(50);  // B's cycle ends: the scheduler waits for nothing
  EXPECT_EQ(worker_->QueueTag.load(), -1);
  uint32_t cycle = worker_->LastCycleTick;
  RequestAnswered(*worker_);  // a packet nobody asked for
  EXPECT_EQ(worker_->LastCycleTick.load(), cycle);
}

TEST_F(SchedulerTest, TimeSlots) {
  // The clock starts at 11:59:50: noon is 10 s in.
  struct Case {
    const char* what;
    std::string definitions;
    uint32_t minInterval;
    uint32_t firstPassAt;  // ms after the start when the scheduler starts
    std::vector<std::string> sent;
  } cases[] = {
      {"inside the window: once", "1|T|TIME-12:00:00", 0, 0, {"T@10000"}},
      {"first seen 3 s late: still sent", "1|T|TIME-12:00:00", 0, 13000, {"T@0"}},
      {"first seen 11 s late: never", "1|T|TIME-12:00:00", 0, 21000, {}},
      {"due while waiting: sent when the wait ends", "1|T|TIME-12:00:00;12:00:02,TIMEOUT-3000", 0, 0,
       {"T@10000", "T@13100"}},
      {"due while waiting past its window: not sent", "1|T|TIME-12:00:00;12:00:02,TIMEOUT-15000", 0, 0,
       {"T@10000"}},
      {"due while the minimal interval runs: done, never sent", "1|E|EVERY-1-3\r\n1|T|TIME-12:00:00", 20000,
       9000, {"E@0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvancingClock clock{{2024, 2, 3, 11, 59, 50, 0, 6}};
    SendRecorder::Instance().Clear();
    worker_ = std::make_unique<module::DataSourceWorker>(owner_, [] { return nullptr; },
                                                      parser::SourceIdentity{7, "COM1", "Port COM1"});
    worker_->OnQueueTimer = [this](RequestQueue& w) { ProcessRequestQueue(w, false, warning_); };
    clock.Advance(c.firstPassAt);
    Define(c.definitions, c.minInterval);
    clock.RunFor(60000);
    EXPECT_EQ(Sent(), c.sent);
    worker_.reset();
  }
}

TEST_F(SchedulerTest, ByteDelaySendsByteByByteAndTheTimeoutCountsFromTheLastByte) {
  Define("1|ABCDE|ONCE,DELAY-20,TIMEOUT-100\r\n1|N|ONCE");
  clock_.RunFor(1000);
  EXPECT_EQ(Sent("fSendByte"), (std::vector<std::string>{"A@0", "B@20", "C@40", "D@60", "E@80"}));
  // The last byte at 80; the timeout passes 100 ms later, at the first pass
  // after that (50 ms apart).
  EXPECT_EQ(Sent("fSendData"), (std::vector<std::string>{"N@230"}));
}

TEST_F(SchedulerTest, AByteTheHostRefusesIsTriedAgainAfter50Ms) {
  Define("1|AB|ONCE,DELAY-20");
  clock_.RunFor(10);
  SendRecorder::Instance().Force(-1);
  clock_.RunFor(100);  // B refused at 20, 70
  SendRecorder::Instance().Force(std::nullopt);
  clock_.RunFor(200);
  EXPECT_EQ(Sent("fSendByte"), (std::vector<std::string>{"A@0", "B@20", "B@70", "B@120"}));
}

TEST_F(SchedulerTest, OnceIsOfferedEvery50MsWhileTheHostRefusesIt) {
  SendRecorder::Instance().Force(-1);
  Define("1|A|ONCE\r\n1|E|EVERY-10-1,TIMEOUT-300");
  clock_.RunFor(200);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A@0", "A@50", "A@100", "A@150", "A@200"}));
  SendRecorder::Instance().Force(std::nullopt);
  SendRecorder::Instance().Clear();
  clock_.RunFor(1000);
  // Accepted at 250; E follows when A's cycle has ended.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A@250", "E@300"}));
}

TEST_F(SchedulerTest, AnEveryRequestTheHostRefusesWaitsForItsTimeout) {
  SendRecorder::Instance().Force(-1);
  Define("1|E|EVERY-1-1,TIMEOUT-300\r\n1|B|ONCE");  // E refused on the first pass
  SendRecorder::Instance().Force(std::nullopt);
  clock_.RunFor(900);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"E@0", "B@350"}));
}

TEST_F(SchedulerTest, PortOpeningMakesEveryOncePortAndEveryRequestDueAgainInOrder) {
  Define("1|P|PORT-OPEN\r\n1|A|ONCE\r\n1|Q|PORT-OPEN\r\n1|E|EVERY-1-3\r\n1|T|TIME-23:00:00\r\n1|K|HOTKEY-K-51");
  clock_.RunFor(1000);
  // The restart clears LastTick up to the first request chosen: the
  // port-open request at the head goes out, Q still waits for a port.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"P@0", "A@50", "E@100"}));
  SendRecorder::Instance().Clear();
  t0_ = clock_.TickCount();
  ResetForPortOpen(*worker_, true);
  clock_.RunFor(1000);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"P@50", "A@100", "Q@150", "E@200"}));
}

TEST_F(SchedulerTest, PortOpeningWhileARequestWaitsStartsOverWithIt) {
  Define("1|A|ONCE,TIMEOUT-5000\r\n1|B|ONCE");
  clock_.RunFor(100);
  t0_ = clock_.TickCount();
  SendRecorder::Instance().Clear();
  ResetForPortOpen(*worker_, true);
  clock_.RunFor(200);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A@50"}));
}

TEST_F(SchedulerTest, HotKeyRequestsAreNeverSentByTheTimer) {
  Define("1|K|HOTKEY-Ctrl+K-404B\r\n1|L|HOTKEY-Ctrl+L-404C,TIMEOUT-10");
  clock_.RunFor(120000);
  EXPECT_TRUE(Sent().empty());
  t0_ = clock_.TickCount();
  ResetForPortOpen(*worker_, true);
  clock_.RunFor(1000);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SchedulerTest, AnInactiveQueryRoleStopsTheTimer) {
  Define("1|E|EVERY-100-0");
  clock_.RunFor(250);
  size_t before = Sent().size();
  owner_.ModuleState[VL_MTT_DATA_QUERY] = false;
  clock_.RunFor(1000);
  EXPECT_FALSE(worker_->Queue.Enabled());
  EXPECT_LE(Sent().size(), before + 1);
  owner_.ModuleState[VL_MTT_DATA_QUERY] = true;
  ResetForPortOpen(*worker_, true);
  clock_.RunFor(60);
  EXPECT_TRUE(worker_->Queue.Enabled());
}

TEST_F(SchedulerTest, MacrosAreExpandedWhenTheSchedulerSends) {
  Define("1|T[[HDZ2]][[NDZ2]]#0D|ONCE,DELAY-1\r\n1|[[SDZ2]]|ONCE");  // at 11:59:50
  clock_.RunFor(100);
  EXPECT_EQ(Sent("fSendByte"), (std::vector<std::string>{"T@0", "1@1", "1@2", "5@3", "9@4", "\r@5"}));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].substr(0, 2), "50");
  base::ReadGuard guard(worker_->RequestList.Lock());
  EXPECT_EQ(worker_->RequestList.Unlocked()[0]->LastSent, "T1159\r");
  EXPECT_EQ(worker_->RequestList.Unlocked()[0]->Data, "T[[HDZ2]][[NDZ2]]\r") << "the definition stays as it is";
}

TEST(MacroTest, ExamplesOfThePart) {
  const platform::LocalDateTime at{2024, 2, 3, 9, 5, 7, 250, 6};
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"T[[HDZ2]][[NDZ2]]", "T0905"},
      {"[[YHZ4]]", "07E8"},
      {"[[U]]", "24"},
      {"[[SDS3]]", "  7"},
      {"[[Z]]", "250"},
      {"[[h]]", "[[h]]"},
      {"[[Y]]-[[M]]-[[D]]", "2024-2-3"},
      {"[[MDZ2]]/[[DDZ2]]", "02/03"},
      {"[[ZHZ4]]", "00FA"},
      {"[[H]][[H]]x[[H]]", "99x9"},
      {"[[HD2]]", "9"},                    // a width without a third letter is ignored
      {"[[HDX2]]", "[[HDX2]]"},            // X is no letter of the set
      {"[[SDZ0]]", "7"},
      {"[[SHZ]]", "7"},
      {"[[NDZ1000]]", std::string(254, '0') + "5"},  // widths stop at 255
      {"[[[[H]]]]", "[[9]]"},
      {"a\r\n[[S]]\x01", "a\r\n7\x01"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandMacros(c.in, at), c.out) << c.in;
  platform::LocalDateTime zero{2000, 1, 1, 0, 0, 0, 0, 6};
  EXPECT_EQ(ExpandMacros("[[HH]][[UDZ2]][[YH]]", zero), "0007D0");
}

TEST_F(SchedulerTest, AHostWithoutSendFunctionsGetsNothingAndOneWarning) {
  owner_.SendData = nullptr;
  owner_.SendByte = nullptr;
  Define("1|A|ONCE\r\n1|B|ONCE,DELAY-10\r\n1|E|EVERY-100-0");
  clock_.RunFor(2000);
  EXPECT_TRUE(SendRecorder::Instance().Calls().empty());
  int warnings = 0;
  for (const auto& m : host_.CopyData())
    if (m.bytes.find("The host exports no fSendData: query requests are not sent") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(host_.CopyData().size(), 1u) << "one line only";
  // The scheduler kept its rhythm rather than stalling on A.
  EXPECT_TRUE(worker_->Queue.Enabled());
}

}  // namespace
}  // namespace vorlane::query
