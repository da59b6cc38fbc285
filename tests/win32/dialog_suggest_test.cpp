// The Preview page's Suggest button under Wine, through the real controls:
// a scale's frames pasted into the sample, Suggest asks in a window of its
// own with what it decided (screenshot dialog_suggest_question.png), Yes
// fills the pages, the preview shows the rows of the proposal
// (dialog_suggest_rows.png), and OK stores the proposal.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "dialog_driver.h"

using namespace dialogtest;

namespace {

class SuggestDialog : public Dialog {};

TEST_F(SuggestDialog, YesFillsThePagesThePreviewShowsTheRowsOkStoresThem) {
  intptr_t result = show([](Driver& d, HWND dialog) {
    d.page(dialog, "navbarbtn_1_5");
    HWND memo = d.need(dialog, "memPreviewData", "Edit");
    HWND status = d.need(dialog, "lblPreviewStatus", "Static");
    HWND suggest = d.need(dialog, "btnPreviewSuggest", "Button");
    if (!memo || !status || !suggest) return;
    d.check(textOf(suggest) == "Suggest", "the button's caption is " + textOf(suggest));
    SendMessageA(memo, EM_SETSEL, 0, -1);
    SendMessageA(memo, EM_REPLACESEL, TRUE,
                 reinterpret_cast<LPARAM>("#02ST,GS,+0012.50kg#03#02US,GS,-0001.25kg#03#02ST,NT,+0100.00kg#03"));
    // The question is modal: the click is posted.
    PostMessageW(suggest, BM_CLICK, 0, 0);
    HWND question = nullptr;
    d.check(waitFor([&] {
              Owned o{dialog, nullptr};
              EnumWindows(matchOwned, reinterpret_cast<LPARAM>(&o));
              question = o.found && control(o.found, "btnYes") ? o.found : nullptr;
              return question != nullptr;
            }),
            "Suggest asks first");
    if (!question) return;
    Sleep(200);
    d.check(textOf(question) == "Settings proposed for the sample", "the question's caption: " + textOf(question));
    const std::string asked = textOf(d.need(question, "memProposal", "Edit"));
    d.check(asked.find("End sign: every frame ends with ETX") != std::string::npos, "the question: " + asked);
    d.check(asked.find("WEIGHT: Float") != std::string::npos, "the weight's type is said: " + asked);
    d.shot(question, "dialog_suggest_question.png");
    Driver::click(d.need(question, "btnYes", "Button"));
    d.check(waitFor([&] { return textOf(status).rfind("3 packets: 3 accepted, 0 dropped; 0 log lines", 0) == 0; }),
            "the preview runs the proposal: " + textOf(status));
    d.shot(dialog, "dialog_suggest_rows.png");
    d.page(dialog, "navbarbtn_1_0");
    HWND begSign = d.need(dialog, "BegSign", "Edit");
    HWND endSign = d.need(dialog, "EndSign", "Edit");
    d.check(begSign && textOf(begSign) == "#02", "the start sign: " + (begSign ? textOf(begSign) : ""));
    d.check(endSign && textOf(endSign) == "#03", "the end sign: " + (endSign ? textOf(endSign) : ""));
    Driver::click(d.need(dialog, "btnOK", "Button"));
  });
  EXPECT_EQ(result, VL_DIALOG_ACCEPTED);
  EXPECT_EQ(stored("Common", "Start string"), "#02");
  EXPECT_EQ(stored("Common", "End string"), "#03");
  EXPECT_NE(stored("Common", "Parser config").find("|WEIGHT|4|Float|"), std::string::npos)
      << stored("Common", "Parser config");
}

}  // namespace
