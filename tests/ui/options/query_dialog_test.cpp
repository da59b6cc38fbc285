// The query prompt, answered from the modal hook as the person answers it.
#include "ui/options/query_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/posix/headless_widgets.h"

namespace vorlane::testing {
namespace {

// Runs the query prompt modally and checks both Execute's result and the string passed in. Answer
// sets a modal hook that performs the person's steps during Execute and clears it afterwards. One
// dialog object serves all four calls, so an earlier answer must not show in a later one.
platform::WidgetEvents& Person(ui::forms::Control& c) { return c; }

// value is the preset text on the way in and receives the answer only when the result is true.
bool Answer(ui::options::QueryDialog& q, std::string& value, ui::options::QueryDialog::EditType type,
            const std::function<void(ui::options::QueryDialog&)>& person) {
  platform::SetModalHook([&](platform::WindowHandle) { person(q); });
  const bool ok = q.Execute("Enter item name", value, type);
  platform::SetModalHook(nullptr);
  return ok;
}

TEST(QueryDialog, OkTakesTheTextCancelAndEscapeKeepTheValue) {
  ui::options::QueryDialog q;
  std::string value = "temp";
  EXPECT_TRUE(Answer(q, value, ui::options::QueryDialog::EditType::UpperCase, [](ui::options::QueryDialog& d) {
    EXPECT_EQ(d.Caption(), "Input query");
    EXPECT_EQ(d.lblPrompt->Caption(), "Enter item name");
    EXPECT_EQ(d.edtValue->Text(), "TEMP") << "the preset text in capitals too";
    Person(*d.edtValue).WidgetTextChanged("sensor_1");
    Person(*d.btnOK).WidgetClicked();
  }));
  // The UpperCase type applies to typed text as well: sensor_1 arrives as SENSOR_1.
  EXPECT_EQ(value, "SENSOR_1");

  value = "keep";
  EXPECT_FALSE(Answer(q, value, ui::options::QueryDialog::EditType::Normal, [](ui::options::QueryDialog& d) {
    Person(*d.edtValue).WidgetTextChanged("other");
    Person(*d.btnCancel).WidgetClicked();
  }));
  EXPECT_FALSE(Answer(q, value, ui::options::QueryDialog::EditType::Normal, [](ui::options::QueryDialog& d) {
    Person(d).WidgetKey(ui::forms::key::Escape, true);
    Person(d).WidgetKey(ui::forms::key::Escape, false);
  }));
  // Checked after both refusals; the first had already typed "other" into the edit.
  EXPECT_EQ(value, "keep");

  EXPECT_TRUE(Answer(q, value, ui::options::QueryDialog::EditType::Normal, [](ui::options::QueryDialog& d) {
    Person(*d.edtValue).WidgetTextChanged("Mixed Case");
    Person(*d.btnOK).WidgetClicked();
  }));
  EXPECT_EQ(value, "Mixed Case");
}

}  // namespace
}  // namespace vorlane::testing
