// HotKeyEdit: a control in which the person presses a key combination.
// Its value is a shortcut code: the virtual key in the low
// byte and 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
//
//   auto& hk = form.Create<ui::forms::HotKeyEdit>("edtHotkey", &group);
//   hk.SetHotKey(ui::kScShift | ui::kScCtrl | ui::kScAlt | 'A');   // 0xE041
//   ui::ShortCutToText(hk.HotKey());                               // "Shift+Ctrl+Alt+A"
//
// A key the person presses without a modifier is taken with Shift, Ctrl and
// Alt added (the native control applies the same rule while it shows the
// keys).  A code set by the program is taken as it is.
#pragma once

#include <cstdint>
#include <string>

#include "ui/forms/control.h"

namespace vorlane::ui::forms {

inline constexpr uint16_t kScShift = 0x2000, kScCtrl = 0x4000, kScAlt = 0x8000;
inline constexpr std::string_view kHotKeyProperty = "HotKey";

class HotKeyEdit : public Control {
 public:
  HotKeyEdit(std::string name, Control* parent);
  uint16_t HotKey() const { return static_cast<uint16_t>(GetInt(kHotKeyProperty)); }
  void SetHotKey(uint16_t shortcut) { Set(kHotKeyProperty, static_cast<int32_t>(shortcut)); }

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::HotKey; }
  PropertyValue Coerce(std::string_view name, PropertyValue value) const override;
  bool IsValueProperty(std::string_view name) const override { return SameName(name, kHotKeyProperty); }
  void Push(std::string_view name) override;
  void PushAll() override;
  void WidgetHotKeyChanged(uint16_t shortcut) override;
};

// The readable name of a shortcut: "Shift+", "Ctrl+", "Alt+" as set, in that
// order, then the key's name ("A", "F5", "Space", "Num 1", ...); empty for
// code 0.  No name contains "-" or ",", which separate the parts of a
// request's mode text.
std::string ShortCutToText(uint16_t shortcut);

}  // namespace vorlane::ui::forms
