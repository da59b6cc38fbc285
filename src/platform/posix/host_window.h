// In-process stand-in for the host's message window on POSIX, so the paths
// that talk to the host run under native tests.
//
//   vorlane::platform::posix::FakeHostWindow host;
//   ... pass host.handle() as "MessagesProcessorHandle" ...
//   host.SetMode(FakeHostWindow::Mode::Hang);   // copy-data now fails
//   auto posted = host.Posted();
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vorlane::platform::posix {

struct CopyDataMessage {
  std::uintptr_t wParam = 0;
  std::uintptr_t kind = 0;
  std::string bytes;
};

struct PostedMessage {
  uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

class FakeHostWindow {
 public:
  // Accept: copy-data delivered.  Refuse: the window answers but the send
  // fails.  Hang: the window does not answer; the sender waits out its
  // timeout on the platform clock and fails.
  enum class Mode { Accept, Refuse, Hang };

  FakeHostWindow();
  ~FakeHostWindow();
  FakeHostWindow(const FakeHostWindow&) = delete;
  FakeHostWindow& operator=(const FakeHostWindow&) = delete;

  WindowHandle handle() const { return handle_; }
  void SetMode(Mode mode);
  void SetBounds(const Rect& bounds);
  Rect Bounds() const;
  std::vector<CopyDataMessage> CopyData() const;
  std::vector<PostedMessage> Posted() const;
  void ClearMessages();

  // Used by the backend.
  bool ReceiveCopyData(std::uintptr_t wParam, std::uintptr_t kind, const void* data,
                       std::size_t size, uint32_t timeoutMs);
  void ReceivePost(uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

 private:
  WindowHandle handle_;
  mutable std::mutex mutex_;
  Mode mode_ = Mode::Accept;
  Rect bounds_{100, 100, 900, 700};
  std::vector<CopyDataMessage> copies_;
  std::vector<PostedMessage> posts_;
};

}  // namespace vorlane::platform::posix
