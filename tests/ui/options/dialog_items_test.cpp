// The Data parsing page: item text into the tree and back, the derived
// names and the lenient reading of types, the checks of edited values, the
// ordinal numbering of delimited items, binding files, and the states of
// the buttons and the menu.
#include <gtest/gtest.h>

#include <deque>

#include "platform/posix/headless_widgets.h"
#include "ui/options/page_items.h"
#include "ui/forms/param_tree.h"
#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

using Node = ui::forms::ParamTree::Node;

// Opens the dialog on the Data parsing page and replaces its query dialog with a queue of answers.
// An empty queue acts as Cancel, so a test that sets no answer leaves the value as it was.
class ItemsPageTest : public DialogTest {
 protected:
  void SetUp() override {
    dialog_ = Make(13);
    page_ = &dialog_->Items();
    tree_ = page_->Param;
    page_->Prompt = [this](std::string_view prompt, std::string& value, ui::options::QueryDialog::EditType type) {
      // Recorded before the answer overwrites the value, so the preset is what the person would
      // have found in the edit.
      prompts.push_back({std::string(prompt), value, type == ui::options::QueryDialog::EditType::UpperCase});
      if (answers.empty()) return false;
      value = answers.front();
      answers.pop_front();
      return true;
    };
  }
  // The checked access throws on a missing item, which fails the test instead of reading past the
  // end.
  Node& Item(std::size_t i) const { return *page_->Root()->Children().at(i); }
  // A field is found by the href of its anchor and not by its position, since the fields after the
  // fourth depend on the parser type. The result is null when the item's type has no such field.
  Node* Field(const Node& item, const char* href) const {
    for (const auto& f : item.Children())
      if (tree_->ParamValue(*f, href)) return f.get();
    return nullptr;
  }
  std::string Value(const Node& item, const char* href) const {
    Node* f = Field(item, href);
    return f ? *tree_->ParamValue(*f, href) : "<none>";
  }
  std::vector<std::string> Hrefs(const Node& item) const {
    std::vector<std::string> out;
    for (const auto& f : item.Children()) out.push_back(ui::forms::ParamAnchors(f->Text()).at(0).href);
    return out;
  }
  // The person edits a value in place: the editor opens, the text is typed, it closes.
  void EditInPlace(Node& field, const std::string& text) {
    // The value arrives for anchor 0, the one value of a field's node, and the editor closes
    // afterwards. A failed ASSERT leaves only this helper, and the calling test goes on.
    tree_->ClickParam(field, 0);
    ASSERT_TRUE(tree_->Editing());
    Person(*tree_).WidgetTreeEdited(field.Id(), 0, text);
    Person(*tree_).WidgetEditorActive(false);
  }

  struct Asked {
    std::string prompt, preset;
    bool upper;
  };
  // The prompts and answers are declared before the dialog, so they are destroyed after it; the
  // Prompt callback reaches them through this fixture.
  std::vector<Asked> prompts;
  std::deque<std::string> answers;
  std::unique_ptr<ui::options::OptionsDialog> dialog_;
  // This pointer and the next are borrowed from the dialog, which owns both objects.
  ui::options::ItemsPage* page_ = nullptr;
  ui::forms::ParamTree* tree_ = nullptr;
};

// Each line is read into an empty tree, checked as shown, and written again. The written form may
// differ from the line read, because reading is lenient and writing uses one fixed form.
TEST_F(ItemsPageTest, ItemTextReadsIntoTheTreeAndWritesBack) {
  struct Case {
    const char* line;
    const char* description;
    const char* name;
    const char* type;  // as shown
    const char* dataType;
    std::vector<std::string> fields;  // the anchors, in order
    // Eleven fields, each closed by a bar: description, name, parser type, data type, fixed
    // position, length, delimiter, ordinal number, default, expression and its number. Fields that
    // the parser type does not use are written empty.
    const char* written;
  };
  const std::vector<std::string> common = {"name", "parsertype", "datatype", "default"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = common;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  // The cases cover the lenient reading. A missing name is made from the description, or from the
  // index when the description gives none, as %%% gives ITEM0. The type is read as a number or as
  // its name; an unknown name becomes None, while the number 7 shows nothing and is written as -1.
  // A regular expression item turns Double into String. The [7C] code stands for a bar and is
  // decoded in the description alone; elsewhere it stays as typed. A length of 12a becomes 0, and
  // an ordinal number of x takes the next free one, 1.
  const Case cases[] = {
      // Nine fields: the default is empty (shown "?"), no expression fields for this type.
      {"A|B|1|Integer|5|3||||", "A", "B", "Fixed position", "Integer", with({"fixpos", "fixlen"}),
       "A|B|1|Integer|5|3||||||\r\n"},
      {"Temp. sensor #1||2|float|||;|7|NULL|||", "Temp. sensor #1", "TEMP_SENSOR_1", "Delimited", "float",
       with({"enumsep", "enumpos"}), "Temp. sensor #1|TEMP_SENSOR_1|2|float|||;|7|NULL|||\r\n"},
      {"%%%||Regular expression|Double||||||T=([0-9]+)|x2|", "%%%", "ITEM0", "Regular expression", "String",
       with({"regexp", "regexpcnt"}), "%%%|ITEM0|4|String||||||T=([0-9]+)|1|\r\n"},
      {"a[7C]b|N|2|String|||[7C]|2|x[7C]y|||", "a|b", "N", "Delimited", "String", with({"enumsep", "enumpos"}),
       "a[7C]b|N|2|String|||[7C]|2|x[7C]y|||\r\n"},
      {"Q|Q|4|String||||||a[7C]b|2|", "Q", "Q", "Regular expression", "String", with({"regexp", "regexpcnt"}),
       "Q|Q|4|String||||||a[7C]b|2|\r\n"},
      {"E|E|3|String|||||<a & \"b\">|||", "E", "E", "Default value", "String", common,
       "E|E|3|String|||||<a & \"b\">|||\r\n"},
      {"F|F|1|Word|-|12a||||", "F", "F", "Fixed position", "Word", with({"fixpos", "fixlen"}),
       "F|F|1|Word|-|0||||||\r\n"},
      {"G|G|bogus|Word|||||||||extra|", "G", "G", "None", "Word", common, "G|G|0|Word||||||||\r\n"},
      {"H|H|7|Bytes||||||", "H", "H", "", "Bytes", common, "H|H|-1|Bytes||||||||\r\n"},
      {"D|D|2|String|||;|x||", "D", "D", "Delimited", "String", with({"enumsep", "enumpos"}),
       "D|D|2|String|||;|1||||\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Reading appends to the items already in the tree, so each case has to start from an empty
    // one.
    tree_->Clear();
    // The line before the case has too few fields and must be dropped without shifting the index
    // used for ITEM0. The case itself ends in a bare line feed, which is accepted like the pair.
    page_->ItemTextToTree(std::string("too|few|fields|1|2|3|4|\r\n") + c.line + "\n");
    ASSERT_EQ(page_->ItemCount(), 1) << "the line of eight fields is skipped";
    Node& item = Item(0);
    // The runs are the text without its markup and with entities decoded, so the description
    // compares as the person sees it.
    EXPECT_EQ(ui::forms::HtmlRuns(item.Text()).at(0).text, c.description);
    EXPECT_EQ(Value(item, "name"), c.name);
    EXPECT_EQ(Value(item, "parsertype"), c.type);
    EXPECT_EQ(Value(item, "datatype"), c.dataType);
    EXPECT_EQ(Hrefs(item), c.fields);
    EXPECT_EQ(page_->ItemTextFromTree(), c.written);
  }
}

// The comparisons are exact down to the letter case of the tags, so any change to how a node is
// put together shows here.
TEST_F(ItemsPageTest, FieldNodesCarryTheirAnchorsAndEntities) {
  page_->ItemTextToTree("Load|L|1|Integer|5|3||||\r\nE|E|3|String|||||<a & \"b\">|||\r\n");
  Node& item = Item(0);
  EXPECT_EQ(page_->Root()->Text(), "<B>ITEMS</B>");
  EXPECT_EQ(item.Text(), "<B>Load</B>");
  EXPECT_EQ(item.Children()[0]->Text(), "Item name: <U><A href=\"name\">L</A></u>");
  // The choices stand in the order of the numbers written to the item text: None is 0, Fixed
  // position is 1, up to Regular expression as 4. Reordering them would change the meaning of
  // stored items.
  EXPECT_EQ(item.Children()[1]->Text(),
            "Parser's type: <U><A href=\"parsertype\" class=\"LIST\" "
            "props=\"None|Fixed position|Delimited|Default value|Regular expression\">Fixed position</A></u>");
  EXPECT_EQ(item.Children()[3]->Text(), "Default value: <U><A href=\"default\"></A></U>");
  EXPECT_EQ(item.Children()[4]->Text(), "Fixed position: <U><A href=\"fixpos\" class=\"SPIN\">5</A></u>");
  // The question mark exists only in the runs; the node's own text keeps an empty anchor, and the
  // item is written with an empty default.
  EXPECT_EQ(ui::forms::HtmlRuns(item.Children()[3]->Text()).back().text, "?") << "an empty value shows as ?";
  // The angle brackets, ampersand and quotes of a value are encoded, or they would be taken for
  // markup of the node.
  EXPECT_EQ(Item(1).Children()[3]->Text(), "Default value: <U><A href=\"default\">&lt;a &amp; &quot;b&quot;&gt;</A></U>");
  EXPECT_TRUE(page_->Root()->Expanded());
  EXPECT_TRUE(item.Expanded());
}

TEST_F(ItemsPageTest, AddAsksForTheDescriptionAndWritesTheDefaults) {
  answers = {"Counter"};
  Click(*page_->btnAdd);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].prompt, "Enter item description");
  EXPECT_EQ(prompts[0].preset, "New item");
  EXPECT_FALSE(prompts[0].upper);
  // A new item holds a real question mark as its default, and it is written out, unlike the one
  // shown for an empty default read from text.
  EXPECT_EQ(page_->ItemTextFromTree(), "Counter|COUNTER|0|String|||||?|||\r\n");
  EXPECT_TRUE(page_->btnSave->Enabled());

  // The first click takes the empty answer from the queue; the second finds the queue empty, which
  // is Cancel. Both leave the single item.
  answers = {""};
  Click(*page_->btnAdd);  // an empty description adds nothing
  Click(*page_->btnAdd);  // nor does Cancel
  EXPECT_EQ(page_->ItemCount(), 1);

  answers = {"%%%"};
  page_->pmAdd->Click();
  EXPECT_EQ(Value(Item(1), "name"), "ITEM1") << "the index among the items";
}

// Choosing a parser type replaces the fields after the first four. A new delimited item gets a
// semicolon and the highest ordinal number among the delimited items plus one; a new fixed item
// gets position 1 and length 1.
TEST_F(ItemsPageTest, ChangingToDelimitedNumbersAfterTheOtherDelimitedItems) {
  page_->ItemTextToTree(
      "A|A|2|String|||;|2||||\r\nB|B|1|String|1|1|;|9||||\r\nC|C|2|String|||;|5||||\r\nD|D|0|String||||||||\r\n");
  EditInPlace(*Field(Item(3), "parsertype"), "Delimited");
  EXPECT_EQ(Hrefs(Item(3)), (std::vector<std::string>{"name", "parsertype", "datatype", "default", "enumsep", "enumpos"}));
  EXPECT_EQ(Value(Item(3), "enumpos"), "6") << "one more than 2 and 5; the fixed item's 9 does not count";
  EXPECT_EQ(Value(Item(3), "enumsep"), ";");

  // The field is looked up again rather than kept from the first edit, because changing the type
  // rebuilds the item's fields.
  EditInPlace(*Field(Item(3), "parsertype"), "Fixed position");
  const std::string text = page_->ItemTextFromTree();
  EXPECT_EQ(text.substr(text.rfind("\r\nD|") + 2), "D|D|1|String|1|1||||||\r\n") << "the delimited fields are gone";

  // Read from text, an ordinal number 0 takes the next number too.
  page_->ItemTextToTree("E|E|2|String|||;|0||||\r\n");
  // The text was appended, so E is item 4. D is a fixed item again by now, which leaves 5 as the
  // highest number and makes 6 the next.
  EXPECT_EQ(Value(Item(4), "enumpos"), "6");
}

// The check runs when the edited value arrives: a refused one brings up one warning and leaves the
// node as it was. The three inputs are a leading sign, a trailing letter and a trailing sign, so
// reading just the leading digits would not be enough.
TEST_F(ItemsPageTest, AnInvalidNumberIsRefusedAndTheOldValueComesBack) {
  page_->ItemTextToTree("A|A|2|String|||;|3||||\r\n");
  MessageAnswers boxes(platform::MessageAnswer::Ok);
  Node& ordinal = *Field(Item(0), "enumpos");
  for (const char* typed : {"-1", "12a", "1-"}) {
    SCOPED_TRACE(typed);
    // Emptied each round, so the count of one belongs to the value just typed.
    boxes.asked.clear();
    EditInPlace(ordinal, typed);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].text,
              std::string("An invalid parameter value ") + typed + ". A value should be a positive number.");
    EXPECT_EQ(boxes.asked[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(boxes.asked[0].caption, "Attention");
    EXPECT_EQ(Value(Item(0), "enumpos"), "3");
  }
  // Emptied, the value is the placeholder, and that is no number either.
  boxes.asked.clear();
  EditInPlace(ordinal, "");
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, "An invalid parameter value ?. A value should be a positive number.");
  EXPECT_EQ(Value(Item(0), "enumpos"), "3");

  boxes.asked.clear();
  EditInPlace(ordinal, "0");
  EXPECT_TRUE(boxes.asked.empty());
  // A typed 0 is accepted and written as it is, while a 0 read from text is replaced by the next
  // number, as the numbering test shows.
  EXPECT_EQ(page_->ItemTextFromTree(), "A|A|2|String|||;|0||||\r\n") << "0 stays until the items are read again";
}

// Expressions are asked for in the query dialog and not edited in place, so the answer comes from
// the queue. The bad pattern has nine characters, and the message puts the missing parenthesis at
// 10, just past its end.
TEST_F(ItemsPageTest, ABadExpressionIsRefusedWithTheLibrarysMessage) {
  page_->ItemTextToTree("R|R|4|String||||||T=([0-9]+)|1|\r\n");
  MessageAnswers boxes(platform::MessageAnswer::Ok);
  Node& expr = *Field(Item(0), "regexp");
  answers = {"T=([0-9]+"};
  tree_->ClickParam(expr, 0);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].prompt, "Enter regular expression");
  EXPECT_EQ(prompts[0].preset, "T=([0-9]+)");
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text,
            "An invalid regular expression T=([0-9]+ [missing closing parenthesis at 10]. Please, use valid regexp "
            "syntax.");
  EXPECT_EQ(Value(Item(0), "regexp"), "T=([0-9]+)");

  answers = {"<a>&\"(.+)\""};  // valid, with characters the node encodes
  tree_->ClickParam(expr, 0);
  // Still the one box from the bad pattern, so the valid one raised no warning. Its brackets,
  // ampersand and quotes come back decoded in the written text.
  EXPECT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(page_->ItemTextFromTree(), "R|R|4|String||||||<a>&\"(.+)\"|1|\r\n");
}

// The two answers are taken in the order of the clicks, TEMP for the name and an empty text for
// the default. The third click finds no answer left and counts as Cancel.
TEST_F(ItemsPageTest, PromptedValuesAndDescriptions) {
  page_->ItemTextToTree("Desc|D|2|String|||;|1|5|||\r\n");
  answers = {"TEMP", ""};
  tree_->ClickParam(*Field(Item(0), "name"), 0);
  tree_->ClickParam(*Field(Item(0), "default"), 0);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].prompt, "Enter item name");
  // The flag asks the query dialog for upper case; the test's callback returns the answer as
  // given, so only the request is checked.
  EXPECT_TRUE(prompts[0].upper);
  EXPECT_EQ(prompts[1].prompt, "Enter default value");
  EXPECT_EQ(prompts[1].preset, "5");
  EXPECT_EQ(Value(Item(0), "default"), "?") << "an emptied value is the placeholder";
  tree_->ClickParam(*Field(Item(0), "enumsep"), 0);  // Cancel: unchanged
  EXPECT_EQ(prompts.back().prompt, "Enter fields delimiter");
  EXPECT_EQ(page_->ItemTextFromTree(), "Desc|TEMP|2|String|||;|1|?|||\r\n");

  // The menu entry works on the selected node, so the item has to be selected first.
  tree_->Select(&Item(0));
  answers = {"New | desc"};
  page_->pmChange->Click();
  EXPECT_EQ(prompts.back().preset, "Desc");
  EXPECT_EQ(Item(0).Text(), "<b>New | desc</b>");
  // The bar is shown as typed but written as [7C], since a raw one would split the description
  // into two fields.
  EXPECT_EQ(page_->ItemTextFromTree(), "New [7C] desc|TEMP|2|String|||;|1|?|||\r\n");
}

TEST_F(ItemsPageTest, ButtonsAndMenuFollowTheSelection) {
  auto menu = [&] {
    // The menu states are computed when asked for, so they are refreshed before being read. The
    // order is add, edit, change, delete, clear.
    page_->EnableMenuItems();
    return std::vector<bool>{page_->pmAdd->GetBool(ui::forms::prop::Enabled), page_->pmEdit->GetBool(ui::forms::prop::Enabled),
                             page_->pmChange->GetBool(ui::forms::prop::Enabled), page_->pmDel->GetBool(ui::forms::prop::Enabled),
                             page_->pmClear->GetBool(ui::forms::prop::Enabled)};
  };
  EXPECT_FALSE(page_->btnDel->Enabled());
  EXPECT_FALSE(page_->btnSave->Enabled());
  EXPECT_EQ(menu(), (std::vector<bool>{true, false, false, false, false}));

  page_->ItemTextToTree("A|A|0|String||||||\r\nB|B|0|String||||||\r\n");
  // A click is reported as a selection followed by a click; -1 says that it hit no anchor, so no
  // editor opens.
  Person(*tree_).WidgetTreeSelected(Item(1).Id());
  Person(*tree_).WidgetTreeClicked(Item(1).Id(), -1);
  EXPECT_TRUE(page_->btnDel->Enabled());
  EXPECT_TRUE(page_->btnSave->Enabled());
  // On an item the description can be changed and the item deleted, but there is no value to edit.
  // On a field, further down, it is the other way round.
  EXPECT_EQ(menu(), (std::vector<bool>{true, false, true, true, true}));

  // A mouse button over a field selects it first, so the menu acts on it.
  Person(*tree_).WidgetTreeMouseDown(Item(0).Children()[2]->Id());
  EXPECT_EQ(tree_->Selected(), Item(0).Children()[2].get());
  EXPECT_FALSE(page_->btnDel->Enabled()) << "Delete follows the selection, however it moved";
  EXPECT_EQ(menu(), (std::vector<bool>{true, true, false, false, true}));

  Person(*tree_).WidgetTreeSelected(Item(1).Id());
  MessageAnswers boxes(platform::MessageAnswer::No);
  // The question is answered No first, so both items must still be there before the same button is
  // tried with Yes.
  Click(*page_->btnDel);
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, "Are You sure?");
  EXPECT_EQ(page_->ItemCount(), 2);
  boxes.Answer(platform::MessageAnswer::Yes);
  Click(*page_->btnDel);
  EXPECT_EQ(page_->ItemCount(), 1);
  EXPECT_EQ(tree_->Selected(), &Item(0)) << "the selection moves to the item before";
  EXPECT_TRUE(page_->btnDel->Enabled());

  boxes.Answer(platform::MessageAnswer::No);
  page_->pmClear->Click();
  EXPECT_EQ(page_->ItemCount(), 1) << "No keeps the items";
  boxes.Answer(platform::MessageAnswer::Yes);
  page_->pmClear->Click();
  EXPECT_EQ(page_->ItemCount(), 0);
  ASSERT_NE(page_->Root(), nullptr) << "the root stays";
  EXPECT_FALSE(page_->btnSave->Enabled());
  EXPECT_FALSE(page_->btnDel->Enabled());
  // Clear stays enabled because the root is still in the tree, while the empty page at the start
  // of the test had it disabled.
  EXPECT_EQ(menu(), (std::vector<bool>{true, false, false, false, true}));
}

// The item text is already in the written form, so the same string can be compared with the tree
// after every save and load. The accented letter takes two bytes in the tree and one, E9, in the
// file.
TEST_F(ItemsPageTest, BindingFilesSaveAndLoadAppendingOnNo) {
  const std::string text = "Caf\xC3\xA9|CAFE|1|Integer|1|3||||||\r\nT|T|2|Float|||;|3||||\r\n";
  page_->ItemTextToTree(text);
  FileAnswers files;
  files.file = sandbox_.File("items.bnd");
  Click(*page_->btnSave);
  ASSERT_EQ(files.asked.size(), 1u);
  EXPECT_TRUE(files.asked[0].save);
  EXPECT_EQ(files.asked[0].filterIndex, 1);
  EXPECT_EQ(files.asked[0].defaultExt, "bnd");
  EXPECT_EQ(files.asked[0].initialDir, module_.ModulePath);
  EXPECT_EQ(ReadFile(files.file), "Caf\xE9|CAFE|1|Integer|1|3||||||\r\nT|T|2|Float|||;|3||||\r\n") << "ANSI";
  EXPECT_EQ(tree_->Hint(), text) << "the carrier was rewritten";

  MessageAnswers boxes(platform::MessageAnswer::No);
  Click(*page_->btnOpen);
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, "Are You want to clear a list before file loading?");
  EXPECT_FALSE(files.asked.back().save);
  EXPECT_EQ(files.asked.back().filterIndex, 1);
  // Yes would have cleared the list first; No appends the file's two items to the same two already
  // there.
  EXPECT_EQ(page_->ItemTextFromTree(), text + text) << "No doubles the list";

  boxes.Answer(platform::MessageAnswer::Yes);
  // The list is cleared as soon as the question is answered, before the file dialog opens, so
  // cancelling the file does not bring the items back.
  files.file.clear();  // the person cancels the file dialog: the clearing stays done
  Click(*page_->btnOpen);
  EXPECT_EQ(page_->ItemCount(), 0);
  EXPECT_FALSE(page_->btnSave->Enabled());

  files.file = sandbox_.File("items.bnd");
  boxes.asked.clear();
  Click(*page_->btnOpen);
  EXPECT_TRUE(boxes.asked.empty()) << "an empty list asks nothing";
  EXPECT_EQ(page_->ItemTextFromTree(), text);

  files.file = sandbox_.File("missing.bnd");
  // Answered No so that the list is not cleared first; otherwise the final check could not tell a
  // failed load from the clearing.
  boxes.Answer(platform::MessageAnswer::No);
  Click(*page_->btnOpen);
  EXPECT_EQ(boxes.asked.back().text, "Cannot open file \"" + files.file + "\".");
  EXPECT_EQ(page_->ItemTextFromTree(), text) << "the items stay";
}

// Follows a value the whole way: from the store into the tree, through an in-place edit, and back
// to the store on OK. The length goes from 5 to 7 and the data type from Float to Int64.
TEST_F(DialogTest, OkWritesTheTreeIntoItsCarrierAndEscapeEndsAnEditFirst) {
  Store("[Instance7.Common]\r\nParser config=Weight|W|1|Float|2|5|||||||%0D%0A\r\n");
  MessageAnswers boxes(platform::MessageAnswer::Ok);
  EXPECT_EQ(Run([](ui::options::OptionsDialog& d) {
              ui::options::ItemsPage& page = d.Items();
              EXPECT_TRUE(page.btnSave->Enabled()) << "refreshed when shown";
              Node& item = *page.Root()->Children().at(0);
              const auto* w = platform::posix::HeadlessWidget(d.Param->Handle());
              ASSERT_NE(w, nullptr);
              // The fields are the four common ones and, for a fixed item, the position and the
              // length, so index 5 is the length and index 2 the data type.
              ASSERT_EQ(w->treeItems.size(), 1u + 1u + 6u) << "root, item, fields";
              // The last number of a run is its anchor, with -1 for plain text such as the
              // description; a click on the 0 of the next line opens the value's editor.
              EXPECT_EQ(w->treeItems[1].runs.at(0), (platform::TreeRun{"Weight", true, false, -1}));
              EXPECT_EQ(w->treeItems[2].runs.at(1), (platform::TreeRun{"W", false, true, 0}));

              // The spin editor opens with its width and range; while it is
              // open the keys are its own, and the Escape that ends it does
              // not cancel the dialog.
              Node& length = *item.Children().at(5);
              d.Param->ClickParam(length, 0);
              EXPECT_TRUE(w->treeEditing);
              EXPECT_EQ(w->treeEdit.width, 45);
              EXPECT_EQ(w->treeEdit.max, 65535);
              EXPECT_FALSE(w->treeEdit.list);
              EXPECT_EQ(w->treeEdit.value, "5");
              EXPECT_FALSE(d.KeyPreview());
              Person(*d.Param).WidgetTreeEdited(length.Id(), 0, "7");
              // The value was already delivered by the line above; closing the editor is what
              // gives the keys back to the form.
              Person(*d.Param).WidgetEditorActive(false);
              EXPECT_TRUE(d.KeyPreview());
              KeyPress(d, ui::forms::key::Escape);
              EXPECT_EQ(d.ModalResult(), ui::forms::mrNone) << "the first Escape only ended the edit";

              d.Param->ClickParam(*item.Children().at(2), 0);  // the data types, as a list
              EXPECT_TRUE(w->treeEdit.list);
              EXPECT_EQ(w->treeEdit.width, 100);
              // The list of types ends in a bar, and splitting it must not produce an empty
              // eighteenth choice.
              EXPECT_EQ(w->treeEdit.choices.size(), 17u) << "the closing | adds no entry";
              EXPECT_EQ(w->treeEdit.choices.back(), "Currency");
              Person(*d.Param).WidgetTreeEdited(item.Children().at(2)->Id(), 0, "Int64");
              // OK is clicked while the list editor is still open. The chosen type is in the tree
              // already, so it is written all the same.
              Click(*d.btnOK);
            }),
            ui::forms::mrOk);
  EXPECT_EQ(Stored("Common", "Parser config"), "Weight|W|1|Int64|2|7||||||%0D%0A");
}

}  // namespace
}  // namespace vorlane::testing

namespace vorlane::testing {
namespace {

// The number written is the position of the type's name in the translated list, counted from 0:
// Getrennt is the third and is written as 2. A translation therefore has to keep the five names in
// the same order.
TEST_F(DialogTest, TheParserTypesFollowTheLanguageAndAreStillWrittenAsNumbers) {
  const std::string lng = sandbox_.File("vorlane.lng");
  WriteFile(lng,
            "Encoding=utf-8\n[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n"
            "EN:>None|Fixed position|Delimited|Default value|Regular expression\n"
            "DE:>Keiner|Feste Position|Getrennt|Vorgabe|Regul\xC3\xA4rer Ausdruck\n\n"
            "EN:>Item name\nDE:>Name\n\n");
  // Set before the dialog is made, so that the page reads the stored items with the German names
  // in place.
  module_.UseLanguageFile(lng);
  Store("[Instance7.Common]\r\nParser config=T|T|2|Float|||;|3||||%0D%0A\r\n");
  auto dialog = Make(13);
  ui::options::ItemsPage& page = dialog->Items();
  ui::forms::ParamTree::Node& item = *page.Root()->Children().at(0);
  // A search from position 0 backwards can match only at the start, so this checks that the label
  // begins with the translated name.
  EXPECT_EQ(item.Children().at(0)->Text().rfind("Name: ", 0), 0u) << item.Children().at(0)->Text();
  ui::forms::ParamTree::Node& type = *item.Children().at(1);
  EXPECT_EQ(dialog->Param->ParamValue(type, "parsertype"), "Getrennt");
  EXPECT_EQ(ui::forms::ParamAnchors(type.Text()).at(0).props, "Keiner|Feste Position|Getrennt|Vorgabe|Regul\xC3\xA4rer Ausdruck");
  EXPECT_EQ(page.ItemTextFromTree(), "T|T|2|Float|||;|3||||\r\n");

  dialog->Param->ClickParam(type, 0);
  Person(*dialog->Param).WidgetTreeEdited(type.Id(), 0, "Feste Position");
  Person(*dialog->Param).WidgetEditorActive(false);
  // Choosing the translated name for a fixed position writes 1, and the new fields start at
  // position 1 and length 1, just as with the English names.
  EXPECT_EQ(page.ItemTextFromTree(), "T|T|1|Float|1|1||||||\r\n");
}

// The same rule as for the filter grid, here with the item tree's own editor: the release after
// the edit is ignored once, and the next press and release cancel the dialog.
TEST_F(DialogTest, TheSecondEscapeAfterAnInPlaceEditCancels) {
  Store("[Instance7.Common]\r\nParser config=W|W|1|Float|2|5||||||%0D%0A\r\n");
  EXPECT_EQ(Run([](ui::options::OptionsDialog& d) {
              ui::forms::ParamTree::Node& length = *d.Items().Root()->Children().at(0)->Children().at(5);
              d.Param->ClickParam(length, 0);
              Person(d).WidgetKey(ui::forms::key::Escape, true);  // the editor's key: no preview while it is open
              Person(*d.Param).WidgetEditorActive(false);  // the editor closes on it
              Person(d).WidgetKey(ui::forms::key::Escape, false);
              EXPECT_EQ(d.ModalResult(), ui::forms::mrNone);
              KeyPress(d, ui::forms::key::Escape);
            }),
            ui::forms::mrCancel);
}

}  // namespace
}  // namespace vorlane::testing
