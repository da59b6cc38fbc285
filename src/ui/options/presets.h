// The options dialog's "Load & Save" menu: presets, complete sets of the
// dialog's values kept in INI files of the module's folder.  A preset is
// written and read by the settings store with the module's own property
// map: for the time of one operation the module's settings location points
// at the preset file with an empty section prefix, and is put back
// afterwards in every case.  Loading a preset only changes what the dialog
// shows; the module's settings change when the person then presses OK.
//
//   ui::options::PresetMenu presets(dialog, *dialog.popupPreset);
//   presets.ListPresets();               // lists "*.ini" of the module's folder, once
//   presets.RunMenuItem(*presets.pmSavePreset);
//
// The menu, top to bottom: one entry per preset file (tag 9999, caption the
// file's name without extension, hint its full path), "Load preset" (tag 1),
// a separator, "Save preset" (tag 0), and the hidden pmPresetFilter whose
// caption is the file dialogs' filter for presets.
#pragma once

#include <cstdint>

#include "ui/forms/controls.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {

class OptionsDialog;

class PresetMenu {
 public:
  static constexpr int32_t kEntryTag = 9999, kLoadTag = 1, kSaveTag = 0;

  PresetMenu(OptionsDialog& dialog, PopupMenu& menu);

  // The menu is about to open: the first time it finds preset files, they
  // are listed above "Load preset", sorted without regard to case.
  void ListPresets();
  // Any item of the menu: its tag says load this entry, load a chosen
  // file, or save.
  void RunMenuItem(MenuItem& item);

  MenuItem *pmLoadPreset = nullptr, *pmSavePreset = nullptr, *pmPresetFilter = nullptr;

 private:
  OptionsDialog& dialog_;
  PopupMenu& menu_;
};

}  // namespace vorlane::ui::options
