// The log and notification channel to the host's message window.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin/module_base.h"

namespace vorlane::plugin {

namespace {

constexpr uint32_t kSendTimeoutMs = 1000;
constexpr std::size_t kMaxQueuedBeforeAppend = 100;

}  // namespace

// The first byte carries the level plus one, with the top bit for flag: level 1 gives 0x02, or
// 0x82 with the flag. The title and the message follow.
std::string ModuleBase::FormatLine(int level, const std::string& message, bool flag,
                                   bool queued) const {
  std::string line;
  line.reserve(message.size() + LogTitle.size() + 3);
  line.push_back(static_cast<char>((level + 1) | (flag ? 0x80 : 0)));
  if (!LogTitle.empty()) {
    line += LogTitle;
    line += ". ";
  }
  for (char c : message) {
    // A queued line must stay one line of the queue.
    if (c == '\n' || (queued && c == '\r')) c = ' ';
    line.push_back(c);
  }
  return line;
}

void ModuleBase::Log(int level, const std::string& message, bool flag) {
  try {
    platform::WindowHandle window = HostWindow.load();
    // Without a host window the message is discarded, not queued.
    if (!window) return;
    std::vector<std::string> taken;
    std::size_t dropped = 0;
    {
      std::vector<std::string>& lines = LogQueue.LockList();
      // The whole queue is taken in one step and sent with the lock released, since a send can
      // block for up to kSendTimeoutMs and other threads must still be able to queue.
      taken.swap(lines);
      dropped = droppedLogLines_;
      LogQueue.UnlockList();
    }
    if (!taken.empty()) {
      std::string batch = DroppedLinesNotice(dropped) + base::JoinLines(taken);
      if (platform::SendCopyData(window, HostTag, 1, batch.data(), batch.size(), kSendTimeoutMs) !=
          platform::SendResult::Delivered) {
        std::vector<std::string>& lines = LogQueue.LockList();
        // Undelivered lines go back to the front, ahead of those queued meanwhile, and the new
        // message is queued behind them, which keeps the order.
        lines.insert(lines.begin(), taken.begin(), taken.end());
        LogQueue.UnlockList();
        QueueLine(level, message, flag);
        return;
      }
      LogQueue.LockList();
      droppedLogLines_ -= dropped;
      LogQueue.UnlockList();
    }
    std::string line = FormatLine(level, message, flag, false);
    if (platform::SendCopyData(window, HostTag, 2, line.data(), line.size(), kSendTimeoutMs) !=
        platform::SendResult::Delivered)
      QueueLine(level, message, flag);
  } catch (...) {
    // Logging never fails its caller.
  }
}

void ModuleBase::QueueLine(int level, const std::string& message, bool flag) {
  platform::WindowHandle window = HostWindow.load();
  if (!window) return;
  std::string line = FormatLine(level, message, flag, true);
  {
    std::vector<std::string>& lines = LogQueue.LockList();
    // Trims to the newest 100 before appending, so the queue holds at most 101 afterwards. With
    // 150 lines after a failed send, 50 are dropped and counted.
    if (lines.size() > kMaxQueuedBeforeAppend) {
      droppedLogLines_ += lines.size() - kMaxQueuedBeforeAppend;
      lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(kMaxQueuedBeforeAppend));
    }
    lines.push_back(std::move(line));
    LogQueue.UnlockList();
  }
  // Posted after the unlock, so a host that reacts at once with GetLogEx finds the line queued and
  // the lock free.
  platform::PostMessageTo(window, VL_WM_LOG_WAITING, HostTag, 0);
}

std::string ModuleBase::DroppedLinesNotice(std::size_t dropped) const {
  if (dropped == 0) return {};
  // What the host did not collect in time is gone; it is at least said,
  // ahead of the lines that are left.
  return FormatLine(1, std::to_string(dropped) + " earlier log lines were dropped: the host did not collect them in time",
                    false, true) +
         "\r\n";
}

int32_t ModuleBase::TakeQueuedLog(char* buffer, int32_t capacity, int32_t& needed) {
  // Held to the end, past the UnlockList below, so the lines cleared are exactly the ones measured
  // and copied.
  base::WriteGuard guard(LogQueue.Lock());
  std::vector<std::string>& lines = LogQueue.LockList();
  std::string text = lines.empty() ? std::string() : DroppedLinesNotice(droppedLogLines_) + base::JoinLines(lines);
  LogQueue.UnlockList();
  needed = static_cast<int32_t>(text.size());
  // A missing or short buffer removes nothing: needed tells the host what size to bring next time.
  if (text.empty() || !buffer || needed > capacity) return 0;
  std::copy(text.begin(), text.end(), buffer);
  lines.clear();
  droppedLogLines_ = 0;
  return needed;
}

void ModuleBase::PostNotification(int32_t value1, int32_t value2) {
  platform::WindowHandle window = HostWindow.load();
  if (!window) return;
  PendingNotifications* list = notifications_.load();
  // Created on first use. The second load under the mutex keeps two threads posting at once from
  // making two lists.
  if (!list) {
    std::lock_guard<std::mutex> lock(notificationsCreate_);
    list = notifications_.load();
    if (!list) {
      list = new PendingNotifications(true);
      notifications_.store(list);
    }
  }
  auto* n = new AsyncNotification;
  n->Value1 = value1;
  n->Value2 = value2;
  n->Token = nextNotificationToken_++;
  // Read before Add: once listed, the entry can be matched and deleted by a GetData call on
  // another thread.
  uint32_t reference = n->Reference();
  list->Add(n);
  // After a successful post the entry waits in the list until GetData brings its reference back.
  if (platform::PostMessageTo(window, VL_WM_DATA_WAITING, HostTag, static_cast<std::intptr_t>(reference)))
    return;
  // Nobody will ever hand this reference back: keeping it would grow the
  // list with every packet of a host whose window is gone.
  auto& entries = list->LockList();
  // Looked up again by pointer because the list was unlocked since Add: positions may have
  // shifted, or the entry may be gone.
  int i = entries.IndexOf(n);
  if (i >= 0) entries.Delete(i);
  list->UnlockList();
}

}  // namespace vorlane::plugin
