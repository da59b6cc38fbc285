// The sweep of idle clients runs on the timer thread while host threads
// feed the same clients: with virtual time jumping past the idle limit, the
// sweep takes clients away between calls, never from under a call.  Runs
// under ThreadSanitizer (the ParserClient* filter).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/timer.h"
#include "support/loaded_module.h"

namespace vorlane::testing {
namespace {

TEST(ParserClientConcurrentSweepTest, ClientsSweptBetweenCallsLoseNoPacket) {
  VirtualClock clock;
  LoadedModule module;
  ASSERT_TRUE(module.Start("Parser config=S|S|2|Integer|||;|2||||%0D%0A\r\n"));

  constexpr int kThreads = 4, kPackets = 400;
  std::atomic<int> running{kThreads};
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPackets; ++i) {
        std::string bytes = std::to_string(t) + ";" + std::to_string(i) + "\r";
        Params p;
        VlCallRec r = module.Data(p.get(), bytes, static_cast<uint32_t>(t + 1));
        if (ProcessData(&r) <= 0 || V(r.ResultKind) != VL_RESULTKIND_ROWS) continue;
        auto* rows = reinterpret_cast<VlParamsList*>(V(r.ResultValue));
        sdk::Variant v;
        sdk::GetValue(rows, "S", v.get());
        seen[t].push_back(static_cast<int>(sdk::VariantToInt(v.get())));
      }
      --running;
    });
  // The timer thread: each step is a third of the idle limit, so a client
  // that sent nothing for three steps is swept.
  int steps = 0;
  while (running.load() > 0) {
    clock.Advance(20000);
    platform::Timers().FireDue();
    ++steps;
    std::this_thread::yield();
  }
  for (auto& s : senders) s.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPackets)) << "client " << t + 1;
    for (int i = 0; i < kPackets; ++i) EXPECT_EQ(seen[t][i], i);
  }
  EXPECT_GT(steps, 3) << "the sweep ran while the calls did";
}

}  // namespace
}  // namespace vorlane::testing
