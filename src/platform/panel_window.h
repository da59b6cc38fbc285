// The floating button panel's window (PanelForm in query/): a topmost tool
// window with a caption and a close box, a single fixed border and an inner
// border, not resizable, in the button face colour, holding push buttons.
//
//   struct Sink : platform::PanelEvents { ... };
//   auto w = platform::PanelWindow::Create(sink, /*borderWidth=*/3, 425, 240, 381, 244);
//   w->AddButton({10, 10, 90, 35}, "Read");      // client coordinates
//   w->SetClientSize(180, 35);
//   w->SetCaption("COM1");
//   w->SetPosition(425, 240);                     // outer top left on the screen
//   w->Show();
//
// Win32: a real window of the creating thread with BUTTON controls (font
// "MS Sans Serif", height -11); the events come through that thread's
// message loop.  A PanelWindow is destroyed on that thread (the panel frees
// itself from its close event); ClosePanelWindow may be called from any.
// POSIX: no window; the panel is a service that tests inspect and drive with
// Panels(), and the events run on the calling thread.
//
// Captions are single-byte text in the ANSI code page; the window shows them
// as Unicode, with "&" shown as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vorlane::platform {

class PanelEvents {
 public:
  virtual void PanelButtonClicked(std::size_t index) = 0;
  // The person finished moving (or sizing) the window: the system's
  // end-of-move message, 0x0232.
  virtual void PanelMoveEnded() = 0;
  // The close box, Alt+F4 or ClosePanelWindow: the handler decides (it
  // usually frees the panel, and the window with it).
  virtual void PanelCloseRequested() = 0;

 protected:
  ~PanelEvents() = default;
};

class PanelWindow {
 public:
  // Hidden, its outer top left at (left, top) and its client area of the
  // size given; null when no window could be made.
  static std::unique_ptr<PanelWindow> Create(PanelEvents& events, int32_t borderWidth, int32_t left,
                                             int32_t top, int32_t clientWidth, int32_t clientHeight);
  virtual ~PanelWindow() = default;

  virtual WindowHandle Handle() const = 0;
  virtual void SetCaption(std::string_view ansi) = 0;
  // A push button at `bounds` in client coordinates; its index is the number
  // of buttons added before it.
  virtual void AddButton(const Rect& bounds, std::string_view ansiCaption) = 0;
  virtual void SetButtonEnabled(std::size_t index, bool enabled) = 0;
  // The client area (inside the border width) becomes exactly this size; the
  // top left stays.
  virtual void SetClientSize(int32_t width, int32_t height) = 0;
  virtual void SetPosition(int32_t left, int32_t top) = 0;
  // Outer bounds on the screen.
  virtual Rect Bounds() const = 0;
  // Shown above every other window and brought to the front.
  virtual void Show() = 0;
};

// Sends the panel window a close request and waits until it has been handled
// (another thread's window: up to a few seconds, then the request is posted).
// False when there is no such window.
bool ClosePanelWindow(WindowHandle window);

// --- POSIX backend only: what tests see and do ----------------------------------
struct PanelButtonState {
  Rect bounds;
  std::string caption;
  bool enabled = true;
};
struct PanelState {
  WindowHandle handle = 0;
  std::string caption;
  Rect bounds;  // outer, on the screen
  int32_t clientWidth = 0, clientHeight = 0;
  int32_t borderWidth = 0;
  bool visible = false, topmost = false;
  std::vector<PanelButtonState> buttons;
};
class PanelService {
 public:
  std::vector<PanelState> Live();
  // The person clicks button `index` (an enabled one only).
  bool Click(WindowHandle panel, std::size_t index);
  // The person drags the panel to this outer top left and lets go.
  bool MoveTo(WindowHandle panel, int32_t left, int32_t top);
  bool CloseBox(WindowHandle panel);
  // The frame a panel window has around its client area (borders and caption).
  static Rect Frame(int32_t borderWidth);
};
PanelService& Panels();

}  // namespace vorlane::platform
