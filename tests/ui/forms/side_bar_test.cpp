// The navigation side bar, driven as the dialog and the person drive it.
#include "ui/forms/side_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/posix/headless_widgets.h"
#include "ui/forms/form.h"

namespace vorlane::ui::forms {
namespace {

constexpr const char* kOptions =
    "Query\r Requests;0\rParser\r Data packet;1\r Characters translation;2\r Filter;3\r Data parsing;4\r Data format;5";

const std::vector<std::string> kOptionPages = {"p_0_0", "p_1_0", "p_1_1", "p_1_2", "p_1_3", "p_1_4"};

// A form laid out as the options dialog: title, notebook with named pages, and the bar.
struct Dialog {
  explicit Dialog(std::string_view definition, bool listMode = true,
                  const std::vector<std::string>& pages = kOptionPages, int32_t height = 419) {
    form.SetBounds(465, 277, 344, height);
    title = &form.Create<Label>("lblTitle", &form);
    title->SetBounds(0, 0, 0, 28);
    title->SetDock(Dock::Top);
    nb = &form.Create<Notebook>("nb", &form);
    nb->SetDock(Dock::Fill);
    for (const auto& name : pages) form.Create<Page>(name, nb);
    bar = &form.Create<ui::forms::SideBar>(form, listMode, title, nb, &images, definition);
    bar->OnNavBarPageChange = [this](ui::forms::SideBar&, int32_t oldPage, int32_t newPage) {
      reports.emplace_back(oldPage, newPage);
    };
  }
  ui::forms::SideBarButton& Button(const char* name) { return *form.Find<ui::forms::SideBarButton>(name); }
  ui::forms::SideBarHeader& Header(int i) { return *bar->Headers().at(i); }

  Form form{"frmOption"};
  ui::forms::ImageList images = NavBarPictures();
  Label* title = nullptr;
  Notebook* nb = nullptr;
  ui::forms::SideBar* bar = nullptr;
  std::vector<std::pair<int32_t, int32_t>> reports;
};

// Every drawing call, in order.
struct RecordingCanvas : platform::Canvas {
  struct Op {
    std::string what;
    platform::Rect r;
    std::string text;
    unsigned flags = 0;
    platform::Color color;
  };
  void Fill(const platform::Rect& r, platform::Color c) override { ops.push_back({"fill", r, {}, 0, c}); }
  void Frame(const platform::Rect& r, platform::Color c) override { ops.push_back({"frame", r, {}, 0, c}); }
  void Text(const platform::Rect& r, std::string_view t, const platform::FontSpec& f, platform::Color c,
            unsigned flags) override {
    ops.push_back({"text", r, std::string(t), flags, c});
    fonts.push_back(f);
  }
  int32_t MeasureText(const platform::Rect&, std::string_view, const platform::FontSpec&, unsigned) override {
    return 13;
  }
  void Blend(int32_t x, int32_t y, const platform::Image& image, bool) override {
    ops.push_back({"picture", {x, y, x + image.width, y + image.height}, {}, 0, {}});
  }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& o : ops) n += o.what == what;
    return n;
  }
  const Op* First(const std::string& what) const {
    for (const auto& o : ops)
      if (o.what == what) return &o;
    return nullptr;
  }
  std::vector<Op> ops;
  std::vector<platform::FontSpec> fonts;
};

TEST(SideBarTest, BuildsTheOptionsDialogsBar) {
  Dialog d(kOptions);
  ASSERT_EQ(d.bar->Headers().size(), 2u);
  EXPECT_EQ(d.bar->Name(), "NavBar");
  EXPECT_EQ(d.form.Width(), 344 + 120) << "the form grows by the bar";
  EXPECT_EQ(d.bar->Width(), 120);
  EXPECT_EQ(d.bar->Left(), 0);
  EXPECT_FALSE(d.bar->TabStop());
  EXPECT_EQ(d.bar->Font().name, "Tahoma") << "the dialog's MS Sans Serif is not used";
  EXPECT_FALSE(d.bar->ParentFont());
  EXPECT_TRUE(d.Header(0).HeaderButton->Font().bold);

  struct Expected {
    const char* name;
    const char* caption;
    int32_t picture, page;
  };
  for (const Expected& e : {Expected{"navbarbtn_0_0", "Requests", 0, 0}, Expected{"navbarbtn_1_0", "Data packet", 1, 10},
                            Expected{"navbarbtn_1_1", "Characters translation", 2, 11},
                            Expected{"navbarbtn_1_4", "Data format", 5, 14}}) {
    ui::forms::SideBarButton& b = d.Button(e.name);
    EXPECT_EQ(b.Caption(), e.caption) << e.name;
    EXPECT_EQ(b.ImageIndex(), e.picture) << e.name;
    EXPECT_EQ(b.PageNumber(), e.page) << e.name;
    EXPECT_EQ(b.Parent(), d.Header(e.page / 10).PageScroller) << e.name;
  }
  EXPECT_EQ(d.Header(1).HeaderButton->Name(), "navbarhdr1_1");
  EXPECT_EQ(d.Header(1).HeaderButton->Caption(), "Parser");
  EXPECT_EQ(d.Header(1).PageScroller->Name(), "navbarhdr2_1");
  EXPECT_TRUE(d.Header(0).HeaderButton->Visible());
  EXPECT_TRUE(d.Header(1).HeaderButton->Visible());

  // Building ends on page 0.
  EXPECT_EQ(d.bar->OpenHeader(), 0);
  EXPECT_TRUE(d.Header(0).PageScroller->Visible());
  EXPECT_FALSE(d.Header(1).PageScroller->Visible());
  EXPECT_TRUE(d.Button("navbarbtn_0_0").Down());
  EXPECT_EQ(d.bar->ActiveNavBarPage(), 0);
  EXPECT_EQ(d.title->Caption(), "Requests");
  EXPECT_EQ(d.nb->ActivePage(), "p_0_0");
}

TEST(SideBarTest, SelectingPagesByNumber) {
  // Header 1 with three buttons only, so page 13 has no button.
  Dialog d("Query\r Requests;0\rParser\r Data packet;1\r Characters translation;2\r Filter;3");

  d.bar->SetActiveNavBarPage(12);
  EXPECT_EQ(d.bar->OpenHeader(), 1);
  EXPECT_EQ(d.title->Caption(), "Filter");
  EXPECT_EQ(d.nb->ActivePage(), "p_1_2");
  EXPECT_EQ(d.bar->ActiveNavBarPage(), 12);
  EXPECT_FALSE(d.Button("navbarbtn_0_0").Down()) << "one button down across all headers";
  ASSERT_EQ(d.reports.size(), 1u);
  EXPECT_EQ(d.reports[0], std::make_pair(0, 12));

  d.bar->SetActiveNavBarPage(25);  // only two headers
  EXPECT_EQ(d.bar->OpenHeader(), 1);
  EXPECT_EQ(d.title->Caption(), "Filter");
  EXPECT_EQ(d.nb->ActivePage(), "p_1_2");
  EXPECT_EQ(d.reports.size(), 1u) << "nothing changed, nothing reported";

  d.bar->SetActiveNavBarPage(0);
  d.reports.clear();
  d.bar->SetActiveNavBarPage(13);  // header 1 has three buttons
  EXPECT_EQ(d.bar->OpenHeader(), 1) << "the header opens";
  EXPECT_TRUE(d.Header(1).PageScroller->Visible());
  EXPECT_FALSE(d.Header(0).PageScroller->Visible());
  EXPECT_EQ(d.title->Caption(), "Requests") << "but no other page is shown";
  EXPECT_EQ(d.nb->ActivePage(), "p_0_0");
  EXPECT_TRUE(d.Button("navbarbtn_0_0").Down());
  EXPECT_EQ(d.bar->ActiveNavBarPage(), 0);
  EXPECT_TRUE(d.reports.empty());

  d.bar->SetActiveNavBarPage(11);
  d.bar->SetActiveNavBarPage(-7);  // taken as 0
  EXPECT_EQ(d.bar->ActiveNavBarPage(), 0);
  EXPECT_EQ(d.bar->OpenHeader(), 0);
  EXPECT_EQ(d.reports.back(), std::make_pair(11, 0));
}

TEST(SideBarTest, ClickingTheButtonThatIsDownShowsItsPageAgain) {
  Dialog d(kOptions);
  ui::forms::SideBarButton& filter = d.Button("navbarbtn_1_2");
  filter.Click();
  d.nb->ActivePageControl()->SetVisible(false);  // something hid the page
  filter.Click();
  ASSERT_EQ(d.reports.size(), 2u);
  EXPECT_EQ(d.reports[0], std::make_pair(0, 12));
  EXPECT_EQ(d.reports[1], std::make_pair(12, 12)) << "the same number as old and new page";
  EXPECT_TRUE(filter.Down());
  EXPECT_EQ(d.nb->ActivePage(), "p_1_2");
  EXPECT_TRUE(d.nb->ActivePageControl()->Visible());
}

TEST(SideBarTest, AMissingNotebookPageLeavesTheNotebookButSetsTheTitle) {
  Dialog d(kOptions, true, {"p_0_0", "p_1_0"});
  d.bar->SetActiveNavBarPage(13);
  EXPECT_EQ(d.nb->ActivePage(), "p_0_0");
  EXPECT_EQ(d.title->Caption(), "Data parsing");
  EXPECT_EQ(d.reports.back(), std::make_pair(0, 13));
}

TEST(SideBarTest, ASingleHeaderShowsNoHeaderButtonAndAllItsButtons) {
  for (bool listMode : {true, false}) {
    SCOPED_TRACE(listMode ? "list mode" : "picture mode");
    Dialog d("Pages\r One;0\r Two;1\r Three;2", listMode);
    ui::forms::SideBarHeader& h = d.Header(0);
    EXPECT_FALSE(h.HeaderButton->Visible());
    EXPECT_EQ(h.PageScroller->Top(), d.bar->ClientRect().top) << "the scroller takes the whole bar";
    EXPECT_EQ(h.PageScroller->Height(), d.bar->ClientHeight());
    EXPECT_FALSE(h.PageScroller->Scrollable());
    for (ui::forms::SideBarButton* b : h.Buttons) {
      EXPECT_TRUE(b->Visible());
      EXPECT_LE(b->Top() + b->Height(), h.PageScroller->Viewport().bottom) << b->Name();
    }
    EXPECT_EQ(d.form.Width(), 344 + (listMode ? 120 : 100));
  }
}

TEST(SideBarTest, ListModeButtonsStackDownTheScroller) {
  Dialog d(kOptions);
  ui::forms::SideBarHeader& h = d.Header(1);
  d.bar->SetActiveNavBarPage(10);
  for (std::size_t i = 0; i < h.Buttons.size(); ++i) {
    EXPECT_EQ(h.Buttons[i]->Top(), static_cast<int32_t>(i) * 40);
    EXPECT_EQ(h.Buttons[i]->Height(), 40);
    EXPECT_EQ(h.Buttons[i]->Width(), h.PageScroller->ClientWidth());
  }
}

TEST(SideBarTest, PictureModeButtonsRestackWhenShownOrHidden) {
  Dialog d("Pages\r One;0\r Two;1\r Three;2", false);
  ui::forms::SideBarHeader& h = d.Header(0);
  auto tops = [&] {
    std::vector<int32_t> t;
    for (ui::forms::SideBarButton* b : h.Buttons)
      if (b->Visible()) t.push_back(b->Top());
    return t;
  };
  EXPECT_EQ(tops(), (std::vector<int32_t>{2, 79, 156}));
  for (ui::forms::SideBarButton* b : h.Buttons) {
    EXPECT_EQ(b->Left(), 4);
    EXPECT_EQ(b->Height(), 75);
    EXPECT_EQ(b->Width(), h.PageScroller->ClientWidth() - 8);
  }
  EXPECT_EQ(h.PageScroller->Margin(), 4);
  h.Buttons[1]->SetVisible(false);
  EXPECT_EQ(tops(), (std::vector<int32_t>{2, 79}));
  EXPECT_EQ(h.Buttons[2]->Top(), 79);
  h.Buttons[1]->SetVisible(true);
  EXPECT_EQ(tops(), (std::vector<int32_t>{2, 79, 156}));
}

TEST(SideBarTest, HeadersAboveTheOpenOneDockTopAndTheOthersBottom) {
  Dialog d("A\r a;0\rB\r b;1\rC\r c;2\rD\r d;3");
  d.bar->SetActiveNavBarPage(10);
  const int32_t top = d.bar->ClientRect().top, bottom = d.bar->ClientRect().bottom;
  auto header = [&](int i) { return d.Header(i).HeaderButton; };
  EXPECT_EQ(header(0)->GetDock(), Dock::Top);
  EXPECT_EQ(header(1)->GetDock(), Dock::Top);
  EXPECT_EQ(header(2)->GetDock(), Dock::Bottom);
  EXPECT_EQ(header(3)->GetDock(), Dock::Bottom);
  EXPECT_EQ(header(0)->Top(), top);
  EXPECT_EQ(header(1)->Top(), top + 25);
  EXPECT_EQ(header(2)->Top(), bottom - 50) << "the headers below keep their order";
  EXPECT_EQ(header(3)->Top(), bottom - 25);
  Scroller& open = *d.Header(1).PageScroller;
  EXPECT_EQ(open.Top(), top + 50) << "the open header's buttons sit between";
  EXPECT_EQ(open.Top() + open.Height(), bottom - 50);
  for (int i : {0, 2, 3}) EXPECT_FALSE(d.Header(i).PageScroller->Visible());

  d.bar->SetActiveNavBarPage(30);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(header(i)->Top(), top + 25 * i);
  EXPECT_EQ(d.Header(3).PageScroller->Top(), top + 100);
  EXPECT_EQ(d.Header(3).PageScroller->Top() + d.Header(3).PageScroller->Height(), bottom);
}

TEST(SideBarTest, OpeningAHeaderScrollsItsDownButtonTenPixelsBelowTheTop) {
  std::string def = "Other\r x;0\rMany";
  for (int i = 0; i < 10; ++i) def += "\r b" + std::to_string(i) + ";1";
  Dialog d(def, true, kOptionPages, 300);  // far too short for ten buttons
  Scroller& s = *d.Header(1).PageScroller;
  d.bar->SetActiveNavBarPage(13);
  ASSERT_TRUE(s.Scrollable());
  EXPECT_EQ(s.Position(), 3 * 40 - 10);

  d.form.CreateHandle();  // where the button's window is: 10 pixels below the viewport's top
  const auto* w = platform::posix::HeadlessWidget(d.Button("navbarbtn_1_3").Handle());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->bounds.top, 10);
  EXPECT_EQ(platform::posix::HeadlessWidget(s.Handle())->viewport, s.Viewport());

  // Reopening the header whose button is down scrolls to that button again.
  s.SetPosition(0);
  d.Header(0).HeaderButton->Click();
  d.Header(1).HeaderButton->Click();
  EXPECT_EQ(s.Position(), 110);

  d.bar->SetActiveNavBarPage(0);
  s.SetPosition(0);
  d.bar->SetActiveNavBarPage(19);  // near the end: as far as it goes
  EXPECT_EQ(s.Position(), s.MaxPosition());
  EXPECT_LT(s.MaxPosition(), 9 * 40 - 10);

  d.bar->SetActiveNavBarPage(0);
  s.SetPosition(0);
  d.bar->SetActiveNavBarPage(10);  // the first: no scrolling at all
  EXPECT_EQ(s.Position(), 0);
}

TEST(SideBarTest, AlwaysFirstButtonClicksTheFirstButtonOfAnOpenedHeader) {
  Dialog d(kOptions);
  d.bar->SetAlwaysFirstButton(true);
  d.Header(1).HeaderButton->Click();
  EXPECT_EQ(d.bar->ActiveNavBarPage(), 10);
  EXPECT_EQ(d.title->Caption(), "Data packet");
  ASSERT_EQ(d.reports.size(), 1u);
  EXPECT_EQ(d.reports[0], std::make_pair(0, 10));

  d.Header(1).HeaderButton->Click();  // already open: nothing
  EXPECT_EQ(d.reports.size(), 1u);

  d.bar->SetActiveNavBarPage(3);  // header 0 has one button: its first is clicked, then none is found
  EXPECT_EQ(d.bar->ActiveNavBarPage(), 0);
}

TEST(SideBarTest, WithoutAlwaysFirstButtonAHeaderClickShowsNoPage) {
  Dialog d(kOptions);
  d.Header(1).HeaderButton->Click();
  EXPECT_EQ(d.bar->OpenHeader(), 1);
  EXPECT_TRUE(d.reports.empty());
  EXPECT_EQ(d.title->Caption(), "Requests");
}

TEST(SideBarTest, TheTitleTakesTheButtonsCaptionAndCharacterSet) {
  Dialog d(kOptions);
  platform::FontSpec arial{"Arial", -19, false, 0};
  d.title->SetFont(arial);
  d.bar->SetActiveNavBarPage(11);
  EXPECT_EQ(d.title->Caption(), "Characters translation");
  EXPECT_EQ(d.title->Font().charset, d.Button("navbarbtn_1_1").Font().charset);
  EXPECT_EQ(d.title->Font().name, "Arial") << "only the character set changes";

  // A title that is no label keeps its font.
  Form form("f");
  form.SetBounds(0, 0, 300, 300);
  auto& panel = form.Create<Panel>("title", &form);
  panel.SetFont(arial);
  ui::forms::ImageList images = NavBarPictures();
  form.Create<ui::forms::SideBar>(form, true, &panel, nullptr, &images, kOptions);
  EXPECT_EQ(panel.Caption(), "Requests");
  EXPECT_EQ(panel.Font().charset, 0);
}

TEST(SideBarTest, ReadingTheDefinitionText) {
  struct Case {
    const char* line;
    const char* caption;
    int32_t picture;
  };
  const Case cases[] = {
      {" Filter;3", "Filter", 3},           {" Requests", "Requests", -1},    {" X;", "X", -1},
      {" X;12", "X", 12},                   {" X;1234", "X", 123},            {"  Y ; 5 ", "Y", 5},
      {" Z;abc", "Z", -1},                  {" Z;4;5", "Z", -1},               {"\tTabbed;2", "Tabbed", 2},
      {" \xC3\x9C" "bersicht;1", "\xC3\x9C" "bersicht", 1},  // UTF-8 as it is
      {" \xDC" "bersicht;1", "\xC3\x9C" "bersicht", 1},      // not UTF-8: the ANSI code page
  };
  for (const Case& c : cases) {
    Dialog d(std::string("Head\r") + c.line);
    ASSERT_EQ(d.Header(0).Buttons.size(), 1u) << c.line;
    EXPECT_EQ(d.Header(0).Buttons[0]->Caption(), c.caption) << c.line;
    EXPECT_EQ(d.Header(0).Buttons[0]->ImageIndex(), c.picture) << c.line;
  }
}

TEST(SideBarTest, HeaderLinesAndLineBreaks) {
  // A button before any header is dropped; an empty line is a header of its own.
  Dialog d(" orphan;0\rFirst\r a;0\r\rThird \r b;1\r c;2\r");
  ASSERT_EQ(d.bar->Headers().size(), 3u);
  EXPECT_EQ(d.Header(0).HeaderButton->Caption(), "First");
  EXPECT_EQ(d.Header(0).Buttons.size(), 1u);
  EXPECT_EQ(d.Header(1).HeaderButton->Caption(), "");
  EXPECT_TRUE(d.Header(1).Buttons.empty());
  EXPECT_EQ(d.Header(2).HeaderButton->Caption(), "Third");
  EXPECT_EQ(d.Button("navbarbtn_2_1").PageNumber(), 21);
  EXPECT_EQ(d.form.Find("navbarbtn_0_1"), nullptr);

  Dialog crlf("One\r\n a;0\nTwo\n b;1\n");
  EXPECT_EQ(crlf.bar->Headers().size(), 2u) << "LF and CR LF separate lines too; the last break adds none";
  EXPECT_EQ(crlf.Header(1).Buttons.size(), 1u);

  Dialog empty("");
  EXPECT_TRUE(empty.bar->Headers().empty());
  EXPECT_EQ(empty.bar->ActiveNavBarPage(), -1);
  empty.bar->SetActiveNavBarPage(0);
  EXPECT_TRUE(empty.reports.empty());
}

TEST(SideBarTest, AHandlerThatSelectsAnotherPageHasTheLastWord) {
  Dialog d(kOptions);
  d.bar->OnNavBarPageChange = [&](ui::forms::SideBar& bar, int32_t, int32_t newPage) {
    d.reports.emplace_back(-2, newPage);
    if (newPage == 10) bar.SetActiveNavBarPage(12);
  };
  d.bar->SetActiveNavBarPage(10);
  EXPECT_EQ(d.bar->ActiveNavBarPage(), 12);
  EXPECT_EQ(d.title->Caption(), "Filter");
  EXPECT_TRUE(d.Button("navbarbtn_1_2").Down());
}

TEST(SideBarTest, PaintingButtonsAndHeaders) {
  Dialog d(kOptions);
  ui::forms::SideBarButton& down = d.Button("navbarbtn_0_0");
  RecordingCanvas canvas;
  down.Paint(canvas, {0, 0, 118, 40}, false);
  ASSERT_EQ(canvas.Count("picture"), 1);
  EXPECT_EQ(canvas.First("picture")->r, (platform::Rect{6, 4, 38, 36})) << "left, centred in the height";
  ASSERT_EQ(canvas.Count("frame"), 1) << "the button that is down is marked";
  const auto* text = canvas.First("text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Requests");
  EXPECT_GE(text->r.left, 38) << "the caption is right of the picture";
  EXPECT_TRUE(text->flags & platform::text::kWordBreak);
  EXPECT_EQ(canvas.fonts[0].name, "Tahoma");

  RecordingCanvas up;
  d.Button("navbarbtn_1_0").Paint(up, {0, 0, 118, 40}, false);
  EXPECT_EQ(up.Count("frame"), 0);

  Dialog noPicture("H\r plain");
  RecordingCanvas plain;
  noPicture.Header(0).Buttons[0]->Paint(plain, {0, 0, 118, 40}, false);
  EXPECT_EQ(plain.Count("picture"), 0);

  Dialog big("H\r Tall;2", false);
  RecordingCanvas tall;
  big.Header(0).Buttons[0]->Paint(tall, {0, 0, 90, 75}, false);
  EXPECT_EQ(tall.First("picture")->r, (platform::Rect{29, 6, 61, 38})) << "centred above the caption";
  EXPECT_TRUE(tall.First("text")->flags & platform::text::kCenter);
  EXPECT_GE(tall.First("text")->r.top, 38);

  RecordingCanvas header;
  d.Header(1).HeaderButton->Paint(header, {0, 0, 118, 25}, false);
  const auto* caption = header.First("text");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text, "Parser");
  EXPECT_TRUE(caption->flags & platform::text::kEndEllipsis);
  EXPECT_TRUE(caption->flags & platform::text::kSingleLine);
  EXPECT_TRUE(header.fonts[0].bold);
}

TEST(SideBarTest, TheBarsWindowsFollowTheModel) {
  Dialog d(kOptions);
  d.form.CreateHandle();
  ui::forms::SideBarButton& filter = d.Button("navbarbtn_1_2");
  const auto* w = platform::posix::HeadlessWidget(filter.Handle());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->blueprint.cls, platform::WidgetClass::OwnerDrawButton);
  EXPECT_EQ(w->blueprint.parent, d.Header(1).PageScroller->Handle());
  EXPECT_FALSE(w->blueprint.styles & platform::style::kTabStop);
  EXPECT_EQ(w->text, "Filter");
  EXPECT_FALSE(platform::posix::HeadlessWidget(d.Header(1).PageScroller->Handle())->visible);

  d.bar->SetActiveNavBarPage(12);
  EXPECT_TRUE(platform::posix::HeadlessWidget(d.Header(1).PageScroller->Handle())->visible);
  EXPECT_FALSE(platform::posix::HeadlessWidget(d.Header(0).PageScroller->Handle())->visible);
  EXPECT_GT(w->repaints, 0) << "the new down state is drawn";
  EXPECT_EQ(platform::posix::HeadlessWidget(d.title->Handle())->text, "Filter");
}

}  // namespace
}  // namespace vorlane::ui::forms
