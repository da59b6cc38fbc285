#include "ui/forms/column_grid.h"

#include <algorithm>

namespace vorlane::ui::forms {

ColumnGrid::ColumnGrid(std::string name, Control* parent) : Control(ComponentKind::ListView, std::move(name), parent) {
  Declare(prop::Columns, StringList());
  Declare(kComboItems, StringList());
  SetTabStop(true);
}

unsigned ColumnGrid::WidgetStyles() const { return Control::WidgetStyles() | platform::style::kCellEditing; }

void ColumnGrid::SetGridColumns(std::vector<Column> columns) {
  columns_ = std::move(columns);
  for (auto& row : rows_) row.resize(columns_.size());
  StringList headers;
  for (const auto& c : columns_) headers.push_back(c.header);
  Store(prop::Columns, headers);
  Store(kComboItems, AllComboItems());
  Normalize();
  PushColumns();
  PushRows();
}

StringList ColumnGrid::AllComboItems() const {
  StringList all;
  for (const auto& c : columns_)
    if (c.editor == Editor::ComboList) all.insert(all.end(), c.comboItems.begin(), c.comboItems.end());
  return all;
}

StringList ColumnGrid::ComboItems(int32_t col) const {
  if (col < 0 || col >= ColCount() || columns_[col].editor != Editor::ComboList) return {};
  return columns_[col].comboItems;
}

std::string ColumnGrid::Cell(int32_t col, int32_t row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return {};
  return row == 0 ? columns_[col].header : rows_[row - 1][col];
}

void ColumnGrid::SetCell(int32_t col, int32_t row, std::string text) {
  if (col < 0 || col >= ColCount() || row < 1 || row >= RowCount()) return;
  rows_[row - 1][col] = std::move(text);
  PushRows();
}

void ColumnGrid::AddRow() { InsertRow(RowCount()); }

void ColumnGrid::InsertRow(int32_t row) {
  row = std::clamp(row, 1, RowCount());
  rows_.insert(rows_.begin() + (row - 1), StringList(columns_.size()));
  Normalize();
  PushRows();
}

void ColumnGrid::RemoveRow(int32_t row) {
  if (row < 1 || row >= RowCount()) return;
  EndEditing(false);
  rows_.erase(rows_.begin() + (row - 1));
  Normalize();
  PushRows();
}

void ColumnGrid::ClearRows() {
  EndEditing(false);
  rows_.clear();
  Normalize();
  PushRows();
}

void ColumnGrid::SelectCell(int32_t col, int32_t row) {
  row_ = row;
  col_ = col;
  Normalize();
  PushCurrent();
  if (OnSelectCell) OnSelectCell(*this);
}

void ColumnGrid::EndEditing(bool commit) {
  if (!editing_) return;
  if (platform::Widget* w = GetWidget()) w->EndGridEdit(commit);  // reports the text, then the close
  if (editing_) WidgetEditorActive(false);
}

void ColumnGrid::Normalize() {
  row_ = std::clamp(row_, 0, RowCount() - 1);
  if (row_ == 0 && RowCount() > 1) row_ = 1;  // the header is fixed
  col_ = std::clamp(col_, 0, std::max(ColCount() - 1, 0));
}

void ColumnGrid::PushColumns() {
  platform::Widget* w = GetWidget();
  if (!w) return;
  std::vector<platform::GridColumn> cols;
  for (const auto& c : columns_)
    cols.push_back({c.header, c.width, c.stretch, c.editor == Editor::ComboList, c.comboItems});
  w->SetGridColumns(cols);
}

void ColumnGrid::PushRows() {
  if (platform::Widget* w = GetWidget()) w->SetGridRows(rows_);
  PushCurrent();
}

void ColumnGrid::PushCurrent() {
  if (platform::Widget* w = GetWidget()) w->SetGridCurrent(row_, col_);
}

void ColumnGrid::PushAll() {
  Control::PushAll();
  PushColumns();
  PushRows();
}

void ColumnGrid::PropertyChanged(std::string_view name) {
  if (SameName(name, prop::Columns)) {
    // New headers (a translation, say) keep the columns' editors.
    StringList headers = GetStrings(prop::Columns);
    for (std::size_t i = 0; i < columns_.size() && i < headers.size(); ++i) columns_[i].header = headers[i];
    PushColumns();
    return;
  }
  if (SameName(name, kComboItems)) {
    // New wording of the entries, column by column; cells showing an entry
    // show its new wording, so a cell still names its entry's position.
    StringList all = GetStrings(kComboItems);
    std::size_t at = 0;
    for (std::size_t col = 0; col < columns_.size(); ++col) {
      Column& c = columns_[col];
      if (c.editor != Editor::ComboList) continue;
      for (std::size_t i = 0; i < c.comboItems.size() && at < all.size(); ++i, ++at) {
        for (auto& row : rows_)
          if (row[col] == c.comboItems[i]) row[col] = all[at];
        c.comboItems[i] = all[at];
      }
    }
    PushColumns();
    PushRows();
    return;
  }
  Control::PropertyChanged(name);
}

void ColumnGrid::WidgetCellSelected(int32_t row, int32_t col) { SelectCell(col, row); }

void ColumnGrid::WidgetCellEdited(int32_t row, int32_t col, const std::string& text) {
  if (col < 0 || col >= ColCount() || row < 1 || row >= RowCount()) return;
  if (OnValidateCell && !OnValidateCell(col, row, text)) {
    PushRows();  // the widget shows the refused text: put the old one back
    return;
  }
  rows_[row - 1][col] = text;
  if (OnCellEdited) OnCellEdited(*this);
}

void ColumnGrid::WidgetEditorActive(bool active) {
  if (active == editing_) return;
  editing_ = active;
  Event& e = active ? OnEditorEnter : OnEditorExit;
  if (e) e(*this);
}

void ColumnGrid::WidgetGridKey(uint32_t key) {
  if (editing_) return;
  if (key == key::Insert && KeyboardInsert) {
    InsertRow(row_ == 0 ? RowCount() : row_);  // the new row becomes the current one
  } else if (key == key::Delete && KeyboardDelete && row_ >= 1) {
    RemoveRow(row_);
  } else {
    return;
  }
  if (OnRowsChanged) OnRowsChanged(*this);
}

}  // namespace vorlane::ui::forms
