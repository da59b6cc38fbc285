#include "ui/forms/form.h"

#include <stdexcept>

#include "ui/forms/controls.h"

namespace vorlane::ui::forms {

namespace {

Button* FindDefault(const Control& c) {
  for (Control* child : c.Controls()) {
    if (auto* b = dynamic_cast<Button*>(child); b && b->Default()) return b;
    if (Button* deeper = FindDefault(*child)) return deeper;
  }
  return nullptr;
}

}  // namespace

Form::Form(std::string name) : Control(ComponentKind::Form, std::move(name), nullptr) {
  Declare(prop::Caption, std::string());
  parentFont_ = false;
  Store(prop::Visible, false);
}

Form::~Form() { DestroyHandle(); }

unsigned Form::WidgetStyles() const {
  return (sizeable_ ? platform::style::kSizeable : 0u) | (helpButton_ ? platform::style::kHelpButton : 0u);
}

platform::Rect Form::ClientRect() const {
  platform::Rect f = platform::FormFrame(WidgetStyles());
  int32_t b = BorderWidth();
  return {b, b, std::max(b, Width() - f.left - f.right - b), std::max(b, Height() - f.top - f.bottom - b)};
}

void Form::SetMinSize(int32_t width, int32_t height) {
  minWidth_ = width;
  minHeight_ = height;
  if (GetWidget()) GetWidget()->SetMinSize(width, height);
}

void Form::PushAll() {
  Control::PushAll();
  GetWidget()->SetMinSize(minWidth_, minHeight_);
}

void Form::DefaultButtonChanged() {
  if (GetWidget()) GetWidget()->SetDefaultId(DefaultId());
}

uint16_t Form::DefaultId() {
  Button* b = FindDefault(*this);
  return b ? b->ControlId() : 0;
}

uint16_t Form::AllocateId(std::string_view name) {
  uint16_t id;
  if (name.empty()) {
    id = nextUnnamedId_;
    while (ids_.count(id)) id = id >= 65000 ? 31000 : static_cast<uint16_t>(id + 1);
    nextUnnamedId_ = id >= 65000 ? 31000 : static_cast<uint16_t>(id + 1);
  } else {
    id = ControlIdOf(name);
    while (ids_.count(id)) id = id >= 30999 ? 1000 : static_cast<uint16_t>(id + 1);
  }
  ids_.insert(id);
  return id;
}

void Form::ReleaseId(uint16_t id) { ids_.erase(id); }

void Form::WidgetBoundsChanged(const platform::Rect& bounds) {
  // Already on screen: only the children follow.
  fromWidget_ = true;
  try {
    SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
  } catch (...) {
    fromWidget_ = false;
    throw;
  }
  fromWidget_ = false;
}

void Form::WidgetKey(uint32_t key, bool down) {
  if (!keyPreview_) return;
  auto& handler = down ? OnKeyDown : OnKeyUp;
  if (handler) handler(*this, key);
}

void Form::WidgetHelp(platform::WindowHandle control) { ShowHelp(Control::FromHandle(control)); }

void Form::ShowHelp(Control* control) {
  int32_t context = 0;
  // -1 marks a control the language translation leaves alone; it names no
  // topic, so its parent's counts.
  for (Control* c = control; c && context == 0; c = c->Parent()) context = c->HelpContext() == -1 ? 0 : c->HelpContext();
  if (context == 0) context = HelpContext();
  if (helpFile_.empty() || context == 0) return;
  platform::HelpRequest request;
  request.owner = HandleAllocated() ? Handle() : ownerWindow_;
  request.file = helpFile_;
  request.context = context;
  platform::ShowHelp(request);
}

void Form::Close() {
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
}

void Form::DoClose() {
  closed_ = true;
  if (OnClose) OnClose(*this);
}

bool Form::EndIfResult() {
  if (modalResult_ == mrNone) return false;
  if (!closed_) DoClose();
  return true;
}

int32_t Form::ShowModal() {
  if (modal_) throw std::logic_error("the form is shown modally already");
  modalResult_ = mrNone;
  closed_ = false;
  CreateHandle();
  DefaultButtonChanged();
  modal_ = true;
  Store(prop::Visible, true);
  struct Reset {
    Form& form;
    ~Reset() {
      form.modal_ = false;
      form.Store(prop::Visible, false);
    }
  } reset{*this};
  if (OnShow) OnShow(*this);
  // Tab follows the layout as it is shown, not the order of creation.
  ArrangeTabOrder();
  if (!EndIfResult()) platform::RunModal(*GetWidget(), ownerWindow_, [this] { return EndIfResult(); });
  if (!closed_) {
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    DoClose();
  }
  return modalResult_;
}

platform::MessageAnswer Form::Ask(std::string_view text, std::string_view caption,
                                  platform::MessageButtons buttons, platform::MessageIcon icon) {
  platform::MessageRequest request;
  request.owner = DialogOwner(*this);
  request.text = text;
  request.caption = caption;
  request.buttons = buttons;
  request.icon = icon;
  return platform::AskUser(request);
}

}  // namespace vorlane::ui::forms
