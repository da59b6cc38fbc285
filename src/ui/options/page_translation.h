// The options dialog's Characters translation page ("p_1_1"): the three
// character translation maps (data packets, string variables, raw data),
// edited one character at a time and written into the map at once.
//
// A map as the page writes it: line 0 "Y"/"N" (remove all below 32), line 1
// "Y"/"N" (remove all above 127), line 2 the case conversion (0 none, 1
// upper, 2 lower), line 3 + c the entry of character code c: empty (keep),
// "R" (remove), "C" and a decimal code (replace with that character) or
// "S" and a text (replace with that text).  A map is as long as its highest
// written line; writing beyond the end pads it with empty lines.
#pragma once

#include <string>
#include <vector>

#include "ui/forms/controls.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {


class TranslationPage {
 public:
  // The character name lists get `charCaptions` (entry c names code c).
  TranslationPage(Form& form, Page& page, const std::vector<std::string>& charCaptions);

  // Shows the map chosen in comboTransDirection; `byUser` stores the
  // choice in the combo box's tag.
  void ShowChosenMap(bool byUser);
  // Shows the selected character's translation; `byUser` stores the
  // selection in the combo box's tag (and does nothing while the page is
  // being filled).
  void ShowChosenCharacter(bool byUser);
  // The selected character's mode (or replacement) into the map.
  void StoreCharacterMode();
  void StoreReplacementString();
  // A whole-range setting (the control's tag is its map line).
  void StoreRangeSetting(Control& sender);
  // Empties the map shown.
  void ClearMap();
  // An entry of the list that names a character selects it.
  void SelectListedCharacter();
  // The list of what the map shown does: its whole-range settings, its case
  // conversion and every character it changes.
  void RebuildList();
  // Selects the map and character the tags remember and shows that map.
  void ShowRemembered();
  // gbTran and lbTranslations follow the notebook's height; the range
  // check boxes its width.
  void Layout(int32_t notebookClientWidth, int32_t notebookClientHeight);

  // The map shown: MapTransl0, MapTransl1 or MapTransl2.
  StringHolder& MapShown() const;

  ComboBox* comboTransDirection = nullptr;
  Button* btnClearTransl = nullptr;
  GroupBox* gbTran = nullptr;
  ComboBox *comboChar = nullptr, *comboTransChar = nullptr;
  RadioGroup *rgTransMode = nullptr, *rgCharReg = nullptr;
  Edit* edtTransStr = nullptr;
  CheckBox *chkRemoveBelow32 = nullptr, *chkRemoveAbove127 = nullptr;
  Label* lblTranslations = nullptr;
  ListBox* lbTranslations = nullptr;
  StringHolder* MapTransl[3] = {};

 private:
  bool Updating() const { return gbTran->Tag() != 0; }
  // Line n of the map shown, empty when the map is shorter.
  std::string Line(std::size_t n) const;
  // Sets line n, padding the map with empty lines up to it.
  void WriteLine(std::size_t n, std::string text);
  void Pad(std::size_t n);
  // comboTransChar for "Replace with character", edtTransStr for "Replace
  // with string", at comboTransChar's place.
  void ShowReplacement();
};

}  // namespace vorlane::ui::options
