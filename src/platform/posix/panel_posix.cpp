// POSIX button panel: no window, a record per panel that tests inspect and
// drive through Panels().  The events run on the calling thread.
#include <map>
#include <mutex>
#include <optional>

#include "platform/panel_window.h"

namespace vorlane::platform {

namespace {

// Keeps a record for each live panel and lets a test act as the person who clicks, drags or closes
// it. A panel registers under a fresh handle when it is built; Click, MoveTo and ClosePanelWindow
// find it by that handle and call its PanelEvents. Where both locks are needed, the events lock is
// taken before the records lock. The records lock is dropped before a handler runs, so the handler
// may call the panel's methods, while the events lock stays held to stop another thread from
// freeing the panel.
class PosixPanel;

struct Registry {
  // Held while an event runs and while a panel is freed, so no event reaches
  // a panel being freed on another thread; recursive, as a handler frees its
  // own panel.
  std::recursive_mutex events;
  // Not recursive: code that holds it must not call a panel method that takes it again.
  std::mutex mutex;  // the records
  std::map<WindowHandle, PosixPanel*> panels;
  WindowHandle next = 0x7800;
};

Registry& TheRegistry() {
  // Left allocated for the life of the process, so a panel freed during static destruction still
  // finds its locks and map.
  static Registry* r = new Registry;
  return *r;
}

class PosixPanel final : public PanelWindow {
 public:
  PosixPanel(PanelEvents& events, int32_t borderWidth, int32_t left, int32_t top, int32_t clientWidth,
             int32_t clientHeight)
      : events_(events) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    state_.handle = r.next++;
    state_.borderWidth = borderWidth;
    Rect f = PanelService::Frame(borderWidth);
    // With a border width of 3 the frame is 4 left, 20 top, 4 right and 4 bottom. A 381 by 244
    // client at (425, 240) therefore gives the outer bounds 425, 240, 814, 508.
    state_.bounds = {left, top, left + f.left + clientWidth + f.right, top + f.top + clientHeight + f.bottom};
    UpdateClient();
    r.panels[state_.handle] = this;
  }
  ~PosixPanel() override {
    Registry& r = TheRegistry();
    // Waits until an event running on another thread has ended. A handler that frees its own panel
    // passes, since its thread already owns this lock.
    std::lock_guard<std::recursive_mutex> quiet(r.events);
    std::lock_guard<std::mutex> lock(r.mutex);
    r.panels.erase(state_.handle);
  }
  WindowHandle Handle() const override { return state_.handle; }
  void SetCaption(std::string_view ansi) override {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    state_.caption = std::string(ansi);
  }
  void AddButton(const Rect& bounds, std::string_view ansiCaption) override {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    state_.buttons.push_back({bounds, std::string(ansiCaption), true});
  }
  void SetButtonEnabled(std::size_t index, bool enabled) override {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    // An index past the last button is ignored.
    if (index < state_.buttons.size()) state_.buttons[index].enabled = enabled;
  }
  void SetClientSize(int32_t width, int32_t height) override {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    Rect f = PanelService::Frame(state_.borderWidth);
    // Only the right and bottom edges change. A client of 180 by 35 with a border width of 3 gives
    // an outer size of 188 by 59.
    state_.bounds.right = state_.bounds.left + f.left + width + f.right;
    state_.bounds.bottom = state_.bounds.top + f.top + height + f.bottom;
    UpdateClient();
  }
  void SetPosition(int32_t left, int32_t top) override {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    MoveLocked(left, top);
  }
  Rect Bounds() const override {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    return state_.bounds;
  }
  void Show() override {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    state_.visible = true;
    state_.topmost = true;
  }

  // Registry lock held.
  void MoveLocked(int32_t left, int32_t top) {
    int32_t w = state_.bounds.right - state_.bounds.left, h = state_.bounds.bottom - state_.bounds.top;
    state_.bounds = {left, top, left + w, top + h};
  }
  // A reference into the live record, to be read only while the records lock is held, as Live and
  // Click do.
  const PanelState& State() const { return state_; }
  PanelEvents& Events() { return events_; }

 private:
  // Works the client size back out of the outer bounds, so it must run after a change of their
  // size. A plain move keeps the size and does not need it. The caller holds the records lock.
  void UpdateClient() {
    Rect f = PanelService::Frame(state_.borderWidth);
    state_.clientWidth = state_.bounds.right - state_.bounds.left - f.left - f.right;
    state_.clientHeight = state_.bounds.bottom - state_.bounds.top - f.top - f.bottom;
  }
  PanelEvents& events_;
  PanelState state_;
};

// The panel's events, looked up under the lock and raised outside it.
PanelEvents* EventsOf(WindowHandle panel) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.panels.find(panel);
  return it == r.panels.end() ? nullptr : &it->second->Events();
}

}  // namespace

std::unique_ptr<PanelWindow> PanelWindow::Create(PanelEvents& events, int32_t borderWidth, int32_t left,
                                                 int32_t top, int32_t clientWidth, int32_t clientHeight) {
  return std::make_unique<PosixPanel>(events, borderWidth, left, top, clientWidth, clientHeight);
}

bool ClosePanelWindow(WindowHandle window) {
  // Held from the lookup to the end of the handler, so the panel cannot be freed on another thread
  // in between.
  std::lock_guard<std::recursive_mutex> quiet(TheRegistry().events);
  PanelEvents* events = EventsOf(window);
  if (!events) return false;
  // The handler may free the panel, so nothing of it is touched after this call.
  events->PanelCloseRequested();
  return true;
}

Rect PanelService::Frame(int32_t borderWidth) {
  // A tool window's fixed border and small caption, then the inner border.
  return {1 + borderWidth, 17 + borderWidth, 1 + borderWidth, 1 + borderWidth};
}

std::vector<PanelState> PanelService::Live() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<PanelState> out;
  // Copies, so the caller can read them without a lock. Handles only grow, so map order is also
  // creation order.
  for (const auto& [handle, panel] : r.panels) out.push_back(panel->State());
  return out;
}

bool PanelService::Click(WindowHandle panel, std::size_t index) {
  std::lock_guard<std::recursive_mutex> quiet(TheRegistry().events);
  PanelEvents* events = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.panels.find(panel);
    if (it == r.panels.end()) return false;
    const PanelState& s = it->second->State();
    // A hidden panel, an index out of range and a disabled button all give false and raise no
    // event.
    if (!s.visible || index >= s.buttons.size() || !s.buttons[index].enabled) return false;
    events = &it->second->Events();
  }
  // The records lock is released by now; otherwise a handler calling SetButtonEnabled or freeing
  // the panel would lock the same plain mutex twice.
  events->PanelButtonClicked(index);
  return true;
}

bool PanelService::MoveTo(WindowHandle panel, int32_t left, int32_t top) {
  std::lock_guard<std::recursive_mutex> quiet(TheRegistry().events);
  PanelEvents* events = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.panels.find(panel);
    if (it == r.panels.end()) return false;
    // Moved before the event is raised, so a handler that asks for Bounds gets the new place.
    it->second->MoveLocked(left, top);
    events = &it->second->Events();
  }
  events->PanelMoveEnded();
  return true;
}

bool PanelService::CloseBox(WindowHandle panel) { return ClosePanelWindow(panel); }

PanelService& Panels() {
  static PanelService service;
  return service;
}

}  // namespace vorlane::platform
