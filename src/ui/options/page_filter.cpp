#include "ui/options/page_filter.h"

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "parser/filters.h"
#include "platform/widgets.h"
#include "base/thread_lists.h"
#include "ui/options/options_dialog.h"
#include "ui/options/page_parts.h"

namespace vorlane::ui::options {

namespace {

constexpr int32_t kHelp = 185;
constexpr FileType kFilterFiles{2, "flt"};
constexpr int32_t kSituation = 0, kExpression = 2;

bool NeedsQuotes(std::string_view cell) { return cell.find_first_of("\t\r\n\"") != std::string_view::npos; }

std::string Quoted(std::string_view cell) {
  std::string out = "\"";
  for (std::size_t i = 0; i < cell.size(); ++i) {
    char c = cell[i];
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\r' || c == '\n') {
      out += '\x0B';
      if (c == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One line of a filter file as cells.
StringList Cells(std::string_view line) {
  StringList cells;
  std::size_t i = 0;
  for (;;) {
    std::string cell;
    if (i < line.size() && line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cell += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        if (line[i] == '\x0B')
          cell += "\r\n";
        else
          cell += line[i];
      }
      std::size_t tab = line.find('\t', i);  // anything after the closing quote is dropped
      i = tab == std::string_view::npos ? line.size() : tab;
    } else {
      std::size_t tab = line.find('\t', i);
      std::size_t end = tab == std::string_view::npos ? line.size() : tab;
      cell.assign(line.substr(i, end - i));
      i = end;
    }
    cells.push_back(platform::AnsiToUtf8(cell));
    if (i >= line.size()) break;
    ++i;  // the tab
  }
  return cells;
}

}  // namespace

std::vector<ColumnGrid::Column> FilterColumns() {
  using E = ColumnGrid::Editor;
  // The drop-down columns have room for their entries' translations; the
  // expression takes the rest.
  return {{"Situation", 96, E::ComboList, {"Disabled", "Contains", "Not contains"}},
          {"Type", 70, E::ComboList, {"Text", "Reg. expr."}},
          {"Expression", 80, E::Edit, {}, true},
          {"Action", 72, E::ComboList, {"Ignore", "Parse"}}};
}

std::string FilterTextFromGrid(const ColumnGrid& grid) {
  std::string text;
  for (int32_t row = 1; row < grid.RowCount(); ++row) {
    for (int32_t col = 0; col < grid.ColCount(); ++col) {
      if (col > 0) text += "||";
      const std::string cell = grid.Cell(col, row);
      if (grid.GridColumns()[col].editor != ColumnGrid::Editor::ComboList) {
        text += cell;
        continue;
      }
      const StringList entries = grid.ComboItems(col);
      int32_t position = -1;
      for (std::size_t i = 0; i < entries.size() && position < 0; ++i)
        if (SameName(entries[i], cell)) position = static_cast<int32_t>(i);
      text += std::to_string(position);
    }
    text += "\r\n";
  }
  return text;
}

void FilterTextToGrid(std::string_view text, ColumnGrid& grid) {
  grid.ClearRows();
  for (std::string_view line : base::SplitLineViews(text)) {
    if (base::Trim(line).empty()) continue;
    grid.AddRow();
    const int32_t row = grid.RowCount() - 1;
    std::size_t start = 0;
    for (int32_t col = 0; col < grid.ColCount() && start != std::string_view::npos; ++col) {
      std::size_t sep = line.find("||", start);
      std::string_view field = base::Trim(line.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
      start = sep == std::string_view::npos ? sep : sep + 2;
      const StringList entries = grid.ComboItems(col);
      int32_t n = -1;
      if (!entries.empty() && base::ReadDecimal(field, n) && n >= 0 && n < static_cast<int32_t>(entries.size()))
        grid.SetCell(col, row, entries[n]);
      else
        grid.SetCell(col, row, std::string(field));
    }
  }
}

std::string FilterFileText(const ColumnGrid& grid) {
  std::string bytes;
  for (int32_t row = 1; row < grid.RowCount(); ++row) {
    for (int32_t col = 0; col < grid.ColCount(); ++col) {
      if (col > 0) bytes += '\t';
      const std::string cell = platform::Utf8ToAnsi(grid.Cell(col, row));
      bytes += NeedsQuotes(cell) ? Quoted(cell) : cell;
    }
    bytes += "\r\n";
  }
  return bytes;
}

std::vector<StringList> ReadFilterFile(std::string_view bytes) {
  std::vector<StringList> rows;
  for (std::string_view line : base::SplitLineViews(bytes))
    if (!line.empty()) rows.push_back(Cells(line));
  return rows;
}

FilterPage::FilterPage(OptionsDialog& dialog, Page& page) : dialog_(dialog) {
  page.SetHelpContext(kHelp);
  lblFilters = &dialog.Create<Label>("lblFilters", &page);
  lblFilters->SetCaption("Filter rules (data packets level)");
  lblFilters->SetBounds(0, 0, 0, 17);
  lblFilters->SetDock(Dock::Top);

  pFilterButtons = &dialog.Create<Panel>("pFilterButtons", &page);
  pFilterButtons->SetBounds(0, 0, 0, 30);
  pFilterButtons->SetDock(Dock::Top);
  // Wide: room for longer captions of a translation.
  btnAddFilter = &AddButton(dialog, *pFilterButtons, "btnAddFilter", "Add item", {0, 2, 110}, kHelp);
  btnDelFilter = &AddButton(dialog, *pFilterButtons, "btnDelFilter", "Delete item", {115, 2, 110}, kHelp);
  const FileButtons files = AddFileButtons(dialog, *pFilterButtons, "btnFilterOpen", "btnFilterSave", 2, kHelp);
  btnFilterOpen = files.open;
  btnFilterSave = files.save;

  pMinInt = &dialog.Create<Panel>("pMinInt", &page);
  pMinInt->SetBounds(0, 0, 0, 29);
  pMinInt->SetDock(Dock::Bottom);
  auto& lblMinInt = dialog.Create<Label>("lblMinInt", pMinInt);
  lblMinInt.SetCaption("Minimal interval between data packets (ms)");
  lblMinInt.SetBounds(0, 12, 220, 13);
  spMinInt = &dialog.Create<SpinEdit>("spMinInt", pMinInt);
  spMinInt->SetBounds(226, 8, 90, 21);
  spMinInt->SetRange(0, 9999999);
  spMinInt->SetHint(
      "Please, set this value if you want to get data packets from a continuous data flow at the specified moment only");
  spMinInt->SetHelpContext(kHelp);

  Filters = &dialog.Create<ColumnGrid>("Filters", &page);
  Filters->SetShowHint(false);  // the hint carries the filter rule text
  Filters->SetDock(Dock::Fill);
  Filters->SetGridColumns(FilterColumns());
  Filters->SetHelpContext(kHelp);

  btnAddFilter->OnClick = [this](Component&) { AddRule(); };
  btnDelFilter->OnClick = [this](Component&) { DeleteRule(); };
  btnFilterOpen->OnClick = [this](Component&) { LoadFilterFile(); };
  btnFilterSave->OnClick = [this](Component&) { SaveFilterFile(); };
  Filters->OnSelectCell = [this](Component&) { UpdateButtons(); };
  Filters->OnValidateCell = [this](int32_t col, int32_t row, const std::string& text) {
    return ValidateCell(col, row, text);
  };
  Filters->OnRowsChanged = [this](Component&) { UpdateButtons(); };
  pFilterButtons->OnResize = [this](Component&) { Layout(); };
  pMinInt->OnResize = [this, label = &lblMinInt](Component&) {
    spMinInt->SetBounds(pMinInt->ClientWidth() - spMinInt->Width(), spMinInt->Top(), spMinInt->Width(),
                        spMinInt->Height());
    // The label has all the width the spin edit leaves.
    label->SetBounds(label->Left(), label->Top(), std::max(0, spMinInt->Left() - 6 - label->Left()), label->Height());
  };
}

void FilterPage::UpdateButtons() {
  const bool rules = Filters->RowCount() > 1;
  btnFilterSave->SetEnabled(rules);
  btnDelFilter->SetEnabled(rules && Filters->Row() > 0);
}

void FilterPage::AddRule() {
  Filters->AddRow();
  UpdateButtons();
}

void FilterPage::DeleteRule() {
  if (Filters->RowCount() > 1) Filters->RemoveRow(Filters->Row());
  UpdateButtons();
}

void FilterPage::LoadFilterFile() {
  bool clear = false;
  if (Filters->RowCount() > 1) clear = dialog_.AskYesNo(dialog_.Msg("MsgClearBefore"));
  std::string bytes;
  if (!LoadFile(dialog_, *dialog_.OpenDialog, bytes, kFilterFiles)) return;
  Filters->EndEditing();
  if (clear) Filters->ClearRows();
  for (const StringList& cells : ReadFilterFile(bytes)) {
    Filters->AddRow();
    const int32_t row = Filters->RowCount() - 1;
    for (int32_t col = 0; col < Filters->ColCount() && col < static_cast<int32_t>(cells.size()); ++col)
      Filters->SetCell(col, row, cells[col]);
  }
  UpdateButtons();
}

void FilterPage::SaveFilterFile() {
  SaveFile(dialog_, *dialog_.SaveDialog, [this] {
    Filters->EndEditing();
    return FilterFileText(*Filters);
  }, kFilterFiles);
}

bool FilterPage::ValidateCell(int32_t col, int32_t row, const std::string& text) {
  constexpr int32_t kTypeCol = 1, kExpressionCol = 2;
  if (col != kTypeCol && col != kExpressionCol) return true;
  std::string cells[4];
  for (int32_t c = 0; c < 4; ++c) cells[c] = c == col ? text : Filters->Cell(c, row);
  // Compiled as the module compiles the rule: as an enabled regular
  // expression rule of the filter text.
  const std::string line = "1||1||" + platform::Utf8ToAnsi(cells[kExpressionCol]) + "||1";
  const StringList types = Filters->ComboItems(kTypeCol);
  if (types.size() <= parser::kMatchRegExpr || !SameName(types[parser::kMatchRegExpr], cells[kTypeCol])) return true;
  std::unique_ptr<parser::FilterRule> rule = parser::CompileFilterLine(line);
  if (!rule || rule->CompiledExpression.IsCompiled()) return true;
  dialog_.Warn(FormatText(dialog_.Msg("MsgRegExprError"),
                          {cells[kExpressionCol], parser::RegexCompileDetail(rule->CompiledExpression)}));
  return false;
}

void FilterPage::Layout() { PlaceFileButtons(*pFilterButtons, *btnFilterOpen, *btnFilterSave); }

}  // namespace vorlane::ui::options
