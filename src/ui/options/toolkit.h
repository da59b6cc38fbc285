// The dialog is built of the toolkit's parts, and names them as its own.
//
//   namespace vorlane::ui::options { Button ok; }   // ui::forms::Button
#pragma once

namespace vorlane::ui::forms {
class Form;
class ParamTree;
}  // namespace vorlane::ui::forms

namespace vorlane::ui::options {
using namespace vorlane::ui::forms;
}  // namespace vorlane::ui::options
