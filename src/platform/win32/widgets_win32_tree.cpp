// The parameter tree: our panel holding a tree view whose nodes wrap and
// carry bold, underlined and clickable runs, and the in-place spin edit
// (with its arrows) or list that edits a value.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/widgets_win32_internal.h"

namespace vorlane::platform::win32_widgets {

namespace {

constexpr UINT kTreeId = 65110, kTreeListId = 65111, kTreeSpinId = 65112, kTreeArrowsId = 65113;
constexpr UINT kTreeClickMessage = WM_APP + 41, kTreeFocusMessage = WM_APP + 42, kTreeWrapMessage = WM_APP + 43;
constexpr int kTreeItemHeight = 16, kTreeIndent = 19, kTreeTextPad = 2, kTreeListRows = 10;
// Between a caption and the value after it on the same line, beyond the
// caption's own blank: with some fonts (Cyrillic ones among them) the blank
// and the glyphs' bearings leave almost no room, and the value would seem
// to touch the colon before it.
constexpr int kTreeValueGap = 3;
// Narrower than this (a tree not laid out yet) a node stays on one line.
constexpr int kTreeMinWrap = 40;

// The rectangle of an item's text in the tree's client area.
bool ItemTextRect(HWND tree, HTREEITEM item, RECT& r) {
  if (!item) return false;
  std::memcpy(&r, &item, sizeof item);  // the message takes the item in the rectangle
  return SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)) != 0;
}

// A window's device context for measuring, with its font put back.
class WindowDc {
 public:
  explicit WindowDc(HWND h) : hwnd_(h), dc_(GetDC(h)), font_(GetCurrentObject(dc_, OBJ_FONT)) {}
  ~WindowDc() {
    SelectObject(dc_, font_);
    ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
  HGDIOBJ font_;
};

int TextWidth(HDC dc, const wchar_t* text, std::size_t n) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(n), &size);
  return size.cx;
}

}  // namespace

// A node's runs in lines no wider than `width`: a line breaks after a
// space, a word wider than a whole line wherever the line ends.
const TreeLayout& Win32Widget::TreeWindows::Layout(HDC dc, int32_t id, int width) {
  TreeLayout& out = layouts[id];
  if (out.width == width) return out;
  out = TreeLayout{width, 1, {}};
  auto found = runs.find(id);
  if (found == runs.end()) return out;
  const bool wrap = width >= kTreeMinWrap;
  const int limit = width - kTreeTextPad;
  int x = kTreeTextPad, line = 0;
  auto place = [&](std::size_t run, const std::wstring& text) {
    if (!out.pieces.empty() && out.pieces.back().run == run && out.pieces.back().line == line) {
      TreePiece& last = out.pieces.back();
      last.text += text;
      last.right = last.left + TextWidth(dc, last.text.data(), last.text.size());
    } else {
      out.pieces.push_back({run, text, line, x, x + TextWidth(dc, text.data(), text.size())});
    }
    x = out.pieces.back().right;
  };
  for (std::size_t i = 0; i < found->second.size(); ++i) {
    SelectObject(dc, FontOf(found->second[i]));
    const std::wstring w = Wide(found->second[i].text);
    if (found->second[i].link >= 0 && !out.pieces.empty() && out.pieces.back().line == line) x += kTreeValueGap;
    std::size_t at = 0;
    while (at < w.size()) {
      const std::size_t space = std::min(w.find(L' ', at), w.size());
      const std::size_t end = std::min(w.find_first_not_of(L' ', space), w.size());
      const int ink = TextWidth(dc, w.data() + at, space - at);  // the word without its spaces
      // A word that fits on a line of its own begins one; a longer one
      // fills this line first.
      if (wrap && x > kTreeTextPad && x + ink > limit && kTreeTextPad + ink <= limit) {
        ++line;
        x = kTreeTextPad;
      }
      if (wrap && x + ink > limit) {
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointW(dc, w.data() + at, static_cast<int>(space - at), limit - x, &fit, nullptr, &size);
        if (fit == 0 && x > kTreeTextPad) {
          ++line;
          x = kTreeTextPad;
          continue;
        }
        fit = std::max(fit, 1);
        place(i, w.substr(at, static_cast<std::size_t>(fit)));
        at += static_cast<std::size_t>(fit);
        continue;
      }
      place(i, w.substr(at, end - at));
      at = end;
    }
  }
  out.lines = line + 1;
  return out;
}

void Win32Widget::CreateTree() {
  const Rect& b = spec_.bounds;
  const int w = b.right - b.left, h = b.bottom - b.top;
  CreateHolder();
  tree_ = std::make_unique<TreeWindows>();
  TreeWindows& t = *tree_;
  auto make = [&](DWORD ex, const wchar_t* cls, DWORD style, UINT id) { return CreateInner(ex, cls, style, w, h, id); };
  const DWORD tab = (spec_.styles & style::kTabStop) ? WS_TABSTOP : 0;
  t.tree = make((spec_.styles & style::kFramed) ? WS_EX_CLIENTEDGE : 0, WC_TREEVIEWW,
                WS_VISIBLE | tab | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                    TVS_DISABLEDRAGDROP | TVS_NOHSCROLL,  // long texts wrap
                kTreeId);
  t.list = make(0, L"LISTBOX", WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kTreeListId);
  t.spin = make(0, L"EDIT", WS_BORDER | ES_AUTOHSCROLL, kTreeSpinId);
  t.arrows = make(0, UPDOWN_CLASSW, 0, kTreeArrowsId);
  SendMessageW(t.tree, TVM_SETITEMHEIGHT, kTreeItemHeight, 0);
  SendMessageW(t.tree, TVM_SETINDENT, kTreeIndent, 0);
  SendMessageW(t.arrows, UDM_SETRANGE32, 0, 100);
  SendMessageW(t.arrows, UDM_SETPOS32, 0, 50);
  bounds_ = b;
  SetTreeFont();
}

void Win32Widget::SetTreeFont() {
  TreeWindows& t = *tree_;
  HFONT base = font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTW lf{};
  GetObjectW(base, sizeof lf, &lf);
  t.DropFonts();
  for (int i = 0; i < 2; ++i) {
    LOGFONTW v = lf;
    if (i) v.lfWeight = FW_BOLD;
    v.lfUnderline = FALSE;
    t.fonts[i] = CreateFontIndirectW(&v);
  }
  for (HWND h : {t.tree, t.list, t.spin}) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(t.fonts[0]), TRUE);
  SendMessageW(t.tree, TVM_SETITEMHEIGHT, kTreeItemHeight, 0);
  WrapTree();
}

void Win32Widget::WrapTree() {
  TreeWindows& t = *tree_;
  t.wrapPosted = false;
  RECT rootText{};
  HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageW(t.tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  if (!ItemTextRect(t.tree, root, rootText)) return;
  const int indent = static_cast<int>(SendMessageW(t.tree, TVM_GETINDENT, 0, 0));
  WindowDc dc(t.tree);
  for (const auto& [id, handle] : t.handles) {
    // A node below a collapsed one has no rectangle: its left from its depth.
    RECT text{};
    const int left = ItemTextRect(t.tree, handle, text) ? text.left : rootText.left + t.depth[id] * indent;
    const int lines = t.Layout(dc.get(), id, t.WrapWidth(left)).lines;
    int& shown = t.lines[id];
    if (shown == lines) continue;
    TVITEMEXW it{};
    it.mask = TVIF_INTEGRAL;
    it.hItem = handle;
    it.iIntegral = lines;
    if (SendMessageW(t.tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it))) shown = lines;
  }
}

void Win32Widget::SetTreeItems(const std::vector<TreeItem>& items) {
  if (!tree_) return;
  TreeWindows& t = *tree_;
  const int32_t selected = t.IdOf(reinterpret_cast<HTREEITEM>(SendMessageW(t.tree, TVM_GETNEXTITEM, TVGN_CARET, 0)));
  const int32_t top = t.IdOf(reinterpret_cast<HTREEITEM>(SendMessageW(t.tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
  t.setting = true;
  SendMessageW(t.tree, WM_SETREDRAW, FALSE, 0);
  SendMessageW(t.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  t.handles.clear();
  t.runs.clear();
  t.depth.clear();
  t.lines.clear();
  t.layouts.clear();
  for (const TreeItem& item : items) {
    std::string plain;
    for (const TreeRun& r : item.runs) plain += r.text;
    std::wstring text = Wide(plain);
    TVINSERTSTRUCTW tv{};
    tv.hParent = item.parent ? t.HandleOf(item.parent) : TVI_ROOT;
    if (!tv.hParent) tv.hParent = TVI_ROOT;
    tv.hInsertAfter = TVI_LAST;
    tv.item.mask = TVIF_TEXT | TVIF_PARAM;
    tv.item.pszText = text.data();
    tv.item.lParam = item.id;
    t.handles[item.id] = reinterpret_cast<HTREEITEM>(SendMessageW(t.tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
    t.runs[item.id] = item.runs;
    t.depth[item.id] = item.parent && t.handles.count(item.parent) ? t.depth[item.parent] + 1 : 0;
    t.lines[item.id] = 1;
  }
  for (const TreeItem& item : items)
    if (item.expanded) SendMessageW(t.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(t.HandleOf(item.id)));
  if (HTREEITEM h = t.HandleOf(selected)) SendMessageW(t.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(h));
  WrapTree();
  if (HTREEITEM h = t.HandleOf(top)) SendMessageW(t.tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(h));
  SendMessageW(t.tree, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(t.tree, nullptr, TRUE);
  t.setting = false;
  if (t.editing) PlaceTreeEditor();
  RethrowPending();
}

void Win32Widget::SetTreeSelection(int32_t id) {
  if (!tree_) return;
  tree_->setting = true;
  SendMessageW(tree_->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(tree_->HandleOf(id)));
  tree_->setting = false;
  RethrowPending();
}

void Win32Widget::SetTreeTop(int32_t id) {
  if (!tree_) return;
  if (HTREEITEM h = tree_->HandleOf(id)) SendMessageW(tree_->tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(h));
}

int32_t Win32Widget::TreeLinkAt(HTREEITEM item, POINT at) {
  TreeWindows& t = *tree_;
  const int32_t id = t.IdOf(item);
  auto found = t.runs.find(id);
  RECT text{};
  if (found == t.runs.end() || !ItemTextRect(t.tree, item, text)) return -1;
  WindowDc dc(t.tree);
  const int line = (at.y - text.top) / kTreeItemHeight;
  for (const TreePiece& p : t.Layout(dc.get(), id, t.WrapWidth(text.left)).pieces)
    if (found->second[p.run].link >= 0 && p.line == line && at.x >= text.left + p.left && at.x < text.left + p.right)
      return found->second[p.run].link;
  return -1;
}

// Where a value begins: the piece of it on its first line.
bool Win32Widget::TreeLinkRect(int32_t id, int32_t link, RECT& out) {
  TreeWindows& t = *tree_;
  HTREEITEM item = t.HandleOf(id);
  auto found = t.runs.find(id);
  RECT text{};
  if (found == t.runs.end() || !ItemTextRect(t.tree, item, text)) return false;
  WindowDc dc(t.tree);
  for (const TreePiece& p : t.Layout(dc.get(), id, t.WrapWidth(text.left)).pieces) {
    if (found->second[p.run].link != link) continue;
    const int top = text.top + p.line * kTreeItemHeight;
    out = {text.left + p.left, top, text.left + p.right, top + kTreeItemHeight};
    MapWindowPoints(t.tree, hwnd_, reinterpret_cast<POINT*>(&out), 2);
    return true;
  }
  return false;
}

void Win32Widget::DrawTreeItem(NMTVCUSTOMDRAW& draw) {
  TreeWindows& t = *tree_;
  HTREEITEM item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
  const auto id = static_cast<int32_t>(draw.nmcd.lItemlParam);
  auto found = t.runs.find(id);
  RECT text{};
  if (found == t.runs.end() || !ItemTextRect(t.tree, item, text)) return;
  HDC dc = draw.nmcd.hdc;
  const HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
  const TreeLayout& layout = t.Layout(dc, id, t.WrapWidth(text.left));
  // Laid out for another width than the node's height was set for (a
  // collapsed parent's guess): the heights follow after this paint.
  if (layout.lines != t.lines[id] && !t.wrapPosted) t.wrapPosted = PostMessageW(hwnd_, kTreeWrapMessage, 0, 0) != FALSE;
  const bool selected = (draw.nmcd.uItemState & CDIS_SELECTED) != 0;
  RECT client;
  GetClientRect(t.tree, &client);
  const int bottom = std::max(text.bottom, draw.nmcd.rc.bottom);
  // Over what the tree drew with its own font: the whole row right of the
  // lines, so bold text wider than the tree's guess is not cut.
  RECT back{text.left, text.top, client.right, bottom};
  FillRect(dc, &back, GetSysColorBrush(COLOR_WINDOW));
  int right = text.left;
  for (const TreePiece& p : layout.pieces) right = std::max<int>(right, text.left + p.right + kTreeTextPad);
  if (selected) {
    RECT mark{text.left, text.top, right, std::min<int>(bottom, text.top + layout.lines * kTreeItemHeight)};
    FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  SetBkMode(dc, TRANSPARENT);
  for (const TreePiece& p : layout.pieces) {
    const TreeRun& r = found->second[p.run];
    SelectObject(dc, t.FontOf(r));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const COLORREF colour =
        selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : r.link >= 0 ? RGB(0, 0, 192) : GetSysColor(COLOR_WINDOWTEXT);
    SetTextColor(dc, colour);
    const int x = text.left + p.left;
    const int y = text.top + p.line * kTreeItemHeight + (kTreeItemHeight - tm.tmHeight) / 2;
    TextOutW(dc, x, y, p.text.c_str(), static_cast<int>(p.text.size()));
    if (r.underline) {
      // One pixel below the baseline, just as wide as the text.
      const int under = y + std::min<int>(tm.tmAscent + 1, tm.tmHeight - 1);
      RECT line{x, under, text.left + p.right, under + 1};
      SetBkColor(dc, colour);
      ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
    }
  }
  SelectObject(dc, oldFont);
}

void Win32Widget::PlaceTreeEditor() {
  TreeWindows& t = *tree_;
  RECT r;
  if (!TreeLinkRect(t.edit.id, t.edit.link, r)) return;
  const int width = t.edit.width > 0 ? t.edit.width : std::max<int>(r.right - r.left + 8, 40);
  if (t.edit.list) {
    const int rows = std::clamp(static_cast<int>(t.edit.choices.size()), 1, kTreeListRows);
    const int rowHeight = static_cast<int>(SendMessageW(t.list, LB_GETITEMHEIGHT, 0, 0));
    const int height = rows * rowHeight + 2;
    // Within the tree: a value near the bottom gets its list above the row's end.
    RECT room;
    GetClientRect(hwnd_, &room);
    const int top = std::max<int>(0, std::min<int>(r.top, room.bottom - height));
    const int left = std::max<int>(0, std::min<int>(r.left - 1, room.right - width));
    SetWindowPos(t.list, HWND_TOP, left, top, width, height, SWP_SHOWWINDOW);
    SendMessageW(t.list, LB_SETTOPINDEX, static_cast<WPARAM>(std::max<LRESULT>(0, SendMessageW(t.list, LB_GETCURSEL, 0, 0) - rows + 1)), 0);
  } else {
    constexpr int kArrows = 15;
    SetWindowPos(t.spin, HWND_TOP, r.left - 1, r.top - 1, width, r.bottom - r.top + 2, SWP_SHOWWINDOW);
    SetWindowPos(t.arrows, HWND_TOP, r.left - 1 + width, r.top - 1, kArrows, r.bottom - r.top + 2, SWP_SHOWWINDOW);
  }
}

void Win32Widget::BeginTreeEdit(const TreeEdit& edit) {
  if (!tree_) return;
  TreeWindows& t = *tree_;
  EndTreeEdit(true);
  t.edit = edit;
  SendMessageW(t.tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(t.HandleOf(edit.id)));
  HWND editor = edit.list ? t.list : t.spin;
  if (edit.list) {
    SendMessageW(t.list, LB_RESETCONTENT, 0, 0);
    int selected = -1;
    for (std::size_t i = 0; i < edit.choices.size(); ++i) {
      std::wstring choice = Wide(edit.choices[i]);
      SendMessageW(t.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
      if (selected < 0 && edit.choices[i] == edit.value) selected = static_cast<int>(i);
    }
    SendMessageW(t.list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  } else {
    SetWindowTextW(t.spin, Wide(edit.value).c_str());
    SendMessageW(t.spin, EM_SETSEL, 0, -1);
  }
  t.editing = true;
  PlaceTreeEditor();
  SetFocus(editor);
  RethrowPending();
}

void Win32Widget::SetTreeEditWidth(int32_t width) {
  if (!tree_ || !tree_->editing) return;
  tree_->edit.width = width;
  PlaceTreeEditor();
}

void Win32Widget::EndTreeEdit(bool commit) {
  if (!tree_ || !tree_->editing) return;
  TreeWindows& t = *tree_;
  t.editing = false;
  std::string text = t.edit.value;
  if (t.edit.list) {
    LRESULT selected = SendMessageW(t.list, LB_GETCURSEL, 0, 0);
    if (selected >= 0 && static_cast<std::size_t>(selected) < t.edit.choices.size())
      text = t.edit.choices[static_cast<std::size_t>(selected)];
  } else {
    text = Narrow(WindowText(t.spin));
  }
  const HWND focus = GetFocus();
  for (HWND h : {t.list, t.spin, t.arrows}) ShowWindow(h, SW_HIDE);
  if (focus == t.list || focus == t.spin || focus == t.arrows) SetFocus(t.tree);
  if (commit && text != t.edit.value) events_.WidgetTreeEdited(t.edit.id, t.edit.link, text);
  events_.WidgetEditorActive(false);
  RethrowPending();
}

bool Win32Widget::TreeMessage(UINT m, WPARAM w, LPARAM l, LRESULT& result) {
  TreeWindows& t = *tree_;
  switch (m) {
    case WM_SIZE:
      EndTreeEdit(true);  // its value moves
      MoveWindow(t.tree, 0, 0, LOWORD(l), HIWORD(l), TRUE);
      WrapTree();  // at the new width
      return false;
    case kTreeWrapMessage:
      WrapTree();
      return true;
    case kTreeClickMessage:
      events_.WidgetTreeClicked(static_cast<int32_t>(w), static_cast<int32_t>(l));
      return true;
    case kTreeFocusMessage: {
      // Focus left the editor for good (not to its own arrows).
      HWND f = GetFocus();
      if (t.editing && f != t.spin && f != t.list && f != t.arrows) EndTreeEdit(true);
      return true;
    }
    case WM_CONTEXTMENU: {
      POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      if (at.x == -1 && at.y == -1) {  // from the keyboard: below the selected item
        RECT r{};
        at = {0, 0};
        if (ItemTextRect(t.tree, reinterpret_cast<HTREEITEM>(SendMessageW(t.tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), r))
          at = {r.left, r.bottom};
        ClientToScreen(t.tree, &at);
      }
      events_.WidgetContextMenu(at.x, at.y);
      return true;
    }
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(l);
      if (from != t.list && from != t.spin) return false;
      const UINT code = HIWORD(w);
      if (code == EN_KILLFOCUS || code == LBN_KILLFOCUS) PostMessageW(hwnd_, kTreeFocusMessage, 0, 0);
      // A click on an entry chooses it; the arrow keys only move.
      if (from == t.list && code == LBN_SELCHANGE && GetKeyState(VK_LBUTTON) < 0) EndTreeEdit(true);
      return true;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(l);
      if (n->hwndFrom == t.arrows && n->code == UDN_DELTAPOS) {
        const auto& ud = reinterpret_cast<const NMUPDOWN&>(*n);
        std::wstring text = WindowText(t.spin);
        long value = std::wcstol(text.c_str(), nullptr, 10) + (ud.iDelta > 0 ? 1 : -1);
        if (t.edit.max > t.edit.min) value = std::clamp<long>(value, t.edit.min, t.edit.max);
        SetWindowTextW(t.spin, std::to_wstring(value).c_str());
        result = 1;
        return true;
      }
      if (n->hwndFrom != t.tree) return false;
      switch (n->code) {
        case NM_CLICK:
        case NM_RCLICK: {
          TVHITTESTINFO hit{};
          GetCursorPos(&hit.pt);
          ScreenToClient(t.tree, &hit.pt);
          HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(t.tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
          const int32_t id = (hit.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)) ? t.IdOf(item) : 0;
          if (n->code == NM_RCLICK) {
            events_.WidgetTreeMouseDown(id);
            result = 0;  // the context menu follows
            return true;
          }
          const int32_t link = id && (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT)) ? TreeLinkAt(item, hit.pt) : -1;
          // The row clicked is selected here, also right of the tree's own
          // idea of the text, and the tree's default is skipped.
          if (id && !(hit.flags & TVHT_ONITEMBUTTON)) {
            SendMessageW(t.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
            result = 1;
          }
          // After the tree has done with the click (its focus).
          PostMessageW(hwnd_, kTreeClickMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(link));
          return true;
        }
        case NM_DBLCLK:
          events_.WidgetTreeDblClick();
          return true;
        case TVN_SELCHANGEDW: {
          const auto* change = reinterpret_cast<const NMTREEVIEWW*>(l);
          if (!t.setting) events_.WidgetTreeSelected(static_cast<int32_t>(change->itemNew.lParam));
          return true;
        }
        case TVN_ITEMEXPANDEDW: {
          const auto* change = reinterpret_cast<const NMTREEVIEWW*>(l);
          if (!t.setting)
            events_.WidgetTreeExpanded(static_cast<int32_t>(change->itemNew.lParam), change->action == TVE_EXPAND);
          if (t.editing) PlaceTreeEditor();
          return true;
        }
        case NM_CUSTOMDRAW: {
          auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(l);
          if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
            result = CDRF_NOTIFYITEMDRAW;
          } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            result = CDRF_NOTIFYPOSTPAINT;
          } else {
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) DrawTreeItem(*draw);
            result = CDRF_DODEFAULT;
          }
          return true;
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
