// Win32 backend of the user interface: one native window per widget, the
// module's own window classes and one window procedure for all of them.
// This file makes the windows, passes on the plain controls' notifications
// and holds the window procedure; the canvas, the shared resources, the
// grid, the parameter tree and the modal loop with the standard dialogs
// have files of their own beside it (see widgets_win32_internal.h).  Every
// window is created inside the module's activation context, so the host's
// own windows keep their look.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/widgets_win32_internal.h"

namespace vorlane::platform::win32_widgets {

namespace {

// The module's control with this identifier anywhere below `top`.
struct IdSearch {
  UINT id;
  HWND found;
};

BOOL CALLBACK MatchId(HWND c, LPARAM p) {
  auto* search = reinterpret_cast<IdSearch*>(p);
  // Windows without our property are passed over, so an inner window of a system control or one of
  // the host's with the same number is not taken. TRUE goes on with the search, FALSE ends it.
  if (static_cast<UINT>(GetDlgCtrlID(c)) != search->id || !Win32Widget::From(c)) return TRUE;
  search->found = c;
  return FALSE;
}

}  // namespace

// Looks through all levels below `top` and gives the first match, or null when there is none.
HWND FindById(HWND top, UINT id) {
  IdSearch search{id, nullptr};
  EnumChildWindows(top, MatchId, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void Win32Widget::Create() {
  ActivationScope scope;
  if (spec_.cls == WidgetClass::ListView && (spec_.styles & style::kCellEditing)) {
    CreateGrid();
    return;
  }
  if (spec_.cls == WidgetClass::ParamTree) {
    CreateTree();
    return;
  }
  const Rect& b = spec_.bounds;
  int x = b.left, y = b.top, w = b.right - b.left, h = b.bottom - b.top;
  HWND parent = reinterpret_cast<HWND>(spec_.parent);
  HMENU id = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(spec_.id));
  DWORD child = WS_CHILD | WS_CLIPSIBLINGS | ((spec_.styles & style::kTabStop) ? WS_TABSTOP : 0);
  const wchar_t* cls = nullptr;
  DWORD style = child, ex = 0;
  switch (spec_.cls) {
    case WidgetClass::Form: {
      FormStyles(spec_.styles, style, ex);
      hwnd_ = CreateWindowExW(ex, kFormClass, L"", style, x, y, w, h, reinterpret_cast<HWND>(spec_.owner), nullptr,
                              ThisModule(), nullptr);
      if (IconHandle icon = FormIcon(); hwnd_ && icon) {
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, static_cast<LPARAM>(icon));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, static_cast<LPARAM>(icon));
      }
      break;
    }
    case WidgetClass::Panel:
    case WidgetClass::GroupBox:
    case WidgetClass::Scroller:
      hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", child | WS_CLIPCHILDREN, x, y, w, h, parent, id,
                              ThisModule(), nullptr);
      if (spec_.cls == WidgetClass::Scroller && hwnd_)
        viewport_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                                    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, w, h, hwnd_,
                                    nullptr, ThisModule(), nullptr);
      break;
    case WidgetClass::Label: {
      DWORD s = SS_LEFTNOWORDWRAP;
      if (spec_.styles & style::kWordWrap) s = SS_LEFT;
      if (spec_.styles & style::kCenter) s = SS_CENTER;
      if (spec_.styles & style::kRight) s = SS_RIGHT;
      if (spec_.styles & style::kVCenter) s |= SS_CENTERIMAGE;
      if (spec_.styles & style::kNoPrefix) s |= SS_NOPREFIX;
      cls = L"STATIC";
      style = (child & ~WS_TABSTOP) | s;
      break;
    }
    case WidgetClass::Bevel:
      cls = L"STATIC";
      style = (child & ~WS_TABSTOP) | SS_ETCHEDHORZ;
      break;
    case WidgetClass::Button:
      cls = L"BUTTON";
      style = child | BS_NOTIFY | ((spec_.styles & style::kDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    case WidgetClass::CheckBox:
      cls = L"BUTTON";
      style = child | BS_NOTIFY | BS_CHECKBOX;
      break;
    case WidgetClass::RadioButton:
      cls = L"BUTTON";
      style = child | BS_NOTIFY | BS_RADIOBUTTON;
      break;
    case WidgetClass::OwnerDrawButton:
      cls = L"BUTTON";
      style = child | BS_OWNERDRAW;
      break;
    case WidgetClass::Edit:
    case WidgetClass::SpinEdit:
      cls = L"EDIT";
      style = child | ES_AUTOHSCROLL | ((spec_.styles & style::kReadOnly) ? ES_READONLY : 0) |
              ((spec_.styles & style::kUpperCase) ? ES_UPPERCASE : 0);
      ex = WS_EX_CLIENTEDGE;
      if (spec_.cls == WidgetClass::SpinEdit) w = std::max(0, w - kSpinArrowWidth);
      break;
    case WidgetClass::Memo:
      cls = L"EDIT";
      style = child | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL |
              ((spec_.styles & style::kReadOnly) ? ES_READONLY : 0);
      ex = WS_EX_CLIENTEDGE;
      break;
    case WidgetClass::ComboList:
    case WidgetClass::ComboEdit:
      cls = L"COMBOBOX";
      style = child | WS_VSCROLL | CBS_HASSTRINGS |
              (spec_.cls == WidgetClass::ComboList ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL);
      h += kComboDropHeight;
      break;
    case WidgetClass::ListBox:
      cls = L"LISTBOX";
      style = child | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
      ex = WS_EX_CLIENTEDGE;
      break;
    case WidgetClass::ParamTree:  // made by CreateTree
    case WidgetClass::TreeView:
      cls = WC_TREEVIEWW;
      style = child | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS;
      ex = WS_EX_CLIENTEDGE;
      break;
    case WidgetClass::ListView:
      cls = WC_LISTVIEWW;
      style = child | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_NOSORTHEADER;
      ex = WS_EX_CLIENTEDGE;
      break;
    case WidgetClass::HotKey:
      cls = HOTKEY_CLASSW;
      ex = WS_EX_CLIENTEDGE;
      break;
  }
  if (cls) hwnd_ = CreateWindowExW(ex, cls, L"", style, x, y, w, h, parent, id, ThisModule(), nullptr);
  if (!hwnd_) throw std::runtime_error("a window could not be created");
  Attach(hwnd_);
  if (viewport_) Attach(viewport_);
  if (spec_.cls == WidgetClass::SpinEdit) {
    buddy_ = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | UDS_ARROWKEYS | UDS_NOTHOUSANDS, b.right - kSpinArrowWidth,
                             b.top, kSpinArrowWidth, b.bottom - b.top, parent, nullptr, ThisModule(), nullptr);
    if (buddy_) {
      Attach(buddy_);
      SendMessageW(buddy_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(hwnd_), 0);
      SendMessageW(buddy_, UDM_SETRANGE32, 0, 100);
      SendMessageW(buddy_, UDM_SETPOS32, 0, 50);
    }
  }
  // A pasted sample of a megabyte must fit, not the 30000 characters a
  // person may type by default.
  if (spec_.cls == WidgetClass::Memo) SendMessageW(hwnd_, EM_SETLIMITTEXT, 0, 0);
  if (spec_.cls == WidgetClass::ListView)
    SendMessageW(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | ((spec_.styles & style::kCheckBoxes) ? LVS_EX_CHECKBOXES : LVS_EX_GRIDLINES));
  if (spec_.cls == WidgetClass::HotKey)  // a key alone is taken with Shift, Ctrl and Alt
    SendMessageW(hwnd_, HKM_SETRULES, HKCOMB_NONE, MAKELPARAM(HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT, 0));
  bounds_ = b;
  RethrowPending();
}

void Win32Widget::SetItems(const std::vector<std::string>& items) {
  // Kept because SetColumns has to fill the list again when the columns change.
  items_ = items;
  switch (spec_.cls) {
    case WidgetClass::ComboList:
    case WidgetClass::ComboEdit:
    case WidgetClass::ListBox: {
      bool combo = spec_.cls != WidgetClass::ListBox;
      SendMessageW(hwnd_, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
      for (const auto& item : items) {
        std::wstring w = Wide(item);
        SendMessageW(hwnd_, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
      }
      break;
    }
    case WidgetClass::TreeView: {
      // Deleting the root item removes the whole tree.
      SendMessageW(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
      for (const auto& item : items) {
        std::wstring w = Wide(item);
        TVINSERTSTRUCTW tv{};
        tv.hParent = TVI_ROOT;
        tv.hInsertAfter = TVI_LAST;
        tv.item.mask = TVIF_TEXT;
        tv.item.pszText = w.data();
        SendMessageW(hwnd_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&tv));
      }
      break;
    }
    case WidgetClass::ListView: {
      SendMessageW(hwnd_, LVM_DELETEALLITEMS, 0, 0);
      int row = 0;
      for (const auto& line : items) {
        std::size_t start = 0;
        // One line holds a row with its cells separated by tabs: "a\tb" fills columns 0 and 1, and
        // "a\t" gives "a" and an empty cell. The loop ends at the last cell, which has no tab
        // after it.
        for (int col = 0;; ++col) {
          std::size_t tab = line.find('\t', start);
          std::wstring cell = Wide(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
          LVITEMW it{};
          it.mask = LVIF_TEXT;
          it.iItem = row;
          it.iSubItem = col;
          it.pszText = cell.data();
          // The first cell creates the row; the others can only be set once the row exists.
          SendMessageW(hwnd_, col == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&it));
          if (tab == std::string::npos) break;
          start = tab + 1;
        }
        ++row;
      }
      break;
    }
    default:
      break;
  }
}

void Win32Widget::SetColumns(const std::vector<std::string>& columns) {
  if (spec_.cls != WidgetClass::ListView || grid_) return;  // a grid's columns come with their editors
  // Column 0 is removed again and again until the call fails because none is left.
  while (SendMessageW(hwnd_, LVM_DELETECOLUMN, 0, 0)) {
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::wstring w = Wide(columns[i]);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    // A provisional width; FitListColumns sets the real one at the end.
    c.cx = 40;
    c.pszText = w.data();
    SendMessageW(hwnd_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  // Must be set before the refill, because SetListRows leaves out cells beyond this number.
  columnCount_ = static_cast<int>(columns.size());
  // The rows set last, whether as ListRow or as plain items, are put back. They are passed as a
  // copy, since the called method assigns to the very member they come from.
  if (!listRows_.empty())
    SetListRows(std::vector<ListRow>(listRows_));  // cells of columns that did not exist before
  else
    SetItems(std::vector<std::string>(items_));
  FitListColumns();
}

void Win32Widget::SetListRows(const std::vector<ListRow>& rows) {
  if (spec_.cls != WidgetClass::ListView || grid_) return;
  listRows_ = rows;
  // Filling, ticking and clearing rows raise the same notifications as the user's clicks. Notify
  // drops them while this is set.
  settingRows_ = true;
  // Drawn once when filled: a repaint per row made a list of a thousand
  // rows take seconds.  Only while shown, since turning drawing back on
  // also shows the window.
  const bool shown = IsWindowVisible(hwnd_) != FALSE;
  if (shown) SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd_, LVM_DELETEALLITEMS, 0, 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& cells = rows[r].cells;
    // Column 0 is written even when no columns are set, because that call is the one that inserts
    // the row.
    for (std::size_t c = 0; c < cells.size() && (c == 0 || static_cast<int>(c) < columnCount_); ++c) {
      std::wstring text = Wide(cells[c]);
      LVITEMW it{};
      it.mask = LVIF_TEXT;
      it.iItem = static_cast<int>(r);
      it.iSubItem = static_cast<int>(c);
      it.pszText = text.data();
      SendMessageW(hwnd_, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&it));
    }
    if (spec_.styles & style::kCheckBoxes) {
      LVITEMW state{};
      state.stateMask = LVIS_STATEIMAGEMASK;
      // The tick is a state image: number 1 is the empty box and number 2 the ticked one.
      state.state = INDEXTOSTATEIMAGEMASK(rows[r].checked ? 2 : 1);
      SendMessageW(hwnd_, LVM_SETITEMSTATE, r, reinterpret_cast<LPARAM>(&state));
    }
  }
  if (shown) {
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  settingRows_ = false;
  FitListColumns();  // a scroll bar may have come or gone
  RethrowPending();
}

void Win32Widget::SelectListRow(int32_t index) {
  settingRows_ = true;
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Item -1 stands for all rows, so the old selection is cleared without knowing where it was. A
  // negative index then leaves nothing selected.
  SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  if (index >= 0) {
    LVITEMW one{};
    one.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    one.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&one));
    // FALSE asks for the whole row to be in view, not just part of it.
    SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
  }
  settingRows_ = false;
  RethrowPending();
}

// Each column as wide as its header and its widest cell, so no text is cut
// (wider than the list, the list scrolls sideways); room to spare is shared
// out equally.
void Win32Widget::FitListColumns() {
  if (columnCount_ <= 0) return;
  constexpr int kHeaderPad = 16;  // the header's margins either side of its text
  RECT rc;
  GetClientRect(hwnd_, &rc);
  HWND header = reinterpret_cast<HWND>(SendMessageW(hwnd_, LVM_GETHEADER, 0, 0));
  std::vector<int> widths(static_cast<std::size_t>(columnCount_));
  int total = 0;
  for (int i = 0; i < columnCount_; ++i) {
    SendMessageW(hwnd_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(LVSCW_AUTOSIZE, 0));
    int width = static_cast<int>(SendMessageW(hwnd_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
    wchar_t text[256] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = 255;
    if (header && SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)))
      width = std::max(width, static_cast<int>(SendMessageW(hwnd_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text))) +
                                  kHeaderPad);
    widths[static_cast<std::size_t>(i)] = std::max(20, width);
    total += widths[static_cast<std::size_t>(i)];
  }
  const int spare = std::max(0, static_cast<int>(rc.right) - total);
  for (int i = 0; i < columnCount_; ++i) {
    int width = widths[static_cast<std::size_t>(i)] + spare / columnCount_;
    if (i + 1 == columnCount_) width += spare % columnCount_;
    SendMessageW(hwnd_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(width, 0));
  }
}

namespace {

// Shortcut codes (0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) against the hot key
// control's modifier byte.
WPARAM ToHotKeyControl(uint16_t shortcut) {
  BYTE mods = 0;
  if (shortcut & 0x2000) mods |= HOTKEYF_SHIFT;
  if (shortcut & 0x4000) mods |= HOTKEYF_CONTROL;
  if (shortcut & 0x8000) mods |= HOTKEYF_ALT;
  // The key stays in the low byte and the modifiers move to the high one: Ctrl+S as 0x4053 becomes
  // 0x0253.
  return MAKEWORD(LOBYTE(shortcut), mods);
}

uint16_t FromHotKeyControl(LRESULT value) {
  // The way back, 0x0253 to 0x4053. Modifier bits other than Shift, Ctrl and Alt are dropped, as
  // the shortcut code has no place for them.
  BYTE mods = HIBYTE(LOWORD(value));
  uint16_t shortcut = LOBYTE(LOWORD(value));
  if (mods & HOTKEYF_SHIFT) shortcut |= 0x2000;
  if (mods & HOTKEYF_CONTROL) shortcut |= 0x4000;
  if (mods & HOTKEYF_ALT) shortcut |= 0x8000;
  return shortcut;
}

}  // namespace

void Win32Widget::SetHotKey(uint16_t shortcut) {
  if (spec_.cls != WidgetClass::HotKey) return;
  // The control sends EN_CHANGE for this too; the flag keeps it from coming back as the user's
  // choice.
  settingText_ = true;
  SendMessageW(hwnd_, HKM_SETHOTKEY, ToHotKeyControl(shortcut), 0);
  settingText_ = false;
  RethrowPending();
}

void Win32Widget::SetBiDiMode(int32_t mode) {
  // The modes of the forms' BiDiMode: 1 right to left in reading order,
  // alignment and scroll bar side, 2 without the alignment, 3 the reading
  // order only; 0 left to right.
  biDiMode_ = mode;
  // The spin arrows get the same treatment as the edit beside them.
  for (HWND h : {hwnd_, buddy_}) {
    if (!h) continue;
    // The three bits are cleared first, so that a change from mode 1 back to 0 really takes them
    // away.
    LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR);
    // Push buttons keep their text centred.
    const bool push = spec_.cls == WidgetClass::Button || spec_.cls == WidgetClass::OwnerDrawButton;
    // Mode 1 sets all three, mode 2 leaves out the alignment to the right, and mode 3 sets the
    // reading order alone.
    if (mode == 1) ex |= WS_EX_RTLREADING | (push ? 0 : WS_EX_RIGHT) | WS_EX_LEFTSCROLLBAR;
    if (mode == 2) ex |= WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR;
    if (mode == 3) ex |= WS_EX_RTLREADING;
    SetWindowLongPtrW(h, GWL_EXSTYLE, ex);
    // Windows keeps a copy of the frame data; without SWP_FRAMECHANGED the new style would show
    // only after the next resize. Position, size and order are left alone.
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(h, nullptr, TRUE);
  }
  RethrowPending();
}

// Runs on the control, though the message went to its parent: Message looks up the sender and
// calls this. The codes are read by class, since each kind of control numbers its notifications in
// its own way.
void Win32Widget::Command(UINT code) {
  switch (spec_.cls) {
    case WidgetClass::HotKey:
      // The hot key control reports a change with the edit control's code.
      if (code == EN_CHANGE && !settingText_)
        events_.WidgetHotKeyChanged(FromHotKeyControl(SendMessageW(hwnd_, HKM_GETHOTKEY, 0, 0)));
      break;
    case WidgetClass::Button:
    case WidgetClass::CheckBox:
    case WidgetClass::RadioButton:
    case WidgetClass::OwnerDrawButton:
      // The second of two quick clicks on an owner-drawn button arrives as a double click.
      // Counting it as a click keeps fast clicking from losing half of them.
      if (code == BN_CLICKED || (code == BN_DOUBLECLICKED && spec_.cls == WidgetClass::OwnerDrawButton))
        events_.WidgetClicked();
      else if (code == BN_SETFOCUS || code == BN_KILLFOCUS)
        events_.WidgetFocusChanged(code == BN_SETFOCUS);
      break;
    case WidgetClass::Edit:
    case WidgetClass::Memo:
    case WidgetClass::SpinEdit:
      // The text is read from the window, so the handler gets what is there now; changes made by
      // SetText are filtered out.
      if (code == EN_CHANGE && !settingText_)
        events_.WidgetTextChanged(Narrow(WindowText(hwnd_)));
      else if (code == EN_SETFOCUS || code == EN_KILLFOCUS)
        events_.WidgetFocusChanged(code == EN_SETFOCUS);
      break;
    case WidgetClass::ComboList:
    case WidgetClass::ComboEdit:
      // The index can be -1 when nothing is selected, and is passed on as it is.
      if (code == CBN_SELCHANGE)
        events_.WidgetSelectionChanged(static_cast<int32_t>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)));
      else if (code == CBN_EDITCHANGE)
        events_.WidgetTextChanged(Narrow(WindowText(hwnd_)));
      else if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS)
        events_.WidgetFocusChanged(code == CBN_SETFOCUS);
      break;
    case WidgetClass::ListBox:
      if (code == LBN_SELCHANGE)
        events_.WidgetSelectionChanged(static_cast<int32_t>(SendMessageW(hwnd_, LB_GETCURSEL, 0, 0)));
      else if (code == LBN_SETFOCUS || code == LBN_KILLFOCUS)
        events_.WidgetFocusChanged(code == LBN_SETFOCUS);
      break;
    default:
      break;
  }
}

// Handles WM_NOTIFY for the control that sent it. True means `result` is the answer; false leaves
// the message to the default handling.
bool Win32Widget::Notify(const NMHDR& n, LRESULT& result) {
  if (spec_.cls == WidgetClass::SpinEdit && n.hwndFrom == buddy_ && n.code == UDN_DELTAPOS) {
    // Notification structures begin with an NMHDR, so the cast is valid once the code has been
    // checked.
    const auto& ud = reinterpret_cast<const NMUPDOWN&>(n);
    // Just the direction is passed on, whatever step the arrows propose; the owner works out the
    // new number and sets the text.
    events_.WidgetSpin(ud.iDelta > 0 ? 1 : -1);
    result = 1;  // the arrows' own position never moves
    return true;
  }
  if (spec_.cls == WidgetClass::ListView && !grid_ && n.hwndFrom == hwnd_) {
    switch (n.code) {
      case LVN_ITEMCHANGED: {
        const auto& lv = reinterpret_cast<const NMLISTVIEW&>(n);
        // Changes made by our own filling and selecting, changes of other things than the state,
        // and messages about no single row are left out.
        if (settingRows_ || !(lv.uChanged & LVIF_STATE) || lv.iItem < 0) return false;
        // The bits that differ. A change of focus alone sets neither of the two tested below.
        const UINT changed = lv.uNewState ^ lv.uOldState;
        // A state image of 0 is a row just inserted, not a click on its box.
        if ((changed & LVIS_STATEIMAGEMASK) && (lv.uOldState & LVIS_STATEIMAGEMASK))
          events_.WidgetItemChecked(lv.iItem, ((lv.uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2);
        // Moving the selection may report the row that loses it before the row that gains it. The
        // current selection is asked for instead of using the row named, so the handler may
        // briefly see -1.
        if (changed & LVIS_SELECTED)
          events_.WidgetSelectionChanged(
              static_cast<int32_t>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
        return false;
      }
      case NM_CLICK:
        events_.WidgetClicked();
        // The list still needs its default handling of the click.
        return false;
      case NM_DBLCLK:
        events_.WidgetDoubleClicked();
        return false;
      case NM_SETFOCUS:
      case NM_KILLFOCUS:
        events_.WidgetFocusChanged(n.code == NM_SETFOCUS);
        return false;
      default:
        return false;
    }
  }
  return false;
}

// Draws one owner-drawn button. The handler works in a canvas that starts at (0, 0), and the
// finished picture is copied to the item's place in one step, so nothing flickers.
void Win32Widget::DrawItem(const DRAWITEMSTRUCT& d) {
  const RECT& r = d.rcItem;
  BufferCanvas canvas(d.hDC, r.right - r.left, r.bottom - r.top);
  if (!canvas.Ok()) return;
  events_.WidgetPaint(canvas, {0, 0, r.right - r.left, r.bottom - r.top}, (d.itemState & ODS_SELECTED) != 0);
  canvas.CopyTo(d.hDC, r.left, r.top);
}

void Win32Widget::Paint(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  BufferCanvas canvas(dc, rc.right, rc.bottom);
  if (!canvas.Ok()) return;
  const Rect client{0, 0, rc.right, rc.bottom};
  canvas.Fill(client, color_);
  if (h == hwnd_) {
    if (spec_.styles & style::kFramed) canvas.Frame(client, SystemColor(SystemColorId::ButtonShadow));
    if (spec_.cls == WidgetClass::GroupBox) {
      SelectObject(canvas.Dc(), font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
      TEXTMETRICW tm;
      GetTextMetricsW(canvas.Dc(), &tm);
      RECT frame{0, tm.tmHeight / 2, rc.right, rc.bottom};
      DrawEdge(canvas.Dc(), &frame, EDGE_ETCHED, BF_RECT);
      RECT label{8, 0, rc.right - 8, tm.tmHeight};
      const UINT rtl = biDiMode_ != 0 ? DT_RTLREADING : 0;
      DrawTextW(canvas.Dc(), text_.c_str(), static_cast<int>(text_.size()), &label, DT_CALCRECT | DT_SINGLELINE | rtl);
      if (biDiMode_ == 1) OffsetRect(&label, rc.right - 8 - label.right, 0);  // the caption sits on the right
      label.left -= 2;
      label.right += 2;
      if (!text_.empty()) canvas.Fill({label.left, label.top, label.right, label.bottom}, color_);  // the frame's gap
      SetTextColor(canvas.Dc(), GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      label.left += 2;
      // Not clipped to the measured width: a glyph's ink may reach past its
      // advance (Cyrillic in some fonts), and would be cut off.
      DrawTextW(canvas.Dc(), text_.c_str(), static_cast<int>(text_.size()), &label, DT_SINGLELINE | DT_NOCLIP | rtl);
    }
    events_.WidgetPaint(canvas, client, false);
  }
  canvas.CopyTo(dc, 0, 0);
}

// Messages for the module's own windows. The grid and the tree look first, then comes what all
// kinds share, then what only forms need. True means `result` is the answer, false hands the
// message to DefWindowProcW.
bool Win32Widget::Message(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& result) {
  const bool form = spec_.cls == WidgetClass::Form;
  if (grid_ && h == hwnd_ && GridMessage(m, w, l, result)) return true;
  if (tree_ && h == hwnd_ && TreeMessage(m, w, l, result)) return true;
  switch (m) {
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(l);
      // No control handle means the command came from a menu (0), an accelerator (1) or the dialog
      // keyboard handling.
      if (!from && HIWORD(w) <= 1) {
        // Return, through IsDialogMessage, names the default button by identifier only.
        UINT id = LOWORD(w);
        // Return without a default button and Escape arrive as these two numbers. They are
        // swallowed here; a form acts on keys through its events.
        if (id == IDOK || id == IDCANCEL) return true;
        HWND target = FindById(GetAncestor(h, GA_ROOT), id);
        // A disabled default button must not react to Return, just as it would not react to a
        // click.
        if (target && IsWindowEnabled(target)) From(target)->Command(BN_CLICKED);
        return true;
      }
      // System controls notify their parent; the message is handed back to the widget that sent
      // it. A sender belonging to this same widget is an inner window and gets nothing here.
      if (Win32Widget* c = From(from); c && c != this) c->Command(HIWORD(w));
      return true;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(l);
      if (Win32Widget* c = From(n->hwndFrom); c && c != this) return c->Notify(*n, result);
      return false;
    }
    case WM_CONTEXTMENU: {
      // The system's controls pass it on to their parent, naming themselves.
      Win32Widget* target = From(reinterpret_cast<HWND>(w));
      if (!target) return false;
      // The position is in screen coordinates. The casts keep the sign, because a monitor left of
      // or above the main one has negative positions and a call from the keyboard sends -1, -1.
      target->events_.WidgetContextMenu(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
      return true;
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (Win32Widget* c = From(d->hwndItem); c && c != this) c->DrawItem(*d);
      result = TRUE;
      return true;
    }
    // Gives labels, check boxes and read-only or disabled edits the colour of the panel they stand
    // on. The answer is the brush for their background.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(w);
      SetBkColor(dc, Ref(color_));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      result = reinterpret_cast<LRESULT>(Ui().Brush(color_));
      return true;
    }
    case WM_ERASEBKGND:
      // Claims the background as erased. Paint covers everything from a buffer, and erasing first
      // would show as flicker.
      result = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint marks the area as drawn; without it the system would send WM_PAINT again
      // without end.
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc);
      EndPaint(h, &ps);
      return true;
    }
    case WM_PRINTCLIENT:
      // Sent by a control or the system that wants this window's picture in a device context of
      // its own, so no BeginPaint here.
      Paint(h, reinterpret_cast<HDC>(w));
      return true;
    case WM_LBUTTONDOWN:
      // Clicks on a scroller's viewport are taken but not reported, because their coordinates
      // start at another corner.
      if (h == hwnd_) events_.WidgetMouseDown(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
      return true;
    case WM_MOUSEWHEEL:
      if (spec_.cls != WidgetClass::Scroller) return false;  // the default passes it to the parent
      // One notch of the wheel is 120: a delta of 240 gives 2 and -120 gives -1.
      events_.WidgetWheel(GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA);
      return true;
    default:
      break;
  }
  if (!form) return false;
  switch (m) {
    case WM_CLOSE:
      events_.WidgetCloseRequested();
      return true;
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(l);
      // Reported are moves and resizes that did not come from SetBounds. Changes of order or
      // visibility alone carry both flags, and a minimised form lies at a place that must not be
      // taken for its bounds.
      if (!settingBounds_ && (wp->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) && !IsIconic(h)) {
        RECT r;
        GetWindowRect(h, &r);
        events_.WidgetBoundsChanged({r.left, r.top, r.right, r.bottom});
      }
      // The default handling has to follow, as it produces WM_SIZE and WM_MOVE.
      return false;
    }
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(l);
      if (minWidth_ > 0) mm->ptMinTrackSize.x = minWidth_;
      if (minHeight_ > 0) mm->ptMinTrackSize.y = minHeight_;
      return true;
    }
    case DM_GETDEFID:
      // Asked by the dialog keyboard handling to find the button for Return; 0 says there is none.
      result = defaultId_ ? MAKELRESULT(defaultId_, DC_HASDEFID) : 0;
      return true;
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        HWND f = GetFocus();
        // Remembered while the form still has the focus, so that coming back does not send the
        // user to the first control.
        if (f && IsChild(h, f)) lastFocus_ = f;
        return false;
      }
      // The control may have been destroyed meanwhile and its handle reused, so it must still
      // exist and still be on this form.
      if (lastFocus_ && IsWindow(lastFocus_) && IsChild(h, lastFocus_)) {
        SetFocus(lastFocus_);
        return true;
      }
      return false;
    case WM_HELP: {
      // The "?" of the caption and a click: the control clicked.
      const auto* info = reinterpret_cast<const HELPINFO*>(l);
      // Help asked for a menu item names no window; then, and for a window that is not ours, the
      // form itself is reported.
      HWND item = info && info->iContextType == HELPINFO_WINDOW ? static_cast<HWND>(info->hItemHandle) : nullptr;
      Win32Widget* asked = From(item);
      events_.WidgetHelp(asked ? asked->Handle() : Handle());
      result = TRUE;
      return true;
    }
    default:
      return false;
  }
}

// The one window procedure of forms, panels and viewports. It finds the widget through the window
// property and leaves the rest to the system.
LRESULT CALLBACK WidgetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Win32Widget* self = Win32Widget::From(h);
  if (self) {
    try {
      LRESULT result = 0;
      if (self->Message(h, m, w, l, result)) return result;
    } catch (...) {
      // The exception is stored and the message answered with 0; the loop or the widget call that
      // caused the message throws it again outside the system's code.
      KeepPending(std::current_exception());
      return 0;
    }
  }
  return DefWindowProcW(h, m, w, l);
}

// The properties come off first, so that messages sent while the windows are destroyed no longer
// reach this object or its events.
Win32Widget::~Win32Widget() {
  for (HWND h : {buddy_, viewport_, hwnd_})
    if (h && IsWindow(h)) RemovePropW(h, kWidgetProp);
  if (grid_) grid_->Detach();
  if (tree_) tree_->Detach();
  // The windows may already be gone with their parent. The arrows are a sibling of the edit and
  // need their own call, while the viewport and inner windows go with hwnd_; grid_ and tree_ free
  // their pictures and fonts after that.
  if (buddy_ && IsWindow(buddy_)) DestroyWindow(buddy_);
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

HWND Win32Widget::Tips() {
  if (tips_ || spec_.cls != WidgetClass::Form) return tips_;
  ActivationScope scope;
  tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, ThisModule(),
                          nullptr);
  // Long hints wrap instead of running across the screen.
  if (tips_) SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 400);
  return tips_;
}

namespace {

struct TipTarget {
  HWND tips, root;
  const std::wstring* text;
};

// One tool per window of the control: the mouse over an inner window (a
// grid's list, a spin edit's arrows) shows the hint as well.
BOOL CALLBACK SetTip(HWND h, LPARAM p) {
  const auto* t = reinterpret_cast<const TipTarget*>(p);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = t->root;
  tool.uId = reinterpret_cast<UINT_PTR>(h);
  tool.lpszText = const_cast<wchar_t*>(t->text->c_str());
  SendMessageW(t->tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  if (!t->text->empty()) SendMessageW(t->tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  return TRUE;
}

}  // namespace

void Win32Widget::SetHint(std::string_view utf8) {
  hint_ = Wide(utf8);
  HWND root = GetAncestor(hwnd_, GA_ROOT);
  Win32Widget* form = From(root);
  if (!form || form == this) return;
  HWND tips = form->Tips();
  if (!tips) return;
  TipTarget target{tips, root, &hint_};
  SetTip(hwnd_, reinterpret_cast<LPARAM>(&target));
  if (buddy_) SetTip(buddy_, reinterpret_cast<LPARAM>(&target));
  if (grid_ || tree_) EnumChildWindows(hwnd_, SetTip, reinterpret_cast<LPARAM>(&target));
}

void Win32Widget::SetTabAfter(WindowHandle previous) {
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  SetWindowPos(hwnd_, previous ? reinterpret_cast<HWND>(previous) : HWND_TOP, 0, 0, 0, 0, flags);
  if (buddy_) SetWindowPos(buddy_, hwnd_, 0, 0, 0, 0, flags);  // the arrows stay with their edit
  RethrowPending();
}

// Makes the panel that stands for the whole widget: its bounds, id and handle are the widget's,
// and the inner windows report to it.
void Win32Widget::CreateHolder() {
  const Rect& b = spec_.bounds;
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, b.left,
                          b.top, b.right - b.left, b.bottom - b.top, reinterpret_cast<HWND>(spec_.parent),
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(spec_.id)), ThisModule(), nullptr);
  if (!hwnd_) throw std::runtime_error("a window could not be created");
  Attach(hwnd_);
}

// The window starts at the holder's corner and is hidden unless `style` has WS_VISIBLE. It gets
// this widget's property, so a key or notification from it leads back here.
HWND Win32Widget::CreateInner(DWORD ex, const wchar_t* cls, DWORD style, int width, int height, UINT id) {
  HWND made = CreateWindowExW(ex, cls, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, width, height, hwnd_,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ThisModule(), nullptr);
  if (!made) throw std::runtime_error("a window could not be created");
  Attach(made);
  return made;
}

}  // namespace vorlane::platform::win32_widgets
