// ColumnGrid: a grid of text cells below one fixed header row, each column
// edited in place with a plain edit or a drop-down list of its entries (the
// part of the grid pack's column grid the options dialog uses).  Shown by a
// cell-editing list view.
//
//   auto& grid = form.Create<ui::forms::ColumnGrid>("Filters", &page);
//   grid.SetGridColumns({{"Situation", 74, ui::forms::ColumnGrid::Editor::ComboList, {"Disabled", "Contains"}},
//                        {"Expression", 107, ui::forms::ColumnGrid::Editor::Edit, {}, /*stretch=*/true}});
//   grid.AddRow();                         // an empty row; row 0 is the header
//   grid.SetCell(0, 1, "Contains");        // column 0, row 1
//   grid.OnSelectCell = [](ui::forms::Component&) { ... };
//
// Cells hold the text shown, also in drop-down columns.  The current cell
// is never on the header while there are rows below it; with none it is
// row 0.  The property "Columns" holds the headers, "ComboItems" the
// drop-down entries of every drop-down column in column order (both are
// what the language translation changes).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/forms/control.h"

namespace vorlane::ui::forms {

class ColumnGrid : public Control {
 public:
  enum class Editor { Edit, ComboList };
  struct Column {
    std::string header;
    int32_t width = 64;
    Editor editor = Editor::Edit;
    StringList comboItems;
    bool stretch = false;  // takes the width the other columns leave
  };

  static constexpr std::string_view kComboItems = "ComboItems";

  ColumnGrid(std::string name, Control* parent);

  void SetGridColumns(std::vector<Column> columns);
  const std::vector<Column>& GridColumns() const { return columns_; }
  int32_t ColCount() const { return static_cast<int32_t>(columns_.size()); }
  // The drop-down entries of a column; empty for an edit column.
  StringList ComboItems(int32_t col) const;
  StringList AllComboItems() const;

  // Rows including the header row.
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()) + 1; }
  // Row 0 gives the headers; outside the grid, empty text.
  std::string Cell(int32_t col, int32_t row) const;
  void SetCell(int32_t col, int32_t row, std::string text);
  // An empty row at the end.
  void AddRow();
  // An empty row before `row` (at the end when row is past it).
  void InsertRow(int32_t row);
  void RemoveRow(int32_t row);
  // Cuts the grid to its header row.
  void ClearRows();

  int32_t Row() const { return row_; }
  int32_t Col() const { return col_; }
  // Moves the current cell (kept within the grid) and raises OnSelectCell.
  void SelectCell(int32_t col, int32_t row);

  // An in-place editor is open.
  bool Editing() const { return editing_; }
  // Ends an open in-place edit, taking its text when `commit`.
  void EndEditing(bool commit = true);

  // Insert adds a row and Delete removes the current one, outside an editor.
  bool KeyboardInsert = true, KeyboardDelete = true;

  Event OnSelectCell;   // the current cell moved, or the person selected a cell
  Event OnCellEdited;   // the person gave a cell new text
  // Asked before a person's new text goes into a cell; false keeps the old
  // text (the handler tells the person why).
  std::function<bool(int32_t col, int32_t row, const std::string& text)> OnValidateCell;
  Event OnRowsChanged;  // the person's keys added or removed a row
  Event OnEditorEnter, OnEditorExit;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::ListView; }
  unsigned WidgetStyles() const override;
  void PushAll() override;
  void PropertyChanged(std::string_view name) override;
  void WidgetCellSelected(int32_t row, int32_t col) override;
  void WidgetCellEdited(int32_t row, int32_t col, const std::string& text) override;
  void WidgetEditorActive(bool active) override;
  void WidgetGridKey(uint32_t key) override;

 private:
  void Normalize();
  void PushRows();
  void PushColumns();
  void PushCurrent();

  std::vector<Column> columns_;
  std::vector<StringList> rows_;
  int32_t row_ = 0, col_ = 0;
  bool editing_ = false;
};

}  // namespace vorlane::ui::forms
