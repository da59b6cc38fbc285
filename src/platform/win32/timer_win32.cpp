// Win32 timers: SetTimer on a hidden message-only window of the thread that
// created the timer.  SetTimer and KillTimer only work on a window of the
// calling thread, so a change made on another thread is posted to the window
// and applied there; the window reads the timer's state when the message
// arrives, so posted changes coalesce and never apply out of order.
//
// One window per thread that owns timers, created with its first timer and
// destroyed with its last.  The window class is registered with this
// library's own instance handle and unregistered when the library unloads.
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/timer.h"
#include "platform/timer_backend.h"
#include "platform/win32/module_instance.h"

namespace vorlane::platform {

namespace {

constexpr wchar_t kClassName[] = L"VorlaneTimerWindow";
// wParam = timer id: bring the system timer in line with the timer's state
// (kill it when the timer is gone, and then drop the window if it is empty).
constexpr UINT kMsgSync = WM_USER + 1;
// Sent at unload to a window of another thread.
constexpr UINT kMsgShutdown = WM_USER + 2;

struct TimerWindow;

class Win32Timer final : public detail::TimerCore {
 public:
  Win32Timer(uint32_t intervalMs, bool enabled, Timer::Callback callback, UINT_PTR timerId,
             std::shared_ptr<TimerWindow> owner)
      : TimerCore(intervalMs, enabled, std::move(callback)), id(timerId), window(std::move(owner)) {}
  const UINT_PTR id;
  const std::shared_ptr<TimerWindow> window;  // null when no window could be made
  // Owner thread only: what SetTimer was last told.
  bool armed = false;
  uint64_t armedGeneration = 0;
};

struct TimerWindow {
  DWORD thread = 0;
  HWND hwnd = nullptr;
  std::map<UINT_PTR, std::shared_ptr<Win32Timer>> timers;  // guarded by State::mutex
};

// Deliberately never destroyed: timers may be destroyed by other libraries'
// or this one's static destructors in any order, and must still find it.
struct State {
  std::mutex mutex;
  std::vector<std::shared_ptr<TimerWindow>> windows;
  std::unique_ptr<WindowClass> windowClass;  // made with the first window, dropped at unload
};

State& TheState() {
  static State* state = new State;
  return *state;
}

// Set once the library unloads: no window is made after that, and a window
// left on another thread no longer touches the state.
std::atomic<bool> g_unloading{false};
std::atomic<UINT_PTR> g_nextId{0};

LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Caller holds the state's mutex.
bool RegisterWindowClass(State& s) {
  if (s.windowClass && s.windowClass->Registered()) return true;
  s.windowClass = std::make_unique<WindowClass>(kClassName, &TimerWindowProc);
  return s.windowClass->Registered();
}

bool OwnedByCallingThread(const TimerWindow& w) {
  DWORD self = GetCurrentThreadId();
  return w.thread == self && IsWindow(w.hwnd) && GetWindowThreadProcessId(w.hwnd, nullptr) == self;
}

// The calling thread's window, made on first use.  Only a thread itself makes
// its window, so no other thread can race this one to create it.
std::shared_ptr<TimerWindow> AcquireWindow() {
  State& s = TheState();
  DWORD self = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (g_unloading.load()) return nullptr;
    for (const auto& w : s.windows)
      if (OwnedByCallingThread(*w)) return w;
    // Windows of a thread that ended went with it; its id may be reused.
    std::erase_if(s.windows, [&](const auto& w) { return w->thread == self; });
    if (!RegisterWindowClass(s)) return nullptr;
  }
  // Creating sends messages to the window procedure: no lock held.
  HWND hwnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
  if (!hwnd) return nullptr;
  auto w = std::make_shared<TimerWindow>();
  w->thread = self;
  w->hwnd = hwnd;
  std::lock_guard<std::mutex> lock(s.mutex);
  // A handle of a window that died with its thread may have been reused.
  std::erase_if(s.windows, [&](const auto& old) { return old->hwnd == hwnd; });
  s.windows.push_back(w);
  return w;
}

std::shared_ptr<TimerWindow> FindWindowEntry(State& s, HWND hwnd) {
  for (const auto& w : s.windows)
    if (w->hwnd == hwnd) return w;
  return nullptr;
}

std::shared_ptr<Win32Timer> FindTimer(HWND hwnd, UINT_PTR id) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto w = FindWindowEntry(s, hwnd);
  if (!w) return nullptr;
  auto it = w->timers.find(id);
  return it == w->timers.end() ? nullptr : it->second;
}

// Owner thread: destroys the window once it holds no timer.
void ReleaseWindowIfEmpty(HWND hwnd) {
  State& s = TheState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto w = FindWindowEntry(s, hwnd);
    if (!w || !w->timers.empty()) return;
    std::erase(s.windows, w);
  }
  // Also right from inside this window's own procedure (a timer destroyed in
  // its callback): nothing touches the window after this.
  DestroyWindow(hwnd);
}

// Owner thread: makes the system timer match the timer's state.
void Apply(Win32Timer& t) {
  if (!t.window) return;
  auto s = t.Current();
  if (!s.running) {
    if (t.armed) KillTimer(t.window->hwnd, t.id);
    t.armed = false;
    return;
  }
  if (t.armed && t.armedGeneration == s.generation) return;
  // Replacing a timer of the same id restarts its period.
  t.armed = SetTimer(t.window->hwnd, t.id, s.intervalMs, nullptr) != 0;
  t.armedGeneration = s.generation;
}

LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_unloading.load()) {
    if (message == kMsgShutdown) {
      DestroyWindow(hwnd);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case WM_TIMER: {
      auto t = FindTimer(hwnd, wParam);
      if (!t) {
        KillTimer(hwnd, wParam);
        return 0;
      }
      t->Fire();  // `t` keeps the timer alive if the callback destroys it
      return 0;
    }
    case kMsgSync: {
      if (auto t = FindTimer(hwnd, wParam)) {
        Apply(*t);
      } else {
        KillTimer(hwnd, wParam);
        ReleaseWindowIfEmpty(hwnd);
      }
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// At unload: windows go first (a class with windows cannot be unregistered),
// then the class.  Runs as the library's static objects are destroyed.
class UnloadGuard {
 public:
  UnloadGuard() = default;
  UnloadGuard(const UnloadGuard&) = delete;
  UnloadGuard& operator=(const UnloadGuard&) = delete;
  ~UnloadGuard() {
    State& s = TheState();
    std::vector<std::shared_ptr<TimerWindow>> windows;
    std::unique_ptr<WindowClass> windowClass;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      g_unloading = true;
      windows.swap(s.windows);
      windowClass = std::move(s.windowClass);
    }
    for (const auto& w : windows) {
      if (!IsWindow(w->hwnd)) continue;
      if (GetWindowThreadProcessId(w->hwnd, nullptr) == GetCurrentThreadId()) {
        DestroyWindow(w->hwnd);
      } else {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(w->hwnd, kMsgShutdown, 0, 0, SMTO_ABORTIFHUNG, 500, &ignored);
      }
    }
    windowClass.reset();
  }
};
UnloadGuard g_unloadGuard;

}  // namespace

namespace detail {

std::shared_ptr<TimerCore> CreateTimer(uint32_t intervalMs, bool enabled, Timer::Callback callback) {
  auto window = AcquireWindow();
  UINT_PTR id = ++g_nextId;
  if (id == 0) id = ++g_nextId;  // 0 is no timer id
  auto t = std::make_shared<Win32Timer>(intervalMs, enabled, std::move(callback), id, window);
  if (window) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    window->timers[id] = t;
  }
  Apply(*t);  // on the owner thread: it is this one
  return t;
}

void ScheduleChanged(const std::shared_ptr<TimerCore>& timer) {
  auto& t = static_cast<Win32Timer&>(*timer);
  if (!t.window) return;
  if (OwnedByCallingThread(*t.window))
    Apply(t);
  else
    PostMessageW(t.window->hwnd, kMsgSync, t.id, 0);
}

void DestroyTimer(const std::shared_ptr<TimerCore>& timer) {
  auto& t = static_cast<Win32Timer&>(*timer);
  if (!t.window) return;
  {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    t.window->timers.erase(t.id);
  }
  if (OwnedByCallingThread(*t.window)) {
    if (t.armed) KillTimer(t.window->hwnd, t.id);
    t.armed = false;
    ReleaseWindowIfEmpty(t.window->hwnd);
  } else {
    // The owner kills the system timer (and drops an empty window).  Should
    // the thread have ended, its window and timers went with it.
    PostMessageW(t.window->hwnd, kMsgSync, t.id, 0);
  }
}

}  // namespace detail

}  // namespace vorlane::platform
