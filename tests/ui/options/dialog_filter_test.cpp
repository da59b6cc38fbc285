// The Filter page: the grid as filter text and back, the filter files, and
// the states of its buttons.
#include <gtest/gtest.h>

#include "platform/posix/headless_widgets.h"
#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

using Rows = std::vector<ui::forms::StringList>;

class FilterPageTest : public DialogTest {
 protected:
  // Runs before each test, so every one starts with a new dialog and an empty grid. The page and
  // grid pointers lead into the dialog and are valid as long as it lives.
  void SetUp() override {
    dialog_ = Make(12);
    page_ = &dialog_->Filter();
    grid_ = page_->Filters;
  }
  // Row 0 holds the headers, so the rules begin at row 1 and a grid without rules has a row count
  // of 1. Cells are addressed by column first, then row.
  Rows Cells() const {
    Rows rows;
    for (int32_t r = 1; r < grid_->RowCount(); ++r) {
      ui::forms::StringList row;
      for (int32_t c = 0; c < grid_->ColCount(); ++c) row.push_back(grid_->Cell(c, r));
      rows.push_back(row);
    }
    return rows;
  }
  // Each given row needs a cell for every column, since it is indexed without a check. A row is
  // added first and then filled as the last one.
  void Fill(const Rows& rows) {
    grid_->ClearRows();
    for (const auto& row : rows) {
      grid_->AddRow();
      for (int32_t c = 0; c < grid_->ColCount(); ++c) grid_->SetCell(c, grid_->RowCount() - 1, row[c]);
    }
  }
  bool SaveEnabled() const { return page_->btnFilterSave->Enabled(); }
  bool DeleteEnabled() const { return page_->btnDelFilter->Enabled(); }

  std::unique_ptr<ui::options::OptionsDialog> dialog_;
  ui::options::FilterPage* page_ = nullptr;
  ui::forms::ColumnGrid* grid_ = nullptr;
};

TEST_F(FilterPageTest, AnUntouchedRowIsMinusOnesAndReadsBackAsThem) {
  Click(*page_->btnAddFilter);
  EXPECT_EQ(ui::options::FilterTextFromGrid(*grid_), "-1||-1||||-1\r\n");
  // "-1" names no entry of a list, so it is shown as it stands, and such a cell is written as -1
  // again. The round trip therefore settles on the same text.
  ui::options::FilterTextToGrid("-1||-1||||-1\r\n", *grid_);
  EXPECT_EQ(Cells(), (Rows{{"-1", "-1", "", "-1"}}));
  EXPECT_EQ(ui::options::FilterTextFromGrid(*grid_), "-1||-1||||-1\r\n");
}

TEST_F(FilterPageTest, FilterTextAndGridConvertBothWays) {
  struct Case {
    const char* text;
    Rows cells;
    const char* written;
  };
  // A rule is one line of four fields, where the first, second and fourth are numbers of list
  // entries. Blanks around fields and blank lines are dropped, a missing fourth field leaves an
  // empty cell, and a fifth is ignored. An unknown number such as 3 or 9 stays visible in the grid
  // but is written back as -1.
  const Case cases[] = {
      {"1||0||ERR||0", {{"Contains", "Text", "ERR", "Ignore"}}, "1||0||ERR||0\r\n"},
      {"2||1||^A[0-9]+$||1\r\n0||0||x||1", {{"Not contains", "Reg. expr.", "^A[0-9]+$", "Parse"}, {"Disabled", "Text", "x", "Parse"}},
       "2||1||^A[0-9]+$||1\r\n0||0||x||1\r\n"},
      {"  1 ||  0|| a b  ||1  \n\n   \r1||0||y", {{"Contains", "Text", "a b", "Parse"}, {"Contains", "Text", "y", ""}},
       "1||0||a b||1\r\n1||0||y||-1\r\n"},
      {"3||0||z||9", {{"3", "Text", "z", "9"}}, "-1||0||z||-1\r\n"},
      {"1||0||a[7C]b||0||extra", {{"Contains", "Text", "a[7C]b", "Ignore"}}, "1||0||a[7C]b||0\r\n"},
      {"", {}, ""},
  };
  // The same grid serves all cases, so each conversion also has to clear the rows of the one
  // before; the empty text at the end checks just that.
  for (const Case& c : cases) {
    ui::options::FilterTextToGrid(c.text, *grid_);
    EXPECT_EQ(Cells(), c.cells) << c.text;
    EXPECT_EQ(ui::options::FilterTextFromGrid(*grid_), c.written) << c.text;
  }
  Fill({{"contains", "REG. EXPR.", "q", "parse"}});
  EXPECT_EQ(ui::options::FilterTextFromGrid(*grid_), "1||1||q||1\r\n") << "entries compare without regard to case";
}

TEST_F(FilterPageTest, ButtonsFollowTheRows) {
  EXPECT_FALSE(SaveEnabled());
  EXPECT_FALSE(DeleteEnabled());
  Click(*page_->btnAddFilter);
  Click(*page_->btnAddFilter);
  EXPECT_TRUE(SaveEnabled());
  EXPECT_TRUE(DeleteEnabled());
  // Two rules and the header row.
  EXPECT_EQ(grid_->RowCount(), 3);
  Click(*page_->btnDelFilter);
  Click(*page_->btnDelFilter);
  EXPECT_EQ(grid_->RowCount(), 1);
  EXPECT_FALSE(SaveEnabled());
  EXPECT_FALSE(DeleteEnabled());
  Click(*page_->btnDelFilter);  // nothing left to delete
  EXPECT_EQ(grid_->RowCount(), 1);

  // The person's keys add and remove rows too.
  Person(*grid_).WidgetGridKey(ui::forms::key::Insert);
  EXPECT_EQ(grid_->RowCount(), 2);
  EXPECT_TRUE(DeleteEnabled());
  // While the cell editor is open the Delete key belongs to the text in it, so the row must stay.
  Person(*grid_).WidgetEditorActive(true);
  Person(*grid_).WidgetGridKey(ui::forms::key::Delete);
  EXPECT_EQ(grid_->RowCount(), 2) << "not while a cell is edited";
  Person(*grid_).WidgetEditorActive(false);
  Person(*grid_).WidgetGridKey(ui::forms::key::Delete);
  EXPECT_EQ(grid_->RowCount(), 1);
  EXPECT_FALSE(SaveEnabled());
}

TEST_F(FilterPageTest, FilterFilesRoundTripAndAppendOnNo) {
  // The rows cover what a tab-separated file could damage: a tab and quotes inside a cell, a line
  // break, letters outside ASCII, and a row with nothing in it.
  const Rows rows = {{"Contains", "Text", "ERR", "Ignore"},
                     {"Not contains", "Reg. expr.", "a\tb \"q\"", "Parse"},
                     {"Contains", "Text", "line one\r\nline two", "Parse"},
                     {"Disabled", "Text", "\xC3\xA9t\xC3\xA9", ""},
                     {"", "", "", ""}};
  Fill(rows);
  FileAnswers files;
  files.file = sandbox_.File("rules.flt");
  Click(*page_->btnFilterSave);
  ASSERT_EQ(files.asked.size(), 1u);
  EXPECT_TRUE(files.asked[0].save);
  EXPECT_EQ(files.asked[0].filterIndex, 2);
  EXPECT_EQ(files.asked[0].defaultExt, "flt");
  EXPECT_EQ(files.asked[0].initialDir, module_.ModulePath);
  EXPECT_TRUE(files.asked[0].overwritePrompt);
  const std::string bytes = ReadFile(files.file);
  EXPECT_EQ(bytes.substr(0, bytes.find("\r\n") + 2), "Contains\tText\tERR\tIgnore\r\n") << "plain cells unquoted";
  // A cell with a tab or quotes is enclosed in quotes, and the quotes inside it are doubled.
  EXPECT_NE(bytes.find("\"a\tb \"\"q\"\"\""), std::string::npos);
  // A line break inside a cell is stored as the single byte 0B, so that one line of the file
  // remains one row. Loading turns it back into CR LF.
  EXPECT_NE(bytes.find("\"line one\x0Bline two\""), std::string::npos);
  EXPECT_NE(bytes.find("\xE9t\xE9"), std::string::npos) << "in the ANSI code page";

  grid_->ClearRows();
  // The answer is No from the start, so the first load would append if it asked. The empty grid
  // makes the question needless.
  MessageAnswers answers(platform::MessageAnswer::No);
  Click(*page_->btnFilterOpen);
  EXPECT_TRUE(answers.asked.empty()) << "an empty grid asks nothing";
  EXPECT_EQ(Cells(), rows);
  EXPECT_EQ(files.asked.back().filterIndex, 2);
  EXPECT_FALSE(files.asked.back().save);

  Click(*page_->btnFilterOpen);
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0].text, "Are You want to clear a list before file loading?");
  EXPECT_EQ(answers.asked[0].caption, "Attention");
  EXPECT_EQ(answers.asked[0].buttons, platform::MessageButtons::YesNo);
  // The header and twice five rows give 11.
  EXPECT_EQ(grid_->RowCount(), 1 + 2 * static_cast<int32_t>(rows.size())) << "No appends";

  answers.Answer(platform::MessageAnswer::Yes);
  Click(*page_->btnFilterOpen);
  EXPECT_EQ(Cells(), rows) << "Yes replaces";
  // Loading changes the grid alone. The hint that carries the filter text is written when the
  // dialog is confirmed.
  EXPECT_EQ(ui::forms::GetPath(*dialog_, "Filters.Hint"), ui::forms::PropertyValue(std::string()))
      << "a file does not change the carrier";
}

TEST_F(FilterPageTest, FilterFileLinesOfOtherShapes) {
  // A blank line gives no row, and the last line counts without a line end. The reader returns as
  // many cells as it finds, here one, five and three; fitting them to the grid is left to the
  // loading step.
  EXPECT_EQ(ui::options::ReadFilterFile("Contains\r\n\r\nParse\tText\tx\tIgnore\tmore\nA\t\"q\"\"\"\tz"),
            (Rows{{"Contains"}, {"Parse", "Text", "x", "Ignore", "more"}, {"A", "q\"", "z"}}));
  WriteFile(sandbox_.File("short.flt"), "Contains\r\nParse\tText\tx\tIgnore\tmore\r\n");
  FileAnswers files;
  files.file = sandbox_.File("short.flt");
  Click(*page_->btnFilterOpen);
  // The short line is filled up with empty cells and the fifth cell of the long one is dropped,
  // because the grid has four columns.
  EXPECT_EQ(Cells(), (Rows{{"Contains", "", "", ""}, {"Parse", "Text", "x", "Ignore"}}));
}

TEST_F(FilterPageTest, AFileThatCannotBeReadOrWrittenIsReported) {
  Fill({{"Contains", "Text", "keep", "Parse"}});
  MessageAnswers answers(platform::MessageAnswer::No);
  FileAnswers files;
  files.file = sandbox_.File("missing.flt");
  Click(*page_->btnFilterOpen);
  // The grid has a row, so the question about clearing comes first and the failure is the second
  // message. The row survives the failed load.
  ASSERT_EQ(answers.asked.size(), 2u);
  EXPECT_EQ(answers.asked[1].text, "Cannot open file \"" + files.file + "\".");
  EXPECT_EQ(answers.asked[1].icon, platform::MessageIcon::Warning);
  EXPECT_EQ(Cells(), (Rows{{"Contains", "Text", "keep", "Parse"}}));

  files.file = sandbox_.File("no-such-folder/out.flt");
  Click(*page_->btnFilterSave);
  ASSERT_EQ(answers.asked.size(), 3u);
  // Compares the beginning only, as the message may go on after the file name.
  EXPECT_EQ(answers.asked[2].text.rfind("Cannot create file \"" + files.file + "\".", 0), 0u) << answers.asked[2].text;

  files.file.clear();  // the person cancels the file dialog
  Click(*page_->btnFilterOpen);
  EXPECT_EQ(Cells(), (Rows{{"Contains", "Text", "keep", "Parse"}}));
}

TEST_F(FilterPageTest, ABadRegularExpressionIsRefusedOnEntry) {
  // The second rule holds a lone parenthesis, which is no valid pattern but is allowed because the
  // rule is plain text.
  Fill({{"Contains", "Reg. expr.", "T=([0-9]+)", "Parse"}, {"Contains", "Text", "(", "Ignore"}});
  MessageAnswers boxes(platform::MessageAnswer::Ok);
  const std::string refused =
      "An invalid regular expression T=([0-9]+ [missing closing parenthesis at 10]. Please, use valid regexp syntax.";
  // The edit names row and then column, the other way round from Cell. The new text has nine
  // characters, and the error is reported at 10, just past its end.
  Person(*grid_).WidgetCellEdited(1, 2, "T=([0-9]+");
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, refused);
  EXPECT_EQ(boxes.asked[0].icon, platform::MessageIcon::Warning);
  EXPECT_EQ(grid_->Cell(2, 1), "T=([0-9]+)") << "the rule keeps its expression";
  // A text rule may hold any text; making it a pattern is refused the same way.
  Person(*grid_).WidgetCellEdited(2, 2, "[");
  EXPECT_EQ(boxes.asked.size(), 1u);
  Person(*grid_).WidgetCellEdited(2, 1, "Reg. expr.");
  ASSERT_EQ(boxes.asked.size(), 2u);
  // The change of kind is undone, because the "[" entered before would not be a valid pattern. The
  // expression was acceptable only as text.
  EXPECT_EQ(grid_->Cell(1, 2), "Text");
  Person(*grid_).WidgetCellEdited(1, 2, "T=([0-9]+) OK");
  EXPECT_EQ(boxes.asked.size(), 2u);
  EXPECT_EQ(grid_->Cell(2, 1), "T=([0-9]+) OK");
}

TEST_F(DialogTest, OkWritesTheGridIntoItsCarrier) {
  // In the stored setting the line break that ends a rule is written as %0D%0A.
  Store("[Instance7.Common]\r\nFilter=1||0||ERR||0%0D%0A\r\n");
  Run([](ui::options::OptionsDialog& d) {
    ui::forms::ColumnGrid& grid = *d.Filter().Filters;
    EXPECT_EQ(grid.Cell(2, 1), "ERR");
    EXPECT_TRUE(d.Filter().btnFilterSave->Enabled());
    Click(*d.Filter().btnAddFilter);
    // Row 2 is the rule just added. Its first two columns are left untouched, which is why the
    // stored rule begins with -1||-1.
    Person(grid).WidgetCellSelected(2, 3);
    Person(grid).WidgetEditorActive(true);
    Person(grid).WidgetCellEdited(2, 3, "Parse");
    Person(grid).WidgetCellEdited(2, 2, "OK");
    Click(*d.btnOK);  // the open edit is taken first
    const auto* w = platform::posix::HeadlessWidget(grid.Handle());
    EXPECT_EQ(w->gridEditsCommitted, 1);
  });
  // The rule from the settings comes through unchanged and the new one follows it, each with its
  // own encoded line end.
  EXPECT_EQ(Stored("Common", "Filter"), "1||0||ERR||0%0D%0A-1||-1||OK||1%0D%0A");
}

}  // namespace
}  // namespace vorlane::testing
