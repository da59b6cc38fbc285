// The request dialog: the mode text it writes from its controls, reading a
// mode text back, the enabling rules, and the dialog driven modally as a
// person would, translated or not.
#include "ui/options/request_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/config_test_support.h"
#include "platform/posix/headless_widgets.h"
#include "ui/forms/translator.h"

namespace vorlane::ui::options {
namespace {

// Tests the request dialog as a converter between its controls and a mode text, a comma-separated
// text such as EVERY-2-1,TIMEOUT-500. ModeText writes the mode, then TIMEOUT, DELAY and BUTTON;
// Open reads the parts, also in another order, and sets the controls. The first tests work on the
// controls without a window, the later ones create it or run ShowModal with a hook that acts as
// the person. Person hands out a control as its widget events, so input comes in as from a window.
platform::WidgetEvents& Person(ui::forms::Control& c) { return c; }

// A dialog after Prepare, which switches waiting for an answer on, with 500 as timeout. The
// member's initializer runs before the constructor's body, so dlg exists when Prepare is called
// although it is declared below.
struct Prepared {
  Prepared() { dlg->Prepare(); }
  std::unique_ptr<ui::options::RequestDialog> dlg = std::make_unique<ui::options::RequestDialog>();
  ui::options::RequestDialog& operator*() { return *dlg; }
  ui::options::RequestDialog* operator->() { return dlg.get(); }
};

TEST(RequestDialogTest, TheFormHasTheClientSizeAndDefaultsOfAnOpening) {
  Prepared d;
  EXPECT_EQ(d->ClientWidth(), RequestDialog::kClientWidth);
  EXPECT_EQ(d->ClientHeight(), RequestDialog::kClientHeight);
  EXPECT_FALSE(d->Sizeable());
  EXPECT_EQ(d->Font().name, "Tahoma");
  // 57409 is 0xE041: 0xE000 for Shift, Ctrl and Alt together, plus 0x41 for A. The HOTKEY text
  // ends in the same code.
  EXPECT_EQ(d->edtHotkey->HotKey(), 57409);
  EXPECT_EQ(d->ModeText(), "ONCE,TIMEOUT-500") << "a new request waits for its answer";
  d->rbEvery->Click();
  EXPECT_EQ(d->ModeText(), "EVERY-1000-0,TIMEOUT-500");
  d->rbSpecTime->Click();
  EXPECT_EQ(d->ModeText(), "TIME-00:01:00;00:05:00,TIMEOUT-500");
  ui::options::RequestDialog fresh;
  EXPECT_EQ(fresh.ModeText(), "ONCE") << "the form itself starts without waiting";
}

TEST(RequestDialogTest, ModeTextFromTheControls) {
  struct Case {
    const char* name;
    std::function<void(ui::options::RequestDialog&)> set;
    const char* expected;
  };
  // With no mode checked the mode part is empty but the comma after it stays, so the text begins
  // with a comma. With waiting off there is no TIMEOUT part at all.
  const Case cases[] = {
      {"every 2 seconds, 500 ms wait",
       [](ui::options::RequestDialog& d) {
         d.rbEvery->Click();
         d.spEvery->SetValue(2);
         // Index 1 is the second, so the text ends in 1 after the 2.
         d.comboUnit->SetItemIndex(1);
       },
       "EVERY-2-1,TIMEOUT-500"},
      {"hot key", [](ui::options::RequestDialog& d) { d.rbHotkey->Click(); }, "HOTKEY - Shift+Ctrl+Alt+A-E041,TIMEOUT-500"},
      {"hot key Ctrl+F5, no wait",
       [](ui::options::RequestDialog& d) {
         d.rbHotkey->Click();
         // Ctrl is 0x4000 and F5 is 0x74, which gives the 4074 at the end of the text.
         d.edtHotkey->SetHotKey(ui::forms::kScCtrl | 0x74);
         // Prepare left this box checked, so the click switches waiting off.
         d.chkWaitResponse->Click();
       },
       "HOTKEY - Ctrl+F5-4074"},
      {"button caption loses commas and bars",
       [](ui::options::RequestDialog& d) {
         d.chkWaitResponse->Click();
         d.chkShowButton->Click();
         // A comma separates the parts of a mode text, so one left in the caption would split the
         // BUTTON part on reading. It is written as a blank, and so is the bar.
         d.edtCaption->SetText("a,b|c");
         d.spLeft->SetValue(10);
         d.spTop->SetValue(20);
         d.spWidth->SetValue(80);
         d.spHeight->SetValue(30);
       },
       "ONCE,BUTTON-a b c;10;20;80;30"},
      {"byte delay only above 0",
       [](ui::options::RequestDialog& d) {
         d.rbPortOpen->Click();
         d.spByteInt->SetValue(20);
         d.spResponseTimeout->SetValue(800);
       },
       "PORT-OPEN,TIMEOUT-800,DELAY-20"},
      {"no mode checked", [](ui::options::RequestDialog& d) { d.rbOnce->SetChecked(false); }, ",TIMEOUT-500"},
      {"spin values stay in range", [](ui::options::RequestDialog& d) {
         d.rbEvery->Click();
         // 0 is raised to 1 and, below, 5 to 30, the least these two boxes take.
         d.spEvery->SetValue(0);
         d.spResponseTimeout->SetValue(5);
       },
       "EVERY-1-0,TIMEOUT-30"},
  };
  for (const Case& c : cases) {
    Prepared d;
    c.set(*d);
    EXPECT_EQ(d->ModeText(), c.expected) << c.name;
  }
}

TEST(RequestDialogTest, AModeTextReadBackIsWrittenTheSame) {
  // The parts stand in the order ModeText writes them, otherwise the texts could not match
  // exactly. Times are kept as typed, with their blanks and "*", and a "-" within a button caption
  // survives.
  const char* texts[] = {
      "EVERY-2-1,TIMEOUT-500",
      "ONCE",
      "ONCE,TIMEOUT-30",
      "TIME-08:00:00;*:30:00,BUTTON-Read;10;10;80;25",
      "TIME- 8 : 30",
      "PORT-OPEN,DELAY-20",
      "HOTKEY - Shift+Ctrl+Alt+A-E041",
      "HOTKEY - Ctrl+F5-4074,TIMEOUT-1000000",
      "ONCE,BUTTON-Go;10;20;80;30",
      "ONCE,BUTTON-a-b;0;0;3;3",
      "EVERY-5-3,TIMEOUT-800,DELAY-10,BUTTON-X;1;1;40;20",
  };
  for (const char* text : texts) {
    Prepared d;  // as the page prepares every opening: waiting checked
    // Open has to switch waiting off when there is no TIMEOUT part, or "ONCE" would come back as
    // "ONCE,TIMEOUT-500".
    d->Open("#01#03", text);
    EXPECT_EQ(d->ModeText(), text);
    EXPECT_EQ(d->RequestString(), "#01#03");
  }
}

TEST(RequestDialogTest, ReadingAModeText) {
  struct Case {
    const char* text;
    const char* written;  // the mode text the dialog then writes
  };
  // A number that is absent or unreadable mostly leaves the prepared value: 1000 and unit 0 for
  // EVERY, 500 for the timeout, 1;1;50;50 for the button. In "BUTTON- Go ;x;2" the caption is
  // trimmed, x leaves the left edge at 1 and 2 becomes the top. DELAY differs: the last part
  // counts, x gives 0, and a delay of 0 is not written. An unknown mode word checks no mode.
  const Case cases[] = {
      {"EVERY-5-1,BUTTON-X;1;1;40;20,DELAY-10,TIMEOUT-800", "EVERY-5-1,TIMEOUT-800,DELAY-10,BUTTON-X;1;1;40;20"},
      {"EVERY-abc-x", "EVERY-1000-0"},                    // not numbers: the controls keep their values
      {"EVERY-5-7", "EVERY-5-0"},                         // compiled as milliseconds: shown so
      {"ONCE,TIMEOUT-abc", "ONCE,TIMEOUT-500"},           // checked, timeout unchanged
      {"ONCE,DELAY-20,DELAY-x", "ONCE"},                  // not a number: 0
      {"ONCE,BUTTON-Go", "ONCE,BUTTON-Go;1;1;50;50"},     // the form's button geometry stays
      {"ONCE,BUTTON- Go ;x;2", "ONCE,BUTTON-Go;1;2;50;50"},
      {"HOTKEY - Any-Name-0041", "HOTKEY - Shift+Ctrl+Alt+A-E041"},  // a name with "-": the code misses
      {"HOTKEY - Ctrl+A-zz", "HOTKEY - Shift+Ctrl+Alt+A-E041"},      // not hexadecimal: unchanged
      {"HOTKEY - Ctrl+A-4041", "HOTKEY - Ctrl+A-4041"},  // only the code counts
      {"PORT-CLOSE", ""},                                 // "PORT-OPEN" is the word
      {"SOMETIMES,TIMEOUT-900", ",TIMEOUT-900"},
      {"", ""},
      {" ONCE , TIMEOUT - 600 , FOO-1", "ONCE,TIMEOUT-600"},
  };
  for (const Case& c : cases) {
    Prepared d;
    d->Open("r", c.text);
    EXPECT_EQ(d->ModeText(), c.written) << '"' << c.text << '"';
  }
}

TEST(RequestDialogTest, EnablingFollowsTheModeAndTheCheckBoxes) {
  Prepared d;
  d->CreateHandle();
  // ShowModal would apply the rules on showing; it is not called here, so the test does it. The
  // window is needed for the check of its enabled state below.
  d->UpdateEnabling();
  struct State {
    // A flag can stand for several controls: true means all those tested are enabled, false that
    // at least one is not.
    bool every, time, hotkey, button, timeout;
  };
  auto state = [&] {
    return State{d->spEvery->Enabled() && d->comboUnit->Enabled(), d->edtSpecTime->Enabled(),
                 d->edtHotkey->Enabled(), d->edtCaption->Enabled() && d->lblLeftTop->Enabled() && d->spHeight->Enabled(),
                 d->spResponseTimeout->Enabled()};
  };
  auto expect = [&](State want, const char* after) {
    State s = state();
    EXPECT_EQ(s.every, want.every) << after;
    EXPECT_EQ(s.time, want.time) << after;
    EXPECT_EQ(s.hotkey, want.hotkey) << after;
    EXPECT_EQ(s.button, want.button) << after;
    EXPECT_EQ(s.timeout, want.timeout) << after;
  };
  expect({false, false, false, false, true}, "prepared");
  d->rbEvery->Click();
  expect({true, false, false, false, true}, "every");
  d->rbSpecTime->Click();
  expect({false, true, false, false, true}, "time");
  d->rbHotkey->Click();
  expect({false, false, true, false, true}, "hot key");
  d->chkShowButton->Click();
  expect({false, false, true, true, true}, "button");
  d->chkWaitResponse->Click();
  expect({false, false, true, true, false}, "no wait");
  // The button and timeout fields follow their own check boxes, so a change of mode leaves them as
  // they were.
  d->rbPortOpen->Click();
  expect({false, false, false, true, false}, "port open");
  EXPECT_FALSE(platform::posix::HeadlessWidget(d->spResponseTimeout->Handle())->enabled) << "the window too";
  // Open must bring the enabling up to date by itself: no TIMEOUT part keeps that field off,
  // BUTTON keeps its fields on.
  d->Open("x", "EVERY-1-1,BUTTON-B;1;1;9;9");
  expect({true, false, false, true, false}, "reading a mode text");
}

TEST(RequestDialogTest, HotKeyEditorTakesAKeyAloneWithAllModifiers) {
  Prepared d;
  d->CreateHandle();
  int changes = 0;
  d->edtHotkey->OnChange = [&](Component&) { ++changes; };
  // B without a modifier gets Shift, Ctrl and Alt added, while Ctrl+F5 below is taken as it comes.
  Person(*d->edtHotkey).WidgetHotKeyChanged('B');
  EXPECT_EQ(d->edtHotkey->HotKey(), ui::forms::kScShift | ui::forms::kScCtrl | ui::forms::kScAlt | 'B');
  Person(*d->edtHotkey).WidgetHotKeyChanged(ui::forms::kScCtrl | 0x74);
  EXPECT_EQ(d->edtHotkey->HotKey(), ui::forms::kScCtrl | 0x74);
  // Counted before SetHotKey is called, so the two changes are those that came from the window.
  EXPECT_EQ(changes, 2);
  d->edtHotkey->SetHotKey(ui::forms::kScAlt | 'Q');
  EXPECT_EQ(platform::posix::HeadlessWidget(d->edtHotkey->Handle())->hotKey, ui::forms::kScAlt | 'Q');
  EXPECT_EQ(ui::forms::ShortCutToText(ui::forms::kScShift | ui::forms::kScAlt | 0x6D), "Shift+Alt+Num Minus");
  EXPECT_EQ(ui::forms::ShortCutToText(ui::forms::kScCtrl | 0xBC), "Ctrl+Comma");
  EXPECT_EQ(ui::forms::ShortCutToText(0x20), "Space");
  EXPECT_EQ(ui::forms::ShortCutToText(0), "");
}

// The modal hook for one test.
class Driving {
 public:
  // One hook is in force at a time: a second Driving replaces the first one's, and the destructor
  // leaves no hook instead of bringing an earlier one back.
  explicit Driving(std::function<void(Form&)> drive) {
    platform::SetModalHook([drive = std::move(drive)](platform::WindowHandle h) {
      // The hook is given only a window handle. The control found from it must be a Form, since
      // the result of the cast is dereferenced at once.
      drive(*dynamic_cast<Form*>(Control::FromHandle(h)));
    });
  }
  ~Driving() { platform::SetModalHook(nullptr); }
};

TEST(RequestDialogTest, APersonAddsAPolledRequestThroughTheControls) {
  auto d = ui::options::PrepareRequestDialog(0x4242, nullptr);
  // focused and buttonsEnabled start as the opposite of what is expected, so their checks also
  // fail if the hook never runs. The hook reads the opening state before its first input, which
  // could change it.
  bool focused = false, buttonsEnabled = true;
  uint16_t defaultId = 0;
  Driving driving([&](Form& f) {
    focused = platform::posix::HeadlessWidget(d->edtRequest->Handle())->focused;
    defaultId = platform::posix::HeadlessWidget(f.Handle())->defaultId;
    buttonsEnabled = d->edtCaption->Enabled();
    Person(*d->edtRequest).WidgetTextChanged("#01#03");
    Person(*d->rbEvery).WidgetClicked();
    Person(*d->spEvery).WidgetTextChanged("2");
    Person(*d->comboUnit).WidgetSelectionChanged(1);
    Person(*d->btnOK).WidgetClicked();
  });
  EXPECT_EQ(d->ShowModal(), ui::forms::mrOk);
  EXPECT_TRUE(focused) << "the request string has the focus on opening";
  EXPECT_EQ(defaultId, d->btnCancel->ControlId()) << "Return is Cancel";
  EXPECT_FALSE(buttonsEnabled) << "the enabling rules run when the dialog is shown";
  EXPECT_EQ(d->RequestString(), "#01#03");
  EXPECT_EQ(d->ModeText(), "EVERY-2-1,TIMEOUT-500");
  EXPECT_EQ(platform::posix::HeadlessWidget(d->Handle())->blueprint.owner, 0x4242u);
}

TEST(RequestDialogTest, OverTheOptionsDialogItTakesItsWindowAndHelpFile) {
  Form options("frmOption");
  options.SetOwnerWindow(0x4242);
  options.SetHelpFile("/m/vorlane.chm");
  int translated = 0;
  auto d = ui::options::PrepareRequestDialog(options, [&](Form& f) {
    ++translated;
    EXPECT_EQ(&f, f.FindComponent("edtRequest")->Owner()) << "translated once it has its controls";
  });
  EXPECT_EQ(translated, 1);
  EXPECT_EQ(d->OwnerWindow(), 0x4242u) << "the options dialog has no window yet: its owner's";
  EXPECT_EQ(d->HelpFile(), "/m/vorlane.chm");
  EXPECT_EQ(d->HelpContext(), RequestDialog::kHelpContext);
  options.CreateHandle();
  // Once the options dialog has a window, that window becomes the owner in place of 0x4242. The
  // translation callback may be null.
  EXPECT_EQ(ui::options::PrepareRequestDialog(options, nullptr)->OwnerWindow(), options.Handle());
}

TEST(RequestDialogTest, ChangingARequestAndCancelling) {
  auto d = ui::options::PrepareRequestDialog(0, nullptr);
  d->Open("READ#0D", "ONCE,BUTTON-Go;10;20;80;30");
  EXPECT_TRUE(d->chkShowButton->Checked());
  EXPECT_EQ(d->edtCaption->Text(), "Go");
  EXPECT_FALSE(d->chkWaitResponse->Checked()) << "no TIMEOUT part: not waiting";
  Driving driving([&](Form&) { Person(*d->btnCancel).WidgetClicked(); });
  EXPECT_EQ(d->ShowModal(), ui::forms::mrCancel);
  // This hook takes over from driving, which is still in scope, and the same dialog is shown a
  // second time.
  Driving escape([&](Form& f) { Person(f).WidgetKey(key::Escape, false); });
  EXPECT_EQ(d->ShowModal(), ui::forms::mrCancel) << "Escape alone closes nothing: the hook leaves, which is Cancel";
  // Neither cancelled run may touch what Open had set.
  EXPECT_EQ(d->ModeText(), "ONCE,BUTTON-Go;10;20;80;30");
}

TEST(RequestDialogTest, TranslatedDialogKeepsItsModeTexts) {
  testing::TempDir dir;
  // Of the units only Millisecond and Second have a translation, so Minute and Hour stay English
  // in the list. "Caption" has one too, which the label takes and the edit holding the same text
  // must not.
  std::ofstream(dir / "app.lng", std::ios::binary)
      << "Encoding=utf-8\n\nEN:>Request options\nDE:>Anfrageoptionen\n\nEN:>Second\nDE:>Sekunde\n\n"
         "EN:>Millisecond\nDE:>Millisekunde\n\nEN:>By hotkey\nDE:>Per Tastenk\xC3\xBCrzel\n\n"
         "EN:>Caption\nDE:>Beschriftung\n\n";
  ui::forms::FormTranslator tr;
  tr.LanguageFile = dir / "app.lng";
  auto d = ui::options::PrepareRequestDialog(0, [&](Form& f) { tr.Translate("DE", &f, "EN"); });
  EXPECT_EQ(d->Caption(), "Anfrageoptionen");
  EXPECT_EQ(d->rbHotkey->Caption(), "Per Tastenk\xC3\xBCrzel");
  EXPECT_EQ(d->lblCaption->Caption(), "Beschriftung");
  EXPECT_EQ(d->edtCaption->Text(), "Caption") << "an edit's text is the person's";
  EXPECT_EQ(d->comboUnit->Items(), (ui::forms::StringList{"Millisekunde", "Sekunde", "Minute", "Hour"}));
  EXPECT_EQ(d->comboUnit->Text(), "Millisekunde");
  d->Open("x", "EVERY-2-1");
  EXPECT_EQ(d->comboUnit->Text(), "Sekunde");
  EXPECT_EQ(d->ModeText(), "EVERY-2-1") << "the unit is written as its index, whatever its wording";
}

}  // namespace
}  // namespace vorlane::ui::options
