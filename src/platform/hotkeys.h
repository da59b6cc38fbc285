// System-wide hot keys and global atoms: what GlobalHotKey (query/)
// needs of the system.
//
//   uint16_t id = platform::AddGlobalAtom("13451240");   // a unique identifier
//   auto window = platform::HotKeyWindow::Create("13451240", [](uint16_t id) { ... pressed ... });
//   uint32_t error = window->Register(id, platform::kModControl, 'R');   // 0: registered
//   ...
//   window.reset();                 // unregisters; the handler never runs again
//   platform::DeleteGlobalAtom(id);
//
// Win32: the atom is GlobalAddAtom's, the window a hidden message-only window
// of the creating thread, the key RegisterHotKey's; a press arrives as
// WM_HOTKEY (0x0312) through that thread's message loop (no loop, no
// presses).  POSIX: the same objects as a service in the process; tests press
// keys with HotKeys().Press() and the handler runs on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vorlane::platform {

// RegisterHotKey's modifier bits.
inline constexpr uint32_t kModAlt = 1, kModControl = 2, kModShift = 4;
inline constexpr uint32_t kWmHotKey = 0x0312;
// The system error of a combination another program holds.
inline constexpr uint32_t kErrorHotKeyAlreadyRegistered = 1409;

// A global atom for the name; 0 when none could be added.
uint16_t AddGlobalAtom(const std::string& name);
void DeleteGlobalAtom(uint16_t atom);
// The atom's name; empty when there is no such atom.
std::string GlobalAtomName(uint16_t atom);

// The hidden window that receives the presses of hot keys registered for it.
//
// Threads: create it on the thread whose message loop is to run the handler.
// Register and Unregister may be called from any thread (another thread's
// call is carried out by the window's own thread).  The destructor may run on
// any thread: once it has returned the handler never runs again (a press
// being handled on the window's thread meanwhile finishes first), and the
// registration and the window go with it.
class HotKeyWindow {
 public:
  using PressHandler = std::function<void(uint16_t id)>;
  // Null when no window could be made.  The title is only for finding the
  // window from outside (the component passes its atom's name).
  static std::unique_ptr<HotKeyWindow> Create(const std::string& title, PressHandler onPress);
  virtual ~HotKeyWindow() = default;

  virtual WindowHandle Handle() const = 0;
  // 0 on success, else the system error (kErrorHotKeyAlreadyRegistered when
  // the combination is taken).
  virtual uint32_t Register(uint16_t id, uint32_t modifiers, uint32_t virtualKey) = 0;
  virtual void Unregister(uint16_t id) = 0;
};

// --- POSIX backend only: how tests press keys -----------------------------------
struct RegisteredHotKey {
  WindowHandle window = 0;
  uint16_t id = 0;
  uint32_t modifiers = 0, virtualKey = 0;
};
class HotKeyService {
 public:
  std::vector<RegisteredHotKey> Registered();
  // The person presses the combination: the window holding it gets its
  // WM_HOTKEY.  False when no window holds it.
  bool Press(uint32_t modifiers, uint32_t virtualKey);
  // A WM_HOTKEY with this identifier delivered to a window, as if posted.
  // False when there is no such window.
  bool Post(WindowHandle window, uint16_t id);
  // Another program holds the combination: registering it fails.
  void SetTakenElsewhere(uint32_t modifiers, uint32_t virtualKey, bool taken);
  std::size_t WindowCount();
  std::size_t AtomCount();
};
HotKeyService& HotKeys();

}  // namespace vorlane::platform
