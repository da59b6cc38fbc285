/*
 * Translates a request's compact mode text into the state of the dialog's controls and back again.
 * ReadModeText splits the text at commas, lets the first part choose the radio button and the
 * later parts set options; ModeText writes the same form from the controls, which are the only
 * place the values are kept. Reading changes little that the text does not mention, so the dialog
 * is prepared with defaults before a request is opened in it. The two factory functions create,
 * translate and prepare in that order, and the caller then opens and shows the dialog.
 */
#include "ui/options/request_dialog.h"

#include "base/text.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vorlane::ui::options {

namespace {

constexpr const char* kDefaultTimes = "00:01:00;00:05:00";
// The key 'A' is 0x41 and the three modifiers add 0xE000, so ModeText writes this shortcut as
// "E041".
constexpr uint16_t kDefaultHotKey = kScShift | kScCtrl | kScAlt | 'A';  // 57409

// A field that is not there reads as empty text, which ReadNumber refuses, so a short mode text
// needs no length checks at the callers. The result is a view into the caller's text.
std::string_view Field(const std::vector<std::string_view>& fields, std::size_t i) {
  return i < fields.size() ? fields[i] : std::string_view();
}

// A whole decimal number, optionally signed, and nothing else.
bool ReadNumber(std::string_view text, double& value) {
  text = base::Trim(text);
  bool negative = false;
  // The sign is taken off first because from_chars does not accept a leading plus.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Refuses empty text, a number too large for long long, and anything left over after the digits,
  // as in "10x". The caller's value is then unchanged.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  value = negative ? -static_cast<double>(n) : static_cast<double>(n);
  return true;
}

// Text that is not a whole number leaves the control's value as it was.
void SetFrom(SpinEdit& spin, std::string_view text) {
  double v = 0;
  if (ReadNumber(text, v)) spin.SetValue(v);
}

// Cuts off the fraction before printing, because "%.0f" alone would round: 2.7 gives "2", not "3".
std::string Whole(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", std::trunc(v));
  return text;
}

// Creates a control of the form inside the given parent and places it. Arguments after the height
// go on to the control's creation, as the combo box's style does.
template <typename T, typename... Args>
T& Put(Form& form, Control& parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, Args&&... args) {
  auto& c = form.Create<T>(name, &parent, std::forward<Args>(args)...);
  c.SetBounds(x, y, w, h);
  return c;
}

// The range is set before the value, so the value meets its final limits and not those the control
// began with.
SpinEdit& Spin(Form& form, Control& parent, const char* name, int32_t x, int32_t y, double lo, double hi,
               double value) {
  auto& s = Put<SpinEdit>(form, parent, name, x, y, 90, 21);
  s.SetRange(lo, hi);
  s.SetIncrement(10);
  s.SetValue(value);
  return s;
}

}  // namespace

RequestDialog::RequestDialog(platform::WindowHandle owner) : Form("frmRequest") {
  SetOwnerWindow(owner);
  SetCaption("Request options");
  SetSizeable(false);
  SetHelpContext(kHelpContext);
  SetFont(platform::FontSpec{"Tahoma", -11, false, platform::kDefaultCharset});
  platform::Rect frame = platform::FormFrame(0);
  // The position is provisional; CentreAndFocus moves the window when it is shown.
  SetBounds(0, 0, kClientWidth + frame.left + frame.right, kClientHeight + frame.top + frame.bottom);

  Form& f = *this;
  lblRequest = &Put<Label>(f, f, "lblRequest", 8, 6, 384, 14);
  lblRequest->SetCaption("Request string (you can type hex codes like as #AA)");
  edtRequest = &Put<Edit>(f, f, "edtRequest", 8, 21, 384, 21);

  gbMode = &Put<GroupBox>(f, f, "gbMode", 8, 49, 384, 205);
  gbMode->SetCaption("Request mode");
  rbOnce = &Put<RadioButton>(f, *gbMode, "rbOnce", 10, 18, 364, 17);
  rbOnce->SetCaption("Once, on the program startup");
  rbOnce->SetChecked(true);
  rbEvery = &Put<RadioButton>(f, *gbMode, "rbEvery", 10, 39, 364, 17);
  rbEvery->SetCaption("Poll interval/measure unit");
  spEvery = &Spin(f, *gbMode, "spEvery", 28, 58, 1, 1000000, 1000);
  comboUnit = &Put<ComboBox>(f, *gbMode, "comboUnit", 126, 58, 120, 21, ComboStyle::DropDownList);
  // The order is part of the mode text, which stores the index: "EVERY-5-2" means every five
  // minutes. A new unit can only go at the end, and ReadModeText's upper limit of 3 has to follow.
  comboUnit->SetItems({"Millisecond", "Second", "Minute", "Hour"});
  comboUnit->SetItemIndex(0);
  rbSpecTime = &Put<RadioButton>(f, *gbMode, "rbSpecTime", 10, 86, 364, 17);
  rbSpecTime->SetCaption("At specified time (semicolon separated)");
  edtSpecTime = &Put<Edit>(f, *gbMode, "edtSpecTime", 28, 105, 346, 21);
  edtSpecTime->SetText(kDefaultTimes);
  rbPortOpen = &Put<RadioButton>(f, *gbMode, "rbPortOpen", 10, 133, 364, 17);
  rbPortOpen->SetCaption("On port/data source open");
  rbHotkey = &Put<RadioButton>(f, *gbMode, "rbHotkey", 10, 155, 364, 17);
  rbHotkey->SetCaption("By hotkey");
  edtHotkey = &Put<HotKeyEdit>(f, *gbMode, "edtHotkey", 28, 174, 218, 21);
  edtHotkey->SetHotKey(kDefaultHotKey);

  chkShowButton = &Put<CheckBox>(f, f, "chkShowButton", 8, 262, 384, 17);
  chkShowButton->SetCaption("Show as button on special panel");
  lblCaption = &Put<Label>(f, f, "lblCaption", 26, 286, 100, 14);
  lblCaption->SetCaption("Caption");
  edtCaption = &Put<Edit>(f, f, "edtCaption", 134, 283, 188, 21);
  edtCaption->SetText("Caption");
  lblLeftTop = &Put<Label>(f, f, "lblLeftTop", 26, 312, 100, 14);
  lblLeftTop->SetCaption("Left/Top");
  spLeft = &Spin(f, f, "spLeft", 134, 309, 0, 65535, 1);
  spTop = &Spin(f, f, "spTop", 232, 309, 0, 65535, 1);
  lblWidthHeight = &Put<Label>(f, f, "lblWidthHeight", 26, 338, 100, 14);
  lblWidthHeight->SetCaption("Width/Height");
  spWidth = &Spin(f, f, "spWidth", 134, 335, 3, 65535, 50);
  spHeight = &Spin(f, f, "spHeight", 232, 335, 3, 65535, 50);

  chkWaitResponse = &Put<CheckBox>(f, f, "chkWaitResponse", 8, 364, 384, 17);
  chkWaitResponse->SetCaption("Wait response (you should configure the parser)");
  lblResponseTimeout = &Put<Label>(f, f, "lblResponseTimeout", 26, 387, 200, 14);
  lblResponseTimeout->SetCaption("Response timeout (ms)");
  spResponseTimeout = &Spin(f, f, "spResponseTimeout", 232, 384, 30, 1000000, 500);
  lblByteInt = &Put<Label>(f, f, "lblByteInt", 8, 414, 218, 14);
  lblByteInt->SetCaption("Delay beyween bytes (ms)");
  spByteInt = &Spin(f, f, "spByteInt", 232, 411, 0, 1000000, 0);

  btnOK = &Put<Button>(f, f, "btnOK", 121, 438, 75, 25);
  btnOK->SetCaption("OK");
  btnOK->SetModalResult(mrOk);
  btnCancel = &Put<Button>(f, f, "btnCancel", 204, 438, 75, 25);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetDefault(true);  // Return; Escape does nothing here

  // One handler serves all these controls, because choosing one radio button also changes what
  // belongs to the button that was left.
  auto enabling = [this](Component&) { UpdateEnabling(); };
  for (Control* c : std::initializer_list<Control*>{rbOnce, rbEvery, rbSpecTime, rbPortOpen, rbHotkey, chkShowButton,
                                                    chkWaitResponse})
    c->OnClick = enabling;
  OnShow = [this](Form&) { CentreAndFocus(); };
}

// Resets the request, the mode's main values and the waiting for an answer. The hot key, the byte
// delay and the panel button's controls are not touched and keep what they held, which in a new
// dialog is what the constructor gave them.
void RequestDialog::Prepare() {
  edtRequest->SetText({});
  rbOnce->SetChecked(true);
  edtSpecTime->SetText(kDefaultTimes);
  spEvery->SetValue(1000);
  comboUnit->SetItemIndex(0);
  chkWaitResponse->SetChecked(true);
  spResponseTimeout->SetValue(500);
}

// Call it after Prepare, since values the mode text leaves out stay as they are.
void RequestDialog::Open(const std::string& request, std::string_view modeText) {
  edtRequest->SetText(request);
  ReadModeText(modeText);
}

void RequestDialog::ReadModeText(std::string_view modeText) {
  std::vector<std::string_view> parts = base::Split(modeText, ',');
  // Relies on Split giving at least one part, even for an empty text.
  std::string_view mode = base::Trim(parts[0]);
  // Compares only the beginning of the mode. "HOTKEY" is tested without a dash because a blank
  // follows it in the written form.
  auto starts = [mode](std::string_view word) { return mode.substr(0, word.size()) == word; };
  // At most one of the five words can match. A mode that matches none leaves all five buttons
  // unchecked.
  rbOnce->SetChecked(starts("ONCE"));
  rbEvery->SetChecked(starts("EVERY-"));
  rbSpecTime->SetChecked(starts("TIME-"));
  rbPortOpen->SetChecked(starts("PORT-OPEN"));
  rbHotkey->SetChecked(starts("HOTKEY"));

  // "EVERY-5-2" gives the fields "EVERY", "5" and "2", so the values start at index 1.
  std::vector<std::string_view> fields = base::Split(mode, '-');
  if (starts("EVERY-")) {
    SetFrom(*spEvery, Field(fields, 1));
    // A missing or unreadable unit leaves the list's choice alone, while a readable one outside 1
    // to 3, such as 7, selects index 0.
    double timeUnit = 0;
    // Time units outside the list are read as milliseconds when the request is compiled.
    if (ReadNumber(Field(fields, 2), timeUnit))
      comboUnit->SetItemIndex(timeUnit >= 1 && timeUnit <= 3 ? static_cast<int32_t>(timeUnit) : 0);
  } else if (starts("TIME-")) {
    edtSpecTime->SetText(std::string(Field(fields, 1)));
  } else if (starts("HOTKEY")) {
    // Only the hexadecimal code counts; the key's name in field 1 is there for the reader. "HOTKEY
    // - name-E041" sets 0xE041. A code with other characters in it, or above 0xFFFF, leaves the
    // hot key unchanged.
    std::string_view hex = base::Trim(Field(fields, 2));
    uint32_t code = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
    if (!hex.empty() && ec == std::errc() && end == hex.data() + hex.size() && code <= 0xFFFF)
      edtHotkey->SetHotKey(static_cast<uint16_t>(code));
  }

  // Without a TIMEOUT part the request does not wait: show it so.
  chkWaitResponse->SetChecked(false);
  // The options may come in any order, and unknown keywords are passed over.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    std::vector<std::string_view> optionFields = base::Split(part, '-');
    std::string_view keyword = base::Trim(optionFields[0]);
    if (keyword == "TIMEOUT") {
      chkWaitResponse->SetChecked(true);
      SetFrom(*spResponseTimeout, Field(optionFields, 1));
    } else if (keyword == "DELAY") {
      double d = 0;
      // An unreadable delay becomes 0, which ModeText treats as no delay, whereas the other
      // numbers keep the control's earlier value.
      spByteInt->SetValue(ReadNumber(Field(optionFields, 1), d) ? d : 0);
    } else if (keyword == "BUTTON") {
      chkShowButton->SetChecked(true);
      // The part is cut at its first dash only, because a caption may contain dashes itself:
      // "BUTTON-On-Off;10;20;50;50" gives the caption "On-Off", left 10 and top 20.
      std::size_t dash = part.find('-');
      std::vector<std::string_view> b = base::Split(dash == std::string_view::npos ? std::string_view() : part.substr(dash + 1), ';');
      edtCaption->SetText(std::string(base::Trim(b[0])));
      SetFrom(*spLeft, Field(b, 1));
      SetFrom(*spTop, Field(b, 2));
      SetFrom(*spWidth, Field(b, 3));
      SetFrom(*spHeight, Field(b, 4));
    }
  }
  // Called outright, so the enabling does not depend on whether a check set by code raises a
  // click.
  UpdateEnabling();
}

// Writes the mode first and then only the options in use, for example "EVERY-1000-0,TIMEOUT-500".
// With no radio button checked the mode part stays empty, and ReadModeText reads that back as no
// mode.
std::string RequestDialog::ModeText() const {
  std::string text;
  if (rbOnce->Checked()) {
    text = "ONCE";
  } else if (rbEvery->Checked()) {
    text = "EVERY-" + Whole(spEvery->Value()) + "-" + std::to_string(comboUnit->ItemIndex());
  } else if (rbSpecTime->Checked()) {
    text = "TIME-" + edtSpecTime->Text();
  } else if (rbPortOpen->Checked()) {
    text = "PORT-OPEN";
  } else if (rbHotkey->Checked()) {
    // A hot key has 16 bits, so four digits and the closing zero fit.
    char code[8];
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(edtHotkey->HotKey()));
    text = "HOTKEY - " + ShortCutToText(edtHotkey->HotKey()) + "-" + code;
  }
  if (chkWaitResponse->Checked()) text += ",TIMEOUT-" + Whole(spResponseTimeout->Value());
  // A delay of 0 is left out.
  if (spByteInt->Value() > 0) text += ",DELAY-" + Whole(spByteInt->Value());
  if (chkShowButton->Checked()) {
    std::string caption = edtCaption->Text();
    // A comma would end the part when the text is read back, so "a,b" is written as "a b".
    std::replace(caption.begin(), caption.end(), ',', ' ');
    std::replace(caption.begin(), caption.end(), '|', ' ');
    text += ",BUTTON-" + caption + ";" + Whole(spLeft->Value()) + ";" + Whole(spTop->Value()) + ";" +
            Whole(spWidth->Value()) + ";" + Whole(spHeight->Value());
  }
  return text;
}

// Works everything out afresh from the checks, so it can be called at any time. Disabled controls
// keep their values, which come back when their choice is made again. The byte delay is not tied
// to any check and stays usable.
void RequestDialog::UpdateEnabling() {
  spEvery->SetEnabled(rbEvery->Checked());
  comboUnit->SetEnabled(rbEvery->Checked());
  edtSpecTime->SetEnabled(rbSpecTime->Checked());
  edtHotkey->SetEnabled(rbHotkey->Checked());
  const bool button = chkShowButton->Checked();
  for (Control* c : std::initializer_list<Control*>{lblCaption, lblLeftTop, lblWidthHeight, edtCaption, spLeft, spTop,
                                                    spWidth, spHeight})
    c->SetEnabled(button);
  spResponseTimeout->SetEnabled(chkWaitResponse->Checked());
}

// Runs when the dialog is shown, so it uses the owner's position at that moment and not the one at
// creation. Without an owner rectangle the window stays where it is.
void RequestDialog::CentreAndFocus() {
  UpdateEnabling();
  platform::Rect owner;
  if (OwnerWindow() && platform::WindowRect(OwnerWindow(), owner))
    SetBounds(owner.left + ((owner.right - owner.left) - Width()) / 2,
              owner.top + ((owner.bottom - owner.top) - Height()) / 2, Width(), Height());
  edtRequest->SetFocus();
}

std::unique_ptr<RequestDialog> PrepareRequestDialog(platform::WindowHandle owner,
                                                  const std::function<void(Form&)>& translate) {
  auto dialog = std::make_unique<RequestDialog>(owner);
  // An empty function is skipped, as calling it would throw. Translation comes before Prepare, so
  // the prepared values are the ones that remain.
  if (translate) translate(*dialog);
  dialog->Prepare();
  return dialog;
}

std::unique_ptr<RequestDialog> PrepareRequestDialog(Form& optionsDialog, const std::function<void(Form&)>& translate) {
  auto dialog = std::make_unique<RequestDialog>(DialogOwner(optionsDialog));
  // The constructor sets only the help context; the file it refers to comes from the options
  // dialog.
  dialog->SetHelpFile(optionsDialog.HelpFile());
  if (translate) translate(*dialog);
  dialog->Prepare();
  return dialog;
}

}  // namespace vorlane::ui::options
