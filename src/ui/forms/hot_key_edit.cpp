#include "ui/forms/hot_key_edit.h"

#include <cstdio>

namespace vorlane::ui::forms {

namespace {

constexpr uint16_t kModifiers = kScShift | kScCtrl | kScAlt;

std::string KeyName(uint8_t vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  if (vk >= 0x60 && vk <= 0x69) {
    std::string name = "Num 0";
    name.back() = static_cast<char>('0' + vk - 0x60);
    return name;
  }
  char text[8];
  if (vk >= 0x70 && vk <= 0x87) {
    std::snprintf(text, sizeof text, "F%d", vk - 0x70 + 1);
    return text;
  }
  switch (vk) {
    case 0x08: return "BkSp";
    case 0x09: return "Tab";
    case 0x0D: return "Enter";
    case 0x13: return "Pause";
    case 0x1B: return "Esc";
    case 0x20: return "Space";
    case 0x21: return "PgUp";
    case 0x22: return "PgDn";
    case 0x23: return "End";
    case 0x24: return "Home";
    case 0x25: return "Left";
    case 0x26: return "Up";
    case 0x27: return "Right";
    case 0x28: return "Down";
    case 0x2C: return "PrtSc";
    case 0x2D: return "Ins";
    case 0x2E: return "Del";
    case 0x6A: return "Num *";
    case 0x6B: return "Num +";
    case 0x6D: return "Num Minus";
    case 0x6E: return "Num Dot";
    case 0x6F: return "Num /";
    case 0xBA: return ";";
    case 0xBB: return "=";
    case 0xBC: return "Comma";
    case 0xBD: return "Minus";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xC0: return "`";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "'";
    default: break;
  }
  std::snprintf(text, sizeof text, "Key%02X", static_cast<unsigned>(vk));
  return text;
}

}  // namespace

HotKeyEdit::HotKeyEdit(std::string name, Control* parent) : Control(ComponentKind::HotKey, std::move(name), parent) {
  Declare(kHotKeyProperty, int32_t{0});
  SetTabStop(true);
}

PropertyValue HotKeyEdit::Coerce(std::string_view name, PropertyValue value) const {
  if (SameName(name, kHotKeyProperty)) return static_cast<int32_t>(static_cast<uint16_t>(std::get<int32_t>(value)));
  return value;
}

void HotKeyEdit::Push(std::string_view name) {
  if (SameName(name, kHotKeyProperty))
    GetWidget()->SetHotKey(HotKey());
  else
    Control::Push(name);
}

void HotKeyEdit::PushAll() {
  Control::PushAll();
  GetWidget()->SetHotKey(HotKey());
}

void HotKeyEdit::WidgetHotKeyChanged(uint16_t shortcut) {
  if ((shortcut & 0xFF) != 0 && (shortcut & kModifiers) == 0) shortcut |= kModifiers;
  FromWidget(kHotKeyProperty, static_cast<int32_t>(shortcut));
}

std::string ShortCutToText(uint16_t shortcut) {
  if (shortcut == 0) return {};
  std::string text;
  if (shortcut & kScShift) text += "Shift+";
  if (shortcut & kScCtrl) text += "Ctrl+";
  if (shortcut & kScAlt) text += "Alt+";
  return text + KeyName(static_cast<uint8_t>(shortcut & 0xFF));
}

}  // namespace vorlane::ui::forms
