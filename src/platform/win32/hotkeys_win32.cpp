// Win32 hot keys: GlobalAddAtom identifiers, a hidden message-only window per
// hot key component, RegisterHotKey / UnregisterHotKey, WM_HOTKEY.
//
// RegisterHotKey and UnregisterHotKey only work for a window of the calling
// thread, so another thread's call is sent to the window and carried out
// there; a window of another thread is destroyed by a posted message.  The
// window's text is the name it was created with (the component's atom name),
// so a test driver can find it (FindWindowEx with HWND_MESSAGE and the class
// "VorlaneHotKeyWindow") and post WM_HOTKEY to it.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/win32/module_instance.h"

namespace vorlane::platform {

namespace {

constexpr wchar_t kClassName[] = L"VorlaneHotKeyWindow";
constexpr UINT kMsgRegister = WM_USER + 1;    // lParam: Request*
constexpr UINT kMsgUnregister = WM_USER + 2;  // wParam: id
constexpr UINT kMsgDestroy = WM_USER + 3;
constexpr DWORD kCrossThreadTimeoutMs = 2000;

struct Request {
  uint16_t id;
  uint32_t modifiers, virtualKey;
  uint32_t error;
};

struct State {
  // Held while the handler runs, so the destructor waits for a press in
  // flight; recursive, so a handler may free its own key.
  std::recursive_mutex mutex;
  HotKeyWindow::PressHandler handler;
  HWND hwnd = nullptr;
  DWORD thread = 0;
  std::vector<uint16_t> registered;  // the window's thread only
};

LRESULT CALLBACK HotKeyWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

std::mutex g_classMutex;
// Registered with the first hot key window (again on the next one if that
// failed); the class goes with the library.
std::optional<WindowClass> g_class;

bool EnsureClass() {
  std::lock_guard<std::mutex> lock(g_classMutex);
  if (g_class && g_class->Registered()) return true;
  g_class.emplace(kClassName, &HotKeyWindowProc);
  return g_class->Registered();
}

std::shared_ptr<State>* StateOf(HWND hwnd) {
  return reinterpret_cast<std::shared_ptr<State>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

uint32_t RegisterHere(State& s, const Request& r) {
  if (!RegisterHotKey(s.hwnd, r.id, r.modifiers, r.virtualKey)) return GetLastError() ? GetLastError() : 1;
  s.registered.push_back(r.id);
  return 0;
}

void UnregisterHere(State& s, uint16_t id) {
  for (std::size_t i = 0; i < s.registered.size(); ++i)
    if (s.registered[i] == id) {
      UnregisterHotKey(s.hwnd, id);
      s.registered.erase(s.registered.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void DestroyHere(State& s) {
  for (uint16_t id : s.registered) UnregisterHotKey(s.hwnd, id);
  s.registered.clear();
  DestroyWindow(s.hwnd);
}

LRESULT CALLBACK HotKeyWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  std::shared_ptr<State>* slot = StateOf(hwnd);
  if (!slot) return DefWindowProcW(hwnd, message, wParam, lParam);
  std::shared_ptr<State> s = *slot;  // alive for this message even if freed meanwhile
  switch (message) {
    case WM_HOTKEY: {
      std::lock_guard<std::recursive_mutex> lock(s->mutex);
      HotKeyWindow::PressHandler handler = s->handler;  // a copy: it may free its key
      if (handler) {
        try {
          handler(static_cast<uint16_t>(wParam));
        } catch (...) {
          // As the application's exception handling would: the loop goes on.
        }
      }
      return 0;
    }
    case kMsgRegister:
      reinterpret_cast<Request*>(lParam)->error = RegisterHere(*s, *reinterpret_cast<Request*>(lParam));
      return 0;
    case kMsgUnregister:
      UnregisterHere(*s, static_cast<uint16_t>(wParam));
      return 0;
    case kMsgDestroy:
      DestroyHere(*s);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      delete slot;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class Win32HotKeyWindow final : public HotKeyWindow {
 public:
  explicit Win32HotKeyWindow(std::shared_ptr<State> s) : s_(std::move(s)) {}
  ~Win32HotKeyWindow() override {
    {
      std::lock_guard<std::recursive_mutex> lock(s_->mutex);
      s_->handler = nullptr;
    }
    if (!IsWindow(s_->hwnd)) return;
    if (OnOwnThread())
      DestroyHere(*s_);
    else
      PostMessageW(s_->hwnd, kMsgDestroy, 0, 0);
  }
  WindowHandle Handle() const override { return reinterpret_cast<WindowHandle>(s_->hwnd); }
  uint32_t Register(uint16_t id, uint32_t modifiers, uint32_t virtualKey) override {
    Request r{id, modifiers, virtualKey, 0};
    if (OnOwnThread()) return RegisterHere(*s_, r);
    r.error = ERROR_TIMEOUT;
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(s_->hwnd, kMsgRegister, 0, reinterpret_cast<LPARAM>(&r), SMTO_ABORTIFHUNG,
                             kCrossThreadTimeoutMs, &ignored))
      return GetLastError() ? GetLastError() : ERROR_TIMEOUT;
    return r.error;
  }
  void Unregister(uint16_t id) override {
    if (OnOwnThread())
      UnregisterHere(*s_, id);
    else
      PostMessageW(s_->hwnd, kMsgUnregister, id, 0);
  }

 private:
  bool OnOwnThread() const { return GetCurrentThreadId() == s_->thread; }
  std::shared_ptr<State> s_;
};

}  // namespace

uint16_t AddGlobalAtom(const std::string& name) { return GlobalAddAtomA(name.c_str()); }

void DeleteGlobalAtom(uint16_t atom) {
  if (atom) GlobalDeleteAtom(atom);
}

std::string GlobalAtomName(uint16_t atom) {
  char buf[256];
  UINT n = GlobalGetAtomNameA(atom, buf, sizeof buf);
  return std::string(buf, n);
}

std::unique_ptr<HotKeyWindow> HotKeyWindow::Create(const std::string& title, PressHandler onPress) {
  if (!EnsureClass()) return nullptr;
  auto s = std::make_shared<State>();
  s->handler = std::move(onPress);
  s->thread = GetCurrentThreadId();
  auto* slot = new std::shared_ptr<State>(s);
  std::wstring text(title.begin(), title.end());  // decimal digits
  HWND hwnd = CreateWindowExW(0, kClassName, text.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), slot);
  if (!hwnd) {
    delete slot;
    return nullptr;
  }
  s->hwnd = hwnd;
  return std::make_unique<Win32HotKeyWindow>(std::move(s));
}

}  // namespace vorlane::platform
