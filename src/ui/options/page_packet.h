// The options dialog's Data packet page ("p_1_0"): packets split by start
// and end signs or by a pause in the data (with a restart at a further start
// sign), the characters deleted before analysis, the length checks and the
// checksum.
#pragma once

#include "ui/forms/controls.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {


class PacketPage {
 public:
  PacketPage(Form& form, Page& page);

  // EnableForSplitMode (either radio button, and at creation): the split
  // timeout counts in timeout mode, the signs in sign mode; the "RE" boxes,
  // chkParseFull, CharToDelete and LenSign stay enabled in both.
  void EnableForSplitMode();
  // EnableSignTimeout: the sign timeout only counts with a start sign.
  void EnableSignTimeout();
  // The radio buttons take the notebook's client width, the check boxes
  // below the signs that width less their left.
  void Layout(int32_t notebookClientWidth);

  Label* lblp1_0_1 = nullptr;
  RadioButton *rbSplitSignCharacters = nullptr, *rbSplitTime = nullptr;
  Edit *BegSign = nullptr, *EndSign = nullptr, *CharToDelete = nullptr;
  CheckBox *chkBegSignRE = nullptr, *chkEndSignRE = nullptr, *chkParseFull = nullptr, *chkRestartAtSign = nullptr;
  SpinEdit *spSignTimeout = nullptr, *spSplitTimeout = nullptr, *LenSign = nullptr;
  SpinEdit *spMinLen = nullptr, *spMaxLen = nullptr, *spTrailerLen = nullptr;
  ComboBox *comboChecksum = nullptr, *comboChecksumPlace = nullptr;
};

}  // namespace vorlane::ui::options
