// Log lines and their queue, as the host's message window sees them.
#include <gtest/gtest.h>

#include "platform/posix/host_window.h"
#include "support/test_support.h"

namespace vorlane::testing {
namespace {

using platform::posix::FakeHostWindow;

class HostMessagingTest : public ::testing::Test {
 protected:
  VirtualClock clock_;
  FakeHostWindow host_;
  uint32_t id_ = NewInstanceId();
  void SetUp() override {
    Params p;
    p.Int("MessagesProcessorHandle", static_cast<int32_t>(host_.handle()));
    VlCallRec r = Rec(id_, p.get());
    r.HostTag = 77;
    p.Text("COMMAND", "LOAD");
    ASSERT_EQ(ExecutePluginCommand(&r), 0);
  }
  ~HostMessagingTest() override { Release(id_); }
  plugin::ModuleBase& plugin() { return *FindPluginFor(id_); }
  static std::shared_ptr<plugin::ModuleBase> FindPluginFor(uint32_t id) {
    VlCallRec r = Rec(id);
    return plugin::FindPlugin(&r);
  }
  int32_t DrainLog(std::vector<char>& buffer, intptr_t& needed) {
    VlCallRec r = Rec(id_);
    r.Data = buffer.data();
    r.DataSize = static_cast<int32_t>(buffer.size());
    int32_t n = GetLogEx(&r);
    needed = r.ResultValue;
    EXPECT_EQ(V(r.ResultKind), VL_RESULTKIND_INT);
    return n;
  }
};

TEST_F(HostMessagingTest, OneLineGoesOutAsKindTwoWithPrefixAndTitle) {
  struct Case {
    int level;
    const char* title;
    const char* message;
    std::string expected;
  } cases[] = {
      {0, "", "plain", std::string("\x01") + "plain"},
      {1, "Vorlane", "warn", std::string("\x02") + "Vorlane. warn"},
      {2, "Vorlane", "a\nb\rc", std::string("\x03") + "Vorlane. a b\rc"},
  };
  for (const Case& c : cases) {
    host_.ClearMessages();
    plugin().LogTitle = c.title;
    plugin().Log(c.level, c.message);
    auto sent = host_.CopyData();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, 2u);
    EXPECT_EQ(sent[0].wParam, 77u);
    EXPECT_EQ(sent[0].bytes, c.expected);
  }
  host_.ClearMessages();
  plugin().Log(0, "flagged", true);
  EXPECT_EQ(static_cast<unsigned char>(host_.CopyData()[0].bytes[0]), 0x81);
}

TEST_F(HostMessagingTest, UnansweredLineIsQueuedAndTheBatchGoesFirstNextTime) {
  plugin().LogTitle = "";
  host_.SetMode(FakeHostWindow::Mode::Hang);
  plugin().Log(1, "one\r\ntwo");
  EXPECT_EQ(clock_.slept(), 1000u) << "waited out the 1000 ms timeout";
  auto posted = host_.Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, static_cast<uint32_t>(VL_WM_LOG_WAITING));
  EXPECT_EQ(posted[0].wParam, 77u);
  EXPECT_EQ(posted[0].lParam, 0);
  host_.SetMode(FakeHostWindow::Mode::Accept);
  plugin().Log(2, "three");
  auto sent = host_.CopyData();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].kind, 1u);
  // In the queue a line never spans two lines: CR and LF became blanks.
  EXPECT_EQ(sent[0].bytes, std::string("\x02") + "one  two\r\n");
  EXPECT_EQ(sent[1].kind, 2u);
  EXPECT_EQ(sent[1].bytes, std::string("\x03") + "three");
  std::vector<char> buffer(100);
  intptr_t needed = -1;
  EXPECT_EQ(DrainLog(buffer, needed), 0);
  EXPECT_EQ(needed, 0);
}

TEST_F(HostMessagingTest, FailedBatchGoesBackAheadOfTheNewLine) {
  plugin().LogTitle = "";
  host_.SetMode(FakeHostWindow::Mode::Refuse);
  plugin().Log(0, "first");
  plugin().Log(0, "second");
  std::vector<char> buffer(100);
  intptr_t needed = 0;
  int32_t n = DrainLog(buffer, needed);
  EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(n)), "\x01" "first\r\n\x01" "second\r\n");
}

// The queue keeps the latest 101 lines and says, first, how many it dropped.
TEST_F(HostMessagingTest, QueueKeepsTheLatest101LinesAndCountsTheDropped) {
  plugin().LogTitle = "";
  host_.SetMode(FakeHostWindow::Mode::Refuse);
  for (int i = 0; i < 150; ++i) plugin().Log(0, std::to_string(i));
  std::vector<char> buffer(10000);
  intptr_t needed = 0;
  int32_t n = DrainLog(buffer, needed);
  auto lines = base::SplitLines(std::string(buffer.data(), static_cast<size_t>(n)));
  ASSERT_EQ(lines.size(), 102u);
  EXPECT_EQ(lines[0], "\x02" "49 earlier log lines were dropped: the host did not collect them in time");
  EXPECT_EQ(lines[1], "\x01" "49");
  EXPECT_EQ(lines.back(), "\x01" "149");
  // Said once: the next lines come alone.
  plugin().Log(0, "next");
  n = DrainLog(buffer, needed);
  EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(n)), "\x01" "next\r\n");
}

TEST_F(HostMessagingTest, GetLogExWithAShortBufferKeepsTheQueue) {
  plugin().LogTitle = "";
  host_.SetMode(FakeHostWindow::Mode::Refuse);
  plugin().Log(1, "abc");
  const std::string text = "\x02" "abc\r\n";
  std::vector<char> small(text.size() - 1);
  intptr_t needed = 0;
  EXPECT_EQ(DrainLog(small, needed), 0);
  EXPECT_EQ(needed, static_cast<intptr_t>(text.size()));
  std::vector<char> zero;
  EXPECT_EQ(DrainLog(zero, needed), 0) << "a zero-length buffer";
  VlCallRec nullData = Rec(id_);
  nullData.DataSize = 1000;
  EXPECT_EQ(GetLogEx(&nullData), 0) << "null Data with a positive size is never written";
  std::vector<char> exact(text.size());
  EXPECT_EQ(DrainLog(exact, needed), static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::string(exact.begin(), exact.end()), text);
  EXPECT_EQ(DrainLog(exact, needed), 0) << "the queue was emptied";
}

TEST(HostMessagingNoWindowTest, ANotificationThatCannotBePostedIsNotKept) {
  uint32_t id = NewInstanceId();
  VlCallRec r = Rec(id);
  auto p = plugin::FindPlugin(&r);
  p->HostWindow = 0x7FFF0000;  // no window has this handle
  for (int i = 0; i < 10; ++i) p->PostNotification(1, i);
  ASSERT_NE(p->NotificationList(), nullptr);
  EXPECT_EQ(p->NotificationList()->Count(), 0);
  p.reset();
  Release(id);
}

TEST(HostMessagingNoWindowTest, WithoutAWindowNothingIsSentOrQueued) {
  uint32_t id = NewInstanceId();
  VlCallRec r = Rec(id);
  auto p = plugin::FindPlugin(&r);
  p->Log(0, "dropped");
  p->PostNotification(1, 2);
  EXPECT_EQ(p->NotificationList(), nullptr);
  char buffer[64];
  r.Data = buffer;
  r.DataSize = sizeof buffer;
  EXPECT_EQ(GetLogEx(&r), 0);
  p.reset();
  Release(id);
}

}  // namespace
}  // namespace vorlane::testing
