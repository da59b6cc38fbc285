#include "base/thread_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vorlane::plugin {
namespace {

struct Counted {
  explicit Counted(std::atomic<int>& live) : live_(live) { ++live_; }
  ~Counted() { --live_; }
  std::atomic<int>& live_;
};

TEST(RwLockTest, ReadersShareAndReaderCanUpgradeAndKeepItsRead) {
  base::ThreadObjectList<int> list(false);
  int a = 1, b = 2;
  list.BeginRead();
  // Count takes only the read lock, so another thread gets it meanwhile.
  std::thread other([&] { EXPECT_EQ(list.Count(), 0); });
  other.join();
  base::ObjectList<int>& l = list.BeginWrite();
  l.Add(&a);
  list.EndWrite();
  // Still a reader: a writer on another thread must wait for EndRead.
  std::atomic<bool> written{false};
  std::thread writer([&] {
    list.Add(&b);
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(written.load());
  EXPECT_EQ(list.Unlocked().Count(), 1);
  list.EndRead();
  writer.join();
  EXPECT_EQ(list.Count(), 2);
}

TEST(RwLockTest, ConcurrentUpgradersNeitherDeadlockNorLoseWrites) {
  // Every thread reads, finds its key missing, upgrades and adds it: the
  // look-up-then-create pattern of the registries.
  base::RwLock lock;
  std::vector<int> keys;
  constexpr int kThreads = 8, kRounds = 200;
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        int key = r;  // all threads race for the same keys
        base::ReadGuard read(lock);
        bool found = std::find(keys.begin(), keys.end(), key) != keys.end();
        if (!found) {
          base::WriteGuard write(lock);
          if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
            ++created;
          }
        }
        (void)t;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(created.load(), kRounds);
  EXPECT_EQ(keys.size(), static_cast<size_t>(kRounds));
}

TEST(RwLockTest, BeginWriteReportsAnInterveningWriter) {
  base::RwLock lock;
  std::atomic<bool> otherWrote{false};
  for (int round = 0; round < 20; ++round) {
    otherWrote = false;
    lock.BeginRead();
    std::thread other([&] {
      base::WriteGuard g(lock);  // waits for this thread's read
      otherWrote = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Upgrading gives the read up; the waiting writer may get in first, and
    // then BeginWrite must say so.
    bool clean = lock.BeginWrite();
    EXPECT_EQ(clean, !otherWrote.load());
    lock.EndWrite();
    lock.EndRead();
    other.join();
  }
}

TEST(RwLockTest, NestedTakesOnOneThread) {
  base::RwLock lock;
  lock.BeginWrite();
  lock.BeginRead();   // the writer reads freely
  lock.BeginWrite();  // and writes again
  lock.EndWrite();
  lock.EndRead();
  lock.EndWrite();
  std::thread other([&] {
    base::WriteGuard g(lock);  // the lock is free again
  });
  other.join();
}

TEST(ThreadObjectListTest, OwningListFreesOnRemoveClearAndDestroy) {
  std::atomic<int> live{0};
  {
    base::ThreadObjectList<Counted> list(true);
    for (int i = 0; i < 4; ++i) list.Add(new Counted(live));
    EXPECT_EQ(live.load(), 4);
    list.LockList().Delete(0);
    list.UnlockList();
    EXPECT_EQ(live.load(), 3);
    Counted* taken = list.LockList().Extract(0);
    list.UnlockList();
    EXPECT_EQ(live.load(), 3);
    delete taken;
    EXPECT_EQ(live.load(), 2);
  }
  EXPECT_EQ(live.load(), 0);
  std::atomic<int> kept{0};
  Counted c(kept);
  {
    base::ThreadObjectList<Counted> borrowed(false);
    borrowed.Add(&c);
    borrowed.Clear();
  }
  EXPECT_EQ(kept.load(), 1);
}

TEST(ThreadStringListTest, SetTextSplitsAtEveryLineBreakAndJoinsWithCrLf) {
  base::ThreadStringList list;
  list.SetText("alpha\r\nbeta");
  EXPECT_EQ(list.Text(), "alpha\r\nbeta\r\n");
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"\n\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(base::SplitLines(c.text), c.lines) << c.text;
}

TEST(ThreadStringListTest, LineViewsPointIntoTheTextAtTheSameLines) {
  const std::string text = "a\rbc\n\r\nd";
  const std::vector<std::string_view> views = base::SplitLineViews(text);
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), base::SplitLines(text));
  EXPECT_EQ(views[1].data(), text.data() + 2);
  EXPECT_EQ(views[3].data(), text.data() + 7);
}

}  // namespace
}  // namespace vorlane::plugin
