// Form: a top-level window of the module, shown modally above the host's
// window.  Left, Top, Width and Height are its outer bounds on the screen.
//
//   ui::forms::Form form("frmOption");
//   form.SetOwnerWindow(plugin.OwnerForm);
//   auto& ok = form.Create<ui::forms::Button>("btnOK", &form);
//   ok.SetModalResult(ui::mrOk);
//   form.OnClose = [](ui::forms::Form& f) { if (f.ModalResult() == ui::mrOk) Save(f); };
//   if (form.ShowModal() == ui::mrOk) ...
//
// ShowModal creates the windows, raises OnShow, puts the windows in the tab
// order of their places (Control::ArrangeTabOrder), runs the platform's modal
// loop (the owner is disabled meanwhile and enabled again on every way
// out), and ends once a modal result is set: by a button with a modal
// result, by Close() (the close button, Alt+F4: Cancel), or by code.
// OnClose runs once for every way of closing, with the modal result known.
// Headless, the modal hook drives the dialog; when it leaves without a
// result the dialog ends as Cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "platform/widgets.h"
#include "ui/forms/control.h"

namespace vorlane::ui::forms {

inline constexpr int32_t mrNone = 0, mrOk = 1, mrCancel = 2;

class Form : public Control {
 public:
  explicit Form(std::string name);
  ~Form() override;

  platform::WindowHandle OwnerWindow() const { return ownerWindow_; }
  void SetOwnerWindow(platform::WindowHandle owner) { ownerWindow_ = owner; }
  bool Sizeable() const { return sizeable_; }
  void SetSizeable(bool s) { sizeable_ = s; }
  bool HelpButton() const { return helpButton_; }
  void SetHelpButton(bool h) { helpButton_ = h; }
  // The HTML help file that F1 and the "?" button open, at the help context
  // of the control asked about, of its nearest parent that has one, or of
  // the form.  Without a file, or with context 0, nothing opens.
  const std::string& HelpFile() const { return helpFile_; }
  void SetHelpFile(std::string file) { helpFile_ = std::move(file); }
  void ShowHelp(Control* control);
  void SetMinSize(int32_t width, int32_t height);
  int32_t MinWidth() const { return minWidth_; }
  int32_t MinHeight() const { return minHeight_; }
  // Keys reach OnKeyDown and OnKeyUp before the focused control.
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool preview) { keyPreview_ = preview; }

  int32_t ModalResult() const { return modalResult_; }
  void SetModalResult(int32_t result) { modalResult_ = result; }
  bool IsModal() const { return modal_; }
  int32_t ShowModal();
  // Ends the modal loop as Cancel unless a result is set already.
  void Close();

  // A system message box owned by this form's window, with the caller's caption.
  platform::MessageAnswer Ask(std::string_view text, std::string_view caption,
                              platform::MessageButtons buttons, platform::MessageIcon icon);

  platform::Rect ClientRect() const override;
  // The default button's identifier changed (Button::SetDefault calls this).
  void DefaultButtonChanged();

  std::function<void(Form&)> OnShow;
  std::function<void(Form&)> OnClose;
  std::function<void(Form&, uint32_t key)> OnKeyDown, OnKeyUp;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::Form; }
  unsigned WidgetStyles() const override;
  void PushAll() override;
  void WidgetBoundsChanged(const platform::Rect& bounds) override;
  void WidgetCloseRequested() override { Close(); }
  void WidgetKey(uint32_t key, bool down) override;
  void WidgetHelp(platform::WindowHandle control) override;

 private:
  friend class Control;
  uint16_t AllocateId(std::string_view name);
  void ReleaseId(uint16_t id);
  uint16_t DefaultId();
  bool EndIfResult();
  void DoClose();

  platform::WindowHandle ownerWindow_ = 0;
  bool sizeable_ = true, helpButton_ = false, keyPreview_ = false;
  std::string helpFile_;
  int32_t minWidth_ = 0, minHeight_ = 0;
  int32_t modalResult_ = mrNone;
  bool modal_ = false, closed_ = false;
  std::set<uint16_t> ids_;
  uint16_t nextUnnamedId_ = 31000;
};

}  // namespace vorlane::ui::forms
