// The cell-editing list view: our panel holding a report list, a drop-down
// list and an edit, so that their notifications reach the widget's window
// procedure; and the keys a grid or a parameter tree takes before the
// dialog's own handling of Return, Escape and Tab.
#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/win32/widgets_win32_internal.h"

namespace vorlane::platform::win32_widgets {

namespace {

constexpr UINT kGridListId = 65101, kGridComboId = 65102, kGridEditId = 65103;
constexpr int kGridRowHeight = 18;

}  // namespace

void Win32Widget::CreateGrid() {
  const Rect& b = spec_.bounds;
  const int w = b.right - b.left, h = b.bottom - b.top;
  // The panel has to exist first, as the inner windows are placed on it.
  CreateHolder();
  grid_ = std::make_unique<GridWindows>();
  GridWindows& g = *grid_;
  const DWORD tab = (spec_.styles & style::kTabStop) ? WS_TABSTOP : 0;
  auto make = [&](DWORD ex, const wchar_t* cls, DWORD style, int height, UINT id) {
    return CreateInner(ex, cls, style, w, height, id);
  };
  // LVS_SHAREIMAGELISTS keeps the list from destroying its picture list, which GridWindows
  // destroys itself; without the style it would be freed twice.
  g.list = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW,
                WS_VISIBLE | tab | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, h, kGridListId);
  // The drop-down list and the edit are created without WS_VISIBLE and stay hidden until
  // BeginGridEdit places one of them over a cell.
  g.combo = make(0, L"COMBOBOX", WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, kComboDropHeight, kGridComboId);
  g.edit = make(0, L"EDIT", WS_BORDER | ES_AUTOHSCROLL, kGridRowHeight, kGridEditId);
  SendMessageW(g.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  g.rowHeight = ImageList_Create(1, kGridRowHeight, ILC_COLOR32, 1, 0);
  if (g.rowHeight) SendMessageW(g.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(g.rowHeight));
  g.bold = Ui().Font(FontSpec{"Tahoma", -11, true, kDefaultCharset});
  bounds_ = b;
  // Comes last because it sends fonts to all three windows and needs g.bold for the header.
  SetGridFont();
}

void Win32Widget::SetGridFont() {
  GridWindows& g = *grid_;
  HFONT font = font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (HWND h : {g.list, g.combo, g.edit}) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The list hands its font to the header; the header is bold.
  if (HWND header = reinterpret_cast<HWND>(SendMessageW(g.list, LVM_GETHEADER, 0, 0)))
    SendMessageW(header, WM_SETFONT, reinterpret_cast<WPARAM>(g.bold), TRUE);
}

void Win32Widget::SetGridColumns(const std::vector<GridColumn>& columns) {
  if (!grid_) return;
  GridWindows& g = *grid_;
  // An open edit is dropped before the columns change, since editCol and the choice of editor
  // refer to the old ones.
  EndGridEdit(false);
  g.columns = columns;
  // Deletes column 0 until the message fails, which means that none is left.
  while (SendMessageW(g.list, LVM_DELETECOLUMN, 0, 0)) {
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::wstring header = Wide(columns[i].header);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = columns[i].width;
    c.pszText = header.data();
    SendMessageW(g.list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  // Passes a copy: SetGridRows assigns to g.cells, and ShowCell can widen its rows while the
  // argument is still being read.
  SetGridRows(std::vector<std::vector<std::string>>(g.cells));
}

void Win32Widget::SetGridRows(const std::vector<std::vector<std::string>>& rows) {
  if (!grid_) return;
  GridWindows& g = *grid_;
  EndGridEdit(false);
  g.cells = rows;
  // While this is set, GridMessage does not report selection changes, so filling the list does not
  // look like the user choosing a row.
  g.setting = true;
  SendMessageW(g.list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(g.list, LVM_DELETEALLITEMS, 0, 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The insert message sets only the first column, and a row without cells gets a blank there.
    // ShowCell fills the others, with rows counted from 1, and widens a row that is too short.
    std::wstring first = Wide(rows[r].empty() ? std::string() : rows[r][0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(r);
    item.pszText = first.data();
    SendMessageW(g.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (std::size_t c = 1; c < g.columns.size(); ++c) g.ShowCell(static_cast<int32_t>(r + 1), static_cast<int32_t>(c));
  }
  SendMessageW(g.list, WM_SETREDRAW, TRUE, 0);
  g.setting = false;
  // Deleting the items lost the list's selection, but g.row and g.col were kept, so the current
  // cell is marked again.
  ShowGridCurrent();
  FitGridColumns();
  RethrowPending();
}

void Win32Widget::SetGridCurrent(int32_t row, int32_t col) {
  if (!grid_) return;
  // Rows count from 1 and 0 means none; columns count from 0. This is where the current cell is
  // stored, and no selection event is raised for it.
  grid_->row = row;
  grid_->col = col;
  ShowGridCurrent();
  RethrowPending();
}

void Win32Widget::ShowGridCurrent() {
  GridWindows& g = *grid_;
  g.setting = true;
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Item -1 addresses every item, so the old selection and focus are cleared wherever they were.
  SendMessageW(g.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  if (g.row >= 1) {
    LVITEMW current{};
    current.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    current.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(g.list, LVM_SETITEMSTATE, static_cast<WPARAM>(g.row - 1), reinterpret_cast<LPARAM>(&current));
    SendMessageW(g.list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(g.row - 1), FALSE);
  }
  g.setting = false;
  InvalidateRect(g.list, nullptr, FALSE);  // the current cell is drawn bold
}

void Win32Widget::FitGridColumns() {
  GridWindows& g = *grid_;
  RECT client;
  GetClientRect(g.list, &client);
  int fixed = 0;
  // An index equal to the number of columns means that no stretching column has been found. Only
  // the first one marked stretches; later ones count as fixed.
  std::size_t stretch = g.columns.size();
  for (std::size_t i = 0; i < g.columns.size(); ++i) {
    if (g.columns[i].stretch && stretch == g.columns.size())
      stretch = i;
    else
      fixed += g.columns[i].width;
  }
  for (std::size_t i = 0; i < g.columns.size(); ++i) {
    // The stretching column takes what the others leave, but not less than its own width. With
    // fixed columns of 80 and 60 and its own width 100, a client width of 300 gives it 160, and
    // one of 200 gives it 100 rather than 60.
    int width = i == stretch ? std::max<int>(g.columns[i].width, client.right - fixed) : g.columns[i].width;
    SendMessageW(g.list, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(width, 0));
  }
}

void Win32Widget::BeginGridEdit() {
  GridWindows& g = *grid_;
  // Does nothing if an edit is open already or if the current cell lies outside the rows and
  // columns.
  if (g.editing || g.row < 1 || g.row > static_cast<int32_t>(g.cells.size()) || g.col < 0 ||
      g.col >= static_cast<int32_t>(g.columns.size()))
    return;
  const int item = g.row - 1;
  SendMessageW(g.list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
  RECT r{};
  // LVM_GETSUBITEMRECT reads its arguments from the rectangle it fills: the column from top, the
  // part wanted from left. For column 0, LVIR_BOUNDS would give the whole row, so its label is
  // asked for instead.
  r.top = g.col;
  r.left = g.col == 0 ? LVIR_LABEL : LVIR_BOUNDS;
  if (!SendMessageW(g.list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r))) return;
  // The rectangle is relative to the list, but the editors lie on the panel.
  MapWindowPoints(g.list, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  const GridColumn& column = g.columns[static_cast<std::size_t>(g.col)];
  g.editRow = g.row;
  g.editCol = g.col;
  // Kept so that EndGridEdit can tell whether the text was changed.
  g.original = g.Cell(g.row, g.col);
  HWND editor = column.dropDown ? g.combo : g.edit;
  if (column.dropDown) {
    SendMessageW(g.combo, CB_RESETCONTENT, 0, 0);
    int selected = -1;
    for (std::size_t i = 0; i < column.choices.size(); ++i) {
      std::wstring choice = Wide(column.choices[i]);
      SendMessageW(g.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
      // Takes the first choice that matches the cell. With no match, selected stays -1 and the
      // drop-down list shows nothing.
      if (selected < 0 && base::SameText(column.choices[i], g.original)) selected = static_cast<int>(i);
    }
    SendMessageW(g.combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    SetWindowPos(g.combo, HWND_TOP, r.left, r.top - 1, r.right - r.left, kComboDropHeight, SWP_SHOWWINDOW);
  } else {
    settingText_ = true;
    SetWindowTextW(g.edit, Wide(g.original).c_str());
    settingText_ = false;
    SetWindowPos(g.edit, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
    SendMessageW(g.edit, EM_SETSEL, 0, -1);
  }
  // Set once the editor is filled and placed. Until then EndGridEdit returns at once, so
  // notifications from the preparation cannot close the edit.
  g.editing = true;
  SetFocus(editor);
  events_.WidgetEditorActive(true);
}

void Win32Widget::EndGridEdit(bool commit) {
  if (!grid_ || !grid_->editing) return;
  GridWindows& g = *grid_;
  // Cleared before anything else: hiding the editor and moving the focus send kill-focus
  // notifications, which lead back here through GridMessage and must find the edit closed.
  g.editing = false;
  const GridColumn* column = g.editCol < static_cast<int32_t>(g.columns.size())
                                 ? &g.columns[static_cast<std::size_t>(g.editCol)] : nullptr;
  const bool dropDown = column && column->dropDown;
  HWND editor = dropDown ? g.combo : g.edit;
  // A drop-down list with no selection leaves this as it is, so it counts as unchanged.
  std::string text = g.original;
  if (dropDown) {
    LRESULT selected = SendMessageW(g.combo, CB_GETCURSEL, 0, 0);
    if (selected >= 0 && static_cast<std::size_t>(selected) < column->choices.size())
      text = column->choices[static_cast<std::size_t>(selected)];
  } else {
    text = Narrow(WindowText(g.edit));
  }
  // The focus returns to the list only if the editor still has it. If the user has gone to another
  // control, it stays there.
  const bool focused = GetFocus() == editor;
  ShowWindow(editor, SW_HIDE);
  if (focused) SetFocus(g.list);
  const bool changed = commit && text != g.original && g.editRow <= static_cast<int32_t>(g.cells.size());
  if (changed) {
    g.Cell(g.editRow, g.editCol) = text;
    g.ShowCell(g.editRow, g.editCol);
    // The cell is stored and shown before the event, so a handler that looks at the grid finds the
    // new text. Cancelling or leaving the text unchanged raises no such event.
    events_.WidgetCellEdited(g.editRow, g.editCol, text);
  }
  events_.WidgetEditorActive(false);
  RethrowPending();
}

bool Win32Widget::PreTranslate(const MSG& msg) {
  if (tree_ && msg.message == WM_KEYDOWN) {
    TreeWindows& t = *tree_;
    // Return in the tree is reported as an event. In one of its editors Return commits and Escape
    // cancels, as in the grid; other keys are left to the dialog.
    if (msg.hwnd == t.tree && msg.wParam == VK_RETURN) {
      events_.WidgetTreeReturn();
      return true;
    }
    const bool inEditor = msg.hwnd == t.spin || msg.hwnd == t.list;
    if (inEditor && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
      EndTreeEdit(msg.wParam == VK_RETURN);
      return true;
    }
    return false;
  }
  if (!grid_ || msg.message != WM_KEYDOWN) return false;
  GridWindows& g = *grid_;
  const WPARAM key = msg.wParam;
  if (msg.hwnd == g.list) {
    switch (key) {
      case VK_F2:
      case VK_RETURN:
        BeginGridEdit();
        return true;
      case VK_LEFT:
      case VK_RIGHT: {
        // The new column is only reported; g.col changes when SetGridCurrent is called. At the
        // first or last column nothing is reported, but the key is still taken, so the list does
        // not scroll sideways.
        const int32_t col = g.col + (key == VK_LEFT ? -1 : 1);
        if (g.row >= 1 && col >= 0 && col < static_cast<int32_t>(g.columns.size())) events_.WidgetCellSelected(g.row, col);
        return true;
      }
      case VK_INSERT:
      case VK_DELETE:
        events_.WidgetGridKey(static_cast<uint32_t>(key));
        return true;
      default:
        return false;
    }
  }
  if (!g.editing || (msg.hwnd != g.edit && msg.hwnd != g.combo)) return false;
  if (msg.hwnd == g.combo && SendMessageW(g.combo, CB_GETDROPPEDSTATE, 0, 0)) return false;  // the open list's keys
  // Other keys, Tab among them, go on to the dialog. Return then commits the edit and Escape drops
  // it.
  if (key != VK_RETURN && key != VK_ESCAPE) return false;
  EndGridEdit(key == VK_RETURN);
  return true;
}

// Handles what the inner windows send to the panel. True means that the message was dealt with;
// result is filled in only for custom drawing.
bool Win32Widget::GridMessage(UINT m, WPARAM w, LPARAM l, LRESULT& result) {
  GridWindows& g = *grid_;
  switch (m) {
    case WM_SIZE:
      EndGridEdit(true);  // its cell moves
      MoveWindow(g.list, 0, 0, LOWORD(l), HIWORD(l), TRUE);
      FitGridColumns();
      return false;
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(l);
      if (from != g.combo && from != g.edit) return false;
      const UINT code = HIWORD(w);
      // Both closing the drop-down list and leaving an editor commit. When one follows the other,
      // the second finds no open edit and does nothing.
      if ((from == g.combo && (code == CBN_CLOSEUP || code == CBN_KILLFOCUS)) || (from == g.edit && code == EN_KILLFOCUS))
        EndGridEdit(true);
      return true;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(l);
      if (n->hwndFrom != g.list) return false;
      switch (n->code) {
        case NM_CLICK:
        case NM_DBLCLK: {
          // A click selects a cell; a second click on it, or a double click, edits it.
          const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(l);
          LVHITTESTINFO hit{};
          hit.pt = activate->ptAction;
          SendMessageW(g.list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
          // The click was not on a row, so the current cell stays.
          if (hit.iItem < 0) return true;
          // List items count from 0 and grid rows from 1: item 2 is row 3. The comparison comes
          // before the event, whose handler may move the current cell.
          const bool again = hit.iItem + 1 == g.row && hit.iSubItem == g.col;
          if (!again) events_.WidgetCellSelected(hit.iItem + 1, hit.iSubItem);
          if (again || n->code == NM_DBLCLK) {
            BeginGridEdit();
            // BeginGridEdit may have refused, so g.editing is tested before the list is dropped
            // open. Only the mouse opens it at once; F2 and Return just show the editor.
            if (g.editing && g.columns[static_cast<std::size_t>(g.col)].dropDown)
              SendMessageW(g.combo, CB_SHOWDROPDOWN, TRUE, 0);
          }
          return true;
        }
        case LVN_ITEMCHANGED: {
          const auto* change = reinterpret_cast<const NMLISTVIEW*>(l);
          // Reports a row newly selected by the user, for instance with the up and down keys, and
          // keeps the column. Changes made by the program and the row that is already current are
          // left out.
          if (!g.setting && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED) &&
              change->iItem + 1 != g.row)
            events_.WidgetCellSelected(change->iItem + 1, g.col);
          return true;
        }
        case LVN_BEGINSCROLL:
          // Scrolling would move the cell away from under its editor, so the edit is committed
          // first.
          EndGridEdit(true);
          return true;
        case NM_CUSTOMDRAW: {
          auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(l);
          switch (draw->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
              // Custom drawing goes down in steps: the list asks about each item only after this
              // answer, and about each cell only after the next one.
              result = CDRF_NOTIFYITEMDRAW;
              return true;
            case CDDS_ITEMPREPAINT:
              result = CDRF_NOTIFYSUBITEMDRAW;
              return true;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
              const bool current = static_cast<int32_t>(draw->nmcd.dwItemSpec) + 1 == g.row && draw->iSubItem == g.col;
              HFONT font = font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
              // A font is selected for every cell, not just the bold one, because the device
              // context would carry the bold font on to the cells drawn next. CDRF_NEWFONT tells
              // the list that the font was changed.
              SelectObject(draw->nmcd.hdc, current ? g.bold : font);
              result = CDRF_NEWFONT;
              return true;
            }
            default:
              result = CDRF_DODEFAULT;
              return true;
          }
        }
        default:
          return false;
      }
    }
    default:
      return false;
  }
}

}  // namespace vorlane::platform::win32_widgets
