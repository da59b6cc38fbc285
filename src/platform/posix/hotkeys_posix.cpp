// POSIX hot keys: an in-process stand-in for the system's atom table and hot
// key registrations, which tests drive through HotKeys().
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/hotkeys.h"

namespace vorlane::platform {

namespace {

// Keeps atoms, hot key windows and key registrations in one process-wide record and turns a
// simulated press into a handler call. A window enters the record when it is built and leaves it,
// together with its keys, when it is destroyed. Register adds to a shared key list, Press searches
// that list by combination, and Deliver runs the owner's handler on the pressing thread. Post
// skips the list and goes straight to a window by its handle. One recursive mutex guards the
// record and stays held while a handler runs.
class PosixHotKeyWindow;

struct Registry {
  // Recursive: a handler may free its own window (or another one).
  std::recursive_mutex mutex;
  std::map<uint16_t, std::pair<std::string, int>> atoms;  // atom: name, references
  // Numbers are handed out upwards from 0xC000 and a freed one is not used again, so the range can
  // run out.
  uint16_t nextAtom = 0xC000;
  std::map<WindowHandle, PosixHotKeyWindow*> windows;
  WindowHandle nextWindow = 0x7100;
  std::vector<RegisteredHotKey> keys;
  // Combinations that Register refuses as if another program held them; no window here owns them.
  std::set<std::pair<uint32_t, uint32_t>> taken;
};

// Never destroyed: windows may go with static objects of any order.
Registry& TheRegistry() {
  static Registry* r = new Registry;
  return *r;
}

class PosixHotKeyWindow final : public HotKeyWindow {
 public:
  explicit PosixHotKeyWindow(PressHandler onPress) : onPress_(std::move(onPress)) {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    handle_ = r.nextWindow++;
    r.windows[handle_] = this;
  }
  ~PosixHotKeyWindow() override {
    Registry& r = TheRegistry();
    // Taken by a press in flight on another thread until it finishes.
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.windows.erase(handle_);
    // The registrations go with the window, so the combinations become free for another window to
    // register.
    std::erase_if(r.keys, [&](const RegisteredHotKey& k) { return k.window == handle_; });
  }
  WindowHandle Handle() const override { return handle_; }
  uint32_t Register(uint16_t id, uint32_t modifiers, uint32_t virtualKey) override {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // The same error code covers three cases: the combination is marked as taken, a window here
    // already has it, or this window already uses the id. Two different windows may use the same
    // id.
    if (r.taken.count({modifiers, virtualKey})) return kErrorHotKeyAlreadyRegistered;
    for (const RegisteredHotKey& k : r.keys) {
      if (k.modifiers == modifiers && k.virtualKey == virtualKey) return kErrorHotKeyAlreadyRegistered;
      if (k.window == handle_ && k.id == id) return kErrorHotKeyAlreadyRegistered;
    }
    r.keys.push_back({handle_, id, modifiers, virtualKey});
    return 0;
  }
  void Unregister(uint16_t id) override {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    std::erase_if(r.keys, [&](const RegisteredHotKey& k) { return k.window == handle_ && k.id == id; });
  }
  // Registry mutex held.
  void Deliver(uint16_t id) {
    if (!onPress_) return;
    // A copy: the handler may free this window.
    PressHandler handler = onPress_;
    try {
      handler(id);
    } catch (...) {
      // As the application's exception handling would: the loop goes on.
    }
  }

 private:
  PressHandler onPress_;
  WindowHandle handle_ = 0;
};

}  // namespace

uint16_t AddGlobalAtom(const std::string& name) {
  if (name.empty() || name.size() > 255) return 0;
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  // The name is compared exactly. Adding "x" twice gives the same atom with a count of 2, so it
  // takes two deletes to remove it.
  for (auto& [atom, entry] : r.atoms)
    if (entry.first == name) {
      ++entry.second;
      return atom;
    }
  // The last atom handed out is 0xFFFE. After that a new name gets 0, while a name already in the
  // table still gains references.
  if (r.nextAtom == 0xFFFF) return 0;
  uint16_t atom = r.nextAtom++;
  r.atoms[atom] = {name, 1};
  return atom;
}

void DeleteGlobalAtom(uint16_t atom) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  auto it = r.atoms.find(atom);
  if (it != r.atoms.end() && --it->second.second <= 0) r.atoms.erase(it);
}

std::string GlobalAtomName(uint16_t atom) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  auto it = r.atoms.find(atom);
  return it == r.atoms.end() ? std::string() : it->second.first;
}

std::unique_ptr<HotKeyWindow> HotKeyWindow::Create(const std::string& title, PressHandler onPress) {
  (void)title;
  return std::make_unique<PosixHotKeyWindow>(std::move(onPress));
}

std::vector<RegisteredHotKey> HotKeyService::Registered() {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  return r.keys;
}

bool HotKeyService::Press(uint32_t modifiers, uint32_t virtualKey) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  for (const RegisteredHotKey& k : r.keys)
    if (k.modifiers == modifiers && k.virtualKey == virtualKey) {
      // Copied because the handler may unregister keys or free the window, which changes r.keys
      // and would leave `k` dangling. Returning right after the call also keeps the loop off the
      // changed vector.
      RegisteredHotKey key = k;
      auto w = r.windows.find(key.window);
      if (w == r.windows.end()) return false;
      w->second->Deliver(key.id);
      return true;
    }
  return false;
}

bool HotKeyService::Post(WindowHandle window, uint16_t id) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  auto w = r.windows.find(window);
  if (w == r.windows.end()) return false;
  // Unlike Press, this does not ask whether the id is registered, and the handler has finished by
  // the time the call returns.
  w->second->Deliver(id);
  return true;
}

void HotKeyService::SetTakenElsewhere(uint32_t modifiers, uint32_t virtualKey, bool taken) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  if (taken)
    r.taken.insert({modifiers, virtualKey});
  else
    r.taken.erase({modifiers, virtualKey});
}

std::size_t HotKeyService::WindowCount() {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  return r.windows.size();
}

std::size_t HotKeyService::AtomCount() {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  return r.atoms.size();
}

HotKeyService& HotKeys() {
  static HotKeyService service;
  return service;
}

}  // namespace vorlane::platform
