// The standard controls: docking, what reaches the native widget, and each
// control's own rules, driven as code and as the person drives them.
#include "ui/forms/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/headless_widgets.h"
#include "ui/forms/form.h"

namespace vorlane::ui::forms {
namespace {

using platform::posix::HeadlessWidget;

platform::WidgetEvents& Person(ui::forms::Control& c) { return c; }

// Frame widths depend on whether the form can be sized, so the expected rectangles are computed
// from the platform instead of being written as numbers.
platform::Rect Frame(const Form& f) { return platform::FormFrame(f.Sizeable() ? platform::style::kSizeable : 0); }

TEST(UiControlsTest, DockingStacksInChildOrderAndFillTakesTheRest) {
  Form form("f");
  form.SetBounds(100, 100, 464, 419);
  form.SetBorderWidth(2);
  auto& top1 = form.Create<Panel>("top1", &form);
  auto& bottom1 = form.Create<Panel>("bottom1", &form);
  // Created third but laid out last: fill takes what the docked controls on the sides leave,
  // including those created after it.
  auto& fill = form.Create<Panel>("fill", &form);
  auto& top2 = form.Create<Panel>("top2", &form);
  auto& bottom2 = form.Create<Panel>("bottom2", &form);
  auto& left = form.Create<Panel>("left", &form);
  auto& hidden = form.Create<Panel>("hidden", &form);
  // What matters here is the extent the dock does not set: a height for top and bottom, a width
  // for left. The layout supplies the rest.
  top1.SetBounds(0, 0, 0, 10);
  top2.SetBounds(0, 0, 0, 20);
  bottom1.SetBounds(0, 0, 0, 30);
  bottom2.SetBounds(0, 0, 0, 40);
  left.SetBounds(0, 0, 120, 0);
  hidden.SetBounds(0, 0, 0, 50);
  hidden.SetVisible(false);
  const std::vector<std::pair<Panel*, ui::forms::Dock>> docks = {{&top1, Dock::Top},       {&top2, Dock::Top},
                                                      {&bottom1, Dock::Bottom}, {&bottom2, Dock::Bottom},
                                                      {&left, Dock::Left},      {&fill, Dock::Fill},
                                                      {&hidden, Dock::Top}};
  for (auto [c, d] : docks) c->SetDock(d);

  const platform::Rect client = form.ClientRect();
  const platform::Rect f = Frame(form);
  EXPECT_EQ(client, (platform::Rect{2, 2, 464 - f.left - f.right - 2, 419 - f.top - f.bottom - 2}));
  EXPECT_EQ(top1.Bounds(), (platform::Rect{2, 2, client.right, 12}));
  EXPECT_EQ(top2.Bounds(), (platform::Rect{2, 12, client.right, 32})) << "hidden controls take no room";
  EXPECT_EQ(bottom1.Bounds(), (platform::Rect{2, client.bottom - 70, client.right, client.bottom - 40}))
      << "bottom-docked controls keep their order top to bottom";
  EXPECT_EQ(bottom2.Bounds(), (platform::Rect{2, client.bottom - 40, client.right, client.bottom}));
  // The top panels end at 2 + 10 + 20 = 32 and left spans 2 to 122. Fill begins at 122 for that
  // reason, whatever the form's width.
  EXPECT_EQ(left.Bounds(), (platform::Rect{2, 32, 122, client.bottom - 70}));
  EXPECT_EQ(fill.Bounds(), (platform::Rect{122, 32, client.right, client.bottom - 70}));

  int resized = 0;
  fill.OnResize = [&](Component&) { ++resized; };
  form.SetBounds(100, 100, 564, 419);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(fill.Width(), form.ClientRect().right - 122);
  // hidden was created last, so it goes below top2, which stays at 12. Its height of 50 pushes
  // left from 32 to 82.
  hidden.SetVisible(true);
  EXPECT_EQ(top2.Top(), 12);
  EXPECT_EQ(left.Top(), 82) << "shown, it takes its room again";
}

TEST(UiControlsTest, FramedAndBorderedPanelsInsetTheirChildren) {
  Form form("f");
  form.SetBounds(0, 0, 300, 300);
  auto& panel = form.Create<Panel>("panSettings", &form);
  panel.SetDock(Dock::Fill);
  panel.SetBorderWidth(4);
  panel.SetFramed(true);
  auto& inner = form.Create<Panel>("inner", &panel);
  inner.SetDock(Dock::Fill);
  // The border of 4 and the frame of 1 add up to 5 on each side, so the width loses 10.
  EXPECT_EQ(inner.Left(), 5);
  EXPECT_EQ(inner.Top(), 5);
  EXPECT_EQ(inner.Width(), panel.Width() - 10);
}

TEST(UiControlsTest, PropertiesReachTheWidgetAndThePersonsInputIsNotEchoed) {
  Form form("frmOption");
  form.SetBounds(10, 20, 300, 200);
  form.SetCaption("Data block parser");
  auto& check = form.Create<CheckBox>("chkParseFull", &form);
  check.SetCaption("Parse full packet");
  check.SetBounds(8, 8, 150, 17);
  auto& combo = form.Create<ComboBox>("comboTransDirection", &form);
  combo.SetItems({"Data packets", "String variables", "Raw data"});
  combo.SetItemIndex(1);
  auto& edit = form.Create<Edit>("EndSign", &form);
  edit.SetText("#0D");
  edit.SetEnabled(false);
  // Up to here the values live in the controls alone. Creating the form's handle makes the
  // children's widgets too and hands them text, bounds, items and state.
  form.CreateHandle();

  const auto* f = HeadlessWidget(form.Handle());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->blueprint.cls, platform::WidgetClass::Form);
  EXPECT_EQ(f->text, "Data block parser");
  // SetBounds takes left, top, width and height; a Rect holds the edges, hence 10 + 300 = 310 and
  // 20 + 200 = 220.
  EXPECT_EQ(f->bounds, (platform::Rect{10, 20, 310, 220}));
  EXPECT_EQ(f->font.name, "MS Sans Serif");
  const auto* c = HeadlessWidget(check.Handle());
  EXPECT_EQ(c->blueprint.parent, form.Handle());
  EXPECT_EQ(c->blueprint.id, check.ControlId());
  EXPECT_TRUE(c->blueprint.styles & platform::style::kTabStop);
  EXPECT_EQ(c->text, "Parse full packet");
  EXPECT_EQ(c->bounds, (platform::Rect{8, 8, 158, 25}));
  EXPECT_TRUE(c->visible);
  const auto* co = HeadlessWidget(combo.Handle());
  EXPECT_EQ(co->blueprint.cls, platform::WidgetClass::ComboList);
  EXPECT_EQ(co->items.size(), 3u);
  EXPECT_EQ(co->itemIndex, 1);
  const auto* e = HeadlessWidget(edit.Handle());
  EXPECT_EQ(e->text, "#0D");
  EXPECT_FALSE(e->enabled);

  // The pointers c and e refer to the live widget state, so what the setters send shows up through
  // them without asking again.
  check.SetChecked(true);
  check.SetVisible(false);
  edit.SetText("#0A");
  EXPECT_TRUE(c->checked);
  EXPECT_FALSE(c->visible);
  EXPECT_EQ(e->text, "#0A");

  // What the person typed stays in the model; the widget is not told again.
  const_cast<platform::posix::HeadlessWidgetState*>(e)->text = "typed";
  // The two texts differ so that an echo would show: had the model written its text back, the
  // widget would now hold "typed!" instead of "typed".
  Person(edit).WidgetTextChanged("typed!");
  EXPECT_EQ(edit.Text(), "typed!");
  EXPECT_EQ(e->text, "typed");
  Person(combo).WidgetSelectionChanged(2);
  EXPECT_EQ(combo.Text(), "Raw data");
}

TEST(UiControlsTest, ControlsAddedToAShownFormGetWindowsAndLoseThemWhenDestroyed) {
  Form form("f");
  form.SetBounds(0, 0, 300, 200);
  auto& panel = form.Create<Panel>("panel", &form);
  form.CreateHandle();
  // The form already has its window, so the label gets one on creation. It must be made after the
  // label is fully constructed, since inside the base constructor the object is not yet a Label.
  auto& label = form.Create<Label>("lblTitle", &panel);
  label.SetCaption("Requests");
  ASSERT_TRUE(label.HandleAllocated());
  platform::WindowHandle h = label.Handle();
  EXPECT_EQ(HeadlessWidget(h)->blueprint.cls, platform::WidgetClass::Label) << "the final class, not the base";
  EXPECT_EQ(HeadlessWidget(h)->blueprint.parent, panel.Handle());
  EXPECT_EQ(HeadlessWidget(h)->text, "Requests");
  EXPECT_EQ(Control::FromHandle(h), &label);

  auto& other = form.Create<Panel>("other", &form);
  // Changing the parent replaces the window, so a handle taken before the move is stale and has to
  // be fetched again.
  label.SetParent(&other);
  EXPECT_EQ(HeadlessWidget(label.Handle())->blueprint.parent, other.Handle()) << "a new window under the new parent";
  EXPECT_EQ(HeadlessWidget(h), nullptr);

  h = label.Handle();
  form.DestroyComponent(label);
  EXPECT_EQ(HeadlessWidget(h), nullptr);
  EXPECT_EQ(Control::FromHandle(h), nullptr);
  platform::WindowHandle p = panel.Handle();
  form.DestroyHandle();
  EXPECT_EQ(HeadlessWidget(p), nullptr) << "children's windows go with the form's";
}

TEST(UiControlsTest, FontsComeFromTheParentUntilSet) {
  Form form("f");
  auto& panel = form.Create<Panel>("panel", &form);
  auto& label = form.Create<Label>("label", &panel);
  form.CreateHandle();
  platform::FontSpec tahoma{"Tahoma", -11, false, platform::kDefaultCharset};
  // The label has no font of its own yet, so it takes the panel's, and its existing widget is
  // updated along with the model.
  panel.SetFont(tahoma);
  EXPECT_EQ(label.Font(), tahoma);
  EXPECT_EQ(HeadlessWidget(label.Handle())->font, tahoma) << "pushed down the tree";
  platform::FontSpec arial{"Arial", -19, false, 0};
  // Setting a font of its own cuts the label off from its parent: the panel's next change passes
  // it by, and ParentFont reads false.
  label.SetFont(arial);
  panel.SetFont(platform::FontSpec{});
  EXPECT_EQ(label.Font(), arial);
  EXPECT_FALSE(label.ParentFont());
}

TEST(UiControlsTest, NotebookShowsOnePageSelectedByName) {
  Form form("f");
  form.SetBounds(0, 0, 300, 300);
  auto& nb = form.Create<Notebook>("nb", &form);
  nb.SetDock(Dock::Fill);
  auto& p0 = form.Create<Page>("p_0_0", &nb);
  auto& p1 = form.Create<Page>("p_1_0", &nb);
  int changes = 0;
  // Attached after the pages exist, so the first page becoming active is not counted. The two
  // changes at the end come from the name "P_1_0" and the index 0; the unknown name adds none.
  nb.OnPageChanged = [&](Component&) { ++changes; };
  EXPECT_EQ(nb.ActivePage(), "p_0_0") << "the first page";
  EXPECT_EQ(nb.PageIndex(), 0);
  EXPECT_TRUE(p0.Visible());
  EXPECT_FALSE(p1.Visible());
  EXPECT_EQ(p1.Bounds(), nb.ClientRect()) << "pages fill the notebook";

  EXPECT_TRUE(nb.SetActivePage("P_1_0"));
  EXPECT_EQ(nb.ActivePage(), "p_1_0");
  EXPECT_EQ(nb.PageIndex(), 1);
  EXPECT_FALSE(p0.Visible());
  EXPECT_TRUE(p1.Visible());
  EXPECT_FALSE(nb.SetActivePage("p_9_9"));
  EXPECT_EQ(nb.ActivePage(), "p_1_0");
  EXPECT_TRUE(ui::forms::SetPath(form, "nb.PageIndex", int32_t{0}));
  EXPECT_EQ(nb.ActivePage(), "p_0_0");
  EXPECT_EQ(changes, 2);

  // Destroying the active page selects a remaining one, so the notebook is not left blank. p0 may
  // not be used from here on.
  form.DestroyComponent(p0);
  EXPECT_EQ(nb.ActivePage(), "p_1_0") << "the active page went: the first left";
  EXPECT_TRUE(p1.Visible());
}

TEST(UiControlsTest, ComboBoxKeepsTextAndItemIndexTogether) {
  Form form("f");
  auto& list = form.Create<ComboBox>("comboChar", &form);
  list.SetItems({"#00 NUL", "#01 SOH", "#02 STX"});
  int changes = 0;
  list.OnChange = [&](Component&) { ++changes; };
  list.SetItemIndex(2);
  EXPECT_EQ(list.Text(), "#02 STX");
  list.SetText("#01 SOH");
  EXPECT_EQ(list.ItemIndex(), 1);
  list.SetText("#02 stx");
  EXPECT_EQ(list.ItemIndex(), 2) << "an entry is found whatever its case";
  EXPECT_EQ(list.Text(), "#02 STX");
  list.SetText("no such item");
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_EQ(list.Text(), "");
  // The index is already -1 from the unknown text, so asking for 7 changes nothing. That leaves
  // four changes: index 2, "#01 SOH", "#02 stx" and the unknown text.
  list.SetItemIndex(7);
  EXPECT_EQ(list.ItemIndex(), -1) << "out of range is none";
  EXPECT_EQ(changes, 4);
  list.SetItemIndex(2);
  list.SetItems({"only"});
  EXPECT_EQ(list.ItemIndex(), -1);

  // A DropDown combo accepts text outside its list and keeps it with index -1, where the list
  // style above clears it.
  auto& edit = form.Create<ComboBox>("comboEdit", &form, ComboStyle::DropDown);
  edit.SetItems({"a", "b"});
  edit.SetText("free text");
  EXPECT_EQ(edit.Text(), "free text");
  EXPECT_EQ(edit.ItemIndex(), -1);
  edit.SetItemIndex(1);
  EXPECT_EQ(edit.Text(), "b");
}

// Entries shown by other words than the names they stand for: Text is the
// name, whatever the shown words (a translation rewords them).
TEST(UiControlsTest, ComboBoxWithItemValuesHoldsTheValueAndShowsTheItem) {
  Form form("f");
  auto& list = form.Create<ComboBox>("comboChecksum", &form);
  list.SetItems({"No checksum", "NMEA", "CRC-16 Modbus"});
  // Values pair with the items by position: entry 2 shows "CRC-16 Modbus" and stands for
  // "CRC16Modbus".
  list.SetItemValues({"None", "NMEA", "CRC16Modbus"});
  list.SetText("crc16modbus");
  EXPECT_EQ(list.ItemIndex(), 2);
  EXPECT_EQ(list.Text(), "CRC16Modbus");
  // Once values are set, a lookup by text searches them and not the shown words, though still
  // without regard to case.
  list.SetText("No checksum");
  EXPECT_EQ(list.ItemIndex(), -1) << "a shown word is no value";
  list.SetItemIndex(0);
  EXPECT_EQ(list.Text(), "None");
  // The literal is split because a hex escape takes as many hex digits as follow it, and the f of
  // "fsumme" is one.
  list.SetItems({"Keine Pr\xC3\xBC" "fsumme", "NMEA", "CRC-16 Modbus"});
  EXPECT_EQ(list.ItemIndex(), 0);
  EXPECT_EQ(list.Text(), "None") << "reworded entries keep their values";
}

TEST(UiControlsTest, SpinEditRangeFormatsAndTyping) {
  Form form("f");
  auto& sp = form.Create<SpinEdit>("spLocaleID", &form);
  sp.SetRange(1, 30000);
  EXPECT_EQ(sp.Value(), 1) << "the range clamps the value at once";
  sp.SetHexadecimal(true);
  // 1033 is 4 * 256 + 9, shown as 0x409.
  sp.SetValue(1033);
  EXPECT_EQ(sp.Text(), "0x409");
  sp.SetValue(99999.7);
  EXPECT_EQ(sp.Value(), 30000);

  struct Parse {
    const char* text;
    bool hex, ok;
    double value;
  };
  // Hexadecimal text may start with 0x, $ or nothing and may have blanks around it, but needs at
  // least one digit and no other characters. Decimal text takes a comma or a point; an exponent or
  // empty text is refused.
  for (const Parse& p : {Parse{"0x409", true, true, 1033}, Parse{"$1f", true, true, 31}, Parse{" 1F ", true, true, 31},
                         Parse{"0x", true, false, 0}, Parse{"12g", true, false, 0}, Parse{"500", false, true, 500},
                         Parse{"0,5", false, true, 0.5}, Parse{"-2.25", false, true, -2.25},
                         Parse{"5e3", false, false, 0}, Parse{"", false, false, 0}}) {
    SpinEdit s("s", nullptr);
    s.SetHexadecimal(p.hex);
    double v = 0;
    EXPECT_EQ(s.Parse(p.text, v), p.ok) << p.text;
    if (p.ok) {
      EXPECT_DOUBLE_EQ(v, p.value) << p.text;
    }
  }

  auto& timeout = form.Create<SpinEdit>("spSplitTimeout", &form);
  timeout.SetRange(10, 65535);
  timeout.SetValue(500);
  std::vector<double> seen;
  timeout.OnChange = [&](Component& c) { seen.push_back(static_cast<SpinEdit&>(c).Value()); };
  // Typing may pass through values below the range: "7" counts as 10 while the text stays, so the
  // person can go on to "75" and "750". Rewriting it to "10" would spoil the entry.
  Person(timeout).WidgetTextChanged("7");  // on the way to "750": held in range, text left alone
  EXPECT_EQ(timeout.Value(), 10);
  EXPECT_EQ(timeout.Text(), "7");
  Person(timeout).WidgetTextChanged("75");
  Person(timeout).WidgetTextChanged("750");
  Person(timeout).WidgetTextChanged("750x");  // no number: the value stays
  EXPECT_EQ(timeout.Value(), 750);
  // Leaving the field drops the stray x by writing the value back as text. The value itself does
  // not change, so no event follows and seen ends with four entries.
  Person(timeout).WidgetFocusChanged(false);
  EXPECT_EQ(timeout.Text(), "750") << "written afresh on leaving";
  Person(timeout).WidgetSpin(+1);
  EXPECT_EQ(timeout.Value(), 751);
  EXPECT_EQ(seen, (std::vector<double>{10, 75, 750, 751}));
}

TEST(UiControlsTest, ScrollerShowsArrowStripsOnlyWhenTheContentIsTaller) {
  Form form("f");
  form.SetBounds(0, 0, 200, 200);
  auto& s = form.Create<Scroller>("navbarhdr2_0", &form);
  s.SetDock(Dock::Fill);
  const int32_t room = s.ClientHeight();
  auto& a = form.Create<Panel>("a", &s);
  a.SetBounds(0, 0, 0, room);
  a.SetDock(Dock::Top);
  EXPECT_FALSE(s.Scrollable());
  EXPECT_EQ(s.Viewport(), s.ClientRect());
  EXPECT_EQ(s.MaxPosition(), 0);

  auto& b = form.Create<Panel>("b", &s);
  b.SetBounds(0, 0, 0, 100);
  b.SetDock(Dock::Top);
  ASSERT_TRUE(s.Scrollable());
  platform::Rect v = s.Viewport();
  EXPECT_EQ(v.top, 14);
  EXPECT_EQ(v.bottom, s.Height() - 14);
  // The strips take 14 at each end. If the client height equals the scroller's height, the most it
  // can scroll is 100 for b plus 28 for the strips, 128.
  EXPECT_EQ(s.MaxPosition(), room + 100 - (v.bottom - v.top));

  s.SetPosition(-5);
  EXPECT_EQ(s.Position(), 0);
  Person(s).WidgetMouseDown(10, v.bottom + 2);  // the lower arrow strip
  EXPECT_EQ(s.Position(), Scroller::kStep);
  Person(s).WidgetMouseDown(10, v.top + 5);  // inside the content: nothing
  EXPECT_EQ(s.Position(), Scroller::kStep);
  // A negative wheel turn scrolls down, and -100 is far enough to stop at the maximum. The click
  // at y = 3 falls in the upper strip and goes one step back.
  Person(s).WidgetWheel(-100);
  EXPECT_EQ(s.Position(), s.MaxPosition());
  Person(s).WidgetMouseDown(10, 3);
  EXPECT_EQ(s.Position(), s.MaxPosition() - Scroller::kStep);

  form.CreateHandle();
  // Top stays the position in the content; the scroll offset is subtracted on the way to the
  // widget.
  EXPECT_EQ(HeadlessWidget(b.Handle())->bounds.top, b.Top() - s.Position()) << "children move with the content";
  form.DestroyComponent(b);
  EXPECT_EQ(s.Position(), 0) << "nothing to scroll any more";
}

TEST(UiControlsTest, FileDialogsAskThePlatformOwnedByTheForm) {
  Form form("frmOption");
  form.SetOwnerWindow(0x1234);
  auto& open = form.Create<ui::forms::FileDialog>("OpenDialog", false);
  open.SetFilter("Binding files (*.bnd)|*.bnd|Filter files (*.flt)|*.flt|All files (*.*)|*.*");
  open.SetFileName("/data/old.bnd");
  open.SetFilterIndex(2);
  open.SetInitialDir("/module/");
  std::vector<platform::FileRequest> asked;
  // A default answer means cancelled. The responder reads it by reference, so the assignment
  // further down changes what the next Execute gets.
  platform::FileAnswer answer;
  platform::SetFileResponder([&](const platform::FileRequest& r) {
    asked.push_back(r);
    return answer;
  });

  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName(), "/data/old.bnd") << "cancelled: the last choice stays";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].owner, 0x1234u) << "no window yet: the form's owner";
  EXPECT_FALSE(asked[0].save);
  EXPECT_EQ(asked[0].filterIndex, 2);
  EXPECT_EQ(asked[0].fileName, "/data/old.bnd");
  EXPECT_EQ(asked[0].initialDir, "/module/");
  EXPECT_EQ(asked[0].filter, open.Filter());

  form.CreateHandle();
  answer = {true, "/data/new.flt", 3};
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(asked[1].owner, form.Handle());
  EXPECT_EQ(ui::forms::GetPath(form, "OpenDialog.FileName"), ui::forms::PropertyValue(std::string("/data/new.flt")));
  EXPECT_EQ(ui::forms::GetPath(form, "OpenDialog.FilterIndex"), ui::forms::PropertyValue(int32_t{3}));

  auto& save = form.Create<ui::forms::FileDialog>("SaveDialog", true);
  save.overwritePrompt = true;
  save.Execute();
  EXPECT_TRUE(asked[2].save);
  EXPECT_TRUE(asked[2].overwritePrompt);
  // The responder is shared by the process and its lambda refers to locals of this test, so it has
  // to be removed before they go.
  platform::SetFileResponder(nullptr);
  EXPECT_FALSE(save.Execute()) << "headless, no one chooses";
}

TEST(UiControlsTest, PopupMenuListsVisibleItemsAndClicksTheChosenOne) {
  Form form("f");
  auto& menu = form.Create<PopupMenu>("popupPreset");
  auto& load = menu.Create<MenuItem>("mnuLoad", "Load");
  auto& hidden = menu.Create<MenuItem>("mnuHidden", "Hidden");
  auto& save = menu.Create<MenuItem>("mnuSave", "Save");
  auto& off = menu.Create<MenuItem>("mnuOff", "Off");
  // Hidden items are left out of the request while disabled ones are sent, so an answer counts
  // visible entries: 0 is Load, 1 Save and 2 Off.
  hidden.Set(prop::Visible, false);
  off.Set(prop::Enabled, false);
  std::vector<std::string> clicked;
  for (MenuItem* m : {&load, &save, &off}) m->OnClick = [&](Component& c) { clicked.push_back(c.Name()); };
  int32_t choose = 1;
  std::vector<std::string> captions;
  platform::SetMenuResponder([&](const platform::MenuRequest& r) {
    captions.clear();
    for (const auto& e : r.entries) captions.push_back(e.caption);
    EXPECT_EQ(r.x, 40);
    EXPECT_EQ(r.y, 50);
    return choose;
  });
  EXPECT_EQ(menu.Popup(40, 50), &save);
  EXPECT_EQ(captions, (std::vector<std::string>{"Load", "Save", "Off"}));
  choose = 2;
  EXPECT_EQ(menu.Popup(40, 50), nullptr) << "a disabled item is not clicked";
  choose = -1;
  EXPECT_EQ(menu.Popup(40, 50), nullptr);
  EXPECT_EQ(clicked, (std::vector<std::string>{"mnuSave"}));
  platform::SetMenuResponder(nullptr);
}

TEST(UiControlsTest, PopupMenuInsertsItemsAndSaysWhenItOpens) {
  Form form("f");
  auto& menu = form.Create<PopupMenu>("popupPreset");
  menu.Create<MenuItem>("mnuLoad", "Load");
  menu.Create<MenuItem>("mnuSave", "Save");
  // Unnamed items may repeat. Insert takes a position: "A" goes to 0, "b" to 1 behind it, and 9 is
  // past the end, so "Last" is appended.
  menu.Insert(0, {}, "A");
  menu.Insert(1, {}, "b");
  menu.Insert(9, "mnuLast", "Last");
  std::vector<std::string> captions;
  for (MenuItem* m : menu.Items()) captions.push_back(m->Caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"A", "b", "Load", "Save", "Last"}));
  int opened = 0;
  // OnPopup runs before the entries are collected; otherwise Save, fourth in the menu, would still
  // be reported as enabled.
  menu.OnPopup = [&](Component&) {
    ++opened;
    menu.FindComponent("mnuSave")->Set(prop::Enabled, false);
  };
  std::vector<bool> enabled;
  platform::SetMenuResponder([&](const platform::MenuRequest& r) {
    for (const auto& e : r.entries) enabled.push_back(e.enabled);
    return -1;
  });
  menu.Popup(0, 0);
  platform::SetMenuResponder(nullptr);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false, true})) << "states set on opening are shown";
}

TEST(UiControlsTest, ListViewRowsChecksSelectionAndTheirWindow) {
  Form form("f");
  auto& list = form.Create<ListView>("Requests", &form);
  list.SetCheckBoxes(true);
  list.Set(prop::Columns, ui::forms::StringList{"Request", "Mode"});
  int changes = 0;
  list.OnChange = [&](Component&) { ++changes; };
  list.AddRow({{"A", "ONCE"}, true});
  list.AddRow({{"B\tC", "PORT-OPEN"}, false});
  list.AddRow({{"D"}, true});
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(list.Caption(1), "B\tC") << "a tab stays in its cell";
  EXPECT_EQ(list.SubItem(2, 0), "");
  // As strings, a row is its cells joined by tabs, without the check state.
  EXPECT_EQ(list.GetStrings(prop::Items), (ui::forms::StringList{"A\tONCE", "B\tC\tPORT-OPEN", "D"}));
  list.SetItemIndex(2);
  EXPECT_EQ(changes, 4) << "the selection is a change too";
  // The selection is followed by row, not by number: row 2 becomes 1 when row 0 goes. Deleting row
  // 1 then removes the selected row itself.
  list.DeleteRow(0);
  EXPECT_EQ(list.ItemIndex(), 1) << "the selected row keeps its selection as rows above go";
  list.DeleteRow(1);
  EXPECT_EQ(list.ItemIndex(), -1) << "a deleted selected row takes the selection with it";
  list.SetItemIndex(5);
  EXPECT_EQ(list.ItemIndex(), -1);

  form.CreateHandle();
  const auto* w = HeadlessWidget(list.Handle());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->blueprint.styles & platform::style::kCheckBoxes);
  EXPECT_EQ(w->listRows, (std::vector<platform::ListRow>{{{"B\tC", "PORT-OPEN"}, false}}));
  changes = 0;
  // Checking and selecting by the person update the model and raise a change each, but the
  // widget's copy stays as it was: a real widget already shows what the person did.
  Person(list).WidgetItemChecked(0, true);
  Person(list).WidgetSelectionChanged(0);
  EXPECT_TRUE(list.Checked(0));
  EXPECT_EQ(list.ItemIndex(), 0);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(w->listRows[0].checked, false) << "the person's input is not echoed";
  EXPECT_EQ(w->itemIndex, -1);
  int doubleClicks = 0;
  list.OnDblClick = [&](Component&) { ++doubleClicks; };
  Person(list).WidgetDoubleClicked();
  EXPECT_EQ(doubleClicks, 1);
  // Setting Items replaces the rows, splitting each string at its tabs. The new rows start
  // unchecked, and the window gets them at once.
  list.Set(prop::Items, ui::forms::StringList{"x\ty", "z"});
  EXPECT_EQ(list.Rows(), (std::vector<platform::ListRow>{{{"x", "y"}, false}, {{"z"}, false}}));
  EXPECT_EQ(w->listRows, list.Rows());
  list.Clear();
  EXPECT_TRUE(w->listRows.empty());
}

TEST(UiControlsTest, ClientToScreenAddsTheFormsFrameAndEveryParent) {
  Form form("f");
  form.SetBounds(100, 200, 300, 300);
  auto& panel = form.Create<Panel>("p", &form);
  panel.SetBounds(10, 20, 100, 100);
  auto& button = form.Create<Button>("btnPreset", &panel);
  button.SetBounds(5, 6, 50, 25);
  // The point is the button's lower left corner. ClientToScreen changes it in place, adding each
  // parent's offset: besides the frame, x gains 5 + 10 + 100 and y 6 + 20 + 200.
  int32_t x = 0, y = button.Height();
  button.ClientToScreen(x, y);
  platform::Rect f = Frame(form);
  EXPECT_EQ(x, 100 + f.left + 10 + 5);
  EXPECT_EQ(y, 200 + f.top + 20 + 6 + 25);
}

}  // namespace
}  // namespace vorlane::ui::forms
