// The options dialog's Data format page ("p_1_4"): text trims, date and time
// templates and the locale used to read dates.  Only persisted values.
#pragma once

#include "ui/forms/controls.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {


class FormatPage {
 public:
  FormatPage(Form& form, Page& page);

  CheckBox *LeftTrim = nullptr, *RightTrim = nullptr, *chkUseNowDate = nullptr, *chkUseNowTime = nullptr;
  Edit *FmtDate = nullptr, *FmtTime = nullptr, *FmtDateTime = nullptr;
  SpinEdit* spLocaleID = nullptr;
};

}  // namespace vorlane::ui::options
