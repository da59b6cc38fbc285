// The options dialog in each shipped language, as the person meets it: the
// hints reach the windows translated (shown as tooltips), the carriers'
// hints, which hold data, show none, and Tab follows the places of the
// controls rather than the order they were made in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/posix/headless_widgets.h"
#include "support/ui_dialog_support.h"
#include "ui/forms/translator.h"
#include "ui/options/page_preview.h"

namespace vorlane::testing {
namespace {

using ui::forms::Control;

const char* const kSignHint =
    "Characters with code less than #20 Hex are entered in format #XX (where XX is hexadecimal value of character code)";

std::string HintShown(const Control& c) {
  const auto* w = platform::posix::HeadlessWidget(c.Handle());
  return w ? w->hint : "<no window>";
}

// Where Tab reaches the control among its siblings.
std::ptrdiff_t TabPlace(const Control& c) {
  const auto* w = platform::posix::HeadlessWidget(c.Handle());
  if (!w) return -1;
  const auto order = platform::posix::HeadlessTabOrder(w->blueprint.parent);
  return std::find(order.begin(), order.end(), c.Handle()) - order.begin();
}

class DialogInLanguage : public DialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DialogInLanguage, HintsShowTranslatedAndTabFollowsTheLayout) {
  const std::string file = std::string(VORLANE_SOURCE_DIR) + "/lang/vorlane_" + GetParam() + ".lng";
  std::string code = GetParam();
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  module_.UseLanguageFile(file);
  ui::forms::FormTranslator reference;
  reference.LanguageFile = file;
  const std::string signHint = reference.TranslateString(code, kSignHint);
  ASSERT_NE(signHint, kSignHint);
  Store("[Instance7.Common]\r\nParser config=W|W|1|Float|2|5||||||%0D%0A\r\n");
  Run([&](ui::options::OptionsDialog& d) {
    auto find = [&d](const char* name) -> Control& { return *d.Find<Control>(name); };
    EXPECT_EQ(HintShown(find("BegSign")), signHint);
    EXPECT_EQ(HintShown(find("btnOpen")), reference.TranslateString(code, "Load from file"));
    // The Data packet page's numbers and boxes say what they are, in the language.
    const std::pair<const char*, const char*> kHints[] = {
        {"spSignTimeout", "A packet still without its end sign this many milliseconds after its start sign is dropped. "
                          "You may specify 0 for an unlimited timeout"},
        {"chkParseFull", "Items and filters see the whole packet, its start and end signs included"},
        {"LenSign", "The length a packet must have, its signs included; packets of another length are dropped (0 - no check)"},
        {"comboChecksum", "Data packets whose checksum is wrong are dropped"},
    };
    for (const auto& [name, english] : kHints) {
      const std::string translated = reference.TranslateString(code, english);
      EXPECT_NE(translated, english) << name;
      EXPECT_EQ(HintShown(find(name)), translated) << name;
    }
    ASSERT_FALSE(find("Param").Hint().empty());
    for (const char* carrier : {"Param", "Requests", "Filters"}) EXPECT_EQ(HintShown(find(carrier)), "") << carrier;

    // Made bottom panel first, side bar last; laid out side bar, settings, bottom.
    EXPECT_LT(TabPlace(find("NavBar")), TabPlace(find("panSettings")));
    EXPECT_LT(TabPlace(find("panSettings")), TabPlace(find("pBot")));
    // Made: the log below the list before the list.
    EXPECT_LT(TabPlace(find("memPreviewData")), TabPlace(find("lvPreview")));
    EXPECT_LT(TabPlace(find("lvPreview")), TabPlace(find("memPreviewLog")));
    // A row: the edit, then the check box right of it; then the next row.
    EXPECT_LT(TabPlace(find("BegSign")), TabPlace(find("chkBegSignRE")));
    EXPECT_LT(TabPlace(find("chkBegSignRE")), TabPlace(find("EndSign")));
    EXPECT_LT(TabPlace(find("btnOK")), TabPlace(find("btnCancel")));
  });
}

INSTANTIATE_TEST_SUITE_P(Shipped, DialogInLanguage, ::testing::Values("de", "fr", "ru"));

}  // namespace
}  // namespace vorlane::testing
