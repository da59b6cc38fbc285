// QueryDialog: the small modal prompt "Input query": one prompt line, one
// edit (plain, or turning letters into capitals), OK and Cancel.  Return is
// OK, Escape is Cancel.
//
//   ui::options::QueryDialog query(DialogOwner(optionsDialog));
//   std::string name = "TEMP";
//   if (query.Execute("Enter item name", name, ui::options::QueryDialog::EditType::UpperCase)) use(name);
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/forms/controls.h"
#include "ui/forms/form.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {

class QueryDialog : public Form {
 public:
  enum class EditType { Normal, UpperCase };
  static constexpr int32_t kClientWidth = 320, kClientHeight = 96;

  // Centred over `owner` when that window has a rectangle.
  explicit QueryDialog(platform::WindowHandle owner = 0);

  // Shows the prompt with `value` in the edit; on OK `value` is the text
  // (in capitals with EditType::UpperCase) and the answer true.
  bool Execute(std::string_view prompt, std::string& value, EditType type = EditType::Normal);

  Label* lblPrompt = nullptr;
  Edit* edtValue = nullptr;
  Button *btnOK = nullptr, *btnCancel = nullptr;
};

// How a page asks: prompt, value in and out, capitals; true on OK.  Tests
// answer through one of these instead of a window.
using QueryPrompt = std::function<bool(std::string_view prompt, std::string& value, QueryDialog::EditType type)>;

}  // namespace vorlane::ui::options
