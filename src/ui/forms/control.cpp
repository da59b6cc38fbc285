#include "ui/forms/control.h"

#include <algorithm>
#include <map>

#include "ui/forms/controls.h"
#include "ui/forms/form.h"

namespace vorlane::ui::forms {

namespace {

// Live handles; the user interface runs on one thread.
std::map<platform::WindowHandle, Control*>& Handles() {
  static std::map<platform::WindowHandle, Control*> handles;
  return handles;
}

bool IsGeometry(std::string_view name) {
  return SameName(name, prop::Left) || SameName(name, prop::Top) || SameName(name, prop::Width) ||
         SameName(name, prop::Height);
}

}  // namespace

Control::Control(ComponentKind kind, std::string name, Control* parent)
    : Component(kind, std::move(name)), color_(platform::SystemColor(platform::SystemColorId::ButtonFace)) {
  Declare(prop::Left, int32_t{0});
  Declare(prop::Top, int32_t{0});
  Declare(prop::Width, int32_t{0});
  Declare(prop::Height, int32_t{0});
  Declare(prop::Enabled, true);
  Declare(prop::Visible, true);
  Declare(prop::Hint, std::string());
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(this);
  }
}

Control::~Control() {
  DestroyHandle();
  for (Control* c : children_) c->parent_ = nullptr;
  if (Control* parent = parent_) {
    // A parent that is going away has let go of its children already, so
    // this one is whole.
    parent->children_.erase(std::remove(parent->children_.begin(), parent->children_.end(), this),
                            parent->children_.end());
    parent_ = nullptr;
    parent->ChildrenChanged();
    if (dock_ != Dock::None) parent->Realign();
  }
}

void Control::Adopted() {
  if (parent_) {
    parent_->ChildrenChanged();
    if (dock_ != Dock::None) parent_->Realign();
    if (parent_->widget_) CreateHandle();
  }
}

void Control::SetParent(Control* parent) {
  if (parent == parent_) return;
  DestroyHandle();
  if (Control* old = parent_) {
    old->children_.erase(std::remove(old->children_.begin(), old->children_.end(), this), old->children_.end());
    parent_ = nullptr;
    old->ChildrenChanged();
    if (dock_ != Dock::None) old->Realign();
  }
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(this);
    parent->ChildrenChanged();
    if (dock_ != Dock::None) parent->Realign();
    if (parent->widget_) CreateHandle();
  }
}

Form* Control::ParentForm() {
  Control* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<Form*>(c);
}

void Control::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  Store(prop::Left, left);
  Store(prop::Top, top);
  Store(prop::Width, std::max(width, 0));
  Store(prop::Height, std::max(height, 0));
  BoundsChanged();
}

void Control::Place(const platform::Rect& r) {
  SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void Control::SetDock(Dock dock) {
  if (dock == dock_) return;
  dock_ = dock;
  if (parent_) parent_->Realign();
}

void Control::SetBorderWidth(int32_t width) {
  borderWidth_ = std::max(width, 0);
  Realign();
}

void Control::SetFramed(bool framed) {
  framed_ = framed;
  Realign();
  Repaint();
}

platform::Rect Control::ClientRect() const {
  int32_t b = borderWidth_ + (framed_ ? 1 : 0);
  return {b, b, std::max(b, Width() - b), std::max(b, Height() - b)};
}

int32_t Control::ClientWidth() const {
  platform::Rect r = ClientRect();
  return r.right - r.left;
}

int32_t Control::ClientHeight() const {
  platform::Rect r = ClientRect();
  return r.bottom - r.top;
}

void Control::ClientToScreen(int32_t& x, int32_t& y) {
  for (Control* c = this; c; c = c->parent_) {
    if (!c->parent_) {
      if (auto* form = dynamic_cast<Form*>(c)) {
        platform::Rect frame = platform::FormFrame(form->WidgetStyles());
        x += form->Left() + frame.left;
        y += form->Top() + frame.top;
      }
      return;
    }
    platform::Rect r = c->parent_->ChildWindowRect(*c);
    x += r.left;
    y += r.top;
    c->parent_->ContainerOffset(x, y);
  }
}

void Control::Realign() {
  if (aligning_) return;
  aligning_ = true;
  LayoutChildren();
  aligning_ = false;
}

void Control::LayoutChildren() { DockChildren(ClientRect()); }

void Control::DockChildren(platform::Rect area) {
  auto shown = [](const Control* c, Dock d) { return c->dock_ == d && c->Visible(); };
  for (Control* c : children_)
    if (shown(c, Dock::Top)) {
      c->Place({area.left, area.top, area.right, area.top + c->Height()});
      area.top += c->Height();
    }
  int32_t total = 0;
  for (Control* c : children_)
    if (shown(c, Dock::Bottom)) total += c->Height();
  int32_t y = area.bottom - total;
  for (Control* c : children_)
    if (shown(c, Dock::Bottom)) {
      c->Place({area.left, y, area.right, y + c->Height()});
      y += c->Height();
    }
  area.bottom -= total;
  for (Control* c : children_)
    if (shown(c, Dock::Left)) {
      c->Place({area.left, area.top, area.left + c->Width(), area.bottom});
      area.left += c->Width();
    }
  total = 0;
  for (Control* c : children_)
    if (shown(c, Dock::Right)) total += c->Width();
  int32_t x = area.right - total;
  for (Control* c : children_)
    if (shown(c, Dock::Right)) {
      c->Place({x, area.top, x + c->Width(), area.bottom});
      x += c->Width();
    }
  area.right -= total;
  area.right = std::max(area.right, area.left);
  area.bottom = std::max(area.bottom, area.top);
  for (Control* c : children_)
    if (shown(c, Dock::Fill)) c->Place(area);
}

void Control::BoundsChanged() {
  if (widget_ && !fromWidget_)
    widget_->SetBounds(parent_ ? parent_->ChildWindowRect(*this) : Bounds());
  if (Width() != laidOutWidth_ || Height() != laidOutHeight_) {
    laidOutWidth_ = Width();
    laidOutHeight_ = Height();
    Realign();
    if (OnResize) OnResize(*this);
  }
  if (dock_ != Dock::None && parent_ && !parent_->aligning_) parent_->Realign();
}

void Control::PushChildBounds() {
  for (Control* c : children_)
    if (c->widget_) c->widget_->SetBounds(ChildWindowRect(*c));
}

const platform::FontSpec& Control::Font() const {
  return parentFont_ && parent_ ? parent_->Font() : font_;
}

void Control::SetFont(const platform::FontSpec& font) {
  font_ = font;
  parentFont_ = false;
  PushFontToTree();
}

void Control::SetParentFont(bool parentFont) {
  if (!parentFont) font_ = Font();  // keeps what it showed
  parentFont_ = parentFont;
  PushFontToTree();
}

void Control::PushFontToTree() {
  if (widget_) widget_->SetFont(Font());
  for (Control* c : children_)
    if (c->parentFont_) c->PushFontToTree();
}

void Control::SetBiDiMode(int32_t mode) {
  biDiMode_ = mode;
  if (widget_) widget_->SetBiDiMode(mode);
}

void Control::SetColor(platform::Color color) {
  color_ = color;
  if (widget_) {
    widget_->SetColor(color);
    widget_->Repaint();
  }
}

unsigned Control::WidgetStyles() const {
  return (tabStop_ ? platform::style::kTabStop : 0u) | (framed_ ? platform::style::kFramed : 0u);
}

void Control::PropertyChanged(std::string_view name) {
  if (IsGeometry(name)) {
    BoundsChanged();
    return;
  }
  if (SameName(name, prop::Visible)) {
    if (widget_ && parent_) widget_->SetVisible(Visible());
    if (dock_ != Dock::None && parent_) parent_->Realign();
    if (Visible()) Realign();
    return;
  }
  if (widget_ && !fromWidget_) Push(name);
}

void Control::FromWidget(std::string_view name, PropertyValue value) {
  fromWidget_ = true;
  try {
    Set(name, std::move(value));
  } catch (...) {
    fromWidget_ = false;
    throw;
  }
  fromWidget_ = false;
}

void Control::Push(std::string_view name) {
  platform::Widget& w = *widget_;
  if (SameName(name, prop::Caption) || SameName(name, prop::Text))
    w.SetText(HasProperty(prop::Caption) ? Caption() : GetString(prop::Text));
  else if (SameName(name, prop::Enabled))
    w.SetEnabled(Enabled());
  else if (SameName(name, prop::Checked))
    w.SetChecked(GetBool(prop::Checked));
  else if (SameName(name, prop::Items))
    w.SetItems(GetStrings(prop::Items));
  else if (SameName(name, prop::ItemIndex))
    w.SetItemIndex(GetInt(prop::ItemIndex));
  else if (SameName(name, prop::Columns))
    w.SetColumns(GetStrings(prop::Columns));
  else if (SameName(name, prop::Hint))
    w.SetHint(showHint_ ? Hint() : std::string());
}

void Control::SetShowHint(bool show) {
  if (show == showHint_) return;
  showHint_ = show;
  if (widget_) Push(prop::Hint);
}

void Control::PushAll() {
  platform::Widget& w = *widget_;
  w.SetFont(Font());
  w.SetColor(color_);
  if (biDiMode_ != 0) w.SetBiDiMode(biDiMode_);
  Push(prop::Caption);
  if (showHint_ && !Hint().empty()) Push(prop::Hint);
  w.SetEnabled(Enabled());
  if (HasProperty(prop::Checked)) Push(prop::Checked);
  if (HasProperty(prop::Columns)) Push(prop::Columns);  // before the rows that fill them
  if (HasProperty(prop::Items)) Push(prop::Items);
  if (HasProperty(prop::ItemIndex)) Push(prop::ItemIndex);
}

void Control::CreateHandle() {
  if (widget_) return;
  Form* form = ParentForm();
  if (!form) return;
  const bool top = parent_ == nullptr;
  if (!top && !parent_->widget_) return;
  platform::WidgetSpec blueprint;
  blueprint.cls = WidgetClassOf();
  blueprint.parent = top ? 0 : parent_->widget_->ContainerHandle();
  blueprint.owner = top ? form->OwnerWindow() : 0;
  blueprint.bounds = top ? Bounds() : parent_->ChildWindowRect(*this);
  controlId_ = top ? 0 : form->AllocateId(Name());
  blueprint.id = controlId_;
  blueprint.styles = WidgetStyles();
  widget_ = platform::CreateWidget(blueprint, *this);
  Handles()[widget_->Handle()] = this;
  PushAll();
  for (Control* c : children_) c->CreateHandle();
  if (!top) widget_->SetVisible(Visible());
}

void Control::ArrangeTabOrder() {
  // Rows top to bottom: a control whose top is within a few pixels of the
  // row's first one sits on that row (a label beside its edit, say); each
  // row left to right.
  constexpr int32_t kRowSlack = 6;
  std::vector<Control*> placed;
  for (Control* c : children_)
    if (c->widget_) placed.push_back(c);
  std::stable_sort(placed.begin(), placed.end(), [](const Control* a, const Control* b) { return a->Top() < b->Top(); });
  for (std::size_t row = 0; row < placed.size();) {
    std::size_t end = row + 1;
    while (end < placed.size() && placed[end]->Top() - placed[row]->Top() <= kRowSlack) ++end;
    std::stable_sort(placed.begin() + static_cast<std::ptrdiff_t>(row), placed.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Control* a, const Control* b) { return a->Left() < b->Left(); });
    row = end;
  }
  platform::WindowHandle previous = 0;
  for (Control* c : placed) {
    c->widget_->SetTabAfter(previous);
    previous = c->Handle();
    c->ArrangeTabOrder();
  }
}

void Control::DestroyHandle() {
  if (!widget_) return;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->DestroyHandle();
  Handles().erase(widget_->Handle());
  widget_.reset();
  if (controlId_ != 0) {
    if (Form* form = ParentForm()) form->ReleaseId(controlId_);
    controlId_ = 0;
  }
}

void Control::SetFocus() {
  if (widget_) widget_->Focus();
}

void Control::Repaint() {
  if (widget_) widget_->Repaint();
}

Control* Control::FromHandle(platform::WindowHandle handle) {
  auto it = Handles().find(handle);
  return it == Handles().end() ? nullptr : it->second;
}

void Control::WidgetContextMenu(int32_t x, int32_t y) {
  if (!popupMenu_) return;
  if (x == -1 && y == -1) {
    x = y = 0;
    ClientToScreen(x, y);
  }
  popupMenu_->Popup(x, y);
}

void Control::WidgetFocusChanged(bool focused) {
  Event& e = focused ? OnEnter : OnExit;
  if (e) e(*this);
}

}  // namespace vorlane::ui::forms
