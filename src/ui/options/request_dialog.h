// RequestDialog: the modal dialog that edits one query
// request, its request string and its mode text (when it is sent, whether
// it waits for an answer, byte delay, a button on the panel).
//
//   auto dlg = ui::PrepareRequestDialog(optionsDialog, [&](ui::forms::Form& f) { module.TranslateForm(f); });
//   dlg->Open(row.caption, row.modeText);        // changing a row; adding skips this
//   if (dlg->ShowModal() == ui::mrOk) { row.caption = dlg->RequestString(); row.modeText = dlg->ModeText(); }
//
// Mode text, as written: a mode part, then optional parts, each after a comma:
//   ONCE | EVERY-n-u | TIME-list | PORT-OPEN | HOTKEY - name-XXXX
//   ,TIMEOUT-t   ,DELAY-d   ,BUTTON-caption;left;top;width;height
// u is the unit's index (0 ms, 1 s, 2 min, 3 h); XXXX the shortcut code in
// upper-case hexadecimal; a caption's "," and "|" become blanks.  Reading a
// mode text back gives the same text again, except for numbers outside a
// control's range and captions that held "," or "|".
//
// "Wait response" follows the mode text it opens with: a mode text without a
// TIMEOUT part opens unchecked (a new request opens checked), so accepting a
// changed request untouched writes the same mode text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/forms/controls.h"
#include "ui/forms/form.h"
#include "ui/forms/hot_key_edit.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {

class RequestDialog : public Form {
 public:
  static constexpr int32_t kClientWidth = 400, kClientHeight = 469, kHelpContext = 180;

  // The controls with their initial values, owned by `owner`'s window.
  explicit RequestDialog(platform::WindowHandle owner = 0);

  // What every opening starts from (adding and changing): empty request,
  // "Once", the default times, 1000 ms, waiting up to 500 ms.
  void Prepare();
  // Changing a request: its string and its mode text.
  void Open(const std::string& request, std::string_view modeText);
  void ReadModeText(std::string_view modeText);
  std::string ModeText() const;
  std::string RequestString() const { return edtRequest->Text(); }

  // Which controls can be used, from the radio buttons and check boxes.
  void UpdateEnabling();

  Label* lblRequest = nullptr;
  Edit* edtRequest = nullptr;
  GroupBox* gbMode = nullptr;
  RadioButton *rbOnce = nullptr, *rbEvery = nullptr, *rbSpecTime = nullptr, *rbPortOpen = nullptr, *rbHotkey = nullptr;
  SpinEdit* spEvery = nullptr;
  ComboBox* comboUnit = nullptr;
  Edit* edtSpecTime = nullptr;
  HotKeyEdit* edtHotkey = nullptr;
  CheckBox* chkShowButton = nullptr;
  Label *lblCaption = nullptr, *lblLeftTop = nullptr, *lblWidthHeight = nullptr;
  Edit* edtCaption = nullptr;
  SpinEdit *spLeft = nullptr, *spTop = nullptr, *spWidth = nullptr, *spHeight = nullptr;
  CheckBox* chkWaitResponse = nullptr;
  Label* lblResponseTimeout = nullptr;
  SpinEdit* spResponseTimeout = nullptr;
  Label* lblByteInt = nullptr;
  SpinEdit* spByteInt = nullptr;
  Button *btnOK = nullptr, *btnCancel = nullptr;

 private:
  void CentreAndFocus();
};

// Creates the dialog over `owner`, lets `translate` translate it (the
// module's TranslateForm), and prepares it.
std::unique_ptr<RequestDialog> PrepareRequestDialog(platform::WindowHandle owner,
                                                  const std::function<void(Form&)>& translate);
// The same over the options dialog, with its help file.
std::unique_ptr<RequestDialog> PrepareRequestDialog(Form& optionsDialog, const std::function<void(Form&)>& translate);

}  // namespace vorlane::ui::options
