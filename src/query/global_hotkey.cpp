#include "query/global_hotkey.h"

#include <string>

namespace vorlane::query {

SplitShortcut Split(uint16_t shortcut) {
  SplitShortcut s;
  s.key = static_cast<uint16_t>(shortcut & 0xFF);
  if (shortcut & kScShift) {
    s.shift |= kSsShift;
    s.modifiers |= platform::kModShift;
  }
  if (shortcut & kScCtrl) {
    s.shift |= kSsCtrl;
    s.modifiers |= platform::kModControl;
  }
  if (shortcut & kScAlt) {
    s.shift |= kSsAlt;
    s.modifiers |= platform::kModAlt;
  }
  return s;
}

GlobalHotKey::GlobalHotKey() {
  lastError_ = 0;
  // Named by this component's address, so every instance has its own.
  std::string name = std::to_string(reinterpret_cast<std::uintptr_t>(this));
  atom_ = platform::AddGlobalAtom(name);
  window_ = platform::HotKeyWindow::Create(name, [this](uint16_t id) {
    if (id == atom_) Pressed();
  });
  // Active without registering anything: there is no key yet.
  active_ = true;
}

GlobalHotKey::~GlobalHotKey() {
  SetHotKey(0);
  // The window first: after this no press reaches this object.
  window_.reset();
  platform::DeleteGlobalAtom(atom_);
}

void GlobalHotKey::Register() {
  // A shortcut of 0 names no key: nothing to register.
  if (hotKey_ == 0 || !window_ || registered_) return;
  SplitShortcut s = Split(hotKey_);
  lastError_ = window_->Register(atom_, s.modifiers, s.key);
  registered_ = lastError_ == 0;
}

void GlobalHotKey::Unregister() {
  if (registered_ && window_) window_->Unregister(atom_);
  registered_ = false;
}

void GlobalHotKey::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active)
    Register();
  else if (hotKey_ != 0)
    Unregister();
}

void GlobalHotKey::SetHotKey(uint16_t shortcut) {
  if (shortcut == hotKey_) return;
  if (!active_) {
    hotKey_ = shortcut;
    return;
  }
  // Active: the old key goes; a new non-zero key is registered in its place
  // (the module itself only ever sets a key while inactive, or clears it).
  Unregister();
  hotKey_ = shortcut;
  Register();
}

void GlobalHotKey::Pressed() {
  if (!OnKeyDown) return;
  SplitShortcut s = Split(hotKey_);
  uint16_t key = s.key;
  OnKeyDown(*this, key, s.shift);
}

}  // namespace vorlane::query
