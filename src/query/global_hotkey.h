// GlobalHotKey: a component owning one
// system-wide hot key.
//
//   GlobalHotKey key;                       // atom, hidden window, Active
//   key.SetActive(false);
//   key.SetHotKey(0x4000 | 0x8000 | 'R');       // Ctrl+Alt+R, only stored
//   key.OnKeyDown = [](GlobalHotKey&, uint16_t& vk, uint8_t shift) { ... };
//   key.SetActive(true);                        // registered now; LastError() 0
//
// The press handler runs on the thread that created the component, through
// its message loop (POSIX: when a test presses the key).  Freeing the
// component unregisters the key, releases the atom and destroys the window;
// once the destructor has returned OnKeyDown is never called again, from any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/hotkeys.h"

namespace vorlane::query {

// The modifier bits of a shortcut code (the virtual key is the low byte).
inline constexpr uint16_t kScShift = 0x2000, kScCtrl = 0x4000, kScAlt = 0x8000;
// The modifiers as a shift-state bit set.
inline constexpr uint8_t kSsShift = 1, kSsAlt = 2, kSsCtrl = 4;

// A shortcut split into its virtual key and shift state, and the modifiers
// RegisterHotKey takes for them (Ctrl 2, Alt 1, Shift 4).
struct SplitShortcut {
  uint16_t key = 0;
  uint8_t shift = 0;
  uint32_t modifiers = 0;
};
SplitShortcut Split(uint16_t shortcut);

class GlobalHotKey {
 public:
  using KeyEvent = std::function<void(GlobalHotKey& sender, uint16_t& key, uint8_t shift)>;

  GlobalHotKey();
  virtual ~GlobalHotKey();
  GlobalHotKey(const GlobalHotKey&) = delete;
  GlobalHotKey& operator=(const GlobalHotKey&) = delete;

  bool Active() const { return active_; }
  void SetActive(bool active);
  uint16_t HotKey() const { return hotKey_; }
  void SetHotKey(uint16_t shortcut);
  // Called on a press; set it before the key is activated.
  KeyEvent OnKeyDown;

  uint16_t Atom() const { return atom_; }
  platform::WindowHandle Window() const { return window_ ? window_->Handle() : 0; }
  // The system error of the last failed registration; 0 after a success.
  uint32_t LastError() const { return lastError_; }
  bool Registered() const { return registered_; }

 private:
  void Register();
  void Unregister();
  void Pressed();

  uint16_t atom_ = 0;
  std::unique_ptr<platform::HotKeyWindow> window_;
  bool active_ = false;
  bool registered_ = false;
  uint16_t hotKey_ = 0;
  uint32_t lastError_ = 0;
};

}  // namespace vorlane::query
