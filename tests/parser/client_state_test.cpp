/*
 * Pins down the receive side of the parser: a bounded byte FIFO, the client state that wraps one,
 * and the list that finds, creates and sweeps clients. Two helpers build a call record and read a
 * buffer back as a string, so that the tests can compare plain text. Client lookups run under a
 * read guard taken by the caller. Idle times are measured against a virtual clock, which a test
 * has to set before the step whose time it wants to check.
 */
#include "parser/client_state.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace vorlane::plugin {
namespace {

using testing::Rec;
using testing::VirtualClock;

// strncpy pads a short name with NULs up to the field size, but a name that fills the field gets
// no terminator, so a reader has to stop at the field size as well.
VlCallRec ClientRec(uint32_t clientId, const char* name = "") {
  VlCallRec r = Rec(1);
  r.ClientID = clientId;
  r.DataSourceID = 9;
  std::strncpy(r.ClientName, name, sizeof r.ClientName);
  return r;
}

// The bytes are copied while `hold` is still in scope, so the returned string does not depend on
// it.
std::string Contents(const base::FifoStream& s) {
  auto hold = s.Hold();
  return std::string(reinterpret_cast<const char*>(hold.data()), hold.size());
}

TEST(FifoStreamTest, OverwriteDropsAtLeastAChunkOfTheOldest) {
  base::FifoStream s(65535, 64, true);
  std::vector<unsigned char> first(65500);
  // The values wrap every 256 bytes, so near the front a byte's value equals its old offset. That
  // makes the first surviving byte tell how many were dropped.
  std::iota(first.begin(), first.end(), 0);
  s.Write(first.data(), first.size());
  // 35 bytes are free, so 100 more need 65 dropped. That is above the 64-byte chunk, so exactly 65
  // go and 65435 + 100 fill the buffer again.
  std::vector<unsigned char> more(100, 0xEE);
  s.Write(more.data(), more.size());
  EXPECT_EQ(s.Size(), 65535u);
  auto hold = s.Hold();
  EXPECT_EQ(hold.data()[0], static_cast<unsigned char>(65)) << "the oldest 65 bytes were dropped";
  EXPECT_EQ(hold.data()[65535 - 100], 0xEE);
}

TEST(FifoStreamTest, SmallOverflowStillDropsAWholeChunk) {
  base::FifoStream s(100, 64, true);
  std::string a(100, 'a');
  s.Write(a.data(), a.size());
  EXPECT_EQ(s.FreeSpace(), 0u) << "filled to exactly its capacity";
  // One byte would be enough, yet a whole chunk of 64 goes: 100 - 64 + 1 = 37.
  s.Write("b", 1);
  EXPECT_EQ(s.Size(), 37u);
  EXPECT_EQ(Contents(s), std::string(36, 'a') + "b");
}

TEST(FifoStreamTest, WriteLargerThanCapacityKeepsTheNewestBytes) {
  base::FifoStream s(10, 64, true);
  s.Write("old", 3);
  std::string big = "0123456789ABCDEFGHIJ";
  // Only the last 10 of the 20 bytes fit, and the earlier "old" goes as well.
  s.Write(big.data(), big.size());
  EXPECT_EQ(Contents(s), "ABCDEFGHIJ");
}

TEST(FifoStreamTest, WithoutOverwriteAFullBufferRefuses) {
  base::FifoStream s(4, 64, false);
  s.Write("abcd", 4);
  // Caught by hand because the message text matters too. The refused write must leave the four
  // bytes as they were.
  try {
    s.Write("e", 1);
    FAIL() << "no error";
  } catch (const base::EFIFOStream& e) {
    EXPECT_STREQ(e.what(), "Buffer over-run.");
  }
  EXPECT_EQ(Contents(s), "abcd");
  s.Discard(2);
  EXPECT_EQ(Contents(s), "cd");
  // Discarding more than is held empties the buffer and is no error.
  s.Discard(99);
  EXPECT_EQ(s.Size(), 0u);
}

// The name is cut at its last "." or ":", whichever comes later, so "a:b.c" loses only ".c". With
// neither in it the short name is empty.
TEST(ParserClientTest, ShortNames) {
  struct Case {
    const char* name;
    const char* shortName;
  } cases[] = {
      {"192.168.1.20:5000", "192.168.1.20"},
      {"host.example.com", "host.example"},
      {"COM1", ""},
      {"", ""},
      {"a:b.c", "a:b"},
  };
  for (const Case& c : cases) EXPECT_EQ(parser::ShortClientName(c.name), c.shortName) << c.name;
}

TEST(ParserClientTest, CreationTakesTheRecordAndCapacity) {
  VlCallRec r = ClientRec(5, "10.0.0.1:80");
  parser::AsciiClientState ascii(testing::ClientOf(r));
  EXPECT_EQ(ascii.Capacity, 65535);
  EXPECT_EQ(ascii.Buffer.Capacity(), 65535u);
  EXPECT_EQ(ascii.ClientID, 5u);
  EXPECT_EQ(ascii.DataSourceID, 9u);
  EXPECT_EQ(ascii.ShortName, "10.0.0.1");
  EXPECT_TRUE(ascii.WaitingForStart);
  // The base class brings its own smaller buffer, so the 65535 above belongs to the ASCII client.
  parser::ClientState plain(testing::ClientOf(r));
  EXPECT_EQ(plain.Buffer.Capacity(), 16384u);
  // A name of exactly 50 characters has no NUL to end it.
  std::memset(r.ClientName, 'x', sizeof r.ClientName);
  parser::ClientState full(testing::ClientOf(r));
  EXPECT_EQ(full.ClientName, std::string(50, 'x'));
}

TEST(ParserClientTest, FindBytesBounds) {
  VlCallRec r = ClientRec(1);
  parser::ClientState c(testing::ClientOf(r));
  c.AppendText("abcabc");
  // Positions count from the front of the buffer, not from `start`: "abc" searched from 1 is found
  // at 3. A negative start counts as 0, and an empty pattern is not found.
  struct Case {
    const char* pattern;
    int32_t count, start, position;
  } cases[] = {
      {"abc", 3, 0, 0}, {"abc", 3, 1, 3}, {"abc", 3, 4, -1}, {"c", 1, 5, 5},
      {"c", 1, 6, -1},  {"abc", 0, 0, -1}, {"abcabcd", 7, 0, -1}, {"ca", 2, -3, 2},
  };
  for (const Case& k : cases)
    EXPECT_EQ(c.FindBytes(k.pattern, k.count, k.start), k.position) << k.pattern << "@" << k.start;
}

TEST(ParserClientTest, AppendRefreshesActivityUnlessStale) {
  VirtualClock clock;
  VlCallRec r = ClientRec(1);
  parser::ClientState c(testing::ClientOf(r));
  EXPECT_EQ(c.LastActivity, 0u);
  clock.Set(5000);
  c.AppendBytes("x", 1);
  EXPECT_EQ(c.LastActivity, 5000u);
  clock.Set(6000);
  // Going stale stamps the current time once. Later appends still store their bytes but leave that
  // stamp alone, so the client can age out.
  c.SetStale(true);
  EXPECT_EQ(c.LastActivity, 6000u);
  clock.Set(7000);
  c.AppendText("y");
  EXPECT_EQ(c.LastActivity, 6000u);
  // A null pointer with a negative count adds nothing: the size stays at the two bytes "x" and
  // "y".
  c.AppendBytes(nullptr, -5);
  EXPECT_EQ(c.Buffer.Size(), 2u);
}

TEST(ParserClientTest, OneClientPerIdNamedAfterTheFirstCall) {
  parser::ClientStateList list(true);
  VlCallRec first = ClientRec(3, "first:1");
  VlCallRec second = ClientRec(3, "second:2");
  // Held to the end of the test, which is why the count below is read through Unlocked().
  base::ReadGuard read(list.Lock());
  parser::ClientState* a = parser::FindOrCreateClient(list, testing::ClientOf(first), &parser::AsciiClientState::Create);
  parser::ClientState* b = parser::FindOrCreateClient(list, testing::ClientOf(second), &parser::AsciiClientState::Create);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->ClientName, "first:1");
  VlCallRec other = ClientRec(4);
  // Without a factory the call is a pure lookup: id 4 is unknown, so nothing is created and the
  // count stays at 1.
  EXPECT_EQ(parser::FindOrCreateClient(list, testing::ClientOf(other), nullptr), nullptr);
  EXPECT_EQ(list.Unlocked().Count(), 1);
}

TEST(ParserClientTest, ConcurrentFirstCallsShareOneClient) {
  parser::ClientStateList list(true);
  std::vector<std::thread> threads;
  // Sized up front so that each thread writes its own element and needs no lock for it.
  std::vector<parser::ClientState*> found(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      VlCallRec r = ClientRec(42);
      // Read guards do not exclude one another, so the lookup itself has to settle which thread's
      // client is kept.
      base::ReadGuard read(list.Lock());
      found[t] = parser::FindOrCreateClient(list, testing::ClientOf(r), &parser::AsciiClientState::Create);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(list.Count(), 1);
  for (auto* f : found) EXPECT_EQ(f, found[0]);
}

TEST(ParserClientTest, SweepRemovesClientsIdleForMoreThanAMinute) {
  VirtualClock clock;
  parser::ClientStateList list(true);
  auto add = [&](uint32_t id, uint32_t activity) {
    VlCallRec r = ClientRec(id);
    auto* c = new parser::AsciiClientState(testing::ClientOf(r));
    c->SetLastActivity(activity);
    list.Add(c);
  };
  clock.Set(100000);
  add(1, 40000);  // idle exactly 60000 ms: stays
  add(2, 39999);  // one more: goes
  add(3, 99000);
  EXPECT_TRUE(parser::SweepIdleClients(list)) << "two clients left, sweep again";
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Unlocked()[0]->ClientID, 1u);
  EXPECT_EQ(list.Unlocked()[1]->ClientID, 3u);
  // Client 1 is now idle for 100000 ms and goes, client 3 for 41000 ms and stays.
  clock.Set(140000);
  EXPECT_FALSE(parser::SweepIdleClients(list)) << "one client left, the timer stays off";
  EXPECT_EQ(list.Count(), 1);
  // Idle time wraps with the 32-bit tick count.
  add(4, 0xFFFFFF00u);
  // In unsigned 32-bit arithmetic 0x100 - 0xFFFFFF00 is 0x200, an idle time of 512 ms, so client 4
  // must survive.
  clock.Set(0x100);
  parser::SweepIdleClients(list);
  bool kept = false;
  for (auto* c : list.Unlocked()) kept |= c->ClientID == 4;
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace vorlane::plugin
