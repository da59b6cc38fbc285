// The Requests page: a request added and changed through the request dialog
// as the person does it, the request text both ways, the states of the
// buttons and the menu, and request files.
#include <gtest/gtest.h>

#include "platform/posix/headless_widgets.h"
#include "ui/options/page_requests.h"
#include "ui/options/request_dialog.h"
#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

using Row = ui::forms::ListView::Row;
using Rows = std::vector<Row>;

class RequestsPageTest : public DialogTest {
 protected:
  // The options dialog on the Requests page, worked by `drive`; every
  // request dialog it opens meanwhile is worked by `request`.
  int32_t RunRequests(const std::function<void(ui::options::OptionsDialog&)>& drive,
                      const std::function<void(ui::options::RequestDialog&)>& request) {
    ui::options::OptionsDialog dialog(options_, properties_, captions_, 0);
    platform::SetModalHook([&](platform::WindowHandle h) {
      if (auto* r = dynamic_cast<ui::options::RequestDialog*>(ui::forms::Control::FromHandle(h))) {
        ++requestDialogs_;
        request(*r);
      } else {
        drive(dialog);
      }
    });
    int32_t result = dialog.ShowModal();
    platform::SetModalHook(nullptr);
    return result;
  }
  static ui::options::RequestsPage& Page(ui::options::OptionsDialog& d) { return d.RequestPage(); }
  int requestDialogs_ = 0;
};

// The request dialog answered as the person: #01#03, polled every 2 seconds.
void EveryTwoSeconds(ui::options::RequestDialog& r) {
  Type(*r.edtRequest, "#01#03");
  Click(*r.rbEvery);
  Type(*r.spEvery, "2");
  Pick(*r.comboUnit, 1);
  Click(*r.btnOK);
}

TEST_F(RequestsPageTest, AddUncheckAndChangeAgainAsThePersonDoes) {
  const std::string line = "#01#03|EVERY-2-1,TIMEOUT-500";
  ASSERT_EQ(RunRequests(
                [&](ui::options::OptionsDialog& d) {
                  ui::options::RequestsPage& p = Page(d);
                  EXPECT_FALSE(p.btnSaveReq->Enabled());
                  EXPECT_FALSE(p.btnDelReq->Enabled());
                  Click(*p.btnAddReq);
                  ASSERT_EQ(p.Requests->Count(), 1);
                  EXPECT_EQ(p.Requests->Caption(0), "#01#03");
                  EXPECT_EQ(p.Requests->SubItem(0, 0), "EVERY-2-1,TIMEOUT-500");
                  EXPECT_TRUE(p.Requests->Checked(0));
                  EXPECT_TRUE(p.btnSaveReq->Enabled());
                  EXPECT_FALSE(p.btnDelReq->Enabled()) << "nothing selected yet";
                  // What the list's window shows.
                  const auto* w = platform::posix::HeadlessWidget(p.Requests->Handle());
                  ASSERT_NE(w, nullptr);
                  EXPECT_TRUE(w->blueprint.styles & platform::style::kCheckBoxes);
                  EXPECT_EQ(w->columns, (ui::forms::StringList{"Enabled/Request string", "Interval"}));
                  EXPECT_EQ(w->listRows, (Rows{{{"#01#03", "EVERY-2-1,TIMEOUT-500"}, true}}));
                  Person(*p.Requests).WidgetItemChecked(0, false);  // the person clears the box
                  EXPECT_FALSE(p.Requests->Checked(0));
                  Click(*d.btnOK);
                },
                EveryTwoSeconds),
            ui::forms::mrOk);
  EXPECT_EQ(requestDialogs_, 1);
  EXPECT_EQ(Stored("Common", "Requests"), "0|" + line + "%0D%0A") << "unchecked: a leading 0";

  // Opening the row again shows what it holds; OK enables it again.
  std::string shownRequest, shownMode;
  bool waitShown = false;
  ASSERT_EQ(RunRequests(
                [&](ui::options::OptionsDialog& d) {
                  ui::options::RequestsPage& p = Page(d);
                  ASSERT_EQ(p.Requests->Count(), 1);
                  EXPECT_FALSE(p.Requests->Checked(0));
                  EXPECT_TRUE(p.btnSaveReq->Enabled()) << "refreshed when the dialog is shown";
                  Person(*p.Requests).WidgetDoubleClicked();
                  EXPECT_EQ(requestDialogs_, 1) << "no selected row: nothing to change";
                  Person(*p.Requests).WidgetSelectionChanged(0);
                  Click(*p.Requests);
                  EXPECT_TRUE(p.btnDelReq->Enabled());
                  Person(*p.Requests).WidgetDoubleClicked();
                  EXPECT_TRUE(p.Requests->Checked(0));
                  EXPECT_EQ(p.Requests->SubItem(0, 0), "EVERY-2-1,TIMEOUT-500");
                  Click(*d.btnOK);
                },
                [&](ui::options::RequestDialog& r) {
                  shownRequest = r.edtRequest->Text();
                  shownMode = r.ModeText();
                  waitShown = r.chkWaitResponse->Checked();
                  Click(*r.btnOK);
                }),
            ui::forms::mrOk);
  EXPECT_EQ(requestDialogs_, 2);
  EXPECT_EQ(shownRequest, "#01#03");
  EXPECT_EQ(shownMode, "EVERY-2-1,TIMEOUT-500");
  EXPECT_TRUE(waitShown);
  EXPECT_EQ(Stored("Common", "Requests"), "1|" + line + "%0D%0A");
}

TEST_F(RequestsPageTest, CancelledRequestDialogsChangeNothing) {
  Store("[Instance7.Common]\r\nRequests=1|A|ONCE%0D%0A\r\n");
  RunRequests(
      [&](ui::options::OptionsDialog& d) {
        ui::options::RequestsPage& p = Page(d);
        Click(*p.btnAddReq);
        EXPECT_EQ(p.Requests->Count(), 1);
        p.Requests->SetItemIndex(0);
        p.pmChangeReq->Click();
        EXPECT_EQ(p.Requests->Rows(), (Rows{{{"A", "ONCE"}, true}}));
        Click(*d.btnOK);
      },
      [](ui::options::RequestDialog& r) {
        Type(*r.edtRequest, "changed");
        Click(*r.btnCancel);
      });
  EXPECT_EQ(requestDialogs_, 2);
  EXPECT_EQ(Stored("Common", "Requests"), "1|A|ONCE%0D%0A");
}

TEST_F(RequestsPageTest, RequestTextBothWays) {
  auto dialog = Make(0);
  ui::forms::ListView& list = *dialog->RequestPage().Requests;
  struct Case {
    const char* text;
    Rows rows;
    const char* written;
  };
  const Case cases[] = {
      {"1|#01#03|EVERY-2-1,TIMEOUT-500\r\n", {{{"#01#03", "EVERY-2-1,TIMEOUT-500"}, true}},
       "1|#01#03|EVERY-2-1,TIMEOUT-500\r\n"},
      {"0|#1B|ONCE|ignored\n1|x\r\n\r\n|||\rX|A|PORT-OPEN", {{{"#1B", "ONCE"}, false}, {{"", ""}, false}, {{"A", "PORT-OPEN"}, false}},
       "0|#1B|ONCE\r\n0||\r\n0|A|PORT-OPEN\r\n"},
      // A "|" typed into a request string ends it when read back.
      {"1|A|B|ONCE", {{{"A", "B"}, true}}, "1|A|B\r\n"},
      {"1|#01|", {{{"#01", ""}, true}}, "1|#01|\r\n"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    list.Clear();
    ui::options::RequestTextToList(c.text, list);
    EXPECT_EQ(list.Rows(), c.rows) << c.text;
    EXPECT_EQ(ui::options::RequestTextFromList(list), c.written) << c.text;
  }
  // Rows are added after those present.
  ui::options::RequestTextToList("1|B|ONCE", list);
  ui::options::RequestTextToList("0|C|ONCE\r\n", list);
  EXPECT_EQ(ui::options::RequestTextFromList(list), "1|B|ONCE\r\n0|C|ONCE\r\n");
}

TEST_F(RequestsPageTest, ButtonsAndMenuFollowTheListAndAskBeforeDeleting) {
  Store("[Instance7.Common]\r\nRequests=1|A|ONCE%0D%0A0|B|ONCE%0D%0A1|C|ONCE%0D%0A\r\n");
  auto dialog = Make(0);
  ui::options::RequestsPage& p = dialog->RequestPage();
  ASSERT_EQ(p.Requests->Count(), 3);
  EXPECT_EQ(p.Requests->GetPopupMenu(), p.RequestsPopup);
  std::vector<platform::MenuRequest> menus;
  platform::SetMenuResponder([&](const platform::MenuRequest& r) {
    menus.push_back(r);
    return -1;
  });
  struct ResetMenu {
    ~ResetMenu() { platform::SetMenuResponder(nullptr); }
  } resetMenu;
  auto shown = [&] {
    std::vector<std::pair<std::string, bool>> entries;
    for (const auto& e : menus.back().entries) entries.emplace_back(e.caption, e.enabled);
    return entries;
  };
  using Entries = std::vector<std::pair<std::string, bool>>;

  Person(*p.Requests).WidgetContextMenu(40, 50);  // a right click, nothing selected
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].x, 40);
  EXPECT_EQ(shown(), (Entries{{"Add item", true}, {"Change request", false}, {"-", true}, {"Delete item", false},
                              {"-", true}, {"Clear items list", true}}));
  EXPECT_FALSE(p.btnDelReq->Enabled());

  MessageAnswers answers(platform::MessageAnswer::No);
  Person(*p.Requests).WidgetSelectionChanged(1);  // by keyboard: no click
  EXPECT_TRUE(p.btnDelReq->Enabled());
  Person(*p.Requests).WidgetContextMenu(-1, -1);
  EXPECT_EQ(shown(), (Entries{{"Add item", true}, {"Change request", true}, {"-", true}, {"Delete item", true},
                              {"-", true}, {"Clear items list", true}}));
  Click(*p.btnDelReq);
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0].text, "Are You sure?");
  EXPECT_EQ(answers.asked[0].caption, "Attention");
  EXPECT_EQ(answers.asked[0].buttons, platform::MessageButtons::YesNo);
  EXPECT_EQ(p.Requests->Count(), 3) << "No keeps the row";
  answers.Answer(platform::MessageAnswer::Yes);
  p.pmDelReq->Click();
  EXPECT_EQ(ui::options::RequestTextFromList(*p.Requests), "1|A|ONCE\r\n1|C|ONCE\r\n") << "the selected row went";
  EXPECT_EQ(p.Requests->ItemIndex(), -1);
  EXPECT_FALSE(p.btnDelReq->Enabled());
  Click(*p.btnDelReq);  // nothing selected: nothing deleted
  EXPECT_EQ(p.Requests->Count(), 2);

  answers.Answer(platform::MessageAnswer::No);
  p.pmClearReq->Click();
  EXPECT_EQ(p.Requests->Count(), 2) << "No keeps the list";
  answers.Answer(platform::MessageAnswer::Yes);
  p.pmClearReq->Click();
  EXPECT_EQ(p.Requests->Count(), 0);
  EXPECT_FALSE(p.btnSaveReq->Enabled());
  Person(*p.Requests).WidgetContextMenu(1, 1);
  EXPECT_EQ(shown()[5], (std::pair<std::string, bool>{"Clear items list", false}));
}

TEST_F(RequestsPageTest, RequestFilesRoundTripInTheAnsiCodePage) {
  Store("[Instance7.Common]\r\nRequests=1|#01#03|EVERY-2-1,TIMEOUT-500%0D%0A0|caf\xE9|ONCE%0D%0A\r\n");
  auto dialog = Make(0);
  ui::options::RequestsPage& p = dialog->RequestPage();
  ASSERT_EQ(p.Requests->Caption(1), "caf\xC3\xA9");
  dialog->SaveDialog->SetFilterIndex(3);  // as last used
  FileAnswers files;
  files.file = sandbox_.File("polls.txt");
  Click(*p.btnSaveReq);
  ASSERT_EQ(files.asked.size(), 1u);
  EXPECT_TRUE(files.asked[0].save);
  EXPECT_EQ(files.asked[0].initialDir, module_.ModulePath);
  EXPECT_EQ(files.asked[0].filterIndex, 3) << "the request buttons keep the last filter";
  EXPECT_EQ(files.asked[0].defaultExt, "");
  const std::string bytes = "1|#01#03|EVERY-2-1,TIMEOUT-500\r\n0|caf\xE9|ONCE\r\n";
  EXPECT_EQ(ReadFile(files.file), bytes);
  EXPECT_EQ(p.Requests->Hint(), "1|#01#03|EVERY-2-1,TIMEOUT-500\r\n0|caf\xC3\xA9|ONCE\r\n")
      << "the carrier is rewritten before the file";

  // No to the question: the file's rows come after those present.
  MessageAnswers answers(platform::MessageAnswer::No);
  Click(*p.btnOpenReq);
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0].text, "Are You want to clear a list before file loading?");
  EXPECT_EQ(files.asked.back().initialDir, module_.ModulePath);
  EXPECT_FALSE(files.asked.back().save);
  EXPECT_EQ(p.Requests->Count(), 4);
  EXPECT_EQ(ui::options::RequestTextFromList(*p.Requests), p.Requests->Hint() + p.Requests->Hint());
  // Yes: replaced.
  answers.Answer(platform::MessageAnswer::Yes);
  Click(*p.btnOpenReq);
  EXPECT_EQ(ui::options::RequestTextFromList(*p.Requests), p.Requests->Hint());
  EXPECT_TRUE(p.btnSaveReq->Enabled());

  // A file that cannot be read: a message, and the rows there are stay.
  files.file = sandbox_.File("missing.txt");
  answers.Answer(platform::MessageAnswer::No);
  Click(*p.btnOpenReq);
  ASSERT_EQ(answers.asked.size(), 4u);
  EXPECT_EQ(answers.asked[3].text, "Cannot open file \"" + files.file + "\".");
  EXPECT_EQ(answers.asked[3].icon, platform::MessageIcon::Warning);
  EXPECT_EQ(p.Requests->Count(), 2);
  // A file that cannot be created is said so, not taken for saved.
  files.file = sandbox_.File("no/such/folder/polls.txt");
  Click(*p.btnSaveReq);
  ASSERT_EQ(answers.asked.size(), 5u);
  EXPECT_EQ(answers.asked[4].text.rfind("Cannot create file \"" + files.file + "\".", 0), 0u) << answers.asked[4].text;
  // Clearing chosen before the file dialog stays done when it is cancelled.
  files.file.clear();
  answers.Answer(platform::MessageAnswer::Yes);
  Click(*p.btnOpenReq);
  EXPECT_EQ(p.Requests->Count(), 0);
  EXPECT_FALSE(p.btnSaveReq->Enabled());
}

}  // namespace
}  // namespace vorlane::testing
