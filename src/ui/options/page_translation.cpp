#include "ui/options/page_translation.h"

#include <algorithm>
#include <charconv>

#include "ui/options/options_dialog.h"

namespace vorlane::ui::options {

namespace {

enum Mode { kKeep, kRemove, kReplaceChar, kReplaceString };
constexpr std::size_t kMaxEntryText = 255;  // characters taken after "C" or "S"

// Runs f with the component's change event detached.
template <typename F>
void Detached(Component& c, F f) {
  Component::Event saved = std::move(c.OnChange);
  c.OnChange = nullptr;
  try {
    f();
  } catch (...) {
    c.OnChange = std::move(saved);
    throw;
  }
  c.OnChange = std::move(saved);
}

// A component's tag set for the scope: the pages' update guards.
class Guard {
 public:
  explicit Guard(Component& c) : c_(c), old_(c.Tag()) { c_.SetTag(1); }
  ~Guard() { c_.SetTag(old_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  Component& c_;
  int32_t old_;
};

}  // namespace

TranslationPage::TranslationPage(Form& form, Page& page, const std::vector<std::string>& charCaptions) {
  auto& lblType = form.Create<Label>("lblTransDirection", &page);
  lblType.SetCaption("Type");
  lblType.SetBounds(0, 5, 30, 13);
  comboTransDirection = &form.Create<ComboBox>("comboTransDirection", &page);
  comboTransDirection->SetBounds(34, 1, 160, 21);
  comboTransDirection->SetItems({"Data packet", "String variables", "RAW data"});
  comboTransDirection->SetItemIndex(0);
  btnClearTransl = &form.Create<Button>("btnClearTransl", &page);
  btnClearTransl->SetCaption("Clear");
  btnClearTransl->SetBounds(241, 0, 75, 23);

  gbTran = &form.Create<GroupBox>("gbTran", &page);
  gbTran->SetCaption("Filter");
  gbTran->SetBounds(0, 28, 316, 258);

  auto& lblChar = form.Create<Label>("lblChar", gbTran);
  lblChar.SetCaption("Character");
  lblChar.SetBounds(8, 22, 56, 13);
  comboChar = &form.Create<ComboBox>("comboChar", gbTran);
  comboChar->SetBounds(70, 18, 160, 21);
  comboChar->SetItems(charCaptions);
  // Character names are not words: the language translation leaves them.
  comboChar->SetHelpContext(-1);

  rgTransMode = &form.Create<RadioGroup>("rgTransMode", gbTran);
  rgTransMode->SetBounds(8, 42, 300, 50);
  rgTransMode->SetColumnCount(2);
  rgTransMode->SetItems({"Keep character", "Remove character", "Replace with character", "Replace with string"});

  comboTransChar = &form.Create<ComboBox>("comboTransChar", gbTran);
  comboTransChar->SetBounds(8, 96, 160, 21);
  comboTransChar->SetItems(charCaptions);
  comboTransChar->SetHelpContext(-1);
  comboTransChar->SetVisible(false);
  edtTransStr = &form.Create<Edit>("edtTransStr", gbTran);
  edtTransStr->SetBounds(8, 96, 160, 21);
  edtTransStr->SetVisible(false);

  chkRemoveBelow32 = &form.Create<CheckBox>("chkRemoveBelow32", gbTran);
  chkRemoveBelow32->SetCaption("Remove all below ASCII 32");
  chkRemoveBelow32->SetBounds(8, 122, 200, 17);
  chkRemoveBelow32->SetTag(0);
  chkRemoveAbove127 = &form.Create<CheckBox>("chkRemoveAbove127", gbTran);
  chkRemoveAbove127->SetCaption("Remove all above ASCII 127");
  chkRemoveAbove127->SetBounds(8, 140, 200, 17);
  chkRemoveAbove127->SetTag(1);

  rgCharReg = &form.Create<RadioGroup>("rgCharReg", gbTran);
  rgCharReg->SetCaption("Convert all characters");
  rgCharReg->SetBounds(8, 160, 300, 36);
  rgCharReg->SetColumnCount(3);
  rgCharReg->SetItems({"None", "Uppercase", "Lowercase"});
  rgCharReg->SetTag(2);

  lblTranslations = &form.Create<Label>("lblTranslations", gbTran);
  lblTranslations->SetCaption("Current translations");
  lblTranslations->SetBounds(8, 200, 200, 13);
  lbTranslations = &form.Create<ListBox>("lbTranslations", gbTran);
  lbTranslations->SetBounds(8, 215, 300, 38);
  lbTranslations->SetHelpContext(-1);

  for (int i = 0; i < 3; ++i) MapTransl[i] = &form.Create<StringHolder>("MapTransl" + std::to_string(i));

  comboTransDirection->OnChange = [this](Component&) { ShowChosenMap(true); };
  comboChar->OnChange = [this](Component&) { ShowChosenCharacter(true); };
  rgTransMode->OnChange = [this](Component&) { StoreCharacterMode(); };
  comboTransChar->OnChange = [this](Component&) { StoreCharacterMode(); };
  edtTransStr->OnChange = [this](Component&) { StoreReplacementString(); };
  chkRemoveBelow32->OnClick = [this](Component& c) { StoreRangeSetting(static_cast<Control&>(c)); };
  chkRemoveAbove127->OnClick = [this](Component& c) { StoreRangeSetting(static_cast<Control&>(c)); };
  rgCharReg->OnChange = [this](Component& c) { StoreRangeSetting(static_cast<Control&>(c)); };
  btnClearTransl->OnClick = [this](Component&) { ClearMap(); };
  lbTranslations->OnChange = [this](Component&) { SelectListedCharacter(); };
}

StringHolder& TranslationPage::MapShown() const {
  switch (comboTransDirection->ItemIndex()) {
    case 1: return *MapTransl[1];
    case 2: return *MapTransl[2];
    default: return *MapTransl[0];
  }
}

std::string TranslationPage::Line(std::size_t n) const {
  StringList lines = MapShown().Strings();
  return n < lines.size() ? lines[n] : std::string();
}

void TranslationPage::Pad(std::size_t n) {
  StringList lines = MapShown().Strings();
  if (lines.size() > n) return;
  lines.resize(n + 1);
  MapShown().SetStrings(std::move(lines));
}

void TranslationPage::WriteLine(std::size_t n, std::string text) {
  StringList lines = MapShown().Strings();
  if (lines.size() <= n) lines.resize(n + 1);
  lines[n] = std::move(text);
  MapShown().SetStrings(std::move(lines));
}

void TranslationPage::ShowRemembered() {
  Detached(*comboTransDirection, [&] { comboTransDirection->SetItemIndex(comboTransDirection->Tag()); });
  Detached(*comboChar, [&] { comboChar->SetItemIndex(comboChar->Tag()); });
  ShowChosenMap(false);
}

void TranslationPage::ShowChosenMap(bool byUser) {
  if (byUser) comboTransDirection->SetTag(comboTransDirection->ItemIndex());
  {
    Guard updating(*gbTran);
    chkRemoveBelow32->SetChecked(Line(0) == "Y");
    chkRemoveAbove127->SetChecked(Line(1) == "Y");
    int32_t conversion = 0;
    if (!base::ReadDecimal(Line(2), conversion)) conversion = 0;
    rgCharReg->SetItemIndex(conversion < 0 ? -1 : std::min(conversion, 2));
    ShowChosenCharacter(false);
    RebuildList();
  }
}

void TranslationPage::ShowChosenCharacter(bool byUser) {
  if (byUser) {
    if (Updating()) return;
    comboChar->SetTag(comboChar->ItemIndex());
  }
  const int32_t c = comboChar->ItemIndex();
  if (c >= 0) {
    const std::size_t line = 3 + static_cast<std::size_t>(c);
    Pad(line);
    Detached(*rgTransMode, [&] {
      Guard own(*edtTransStr);
      edtTransStr->SetText({});
      const std::string entry = Line(line);
      const std::string rest = entry.size() > 1 ? entry.substr(1, kMaxEntryText) : std::string();
      if (entry == "R") {
        rgTransMode->SetItemIndex(kRemove);
      } else if (!entry.empty() && entry[0] == 'C') {
        rgTransMode->SetItemIndex(kReplaceChar);
        int32_t code = -1;
        if (!base::ReadDecimal(rest, code)) code = -1;
        Detached(*comboTransChar, [&] { comboTransChar->SetItemIndex(code); });
      } else if (!entry.empty() && entry[0] == 'S') {
        rgTransMode->SetItemIndex(kReplaceString);
        edtTransStr->SetText(rest);
      } else {
        rgTransMode->SetItemIndex(kKeep);
      }
      ShowReplacement();
    });
  }
}

void TranslationPage::ShowReplacement() {
  const int32_t mode = rgTransMode->ItemIndex();
  comboTransChar->SetVisible(mode == kReplaceChar);
  edtTransStr->SetBounds(comboTransChar->Left(), comboTransChar->Top(), comboTransChar->Width(),
                         edtTransStr->Height());
  edtTransStr->SetVisible(mode == kReplaceString);
}

void TranslationPage::StoreCharacterMode() {
  if (Updating()) return;
  ShowReplacement();
  const int32_t c = comboChar->ItemIndex();
  if (c >= 0) {
    const std::size_t line = 3 + static_cast<std::size_t>(c);
    Pad(line);
    switch (rgTransMode->ItemIndex()) {
      case kRemove:
        WriteLine(line, "R");
        break;
      case kReplaceChar: {
        if (comboTransChar->ItemIndex() < 0) Detached(*comboTransChar, [&] { comboTransChar->SetItemIndex(32); });
        std::string entry = "C";
        entry += std::to_string(comboTransChar->ItemIndex());
        WriteLine(line, std::move(entry));
        break;
      }
      case kReplaceString: {
        std::string entry = "S";
        entry += edtTransStr->Text();
        WriteLine(line, std::move(entry));
        break;
      }
      default:
        WriteLine(line, {});
        break;
    }
  }
  RebuildList();
}

void TranslationPage::StoreReplacementString() {
  if (Updating() || edtTransStr->Tag() != 0) return;
  StoreCharacterMode();
}

void TranslationPage::StoreRangeSetting(Control& sender) {
  if (Updating()) return;
  const int32_t t = sender.Tag();
  if (t < 0 || t > 2) return;
  Pad(static_cast<std::size_t>(t));
  if (t == 2)
    WriteLine(2, std::to_string(rgCharReg->ItemIndex()));
  else
    WriteLine(static_cast<std::size_t>(t), static_cast<CheckBox&>(sender).Checked() ? "Y" : "N");
  RebuildList();
}

void TranslationPage::ClearMap() {
  if (Updating()) return;
  MapShown().SetStrings({});
  RebuildList();
}

void TranslationPage::SelectListedCharacter() {
  const int32_t i = lbTranslations->ItemIndex();
  StringList items = lbTranslations->Items();
  if (i < 0 || i >= static_cast<int32_t>(items.size())) return;
  std::string_view entry = items[i];
  if (entry.substr(0, 5) != "ASCII") return;
  entry.remove_prefix(std::min<std::size_t>(6, entry.size()));
  int32_t code = -1;
  base::ReadDecimal(entry.substr(0, entry.find(' ')), code);
  Detached(*comboChar, [&] { comboChar->SetItemIndex(code); });
  ShowChosenCharacter(true);
}

void TranslationPage::RebuildList() {
  StringList list;
  int32_t low = 0, high = 255;
  if (Line(0) == "Y") {
    list.push_back(chkRemoveBelow32->Caption());
    low = 32;
  }
  if (Line(1) == "Y") {
    list.push_back(chkRemoveAbove127->Caption());
    high = 127;
  }
  int32_t conversion = 0;
  const StringList conversions = rgCharReg->Items();
  if (base::ReadDecimal(Line(2), conversion) && (conversion == 1 || conversion == 2) &&
      conversion < static_cast<int32_t>(conversions.size()))
    list.push_back(rgCharReg->Caption() + ": " + conversions[conversion]);
  const StringList lines = MapShown().Strings();
  const StringList modes = rgTransMode->Items();
  for (int32_t c = low; c <= high && 3 + static_cast<std::size_t>(c) < lines.size(); ++c) {
    const std::string& entry = lines[3 + static_cast<std::size_t>(c)];
    const std::string name = "ASCII " + std::to_string(c) + " -> ";
    const std::string rest = entry.size() > 1 ? entry.substr(1, kMaxEntryText) : std::string();
    if (entry == "R")
      list.push_back(name + modes[kRemove]);
    else if (int32_t code = 0; !entry.empty() && entry[0] == 'C' && base::ReadDecimal(rest, code))
      list.push_back(name + "ASCII " + std::to_string(code));
    else if (!entry.empty() && entry[0] == 'S')
      list.push_back(name + rest);
  }
  lbTranslations->SetItems(std::move(list));
  Detached(*lbTranslations, [&] { lbTranslations->SetItemIndex(-1); });  // a new list has no selection
}

void TranslationPage::Layout(int32_t notebookClientWidth, int32_t notebookClientHeight) {
  gbTran->SetBounds(gbTran->Left(), gbTran->Top(), notebookClientWidth - gbTran->Left(),
                    notebookClientHeight - gbTran->Top() - 4);
  const int32_t inner = gbTran->Width() - 16;
  // The range boxes reach across the notebook, inside the group's frame.
  chkRemoveAbove127->SetBounds(chkRemoveAbove127->Left(), chkRemoveAbove127->Top(),
                               notebookClientWidth - gbTran->Left() - chkRemoveAbove127->Left() - 6,
                               chkRemoveAbove127->Height());
  chkRemoveBelow32->SetBounds(chkRemoveBelow32->Left(), chkRemoveBelow32->Top(), chkRemoveAbove127->Width(),
                              chkRemoveBelow32->Height());
  rgTransMode->SetBounds(rgTransMode->Left(), rgTransMode->Top(), inner, rgTransMode->Height());
  rgCharReg->SetBounds(rgCharReg->Left(), rgCharReg->Top(), inner, rgCharReg->Height());
  lbTranslations->SetBounds(lbTranslations->Left(), lbTranslations->Top(), inner,
                            gbTran->Height() - lbTranslations->Top() - 4);
}

}  // namespace vorlane::ui::options
