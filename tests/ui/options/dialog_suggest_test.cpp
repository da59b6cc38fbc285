// The Preview page's Suggest button: it proposes settings for the sample,
// asks with what it decided and why, and on Yes fills the Data packet,
// Filter, Data parsing and Data format pages as edits; the preview runs
// them; Cancel still leaves the store as it was, OK stores them.
#include <gtest/gtest.h>

#include "config/cfg_options.h"
#include "parser/byte_codes.h"
#include "parser/suggest.h"
#include "ui/forms/param_tree.h"
#include "ui/options/page_items.h"
#include "ui/options/page_packet.h"
#include "ui/options/page_preview.h"
#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

using ui::options::PreviewPage;

// A scale's frames: STX, status, mode, a weight with its unit stuck to it,
// ETX; one reading moves.
constexpr const char* kScale = "#02ST,GS,+0012.50kg#03#02US,GS,-0001.25kg#03#02ST,NT,+0100.00kg#03";

// Answers Suggest's question and keeps what was asked.
struct Answers {
  explicit Answers(PreviewPage& page, bool yes) {
    page.AskProposal = [this, yes](const ui::options::ProposalQuestion& q) {
      asked.push_back(q);
      return yes;
    };
  }
  std::vector<ui::options::ProposalQuestion> asked;
};

class SuggestButtonTest : public DialogTest {
 protected:
  // Ticks until the values have settled and the run started then is done.
  void Settle(PreviewPage& page) {
    page.Tick();
    clock_.Advance(PreviewPage::kQuietMs);
    for (int i = 0; i < 100; ++i) {
      page.Tick();
      if (!page.Running()) return;
    }
    FAIL() << "the run does not end";
  }
  VirtualClock clock_;
};

TEST_F(SuggestButtonTest, YesFillsThePagesAndThePreviewRunsThem) {
  auto dialog = Make(15);
  dialog->NavBar->SetActiveNavBarPage(15);
  PreviewPage& page = dialog->Preview();
  EXPECT_EQ(page.btnPreviewSuggest->Caption(), "Suggest");
  EXPECT_LT(page.btnPreviewSuggest->Left() + page.btnPreviewSuggest->Width(), page.btnPreviewLoad->Left() + 1);
  Type(*page.memPreviewData, kScale);
  const parser::Suggestion expected = parser::Suggest(parser::DecodeByteCodes(kScale));
  ASSERT_TRUE(expected.found);

  {
    Answers no(page, false);
    Click(*page.btnPreviewSuggest);
    ASSERT_EQ(no.asked.size(), 1u);
    const std::string& asked = no.asked[0].decisions;
    EXPECT_EQ(no.asked[0].title, "Settings proposed for the sample") << "titled for what it asks";
    EXPECT_EQ(no.asked[0].head, "Proposed for the sample:");
    EXPECT_EQ(asked.rfind("End sign: every frame ends with ETX (90 %)\r\n", 0), 0u) << asked;
    EXPECT_NE(asked.find("\r\nWEIGHT: Float: numbers with the unit kg stuck to them ("), std::string::npos) << asked;
    EXPECT_EQ(no.asked[0].question,
              "Apply these settings to the Data packet, Filter, Data parsing and Data format pages?");
    EXPECT_EQ(dialog->Packet().EndSign->Text(), "#0D") << "No leaves the pages as they were";
    config::DataSourceSettings now;
    dialog->CurrentConfiguration(now);
    EXPECT_EQ(now.Param_Hint, "");
  }
  Answers yes(page, true);
  const int runs = page.RunsStarted();
  Click(*page.btnPreviewSuggest);
  EXPECT_EQ(page.RunsStarted(), runs + 1) << "the preview runs the proposal at once";
  EXPECT_EQ(dialog->Packet().BegSign->Text(), "#02");
  EXPECT_EQ(dialog->Packet().EndSign->Text(), "#03");
  EXPECT_EQ(dialog->Packet().LenSign->Value(), expected.config->LenSign_Value);
  config::DataSourceSettings now;
  dialog->CurrentConfiguration(now);
  EXPECT_EQ(now.Param_Hint, expected.config->Param_Hint) << "the item tree holds the proposed items";
  EXPECT_EQ(now.Filters_Hint, expected.config->Filters_Hint);
  EXPECT_EQ(now.FmtTime_Text, expected.config->FmtTime_Text);
  EXPECT_EQ(now.BegSign_Text, "#02");
  // Every item says what it is: without a header, by its name.
  std::vector<std::string> described;
  for (const auto& item : dialog->Items().Root()->Children()) described.push_back(ui::forms::HtmlRuns(item->Text()).at(0).text);
  EXPECT_EQ(described, (std::vector<std::string>{"FIELD1", "FIELD2", "WEIGHT", "UNIT"}));

  Settle(page);
  ASSERT_NE(page.LastRun(), nullptr);
  EXPECT_EQ(page.LastRun()->Counts().accepted, 3u);
  EXPECT_EQ(page.LastRun()->Counts().logLines, 0u);
  ASSERT_FALSE(page.LastRun()->Packets().empty());
  bool weight = false;
  for (const parser::PreviewValue& v : page.LastRun()->Packets()[0].row)
    if (v.name == "WEIGHT") weight = v.value == "12.5" && v.type == "Float";
  EXPECT_TRUE(weight);
}

TEST_F(SuggestButtonTest, CancelKeepsTheStoreOkStoresTheProposal) {
  Store("[Instance7.Common]\r\nEnd string=#0D\r\n");
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Run([&](ui::options::OptionsDialog& d) {
      Answers yes(d.Preview(), true);
      d.NavBar->SetActiveNavBarPage(15);
      Type(*d.Preview().memPreviewData, kScale);
      Click(*d.Preview().btnPreviewSuggest);
      EXPECT_EQ(d.Packet().EndSign->Text(), "#03");
      Click(ok ? *d.btnOK : *d.btnCancel);
    });
    EXPECT_EQ(Stored("Common", "End string"), ok ? "#03" : "#0D");
    EXPECT_EQ(Stored("Common", "Start string").value_or(""), ok ? "#02" : "");
    EXPECT_EQ(Stored("Common", "Parser config").has_value(), ok);
  }
}

TEST_F(SuggestButtonTest, NothingSensibleIsSaidAndChangesNothing) {
  auto dialog = Make(15);
  PreviewPage& page = dialog->Preview();
  MessageAnswers yes(platform::MessageAnswer::Yes);
  Type(*page.memPreviewData, "abcdef");
  Click(*page.btnPreviewSuggest);
  ASSERT_EQ(yes.asked.size(), 1u);
  EXPECT_NE(yes.asked[0].text.find("No settings could be proposed for the sample: no recurring terminator"),
            std::string::npos)
      << yes.asked[0].text;
  EXPECT_EQ(dialog->Packet().EndSign->Text(), "#0D");
}

TEST_F(DialogTest, TheSuggestButtonAndItsQuestionAreTranslated) {
  const std::string lng = sandbox_.File("vorlane.lng");
  WriteFile(lng,
            "Encoding=utf-8\n[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n"
            "EN:>Suggest\nDE:>Vorschlagen\n\n"
            "EN:>Proposed for the sample:\nDE:>Vorschlag:\n\n"
            "EN:>Apply these settings to the Data packet, Filter, Data parsing and Data format pages?\n"
            "DE:>\xC3\x9C" "bernehmen?\n\n"
            "EN:>Settings proposed for the sample\nDE:>Vorgeschlagene Einstellungen\n\n"
            "EN:>End sign\nDE:>Endezeichen\n\n"
            "EN:>every frame ends with ETX\nDE:>jeder Rahmen endet mit ETX\n\n"
            "EN:>%s % of the packets begin with %s\nDE:>%s % der Pakete beginnen mit %s\n\n"
            "EN:>numbers with the unit %s stuck to them\nDE:>Zahlen mit der Einheit %s direkt dahinter\n\n");
  module_.UseLanguageFile(lng);
  auto dialog = Make(15);
  PreviewPage& page = dialog->Preview();
  EXPECT_EQ(page.btnPreviewSuggest->Caption(), "Vorschlagen");
  Answers no(page, false);
  Type(*page.memPreviewData, kScale);
  Click(*page.btnPreviewSuggest);
  ASSERT_EQ(no.asked.size(), 1u);
  EXPECT_EQ(no.asked[0].title, "Vorgeschlagene Einstellungen");
  EXPECT_EQ(no.asked[0].head, "Vorschlag:");
  const std::string& asked = no.asked[0].decisions;
  EXPECT_EQ(asked.rfind("Endezeichen: jeder Rahmen endet mit ETX (90 %)\r\n", 0), 0u) << asked;
  // The numbers and signs fill the translated sentence; an item's name and
  // type stay as they are; a sentence the file lacks stays in English.
  EXPECT_NE(asked.find(": 100 % der Pakete beginnen mit #02 ("), std::string::npos) << asked;
  EXPECT_NE(asked.find("\r\nWEIGHT: Float: Zahlen mit der Einheit kg direkt dahinter ("), std::string::npos) << asked;
  EXPECT_NE(asked.find("\r\nLayout: fields separated by \",\""), std::string::npos) << asked;
  EXPECT_EQ(no.asked[0].question, "\xC3\x9C" "bernehmen?");
}

}  // namespace
}  // namespace vorlane::testing
