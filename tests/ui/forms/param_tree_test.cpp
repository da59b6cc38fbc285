// The parameter tree: node texts as runs and anchors, entities, values read
// and written, in-place editing and clicks as the person does them, and the
// selection when nodes go.
#include "ui/forms/param_tree.h"

#include <gtest/gtest.h>

#include "platform/posix/headless_widgets.h"
#include "ui/forms/controls.h"
#include "ui/forms/form.h"

namespace vorlane::testing {
namespace {

using ui::forms::ParamTree;
using TreeRun = platform::TreeRun;

platform::WidgetEvents& Person(ui::forms::Control& c) { return c; }

TEST(ParamTreeText, EntitiesRoundTripExactly) {
  const char* texts[] = {"plain", "<a & \"b\">", "&lt;", "&quot;", "&amp;amp;", "a&b;c", ""};
  for (const char* t : texts) EXPECT_EQ(ui::forms::HtmlDecode(ui::forms::HtmlEncode(t)), t) << t;
  EXPECT_EQ(ui::forms::HtmlEncode("<a & \"b\">"), "&lt;a &amp; &quot;b&quot;&gt;");
  EXPECT_EQ(ui::forms::HtmlDecode("&lt;&gt;&amp;&quot;&nbsp;&"), "<>&\"&nbsp;&");
}

TEST(ParamTreeText, RunsAndAnchorsOfANodeText) {
  const std::string html =
      "<b>Type</b> : <U><A href=\"parsertype\" class=\"LIST\" props=\"None|Fixed\">Fixed</A></u>, "
      "<a HREF=name>&lt;x&gt;</a><i>!</i><A href=\"empty\" class=spin></A>";
  EXPECT_EQ(ui::forms::HtmlRuns(html), (std::vector<TreeRun>{{"Type", true, false, -1},
                                                  {" : ", false, false, -1},
                                                  {"Fixed", false, true, 0},
                                                  {", ", false, false, -1},
                                                  {"<x>", false, true, 1},
                                                  {"!", false, false, -1},
                                                  {"?", false, true, 2}}));
  const std::vector<ui::forms::ParamAnchor> anchors = ui::forms::ParamAnchors(html);
  ASSERT_EQ(anchors.size(), 3u);
  EXPECT_EQ(anchors[0].href, "parsertype");
  EXPECT_EQ(anchors[0].cls, "LIST");
  EXPECT_EQ(anchors[0].props, "None|Fixed");
  EXPECT_EQ(anchors[1].href, "name");
  EXPECT_EQ(anchors[1].value, "&lt;x&gt;");
  EXPECT_EQ(anchors[2].cls, "spin");
  EXPECT_EQ(anchors[2].value, "");
}

class ParamTreeTest : public ::testing::Test {
 protected:
  ParamTreeTest() {
    tree_ = &form_.Create<ParamTree>("Param", &form_);
    tree_->SetBounds(0, 0, 200, 200);
    form_.CreateHandle();
    tree_->OnParamChanged = [this](ParamTree&, ParamTree::Node& n, const std::string& href, const std::string& o,
                                   const std::string& v) { changes.push_back(href + ":" + o + ">" + v + "@" + n.Text()); };
  }
  const platform::posix::HeadlessWidgetState& Widget() const {
    return *platform::posix::HeadlessWidget(tree_->Handle());
  }
  ui::forms::Form form_{"frmTree"};
  ParamTree* tree_ = nullptr;
  std::vector<std::string> changes;
};

TEST_F(ParamTreeTest, InPlaceEditsStoreThenReport) {
  ParamTree::Node& root = tree_->Add(nullptr, "<B>ITEMS</B>");
  ParamTree::Node& type = tree_->Add(&root, "T : <A href=\"t\" class=\"LIST\" props=\"a|b &amp; c|\">a</A>");
  ParamTree::Node& len = tree_->Add(&root, "L : <A href=\"len\" class=\"SPIN\">3</A>");
  ASSERT_EQ(Widget().treeItems.size(), 3u);
  EXPECT_EQ(Widget().treeItems[1].parent, root.Id());

  int entered = 0, exited = 0;
  tree_->OnEditorEnter = [&](ui::forms::Component&) { ++entered; };
  tree_->OnEditorExit = [&](ui::forms::Component&) { ++exited; };
  tree_->SetEditorWidths(45, 100);
  tree_->SetSpinRange(0, 99);
  tree_->ClickParam(type, 0);
  EXPECT_TRUE(Widget().treeEditing);
  EXPECT_EQ(Widget().treeEdit.choices, (std::vector<std::string>{"a", "b & c"}));
  EXPECT_EQ(Widget().treeEdit.width, 100);
  EXPECT_EQ(entered, 1);
  Person(*tree_).WidgetTreeEdited(type.Id(), 0, "b & c");
  EXPECT_EQ(changes, (std::vector<std::string>{"t:a>b & c@" + type.Text()}));
  EXPECT_EQ(type.Text(), "T : <A href=\"t\" class=\"LIST\" props=\"a|b &amp; c|\">b &amp; c</A>");
  Person(*tree_).WidgetEditorActive(false);
  EXPECT_EQ(exited, 1);
  EXPECT_FALSE(tree_->Editing());

  // Emptied, the value is the placeholder; the same text again reports nothing.
  tree_->ClickParam(len, 0);
  EXPECT_EQ(Widget().treeEdit.width, 45);
  EXPECT_EQ(Widget().treeEdit.max, 99);
  Person(*tree_).WidgetTreeEdited(len.Id(), 0, "");
  EXPECT_EQ(tree_->ParamValue(len, "LEN"), "?");
  Person(*tree_).WidgetTreeEdited(len.Id(), 0, "?");
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1], "len:3>?@" + len.Text());

  // Deleting the node under an open editor ends the edit without its text.
  const int ended = Widget().treeEditsEnded;
  tree_->Delete(len);
  EXPECT_FALSE(tree_->Editing());
  EXPECT_EQ(Widget().treeEditsEnded, ended + 1);
  EXPECT_EQ(exited, 2);
}

TEST_F(ParamTreeTest, PlainAnchorsGoToTheProgramAndReturnEditsTheSelection) {
  ParamTree::Node& node = tree_->Add(nullptr, "Name : <U><A href=\"name\">OLD</A></U>");
  std::string seen;
  tree_->OnParamClick = [&](ParamTree&, ParamTree::Node&, const std::string& href, std::string& value) {
    seen = href + "=" + value;
    value = "<NEW>";
  };
  tree_->Select(&node);
  Person(*tree_).WidgetTreeReturn();
  EXPECT_EQ(seen, "name=OLD");
  EXPECT_FALSE(Widget().treeEditing) << "no editor for a plain anchor";
  EXPECT_EQ(node.Text(), "Name : <U><A href=\"name\">&lt;NEW&gt;</A></U>");
  EXPECT_EQ(changes, (std::vector<std::string>{"name:OLD><NEW>@" + node.Text()}));

  int clicks = 0;
  tree_->OnClick = [&](ui::forms::Component&) { ++clicks; };
  Person(*tree_).WidgetTreeClicked(node.Id(), 0);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(seen, "name=<NEW>");
  EXPECT_EQ(changes.size(), 1u) << "the handler left the value as it was";
}

TEST_F(ParamTreeTest, TheSelectionMovesWhenItsNodeGoes) {
  ParamTree::Node& root = tree_->Add(nullptr, "root");
  ParamTree::Node& a = tree_->Add(&root, "a");
  ParamTree::Node& b = tree_->Add(&root, "b");
  ParamTree::Node& c = tree_->Add(&root, "c");
  ParamTree::Node& field = tree_->Add(&b, "field");
  int changed = 0;
  tree_->OnChange = [&](ui::forms::Component&) { ++changed; };
  Person(*tree_).WidgetTreeSelected(field.Id());
  EXPECT_EQ(tree_->Selected(), &field);
  tree_->Delete(b);
  EXPECT_EQ(tree_->Selected(), &c) << "the next sibling of the node that went";
  EXPECT_EQ(Widget().treeSelection, c.Id());
  tree_->Delete(c);
  EXPECT_EQ(tree_->Selected(), &a) << "else the one before";
  tree_->Delete(a);
  EXPECT_EQ(tree_->Selected(), &root) << "else the parent";
  EXPECT_EQ(changed, 4);
  tree_->Clear();
  EXPECT_EQ(tree_->Selected(), nullptr);
  EXPECT_TRUE(Widget().treeItems.empty());
}

}  // namespace
}  // namespace vorlane::testing
