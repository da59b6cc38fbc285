// Control: a component with a place on screen.  It has a parent (the control
// it sits in), bounds relative to the parent's client area, docking, a font,
// visibility and enabled state, and, once its form has a window, a native
// widget that shows it.  The component model stays the only copy of every
// value: changes made in code are pushed to the widget, and what the person
// does in the widget comes back through WidgetEvents as if code had set it
// (raising the same events), without being echoed back.
//
//   auto& bottom = form.Create<ui::forms::Panel>("pBot", &form);
//   bottom.SetDock(ui::Dock::Bottom);
//   bottom.SetBounds(0, 0, 0, 46);          // a bottom-docked panel keeps only its height
//   auto& settings = form.Create<ui::forms::Panel>("panSettings", &form);
//   settings.SetDock(ui::Dock::Fill);
//
// Docking, as the layout of a form needs it: within the parent's client area
// (less its border width and frame), controls docked at the top are stacked
// downward in the order of the parent's children, those docked at the bottom
// are stacked at the bottom keeping that order top to bottom, then those
// docked left and right, and the control docked to fill takes what is left.
// Hidden controls take no room.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets.h"
#include "ui/forms/component.h"

namespace vorlane::ui::forms {

class Form;
class PopupMenu;

enum class Dock { None, Top, Bottom, Left, Right, Fill };

// Virtual-key codes of the keys the dialogs look at.
namespace key {
inline constexpr uint32_t Tab = 9, Return = 13, Escape = 27, Insert = 45, Delete = 46, F1 = 112;
}

// WidgetEvents is what the widget reports; tests call it to act as the person.
class Control : public Component, public platform::WidgetEvents {
 public:
  Control(ComponentKind kind, std::string name, Control* parent);
  ~Control() override;

  // --- Containment -----------------------------------------------------------
  Control* Parent() const { return parent_; }
  void SetParent(Control* parent);
  const std::vector<Control*>& Controls() const { return children_; }
  // The form at the top of the parent chain (this control itself for a form).
  Form* ParentForm();

  // --- Geometry (the properties Left, Top, Width, Height) ----------------------
  int32_t Left() const { return GetInt(prop::Left); }
  int32_t Top() const { return GetInt(prop::Top); }
  int32_t Width() const { return GetInt(prop::Width); }
  int32_t Height() const { return GetInt(prop::Height); }
  platform::Rect Bounds() const { return {Left(), Top(), Left() + Width(), Top() + Height()}; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  Dock GetDock() const { return dock_; }
  void SetDock(Dock dock);
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t width);
  bool Framed() const { return framed_; }
  void SetFramed(bool framed);
  // The area children are laid out in, in this control's own coordinates.
  virtual platform::Rect ClientRect() const;
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  // A point of this control's client area on the screen.
  void ClientToScreen(int32_t& x, int32_t& y);
  // Lays the docked children out again (done by itself whenever sizes,
  // docking or visibility change).
  void Realign();

  // --- State and look ----------------------------------------------------------
  bool Visible() const { return GetBool(prop::Visible); }
  void SetVisible(bool visible) { Set(prop::Visible, visible); }
  bool Enabled() const { return GetBool(prop::Enabled); }
  void SetEnabled(bool enabled) { Set(prop::Enabled, enabled); }
  std::string Caption() const { return GetString(prop::Caption); }
  void SetCaption(std::string caption) { Set(prop::Caption, std::move(caption)); }
  std::string Hint() const { return GetString(prop::Hint); }
  void SetHint(std::string hint) { Set(prop::Hint, std::move(hint)); }
  // Whether the hint shows as a tooltip; off for a control whose hint
  // carries data instead of words.
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);
  // The font in use: the parent's while ParentFont is set.
  const platform::FontSpec& Font() const;
  void SetFont(const platform::FontSpec& font);  // clears ParentFont
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool parentFont);
  // Reading order of the control's text (platform::Widget::SetBiDiMode).
  int32_t BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(int32_t mode);
  platform::Color Color() const { return color_; }
  void SetColor(platform::Color color);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop) { tabStop_ = tabStop; }
  int32_t TabOrder() const { return tabOrder_; }
  void SetTabOrder(int32_t order) { tabOrder_ = order; }

  // The menu a right click (or the menu key) opens over the control; null: none.
  PopupMenu* GetPopupMenu() const { return popupMenu_; }
  void SetPopupMenu(PopupMenu* menu) { popupMenu_ = menu; }

  Event OnResize;  // the size changed
  Event OnEnter;   // the control got the focus
  Event OnExit;    // the control lost the focus

  // --- The native window ------------------------------------------------------
  bool HandleAllocated() const { return widget_ != nullptr; }
  platform::WindowHandle Handle() const { return widget_ ? widget_->Handle() : 0; }
  // Creates this control's widget and its children's, once the parent has one.
  void CreateHandle();
  void DestroyHandle();
  // Puts the children's windows, and theirs, in the order of their places
  // (rows top to bottom, each left to right), the order Tab follows.
  void ArrangeTabOrder();
  uint16_t ControlId() const { return controlId_; }
  void SetFocus();
  void Repaint();
  // The control a live handle belongs to; null for any other handle.
  static Control* FromHandle(platform::WindowHandle handle);

 protected:
  virtual platform::WidgetClass WidgetClassOf() const { return platform::WidgetClass::Panel; }
  virtual unsigned WidgetStyles() const;
  // Sends every property to a freshly created widget (visibility excepted).
  virtual void PushAll();
  // Sends one changed property to the widget.
  virtual void Push(std::string_view name);
  // Where a child's window goes, in this control's container coordinates.
  virtual platform::Rect ChildWindowRect(const Control& child) const { return child.Bounds(); }
  // Where the container of the children sits in this control's client area.
  virtual void ContainerOffset(int32_t& x, int32_t& y) const { (void)x, (void)y; }
  // Places the children; docking by default.
  virtual void LayoutChildren();
  // Owner-drawn controls and panels draw here.
  virtual void Paint(platform::Canvas& canvas, const platform::Rect& client, bool pressed) {
    (void)canvas, (void)client, (void)pressed;
  }
  // A child was added or removed.
  virtual void ChildrenChanged() {}
  void PropertyChanged(std::string_view name) override;
  void Adopted() override;
  // Stores a value the person entered in the widget: as Set, but not sent back.
  void FromWidget(std::string_view name, PropertyValue value);
  platform::Widget* GetWidget() const { return widget_.get(); }
  // Places the children docked in `area`.
  void DockChildren(platform::Rect area);
  // Sets the bounds during layout (no re-layout of the parent).
  void Place(const platform::Rect& r);
  // The widget of a child must be moved (after scrolling, say).
  void PushChildBounds();

  void WidgetClicked() override { Click(); }
  void WidgetFocusChanged(bool focused) override;
  void WidgetContextMenu(int32_t x, int32_t y) override;
  void WidgetPaint(platform::Canvas& canvas, const platform::Rect& client, bool pressed) override {
    Paint(canvas, client, pressed);
  }

 private:
  friend class Form;
  void BoundsChanged();
  void PushFontToTree();

  Control* parent_ = nullptr;
  PopupMenu* popupMenu_ = nullptr;
  std::vector<Control*> children_;
  Dock dock_ = Dock::None;
  int32_t borderWidth_ = 0;
  bool framed_ = false;
  platform::FontSpec font_;
  bool parentFont_ = true;
  int32_t biDiMode_ = 0;
  platform::Color color_;
  bool tabStop_ = false;
  bool showHint_ = true;
  int32_t tabOrder_ = 0;
  bool aligning_ = false;
  bool fromWidget_ = false;
  int32_t laidOutWidth_ = 0, laidOutHeight_ = 0;
  std::unique_ptr<platform::Widget> widget_;
  uint16_t controlId_ = 0;
};

}  // namespace vorlane::ui::forms
