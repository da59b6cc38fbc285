// Log lines of data calls while the host's window hangs or answers from a
// thread of its own: the data calls go on, the lines queue up to the bound
// (the latest 101), and none is lost or doubled below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "support/loaded_module.h"

namespace vorlane::testing {
namespace {

using platform::posix::FakeHostWindow;

// An instance whose every packet logs one line: its item wants an integer
// and gets the packet's text, which names the packet (its default 0
// converts, so one line per packet).
class LoggingInstance {
 public:
  LoggingInstance() { EXPECT_TRUE(module_.Start("Parser config=N|N|2|Integer|||;|1|0|||%0D%0A\r\n")); }
  FakeHostWindow& host() { return module_.host; }

  // Sends one packet; the number of rows it gave.
  int Packet(const std::string& name, uint32_t client = 0) {
    Params p;
    std::string bytes = name + "\r";
    VlCallRec r = module_.Data(p.get(), bytes, client);
    if (ProcessData(&r) <= 0 || V(r.ResultKind) != VL_RESULTKIND_ROWS) return 0;
    auto* rows = reinterpret_cast<VlParamsList*>(V(r.ResultValue));
    int n = 0;
    for (int i = 0; i < rows->Count; ++i) n += sdk::ItemName(rows->Items[i]) == VL_NEW_ROW;
    return n;
  }
  // The queued lines GetLogEx hands over (empty when it has none).
  std::vector<std::string> Drain() {
    VlCallRec r = Rec(module_.id);
    std::vector<char> buffer(64 * 1024);
    r.Data = buffer.data();
    r.DataSize = static_cast<int32_t>(buffer.size());
    int32_t n = GetLogEx(&r);
    return base::SplitLines(std::string(buffer.data(), static_cast<std::size_t>(std::max(n, 0))));
  }

 private:
  LoadedModule module_;
};

// The packet a log line names, or "" for another line.
std::string PacketOf(const std::string& line) {
  std::size_t open = line.find('\''), close = line.rfind('\'');
  return open == std::string::npos || close <= open ? "" : line.substr(open + 1, close - open - 1);
}

std::vector<std::string> Lines(const platform::posix::CopyDataMessage& m) {
  return m.kind == 1 ? base::SplitLines(m.bytes) : std::vector<std::string>{m.bytes};
}

TEST(HostMessagingHangTest, AHungWindowCostsEachLineOneTimeoutAndKeepsTheLatest101CountingTheDropped) {
  VirtualClock clock;
  LoggingInstance module;
  FakeHostWindow& host = module.host();
  host.SetMode(FakeHostWindow::Mode::Hang);
  uint64_t sleptBefore = clock.slept();
  int rows = 0;
  for (int i = 0; i < 150; ++i) rows += module.Packet("p" + std::to_string(i));
  EXPECT_EQ(rows, 150) << "every data call returned its row while the host hung";
  EXPECT_EQ(clock.slept() - sleptBefore, 150u * 1000u) << "one send timeout per line, no more";
  EXPECT_TRUE(host.CopyData().empty());
  int waiting = 0;
  for (const auto& m : host.Posted()) waiting += m.message == VL_WM_LOG_WAITING;
  EXPECT_EQ(waiting, 150) << "each queued line announced";

  // The host comes back: the next line sends the queue first, in order.
  host.SetMode(FakeHostWindow::Mode::Accept);
  EXPECT_EQ(module.Packet("last"), 1);
  auto sent = host.CopyData();
  ASSERT_EQ(sent.size(), 2u);
  std::vector<std::string> batch = Lines(sent[0]);
  ASSERT_EQ(batch.size(), 102u) << "the bound: the latest 101 lines, after the count of the dropped";
  EXPECT_NE(batch[0].find("49 earlier log lines were dropped"), std::string::npos) << batch[0];
  for (int i = 0; i < 101; ++i) EXPECT_EQ(PacketOf(batch[i + 1]), "p" + std::to_string(49 + i));
  EXPECT_EQ(PacketOf(sent[1].bytes), "last");
  EXPECT_TRUE(module.Drain().empty());
}

// Four host threads send packets on clients of their own; the host's own
// thread answers message 1809 with GetLogEx and keeps switching its window
// between answering and refusing.  Fewer lines than the bound: every line
// arrives exactly once, by copy-data or by GetLogEx.
TEST(HostMessagingConcurrencyTest, LinesReachAHostAnsweringOnItsOwnThreadExactlyOnce) {
  LoggingInstance module;
  FakeHostWindow& host = module.host();
  constexpr int kThreads = 4, kPackets = 24;  // 96 lines, under the bound of 100
  std::atomic<int> running{kThreads};
  std::map<std::string, int> received;
  auto take = [&](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) ++received[PacketOf(l)];
  };
  std::thread hostThread([&] {
    std::size_t seenPosts = 0, seenCopies = 0;
    bool answering = true;
    for (;;) {
      bool last = running.load() == 0;
      auto posted = host.Posted();
      bool waiting = false;
      for (; seenPosts < posted.size(); ++seenPosts) waiting |= posted[seenPosts].message == VL_WM_LOG_WAITING;
      if (waiting || last) take(module.Drain());
      auto copies = host.CopyData();
      for (; seenCopies < copies.size(); ++seenCopies) take(Lines(copies[seenCopies]));
      if (last) break;
      answering = !answering;
      host.SetMode(answering ? FakeHostWindow::Mode::Accept : FakeHostWindow::Mode::Refuse);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> senders;
  std::atomic<int> rows{0};
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPackets; ++i)
        rows += module.Packet("t" + std::to_string(t) + "-" + std::to_string(i), static_cast<uint32_t>(t + 1));
      --running;
    });
  for (auto& s : senders) s.join();
  hostThread.join();
  EXPECT_EQ(rows.load(), kThreads * kPackets);
  int lines = 0;
  for (const auto& [packet, count] : received) {
    EXPECT_EQ(count, 1) << packet;
    lines += count;
  }
  EXPECT_EQ(lines, kThreads * kPackets) << "no line lost";
}

}  // namespace
}  // namespace vorlane::testing
