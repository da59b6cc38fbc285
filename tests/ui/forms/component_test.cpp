// The component model: ownership and names, properties by name, the
// "component.property" paths the settings store and the translator use,
// events and control identifiers.
#include "ui/forms/component.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/forms/controls.h"
#include "ui/forms/form.h"
#include "ui/forms/side_bar.h"

namespace vorlane::ui::forms {
namespace {

// What the native widget reports when the person acts.
platform::WidgetEvents& Person(ui::forms::Control& c) { return c; }

// A form with one control of each kind the property map names.
struct OptionsLike {
  // The form creates, and so owns, the components below; the &page argument merely chooses where a
  // control sits on screen. That split is what lets "BegSign.Text" resolve while
  // "page.BegSign.Text" does not.
  OptionsLike() {
    auto& page = form.Create<Panel>("page", &form);
    form.Create<Edit>("BegSign", &page);
    form.Create<CheckBox>("chkBegSignRE", &page);
    form.Create<SpinEdit>("spIntBetween", &page);
    form.Create<StringHolder>("MapTransl0");
    form.Create<ComboBox>("comboChar", &page);
    form.Create<ui::forms::FileDialog>("OpenDialog", false);
    form.Create<Panel>("Param", &page);
    form.Create<ListView>("Filters", &page);
    // No name is passed here, yet a path in the first test reaches the bar as NavBar and a button
    // in it as navbarbtn_1_0. The test depends on those built-in names.
    form.Create<ui::forms::SideBar>(form, true, nullptr, nullptr, nullptr, "Query\r Requests;0\rParser\r Data packet;1");
  }
  Form form{"frmOption"};
};

// A path without a dot names a property of the form itself. With dots, the last part is the
// property and the parts before it step from owner to owned component, so
// "NavBar.navbarbtn_1_0.Caption" goes through two objects.
TEST(UiComponentTest, PathsResolveToTheObjectPropertyAndKind) {
  OptionsLike o;
  struct Case {
    const char* path;
    const char* object;  // null: no object
    PropertyKind kind;
  };
  // An unknown property on a known object still returns the object, with kind Unknown, whereas a
  // component that is not found gives a null object. A caller has to check the kind as well as the
  // pointer.
  const Case cases[] = {
      {"Left", "frmOption", PropertyKind::Integer},
      {"Width", "frmOption", PropertyKind::Integer},
      {"BegSign.Text", "BegSign", PropertyKind::String},
      {"chkBegSignRE.Checked", "chkBegSignRE", PropertyKind::Boolean},
      {"spIntBetween.Value", "spIntBetween", PropertyKind::Float},
      {"MapTransl0.Strings", "MapTransl0", PropertyKind::Strings},
      {"comboChar.Tag", "comboChar", PropertyKind::Integer},
      {"comboChar.Items", "comboChar", PropertyKind::Strings},
      {"OpenDialog.FileName", "OpenDialog", PropertyKind::String},
      {"OpenDialog.FilterIndex", "OpenDialog", PropertyKind::Integer},
      {"Param.Hint", "Param", PropertyKind::String},
      {"Filters.Columns", "Filters", PropertyKind::Strings},
      {"begsign.TEXT", "BegSign", PropertyKind::String},  // names and properties ignore case
      {"NavBar.navbarbtn_1_0.Caption", "navbarbtn_1_0", PropertyKind::String},
      {"BegSign.Checked", "BegSign", PropertyKind::Unknown},  // the object has no such property
      {"Missing.Text", nullptr, PropertyKind::Unknown},
      {"page.BegSign.Text", nullptr, PropertyKind::Unknown},  // the page does not own the edit
      {".Text", nullptr, PropertyKind::Unknown},
  };
  for (const Case& c : cases) {
    ui::forms::PropertyPath p = ResolvePath(o.form, c.path);
    if (c.object) {
      ASSERT_NE(p.object, nullptr) << c.path;
      EXPECT_EQ(p.object->Name(), c.object) << c.path;
    } else {
      EXPECT_EQ(p.object, nullptr) << c.path;
    }
    EXPECT_EQ(p.kind, c.kind) << c.path;
  }
}

TEST(UiComponentTest, ValuesGoInAndOutByPath) {
  OptionsLike o;
  EXPECT_TRUE(ui::forms::SetPath(o.form, "BegSign.Text", std::string("#02")));
  EXPECT_EQ(o.form.Find<Edit>("BegSign")->Text(), "#02");
  EXPECT_TRUE(ui::forms::SetPath(o.form, "MapTransl0.Strings", ui::forms::StringList{"65=C32", "66=C33"}));
  EXPECT_EQ(ui::forms::GetPath(o.form, "MapTransl0.Strings"), ui::forms::PropertyValue(ui::forms::StringList{"65=C32", "66=C33"}));
  EXPECT_TRUE(ui::forms::SetPath(o.form, "Left", int32_t{465}));
  EXPECT_EQ(o.form.Left(), 465);
  EXPECT_FALSE(ui::forms::SetPath(o.form, "Missing.Text", std::string("x")));
  // The edit exists but has no Checked, and SetPath answers false just as it does for a missing
  // component. Neither case throws, and reading a path that does not resolve gives a
  // default-constructed value.
  EXPECT_FALSE(ui::forms::SetPath(o.form, "BegSign.Checked", true));
  EXPECT_EQ(ui::forms::GetPath(o.form, "Missing.Text"), ui::forms::PropertyValue());
}

TEST(UiComponentTest, SetRefusesOtherKindsAndConvertsNumbersTowardZero) {
  Form form("f");
  auto& spin = form.Create<SpinEdit>("sp", &form);
  EXPECT_FALSE(form.Set("Left", std::string("10")));
  EXPECT_FALSE(form.Set("Left", true));
  EXPECT_FALSE(form.Set("Nope", int32_t{1}));
  EXPECT_EQ(form.Left(), 0);

  EXPECT_TRUE(spin.Set("Value", int32_t{5}));
  EXPECT_EQ(spin.Get("Value"), ui::forms::PropertyValue(5.0));
  EXPECT_TRUE(form.Set("Tag", 3.9));
  EXPECT_EQ(form.Tag(), 3);
  // Truncation rather than rounding down: -3.9 becomes -3, where a floor would give -4.
  EXPECT_TRUE(form.Set("Tag", -3.9));
  EXPECT_EQ(form.Tag(), -3);
  // 1e12 is beyond the 32-bit maximum of 2147483647. It is refused, neither clamped nor wrapped,
  // and Tag keeps -3.
  EXPECT_FALSE(form.Set("Tag", 1e12)) << "out of the integer's range";
  EXPECT_EQ(form.Tag(), -3);
}

TEST(UiComponentTest, OwnershipNamesAndFinding) {
  Form form("f");
  auto& panel = form.Create<Panel>("pBot", &form);
  auto& menu = form.Create<PopupMenu>("PopupMenu2");
  auto& item = menu.Create<MenuItem>("MsgAttention", "Attention");
  EXPECT_THROW(form.Create<Panel>("PBOT", &form), std::invalid_argument) << "names ignore case";
  EXPECT_EQ(form.Components().size(), 2u) << "the refused one is gone";
  EXPECT_EQ(panel.Parent(), &form);
  EXPECT_EQ(panel.Controls().size(), 0u);
  form.Create<Label>("", &panel);
  form.Create<Label>("", &panel);  // the empty name may repeat

  // FindComponent looks among the components the form owns directly, while Find also searches what
  // those own, again ignoring case.
  EXPECT_EQ(form.FindComponent("MsgAttention"), nullptr) << "not owned by the form itself";
  EXPECT_EQ(form.Find("msgattention"), &item);
  EXPECT_EQ(item.Owner(), &menu);
  EXPECT_EQ(item.Caption(), "Attention");

  // The two labels are owned by the form although they sit on the panel. Destroying the panel ends
  // its reference, and the labels do not move up to become the form's own controls.
  EXPECT_TRUE(form.DestroyComponent(panel));
  EXPECT_EQ(form.FindComponent("pBot"), nullptr);
  EXPECT_EQ(form.Controls().size(), 0u) << "gone from its parent too";
  EXPECT_FALSE(form.DestroyComponent(item)) << "only what it owns";
}

TEST(UiComponentTest, OwnedComponentsGoInReverseOrder) {
  // A class defined inside a function cannot use that function's automatic variables, so the list
  // is static. Being static it outlives one run of the test, hence the clear before use.
  static std::vector<std::string> gone;
  struct Noted : Component {
    explicit Noted(std::string n) : Component(ComponentKind::StringHolder, std::move(n)) {}
    ~Noted() override { gone.push_back(Name()); }
  };
  gone.clear();
  {
    Form form("f");
    form.Create<Noted>("a");
    form.Create<Noted>("b").Create<Noted>("b1");
    form.Create<Noted>("c");
  }
  // The form frees c, b, a, the reverse of creation. Within b the destructor body notes "b" first,
  // and then the base part frees b1.
  EXPECT_EQ(gone, (std::vector<std::string>{"c", "b", "b1", "a"}));
}

TEST(UiComponentTest, ChangeFollowsEveryValueChangeAndClickOnlyClicks) {
  Form form("f");
  auto& edit = form.Create<Edit>("e", &form);
  auto& check = form.Create<CheckBox>("c", &form);
  std::vector<std::string> events;
  edit.OnChange = [&](Component& c) { events.push_back("change " + c.Name()); };
  check.OnChange = [&](Component& c) { events.push_back("change " + c.Name()); };
  check.OnClick = [&](Component& c) {
    // The cast is valid because this handler is attached to the check box alone. It reads the
    // state after the toggle, so the click that clears the box logs "off".
    events.push_back(std::string("click ") + (static_cast<CheckBox&>(c).Checked() ? "on" : "off"));
  };

  // Of the three setter calls and the typing, two count: the first "a" and the typed "ab". The
  // check box adds a change for SetChecked, then a change and a click for Click, which gives the
  // five events.
  edit.SetText("a");
  edit.SetText("a");                 // no change
  edit.SetHint("hint");              // not the edited value
  Person(edit).WidgetTextChanged("ab");  // typed by the person
  check.SetChecked(true);            // code: a change, no click
  check.Click();                     // the person's click: toggles first
  EXPECT_EQ(events, (std::vector<std::string>{"change e", "change e", "change c", "change c", "click off"}));
  EXPECT_EQ(edit.Text(), "ab");
}

TEST(UiComponentTest, RadioButtonsAreGroupedByParent) {
  Form form("f");
  auto& left = form.Create<Panel>("left", &form);
  auto& right = form.Create<Panel>("right", &form);
  auto& a = form.Create<RadioButton>("rbSplitSignCharacters", &left);
  auto& b = form.Create<RadioButton>("rbSplitTime", &left);
  auto& c = form.Create<RadioButton>("other", &right);
  a.SetChecked(true);
  c.SetChecked(true);
  b.Click();
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(b.Checked());
  EXPECT_TRUE(c.Checked()) << "another parent, another group";
  b.Click();
  EXPECT_TRUE(b.Checked()) << "a click never clears a radio button";
}

TEST(UiComponentTest, ControlIdentifiersAreStableAndUniqueOnAForm) {
  EXPECT_EQ(ui::forms::ControlIdOf("btnOK"), ui::forms::ControlIdOf("BTNOK"));
  EXPECT_GE(ui::forms::ControlIdOf("btnOK"), 1000);
  EXPECT_LT(ui::forms::ControlIdOf("btnOK"), 31000);

  // Two names with the same identifier, found by search, still get two.
  std::map<uint16_t, std::string> seen;
  std::string first, second;
  // The search ends by itself: with identifiers limited to 1000 through 30999 there are 30000 of
  // them, so 30001 different names must contain a repeat.
  for (int i = 0; second.empty(); ++i) {
    std::string name = "c" + std::to_string(i);
    auto [it, fresh] = seen.emplace(ui::forms::ControlIdOf(name), name);
    if (!fresh) {
      first = it->second;
      second = name;
    }
  }
  Form form("f");
  auto& a = form.Create<Button>(first, &form);
  auto& b = form.Create<Button>(second, &form);
  auto& unnamed = form.Create<Label>("", &form);
  form.CreateHandle();
  // The control created first keeps the identifier of its name and the second has to take another.
  // The unnamed label gets a nonzero one as well, and the set proves the three differ.
  EXPECT_EQ(a.ControlId(), ui::forms::ControlIdOf(first));
  EXPECT_NE(b.ControlId(), a.ControlId());
  EXPECT_NE(unnamed.ControlId(), 0);
  std::set<uint16_t> ids{a.ControlId(), b.ControlId(), unnamed.ControlId()};
  EXPECT_EQ(ids.size(), 3u);
}

}  // namespace
}  // namespace vorlane::ui::forms
