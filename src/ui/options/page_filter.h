// The options dialog's Filter page ("p_1_2"): the filter rules as a grid
// with drop-down columns, loaded from and saved to filter files, and the
// minimal interval between packets.
//
// Filter text (the carrier Filters.Hint): one rule per row, ended by CR LF,
// the four cells joined by "||", a drop-down cell as the position of its
// text among the column's entries (-1 when it is none of them).
// Filter files ("flt"): the rows as shown, in the ANSI code page, cells
// separated by a tab; a cell holding a tab, a line break or a double quote
// is quoted, with inner quotes doubled and line breaks as 0x0B.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/column_grid.h"
#include "ui/forms/controls.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {

class OptionsDialog;

// The grid's columns: Situation, Type, Expression and Action.
std::vector<ColumnGrid::Column> FilterColumns();

std::string FilterTextFromGrid(const ColumnGrid& grid);
// Cuts the grid to its header row and adds a row per non-blank line.
void FilterTextToGrid(std::string_view text, ColumnGrid& grid);

// The rows as a filter file's bytes, and a file's bytes as rows (text in the
// model is UTF-8).
std::string FilterFileText(const ColumnGrid& grid);
std::vector<StringList> ReadFilterFile(std::string_view bytes);

class FilterPage {
 public:
  FilterPage(OptionsDialog& dialog, Page& page);

  // Save needs a rule row, Delete also a current row below the header
  // (run after every change of the grid, as an add does).
  void UpdateButtons();
  void AddRule();
  void DeleteRule();
  void LoadFilterFile();
  void SaveFilterFile();
  // The file buttons keep to the right edge of their panel.
  void Layout();
  // A person's edit of a rule: a regular expression that does not compile
  // is refused with MsgRegExprError, as the item editor refuses one.
  bool ValidateCell(int32_t col, int32_t row, const std::string& text);

  Label* lblFilters = nullptr;
  Panel* pFilterButtons = nullptr;
  Button *btnAddFilter = nullptr, *btnDelFilter = nullptr;
  ImageButton *btnFilterOpen = nullptr, *btnFilterSave = nullptr;
  ColumnGrid* Filters = nullptr;
  Panel* pMinInt = nullptr;
  SpinEdit* spMinInt = nullptr;

 private:
  OptionsDialog& dialog_;
};

}  // namespace vorlane::ui::options
