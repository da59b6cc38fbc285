// The options dialog's frame: what it shows from the store, where it opens,
// what each way of closing writes, keys, help and the bottom panel's layout.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/posix/headless_widgets.h"
#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

using ui::options::OptionsDialog;

// The expected rectangle works out to 268, 124, 732, 675. The vertical offset (600 - 551) / 2 is
// integer division, 24 rather than 24.5, so code that rounded up would place the dialog one pixel
// lower and fail here.
TEST_F(DialogTest, AnEmptyStoreShowsTheInitialValuesCentredOverTheHost) {
  auto d = Make();
  EXPECT_EQ(d->Caption(), "Vorlane " + module_.VersionText);
  EXPECT_EQ(ui::forms::GetPath(*d, "BegSign.Text"), ui::forms::PropertyValue(std::string()));
  EXPECT_EQ(ui::forms::GetPath(*d, "EndSign.Text"), ui::forms::PropertyValue(std::string("#0D")));
  EXPECT_EQ(d->Find<ui::forms::SpinEdit>("spSplitTimeout")->Value(), 500);
  EXPECT_EQ(d->Find<ui::forms::SpinEdit>("spSignTimeout")->Value(), 5000);
  // The locale shows in hexadecimal and is stored in decimal: 0x409 is 4 * 256 + 9 = 1033, the
  // number the OK test finds under Locale ID.
  EXPECT_EQ(d->Find<ui::forms::SpinEdit>("spLocaleID")->Text(), "0x409");
  // The double quotes around each colon are part of the format text itself, and OK writes them to
  // the store unchanged.
  EXPECT_EQ(ui::forms::GetPath(*d, "FmtTime.Text"), ui::forms::PropertyValue(std::string("HH\":\"NN\":\"SS")));
  EXPECT_EQ(ui::forms::GetPath(*d, "FmtDateTime.Text"), ui::forms::PropertyValue(std::string("DD.MM.YYYY HH\":\"NN\":\"SS")));
  EXPECT_TRUE(d->Find<ui::forms::RadioButton>("rbSplitSignCharacters")->Checked());
  EXPECT_EQ(d->Find<ui::forms::FileDialog>("OpenDialog")->FilterIndex(), 1);
  EXPECT_EQ(d->Find<ui::forms::FileDialog>("OpenDialog")->Filter(),
            "Binding files (*.bnd)|*.bnd|Filter files (*.flt)|*.flt|All files (*.*)|*.*");
  // 344 x 551 widened by the side bar, centred over the host's 800 x 600.
  EXPECT_EQ(d->Bounds(), (platform::Rect{100 + (800 - 464) / 2, 100 + (600 - 551) / 2, 100 + (800 - 464) / 2 + 464,
                                         100 + (600 - 551) / 2 + 551}));
}

// A driver outside the module finds a control by the identifier of its name.
TEST_F(DialogTest, EveryNamedControlHasTheIdentifierOfItsName) {
  auto d = Make();
  d->CreateHandle();
  int named = 0;
  // The lambda calls itself for owned components, so it is held in a std::function and captured by
  // reference; one declared with auto could not name itself in its own body.
  std::function<void(const ui::forms::Component&)> visit = [&](const ui::forms::Component& c) {
    // Components that are not controls fail the cast, and controls without a parent or a name are
    // passed over. The recursion stands outside this condition, so whatever such components own is
    // still visited.
    if (auto* control = dynamic_cast<const ui::forms::Control*>(&c); control && control->Parent() && !c.Name().empty()) {
      EXPECT_EQ(control->ControlId(), ui::forms::ControlIdOf(c.Name())) << c.Name();
      ++named;
    }
    for (const auto& owned : c.Components()) visit(*owned);
  };
  visit(*d);
  // The comparison sits inside the condition, so a walk that met no named control would pass
  // without checking anything; this floor rules that out.
  EXPECT_GT(named, 80) << "the walk reached the pages";
}

// Rect holds left, top, right and bottom while the store holds a width and a height: 10 + 600
// gives 610 and 20 + 560 gives 580.
TEST_F(DialogTest, StoredBoundsWinOverCentringAndNoOwnerKeepsTheDesignPlace) {
  Store("[Instance7.Common]\r\nLeft=10\r\nTop=20\r\nWidth=600\r\nHeight=560\r\n");
  EXPECT_EQ(Make()->Bounds(), (platform::Rect{10, 20, 610, 580}));
  // The bounds of the first half have to go, or they would win again and the design place would
  // not show.
  Store("");
  module_.OwnerForm = 0;
  EXPECT_EQ(Make()->Bounds(), (platform::Rect{465, 277, 465 + 464, 277 + 551}));
}

// The stored height of 415 is less than the notebook alone needs, 428, so the dialog has to grow
// to its own minimum in both directions instead of taking the stored size.
TEST_F(DialogTest, StoredBoundsNeverShrinkTheNotebookBelowItsMinimum) {
  // What the configuration object writes as its own defaults.
  Store("[Instance7.Common]\r\nLeft=465\r\nTop=277\r\nWidth=436\r\nHeight=415\r\n");
  auto d = Make();
  EXPECT_EQ(d->nb->Width(), 320);
  EXPECT_EQ(d->nb->Height(), 428);
  EXPECT_EQ(d->Width(), d->MinWidth());
  EXPECT_EQ(d->Height(), d->MinHeight());
  // The Data packet page's lowest control shows whole.
  auto& lowest = *d->Find<ui::forms::Control>("comboChecksumPlace");
  EXPECT_LE(lowest.Top() + lowest.Height(), d->nb->ClientHeight());
}

TEST_F(DialogTest, TheOpeningPageComesFromTheCallersModuleTypes) {
  struct Case {
    // A set of bits, one per module type, each at the position given by its VL_MTT constant. The
    // query bit together with the parser bit opens the requests page; the parser bit alone, or no
    // bit, opens the packet page.
    uint8_t types;
    const char* page;
    const char* title;
  };
  for (const Case& c : {Case{1u << VL_MTT_DATA_QUERY | 1u << VL_MTT_DATA_PARSER, "p_0_0", "Requests"},
                        Case{1u << VL_MTT_DATA_PARSER, "p_1_0", "Data packet"}, Case{0, "p_1_0", "Data packet"}}) {
    // Each case loads an instance of its own and releases it at the end of the round, so the page
    // one case opened cannot carry over to the next.
    uint32_t id = NewInstanceId();
    Params load;
    load.Text("INI-FILE", ini_);
    ASSERT_EQ(Command(id, load, "LOAD"), 0);
    std::string page, title;
    // The hook runs in place of the modal loop and gets the dialog's window handle. It reads the
    // page and title and returns without setting a modal result, which the caller then sees as a
    // cancelled dialog.
    platform::SetModalHook([&](platform::WindowHandle h) {
      auto* d = dynamic_cast<OptionsDialog*>(ui::forms::Control::FromHandle(h));
      // A failed ASSERT leaves only the lambda. The page and title then stay empty, and the
      // comparisons after the call fail as well.
      ASSERT_NE(d, nullptr);
      page = d->nb->ActivePage();
      title = d->lblTitle->Caption();
    });
    Params p;
    VlCallRec r = Rec(id, p.get(), c.types);
    ShowOptionsDialog(&r);
    // The hook holds references to this round's locals, so it is taken out before they go out of
    // scope.
    platform::SetModalHook(nullptr);
    EXPECT_EQ(page, c.page) << int(c.types);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(V(r.ResultValue), VL_DIALOG_CANCELLED) << "the hook left without a result";
    Release(id);
  }
}

// The tens of a button's number pick the header and the units the button below it, matching the
// page name: 13 is header 1, button 3, page p_1_3. A number without a button leaves the current
// page in place, and the next valid number works as usual.
TEST_F(DialogTest, TheSideBarShowsThePageOfEachButtonAndIgnoresOthers) {
  Run([](OptionsDialog& d) {
    const std::pair<int32_t, const char*> pages[] = {{0, "p_0_0"},  {10, "p_1_0"}, {11, "p_1_1"},
                                                     {12, "p_1_2"}, {13, "p_1_3"}, {14, "p_1_4"}};
    for (auto [number, name] : pages) {
      d.NavBar->SetActiveNavBarPage(number);
      EXPECT_EQ(d.nb->ActivePage(), name);
      EXPECT_EQ(d.NavBar->ActiveNavBarPage(), number);
    }
    EXPECT_EQ(d.lblTitle->Caption(), "Data format");
    d.NavBar->SetActiveNavBarPage(25);  // no third header
    EXPECT_EQ(d.nb->ActivePage(), "p_1_4");
    d.NavBar->SetActiveNavBarPage(13);
    EXPECT_EQ(d.nb->ActivePage(), "p_1_3");
    EXPECT_EQ(d.lblTitle->Caption(), "Data parsing");
  });
}

// Three things change before the Escape: a typed start sign, the file name the open dialog
// remembers, and the position. The last alone may reach the store, as 50, 60 with width 650 - 50 =
// 600 and height 620 - 60 = 560.
TEST_F(DialogTest, CancelAfterAMoveKeepsOnlyTheBounds) {
  FileAnswers files;
  files.file = sandbox_.File("rules.flt");
  WriteFile(files.file, "Contains\tText\tERR\tIgnore\r\n");
  EXPECT_EQ(Run([&](OptionsDialog& d) {
              Type(*d.Find<ui::forms::Edit>("BegSign"), "#02");
              Click(*d.Find<ui::forms::Control>("btnFilterOpen"));  // remembers the file chosen
              Person(d).WidgetBoundsChanged({50, 60, 650, 620});
              KeyPress(d, ui::forms::key::Escape);
            }),
            ui::forms::mrCancel);
  // The comparison covers the order of the keys too, and an extra key of any other setting would
  // fail it.
  EXPECT_EQ(StoredKeys("Common"), (std::vector<std::string>{"Left", "Top", "Height", "Width"}));
  EXPECT_EQ(Stored("Common", "Left"), "50");
  EXPECT_EQ(Stored("Common", "Height"), "560");
  EXPECT_TRUE(StoredKeys("Translation").empty());
  auto again = Make();
  EXPECT_EQ(again->Bounds(), (platform::Rect{50, 60, 650, 620})) << "a stored position is not centred";
  EXPECT_EQ(ui::forms::GetPath(*again, "BegSign.Text"), ui::forms::PropertyValue(std::string()));
  EXPECT_EQ(again->OpenDialog->FileName(), "");
}

// The end sign is changed before each way of closing, so a path that wrote the settings would
// leave a key behind. The width shows that the bounds are written even when nobody moved the
// dialog.
TEST_F(DialogTest, EveryWayButOkIsCancel) {
  const std::pair<const char*, std::function<void(OptionsDialog&)>> ways[] = {
      {"Cancel button", [](OptionsDialog& d) { Click(*d.btnCancel); }},
      {"close button", [](OptionsDialog& d) { Person(d).WidgetCloseRequested(); }},
      {"Escape released", [](OptionsDialog& d) { KeyPress(d, ui::forms::key::Escape); }},
  };
  for (const auto& [name, way] : ways) {
    // Emptied for each way, or the bounds written in one round would satisfy the check of the
    // next.
    Store("");
    EXPECT_EQ(Run([&](OptionsDialog& d) {
                Type(*d.Find<ui::forms::Edit>("EndSign"), "#03");
                way(d);
              }),
              ui::forms::mrCancel)
        << name;
    // A missing value and not an empty one: Cancel must not create the key at all.
    EXPECT_EQ(Stored("Common", "End string"), std::nullopt) << name;
    EXPECT_EQ(Stored("Common", "Width"), "464") << name;
  }
}

// The items, the requests and their interval are only loaded, not touched, so they show that OK
// carries untouched values through. The line ends inside them are stored as %0D%0A, which keeps a
// text of several lines on one line of the store.
TEST_F(DialogTest, OkWritesEveryMappedValue) {
  Store("[Instance7.Common]\r\nParser config=Temperature|TEMP|2|Float|||;|3||||%0D%0A\r\nRequests=0|HELLO|ONCE%0D%0A\r\n"
        "Interval between requests=250\r\n");
  EXPECT_EQ(Run([](OptionsDialog& d) {
              Type(*d.Find<ui::forms::Edit>("BegSign"), "#02");
              Click(*d.Find<ui::forms::Control>("chkEndSignRE"));
              Type(*d.Find<ui::forms::SpinEdit>("spSplitTimeout"), "750");
              // Choosing one radio button has to clear its neighbour, so both keys are checked
              // below: the timeout as True and the sign characters as False.
              Click(*d.Find<ui::forms::Control>("rbSplitTime"));
              Click(*d.btnOK);
            }),
            ui::forms::mrOk);
  EXPECT_EQ(Stored("Common", "Start string"), "#02");
  EXPECT_EQ(Stored("Common", "End string"), "#0D");
  EXPECT_EQ(Stored("Common", "End string RE"), "True");
  EXPECT_EQ(Stored("Common", "Split timeout"), "750");
  EXPECT_EQ(Stored("Common", "Split by timeout"), "True");
  EXPECT_EQ(Stored("Common", "Split by sign characters"), "False");
  EXPECT_EQ(Stored("Common", "Locale ID"), "1033");
  EXPECT_EQ(Stored("Common", "Time format"), "HH\":\"NN\":\"SS");
  // An empty setting is still written, as a key with an empty value, unlike after Cancel, where
  // the key is absent.
  EXPECT_EQ(Stored("Common", "Filter"), "");
  EXPECT_EQ(Stored("Common", "Parser config"), "Temperature|TEMP|2|Float|||;|3||||%0D%0A") << "the items read and written";
  EXPECT_EQ(Stored("Common", "Requests"), "0|HELLO|ONCE%0D%0A");
  EXPECT_EQ(Stored("Common", "Interval between requests"), "250");
  EXPECT_EQ(Stored("Translation", "Type"), "0");
}

// The dialog works in UTF-8 and the store in single bytes: the two bytes C3 A9 become the one byte
// E9, and a new dialog turns it back into two. The test reads the value in three ways, from the
// raw store, through the configuration object and through a second dialog.
TEST_F(DialogTest, TextIsStoredInTheAnsiCodePage) {
  Run([](OptionsDialog& d) {
    Type(*d.Find<ui::forms::Edit>("BegSign"), "\xC3\xA9");  // é in UTF-8
    Click(*d.btnOK);
  });
  EXPECT_EQ(Stored("Common", "Start string"), "\xE9");
  config::DataSourceSettings cfg;
  module_.LoadSettings(&properties_, &cfg);
  EXPECT_EQ(cfg.BegSign_Text, "\xE9") << "the configuration reads the same bytes";
  EXPECT_EQ(ui::forms::GetPath(*Make(), "BegSign.Text"), ui::forms::PropertyValue(std::string("\xC3\xA9")));
}

// The dialog cancels on the release of Escape, and the release that follows an in-place edit
// arrives when the editor has already closed. That one release must be ignored, and the next full
// key press must cancel again.
TEST_F(DialogTest, EscapeThatEndsAnInPlaceEditDoesNotCancel) {
  int escapes = 0;
  EXPECT_EQ(Run([&](OptionsDialog& d) {
              d.NavBar->SetActiveNavBarPage(12);
              ui::forms::ColumnGrid& grid = *d.Find<ui::forms::ColumnGrid>("Filters");
              Click(*d.Find<ui::forms::Control>("btnAddFilter"));
              Person(grid).WidgetEditorActive(true);
              EXPECT_FALSE(d.KeyPreview()) << "the editor has the keys";
              // The order matters: the press comes while the editor is open, then the editor
              // closes, then the release reaches the form. Closing the editor after the release
              // would not exercise the case.
              Person(d).WidgetKey(ui::forms::key::Escape, true);  // the editor ends the edit
              Person(grid).WidgetEditorActive(false);
              Person(d).WidgetKey(ui::forms::key::Escape, false);
              if (d.ModalResult() == ui::forms::mrNone) ++escapes;
              KeyPress(d, ui::forms::key::Escape);
            }),
            ui::forms::mrCancel);
  EXPECT_EQ(escapes, 1) << "the first Escape only ended the edit";
}

TEST_F(DialogTest, HelpOpensTheModulesHelpFileAtTheControlsContext) {
  std::vector<platform::HelpRequest> asked;
  // Returning true reports the request as handled; the requests are collected here and compared
  // after the dialog has closed.
  platform::SetHelpResponder([&](const platform::HelpRequest& r) {
    asked.push_back(r);
    return true;
  });
  Run([](OptionsDialog& d) {
    for (const char* name : {"BegSign", "btnOK", "Filters", "comboChar", "FmtDate"})
      Person(d).WidgetHelp(d.Find<ui::forms::Control>(name)->Handle());
    Person(d).WidgetHelp(d.Handle());
  });
  platform::SetHelpResponder(nullptr);
  std::vector<int32_t> contexts;
  for (const auto& r : asked) contexts.push_back(r.context);
  // The edit's own, the bottom panel's, the filter's, the form's for a page
  // without one, the page's, the form's.
  EXPECT_EQ(contexts, (std::vector<int32_t>{182, 80, 185, 60, 186, 60}));
  ASSERT_FALSE(asked.empty());
  const std::string& name = module_.ModuleFileName;
  // The extension is cut at the last dot, so a module named a.b.dll would look for a.b.chm. The
  // path and the name are joined without a separator, so ModulePath has to end with one.
  EXPECT_EQ(asked[0].file, module_.ModulePath + name.substr(0, name.rfind('.')) + ".chm");
  EXPECT_NE(asked[0].owner, 0u);
}

TEST_F(DialogTest, TheBottomButtonsCentreRoundingHalvesToEven) {
  auto d = Make();
  // Client widths whose half less OK's half ends in .5 both ways.
  for (int32_t extra : {0, 1, 2, 3}) {
    // Each extra pixel moves the exact position by a half, so four widths in a row give two
    // halves, one above an even number and one above an odd: 262.5 goes to 262 and 263.5 to 264.
    // Rounding halves up, or cutting them off, would get one of the two wrong.
    d->SetBounds(d->Left(), d->Top(), 600 + extra, d->Height());
    const double exact = d->pBot->ClientWidth() / 2.0 - d->btnOK->Width() / 2.0;
    EXPECT_EQ(d->btnOK->Left(), static_cast<int32_t>(std::nearbyint(exact))) << exact;
    if (exact - std::floor(exact) == 0.5) {
      EXPECT_EQ(d->btnOK->Left() % 2, 0) << "a half goes to the even neighbour: " << exact;
    }
    // Only OK is centred; the other two buttons are placed from its rounded position, each with a
    // gap of 4.
    EXPECT_EQ(d->btnCancel->Left(), d->btnOK->Left() + d->btnOK->Width() + 4);
    EXPECT_EQ(d->btnPreset->Left(), d->btnOK->Left() - d->btnPreset->Width() - 4);
  }
}

// The expected sizes are computed from the notebook's client area, read after each resize, so the
// test holds whatever borders the notebook has. Two heights show that the translation group and
// its list stretch, each ending 4 above its parent's bottom.
TEST_F(DialogTest, PagesFollowTheNotebooksSize) {
  auto d = Make();
  for (int32_t height : {551, 600}) {
    d->SetBounds(d->Left(), d->Top(), 700, height);
    const int32_t w = d->nb->ClientWidth(), h = d->nb->ClientHeight();
    auto& gb = *d->Find<ui::forms::Control>("gbTran");
    auto& list = *d->Find<ui::forms::Control>("lbTranslations");
    EXPECT_EQ(gb.Height(), h - gb.Top() - 4) << height;
    EXPECT_EQ(list.Height(), gb.Height() - list.Top() - 4) << height;
    EXPECT_EQ(d->Find<ui::forms::Control>("rbSplitTime")->Width(), w);
    for (const char* name : {"chkParseFull", "chkRestartAtSign"}) {
      auto& check = *d->Find<ui::forms::Control>(name);
      EXPECT_EQ(check.Width(), w - check.Left()) << name;
    }
    EXPECT_EQ(d->Find<ui::forms::Control>("chkRemoveBelow32")->Width(), d->Find<ui::forms::Control>("chkRemoveAbove127")->Width());
    auto& save = *d->Find<ui::forms::Control>("btnFilterSave");
    auto& open = *d->Find<ui::forms::Control>("btnFilterOpen");
    // The buttons are placed from the right edge: Save ends 2 before it, and Open ends 5 before
    // Save, so Open depends on Save's place.
    EXPECT_EQ(save.Left(), d->Find<ui::forms::Control>("pFilterButtons")->ClientWidth() - save.Width() - 2);
    EXPECT_EQ(open.Left(), save.Left() - open.Width() - 5);
  }
}

}  // namespace
}  // namespace vorlane::testing
