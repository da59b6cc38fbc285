/*
 * Fills the preset menu and carries out a pick from it by pointing the module's own settings
 * location at a preset file for one load or save. The constructor makes the fixed items and ties
 * the menu's opening to the listing; fixed and listed items share one handler, which tells them
 * apart by tag. That handler changes the module's file name and prefix and a file dialog's filter,
 * so a scope guard takes copies first and puts them back on each way out.
 */
#include "ui/options/presets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/widgets.h"
#include "ui/options/options_dialog.h"
#include "ui/forms/store_view.h"

namespace vorlane::ui::options {

namespace {

// Only the last dot counts: "a.b.ini" gives "a.b", and a name without a dot comes back whole.
std::string WithoutExtension(const std::string& name) {
  std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The module's settings location and a file dialog's filter, as they were
// before a preset operation, put back when it ends however it ends.
class Restore {
 public:
  // The copies are taken here, so the object must be built before the first change to the module
  // or the dialog.
  Restore(OptionsHost& module, FileDialog& dialog)
      : module_(module), dialog_(dialog), iniFile_(module.IniFile()), prefix_(module.SectionPrefix()),
        filter_(dialog.Filter()) {}
  ~Restore() {
    module_.IniFile() = iniFile_;
    module_.SectionPrefix() = prefix_;
    dialog_.SetFilter(filter_);
  }
  // A copy would put the old values back a second time, at the end of its own scope.
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  OptionsHost& module_;
  FileDialog& dialog_;
  std::string iniFile_, prefix_, filter_;
};

}  // namespace

PresetMenu::PresetMenu(OptionsDialog& dialog, PopupMenu& menu) : dialog_(dialog), menu_(menu) {
  pmLoadPreset = &menu.Create<MenuItem>("pmLoadPreset", "Load preset");
  pmLoadPreset->SetTag(kLoadTag);
  menu.Create<MenuItem>("pmPresetSep", "-");
  pmSavePreset = &menu.Create<MenuItem>("pmSavePreset", "Save preset");
  pmSavePreset->SetTag(kSaveTag);
  // Hidden item that only carries text: RunMenuItem reads its caption as the file dialog's filter.
  pmPresetFilter = &menu.Create<MenuItem>("pmPresetFilter", "Presets (*.ini)|*.ini");
  pmPresetFilter->SetVisible(false);
  for (MenuItem* item : {pmLoadPreset, pmSavePreset})
    item->OnClick = [this](Component& c) { RunMenuItem(static_cast<MenuItem&>(c)); };
  menu.OnPopup = [this](Component&) { ListPresets(); };
}

void PresetMenu::ListPresets() {
  std::vector<MenuItem*> items = menu_.Items();
  // An entry in front means the list was already made. While no preset was found, "Load preset"
  // stays in front and the next opening looks again.
  if (!items.empty() && items.front()->Tag() == kEntryTag) return;
  const std::string folder = dialog_.Module().ModulePath();  // ANSI, as the file system takes it
  std::vector<std::string> names = platform::ListFiles(folder, "*.ini");
  std::vector<std::string> keys;
  // Indices are sorted instead of the names, so each name stays matched with its lower-case key.
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    keys.push_back(platform::LowerText(names[i]));
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // Names that differ only in case have equal keys; comparing the names themselves then keeps
    // the order definite.
    return keys[a] != keys[b] ? keys[a] < keys[b] : names[a] < names[b];
  });
  std::size_t at = 0;
  for (std::size_t i : order) {
    MenuItem& entry = menu_.Insert(at++, {}, platform::AnsiToUtf8(WithoutExtension(names[i])));
    entry.SetTag(kEntryTag);
    // Folder and name are joined as they are, so the module's path has to end in a separator.
    // RunMenuItem turns this UTF-8 text back into ANSI.
    entry.SetHint(platform::AnsiToUtf8(folder + names[i]));
    entry.OnClick = [this](Component& c) { RunMenuItem(static_cast<MenuItem&>(c)); };
  }
}

void PresetMenu::RunMenuItem(MenuItem& item) {
  const int32_t tag = item.Tag();
  FileDialog& files = tag == kSaveTag ? *dialog_.SaveDialog : *dialog_.OpenDialog;
  OptionsHost& module = dialog_.Module();
  Restore restore(module, files);
  module.SectionPrefix().clear();

  const std::string filter = pmPresetFilter->Caption();
  files.SetFilter(filter);
  files.SetFilterIndex(1);
  const std::size_t ext = filter.find("|*.");
  // For "Presets (*.ini)|*.ini" the match is at 15, so the extension starts at 18. With no further
  // bar the count becomes huge and substr stops at the end of the text, giving "ini".
  files.SetDefaultExt(ext == std::string::npos ? std::string() : filter.substr(ext + 3, filter.find('|', ext + 3) - ext - 3));
  files.SetInitialDir(dialog_.ModulePath());

  std::string preset;
  if (tag == kEntryTag) {
    preset = item.Hint();
  } else {
    // Cancelling leaves here, with the old location and filter put back by the guard.
    if (!files.Execute()) return;
    preset = files.FileName();
  }
  module.IniFile() = platform::Utf8ToAnsi(preset);

  // The store reads the registry in place of an INI file that is missing,
  // which would show values of some other configuration as the preset's.
  if (tag != kSaveTag && !platform::FileExists(module.IniFile())) {
    dialog_.Warn(FormatText(dialog_.Msg("MsgCannotOpen"), {preset}));
    return;
  }
  if (tag == kSaveTag) {
    dialog_.WriteCarriers();
    StoreView view(dialog_);
    module.SaveSettings(&dialog_.PropertyMap(), &view);
  } else {
    dialog_.LoadFromStore();
  }
}

}  // namespace vorlane::ui::options
