/*
 * Asks for one line of text in a small modal window. The constructor lays out the controls, and
 * Execute loads the prompt and the starting value, waits for an answer and writes the caller's
 * string only when it was accepted.
 */
#include "ui/options/query_dialog.h"

namespace vorlane::ui::options {

namespace {

// Changes only the letters a to z. Bytes of other characters pass unchanged, so a UTF-8 sequence
// stays intact: "é1b" becomes "é1B".
std::string Capitals(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

QueryDialog::QueryDialog(platform::WindowHandle owner) : Form("frmQuery") {
  SetOwnerWindow(owner);
  SetCaption("Input query");
  SetSizeable(false);
  SetKeyPreview(true);
  const platform::Rect frame = platform::FormFrame(0);
  const int32_t w = kClientWidth + frame.left + frame.right, h = kClientHeight + frame.top + frame.bottom;
  platform::Rect over;
  // Centred over the owner's rectangle; without an owner, or when its rectangle cannot be read,
  // the window is placed at 0, 0.
  if (owner && platform::WindowRect(owner, over))
    SetBounds(over.left + (over.right - over.left - w) / 2, over.top + (over.bottom - over.top - h) / 2, w, h);
  else
    SetBounds(0, 0, w, h);

  lblPrompt = &Create<Label>("lblPrompt", this);
  lblPrompt->SetBounds(10, 10, kClientWidth - 20, 16);
  lblPrompt->SetShowAccelChar(false);
  edtValue = &Create<Edit>("edtValue", this);
  edtValue->SetBounds(10, 28, kClientWidth - 20, 21);
  btnOK = &Create<Button>("btnOK", this);
  btnOK->SetCaption("OK");
  btnOK->SetBounds(kClientWidth - 170, 62, 75, 25);
  btnOK->SetModalResult(mrOk);
  btnOK->SetDefault(true);
  btnCancel = &Create<Button>("btnCancel", this);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetBounds(kClientWidth - 85, 62, 75, 25);
  btnCancel->SetModalResult(mrCancel);
  // On the release, so the key does not go on to the window below once
  // this one is gone.
  OnKeyUp = [this](Form&, uint32_t key) {
    if (key == key::Escape) btnCancel->Click();
  };
  OnShow = [this](Form&) { edtValue->SetFocus(); };
}

bool QueryDialog::Execute(std::string_view prompt, std::string& value, EditType type) {
  lblPrompt->SetCaption(std::string(prompt));
  // Set on every call, because an earlier call on the same dialog may have asked for the other
  // type.
  edtValue->SetUpperCase(type == EditType::UpperCase);
  edtValue->SetText(type == EditType::UpperCase ? Capitals(value) : value);
  // On any other result the caller's value is left as it was.
  if (ShowModal() != mrOk) return false;
  // The capitals are made again on the way out, so the result does not depend on how the edit
  // handled what was entered.
  value = type == EditType::UpperCase ? Capitals(edtValue->Text()) : edtValue->Text();
  return true;
}

}  // namespace vorlane::ui::options
