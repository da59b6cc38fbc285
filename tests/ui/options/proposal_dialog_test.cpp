// Suggest's question, answered from the modal hook as the person answers it.
#include "ui/options/proposal_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/posix/headless_widgets.h"

namespace vorlane::testing {
namespace {

// Answers the proposal dialog with Yes, No and Escape and checks what Execute returns. Answer sets
// a modal hook that runs the given steps on the dialog while Execute is under way, and Person
// hands out a control as its widget events, so that a step arrives as it would from the window.
platform::WidgetEvents& Person(ui::forms::Control& c) { return c; }

bool Answer(const std::function<void(ui::options::ProposalDialog&)>& person) {
  ui::options::ProposalDialog ask;
  platform::SetModalHook([&](platform::WindowHandle) { person(ask); });
  const bool yes = ask.Execute({"Proposed settings", "Proposed:", "End sign: CR (90 %)\r\nLayout: ...\r\n", "Apply?"});
  // The hook holds ask and person by reference, so it is taken out before they go out of scope.
  platform::SetModalHook(nullptr);
  return yes;
}

TEST(ProposalDialog, ShowsTheQuestionYesTakesItNoAndEscapeDoNot) {
  EXPECT_TRUE(Answer([](ui::options::ProposalDialog& d) {
    EXPECT_EQ(d.Caption(), "Proposed settings");
    EXPECT_EQ(d.lblProposalHead->Caption(), "Proposed:");
    EXPECT_EQ(d.memProposal->Text(), "End sign: CR (90 %)\r\nLayout: ...\r\n");
    EXPECT_TRUE(d.memProposal->ReadOnly());
    EXPECT_EQ(d.lblProposalQuestion->Caption(), "Apply?");
    EXPECT_TRUE(d.btnYes->Default()) << "Return is Yes";
    Person(*d.btnYes).WidgetClicked();
  }));
  EXPECT_FALSE(Answer([](ui::options::ProposalDialog& d) { Person(*d.btnNo).WidgetClicked(); }));
  EXPECT_FALSE(Answer([](ui::options::ProposalDialog& d) {
    Person(d).WidgetKey(ui::forms::key::Escape, true);
    Person(d).WidgetKey(ui::forms::key::Escape, false);
  }));
}

}  // namespace
}  // namespace vorlane::testing
