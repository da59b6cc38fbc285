// The win32 widget backend's own declarations, shared by its sources and
// included by nothing else: the module's window classes and the resources
// its windows share, the pending errors of the window procedure, the
// canvas, and the widget class with the inner windows of its grid and
// parameter tree.
//
//   widgets_win32_resources.cpp  pending errors, activation context, classes, fonts, brushes
//   widgets_win32_canvas.cpp     the double-buffered canvas
//   widgets_win32.cpp            the widget: creation, plain controls, the window procedure
//   widgets_win32_grid.cpp       the cell-editing list view
//   widgets_win32_tree.cpp       the parameter tree
//   widgets_win32_dialogs.cpp    the modal loop, message boxes, file dialogs, menus, help
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/widgets.h"
#include "platform/win32/module_instance.h"

namespace vorlane::platform::win32_widgets {

constexpr wchar_t kFormClass[] = L"VorlaneForm";
constexpr wchar_t kPanelClass[] = L"VorlanePanel";
constexpr wchar_t kWidgetProp[] = L"VorlaneWidget";
constexpr int kComboDropHeight = 200;
constexpr int kSpinArrowWidth = 17;

inline std::wstring Wide(std::string_view utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

inline std::string Narrow(const std::wstring& w) { return Utf16ToUtf8(std::u16string(w.begin(), w.end())); }

inline std::wstring WindowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring w(static_cast<std::size_t>(std::max(n, 0)) + 1, L'\0');
  n = GetWindowTextW(h, w.data(), n + 1);
  w.resize(static_cast<std::size_t>(std::max(n, 0)));
  return w;
}

inline COLORREF Ref(Color c) { return RGB(c.r, c.g, c.b); }

// An exception thrown by an event handler inside the window procedure
// waits, per thread, for the modal loop or the widget call to rethrow it:
// it must not cross the system's frames.
void KeepPending(std::exception_ptr e);
void RethrowPending();

// The activation context made from the module's manifest resource.
class ActivationContext {
 public:
  ActivationContext();
  ~ActivationContext();
  ActivationContext(const ActivationContext&) = delete;
  ActivationContext& operator=(const ActivationContext&) = delete;
  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

LRESULT CALLBACK WidgetProc(HWND h, UINT m, WPARAM w, LPARAM l);

// What the module's windows share: made on first use, dropped when the
// library is unloaded (or by ReleaseUserInterface).
class Resources {
 public:
  ~Resources() { Release(); }

  HANDLE ActCtx();
  void Ensure();
  void Release();
  HFONT Font(const FontSpec& f);
  HBRUSH Brush(Color c);
  // HtmlHelpW of the system's help viewer, loaded on first use; null without
  // one.  It stays loaded, as common controls do: its windows may outlive
  // the dialog that opened them.
  using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
  HtmlHelpFn HtmlHelp();

 private:
  std::optional<ActivationContext> context_;
  HMODULE comctl_ = nullptr;
  std::optional<WindowClass> form_, panel_;
  HMODULE helpViewer_ = nullptr;
  std::map<std::tuple<std::string, int32_t, bool, uint8_t>, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
};

Resources& Ui();

// Activates the module's context for the lifetime of the scope.
class ActivationScope {
 public:
  ActivationScope() {
    HANDLE h = Ui().ActCtx();
    active_ = h != INVALID_HANDLE_VALUE && ActivateActCtx(h, &cookie_);
  }
  ~ActivationScope() {
    if (active_) DeactivateActCtx(0, cookie_);
  }
  ActivationScope(const ActivationScope&) = delete;
  ActivationScope& operator=(const ActivationScope&) = delete;

 private:
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

void FormStyles(unsigned styles, DWORD& style, DWORD& ex);

// Drawing into a 32-bit bitmap that is copied to the window in one piece.
class BufferCanvas final : public Canvas {
 public:
  BufferCanvas(HDC target, int32_t width, int32_t height);
  ~BufferCanvas() override;
  BufferCanvas(const BufferCanvas&) = delete;
  BufferCanvas& operator=(const BufferCanvas&) = delete;

  bool Ok() const { return bits_ != nullptr; }
  HDC Dc() const { return dc_; }
  void CopyTo(HDC target, int x, int y) { BitBlt(target, x, y, width_, height_, dc_, 0, 0, SRCCOPY); }

  void Fill(const Rect& r, Color c) override;
  void Frame(const Rect& r, Color c) override;
  void Text(const Rect& r, std::string_view utf8, const FontSpec& font, Color c, unsigned flags) override;
  int32_t MeasureText(const Rect& r, std::string_view utf8, const FontSpec& font, unsigned flags) override;
  void Blend(int32_t x, int32_t y, const Image& image, bool disabled) override;

 private:
  static UINT Flags(unsigned flags);

  int32_t width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
  HGDIOBJ old_ = nullptr, oldFont_ = nullptr;
};

class Win32Widget final : public Widget {
 public:
  Win32Widget(const WidgetSpec& blueprint, WidgetEvents& events) : spec_(blueprint), events_(events) { Create(); }
  ~Win32Widget() override;
  Win32Widget(const Win32Widget&) = delete;
  Win32Widget& operator=(const Win32Widget&) = delete;

  static Win32Widget* From(HWND h) { return h ? static_cast<Win32Widget*>(GetPropW(h, kWidgetProp)) : nullptr; }

  WindowHandle Handle() const override { return reinterpret_cast<WindowHandle>(hwnd_); }
  WindowHandle ContainerHandle() const override { return reinterpret_cast<WindowHandle>(viewport_ ? viewport_ : hwnd_); }
  WidgetEvents& Events() { return events_; }
  WidgetClass Class() const { return spec_.cls; }

  void SetText(std::string_view utf8) override {
    text_ = Wide(utf8);
    settingText_ = true;
    SetWindowTextW(hwnd_, text_.c_str());
    settingText_ = false;
    if (spec_.cls == WidgetClass::GroupBox) InvalidateRect(hwnd_, nullptr, FALSE);
    RethrowPending();
  }
  void SetBounds(const Rect& b) override {
    bounds_ = b;
    settingBounds_ = true;
    int w = b.right - b.left, h = b.bottom - b.top;
    if (spec_.cls == WidgetClass::SpinEdit) {
      SetWindowPos(hwnd_, nullptr, b.left, b.top, std::max(0, w - kSpinArrowWidth), h, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(buddy_, nullptr, b.right - kSpinArrowWidth, b.top, kSpinArrowWidth, h, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      bool combo = spec_.cls == WidgetClass::ComboList || spec_.cls == WidgetClass::ComboEdit;
      SetWindowPos(hwnd_, nullptr, b.left, b.top, w, combo ? h + kComboDropHeight : h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    settingBounds_ = false;
    if (spec_.cls == WidgetClass::ListView && !grid_) FitListColumns();
    RethrowPending();
  }
  void SetVisible(bool visible) override {
    for (HWND h : {hwnd_, buddy_})
      if (h) ShowWindow(h, visible ? SW_SHOWNA : SW_HIDE);
    RethrowPending();
  }
  void SetEnabled(bool enabled) override {
    for (HWND h : {hwnd_, buddy_})
      if (h) EnableWindow(h, enabled);
    RethrowPending();
  }
  void SetChecked(bool checked) override {
    if (spec_.cls == WidgetClass::CheckBox || spec_.cls == WidgetClass::RadioButton)
      SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    else
      InvalidateRect(hwnd_, nullptr, FALSE);
  }
  void SetItems(const std::vector<std::string>& items) override;
  void SetItemIndex(int32_t index) override {
    if (spec_.cls == WidgetClass::ComboList || spec_.cls == WidgetClass::ComboEdit)
      SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    else if (spec_.cls == WidgetClass::ListBox)
      SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    else if (spec_.cls == WidgetClass::ListView && !grid_)
      SelectListRow(index);
  }
  void SetColumns(const std::vector<std::string>& columns) override;
  void SetListRows(const std::vector<ListRow>& rows) override;
  void SetGridColumns(const std::vector<GridColumn>& columns) override;
  void SetGridRows(const std::vector<std::vector<std::string>>& rows) override;
  void SetGridCurrent(int32_t row, int32_t col) override;
  void EndGridEdit(bool commit) override;
  void SetTreeItems(const std::vector<TreeItem>& items) override;
  void SetTreeSelection(int32_t id) override;
  void SetTreeTop(int32_t id) override;
  void BeginTreeEdit(const TreeEdit& edit) override;
  void SetTreeEditWidth(int32_t width) override;
  void EndTreeEdit(bool commit) override;
  // Keys a control takes before the dialog's own handling of Return,
  // Escape and Tab: a grid's editing keys.  True when the key was taken.
  bool PreTranslate(const MSG& msg);
  void SetFont(const FontSpec& font) override {
    font_ = Ui().Font(font);
    for (HWND h : {hwnd_, buddy_, viewport_})
      if (h) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (grid_) SetGridFont();
    if (tree_) SetTreeFont();
  }
  void SetColor(Color background) override {
    color_ = background;
    Repaint();
  }
  void SetViewport(const Rect& v) override {
    if (!viewport_) return;
    settingBounds_ = true;
    SetWindowPos(viewport_, nullptr, v.left, v.top, v.right - v.left, v.bottom - v.top, SWP_NOZORDER | SWP_NOACTIVATE);
    settingBounds_ = false;
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  void SetDefaultId(uint16_t id) override { defaultId_ = id; }
  void SetMinSize(int32_t width, int32_t height) override {
    minWidth_ = width;
    minHeight_ = height;
  }
  void Repaint() override {
    for (HWND h : {hwnd_, viewport_})
      if (h) InvalidateRect(h, nullptr, FALSE);
  }
  void Focus() override {
    SetFocus(hwnd_);
    RethrowPending();
  }
  void SetBiDiMode(int32_t mode) override;
  void SetHotKey(uint16_t shortcut) override;
  void SetHint(std::string_view utf8) override;
  void SetTabAfter(WindowHandle previous) override;

  // A notification this control sent its parent.
  void Command(UINT code);
  bool Notify(const NMHDR& n, LRESULT& result);
  void DrawItem(const DRAWITEMSTRUCT& d);
  // Messages of the module's own windows (forms, panels, a scroller's viewport).
  bool Message(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& result);

 private:
  void Create();
  void Paint(HWND h, HDC dc);
  // Forms: the tooltip window that shows their controls' hints, made on
  // first use; it is owned by the form and goes with it.
  HWND Tips();
  void Attach(HWND h) { SetPropW(h, kWidgetProp, this); }
  // The grid and the tree: our panel at the bounds, and the inner windows
  // on it, all of them reaching this window procedure.
  void CreateHolder();
  HWND CreateInner(DWORD ex, const wchar_t* cls, DWORD style, int width, int height, UINT id);
  // The cell-editing list view: our panel holding the list, a drop-down
  // list and an edit, so their notifications reach this window procedure.
  struct GridWindows;
  void CreateGrid();
  bool GridMessage(UINT m, WPARAM w, LPARAM l, LRESULT& result);
  void BeginGridEdit();
  void FitGridColumns();
  void ShowGridCurrent();
  void SetGridFont();
  std::unique_ptr<GridWindows> grid_;
  // Report lists: the columns share the client width; the selection.
  void FitListColumns();
  void SelectListRow(int32_t index);
  bool settingRows_ = false;
  // The parameter tree: our panel holding a tree view and the in-place
  // spin edit (with its arrows) and list.
  struct TreeWindows;
  void CreateTree();
  bool TreeMessage(UINT m, WPARAM w, LPARAM l, LRESULT& result);
  void SetTreeFont();
  void DrawTreeItem(NMTVCUSTOMDRAW& draw);
  int32_t TreeLinkAt(HTREEITEM item, POINT at);
  void WrapTree();
  bool TreeLinkRect(int32_t id, int32_t link, RECT& out);
  void PlaceTreeEditor();
  std::unique_ptr<TreeWindows> tree_;

  WidgetSpec spec_;
  WidgetEvents& events_;
  HWND hwnd_ = nullptr, buddy_ = nullptr, viewport_ = nullptr, lastFocus_ = nullptr;
  Rect bounds_;
  std::wstring text_;
  std::vector<std::string> items_;
  std::vector<ListRow> listRows_;
  int columnCount_ = 0;
  HFONT font_ = nullptr;
  Color color_{240, 240, 240};
  uint16_t defaultId_ = 0;
  int32_t minWidth_ = 0, minHeight_ = 0;
  int32_t biDiMode_ = 0;
  bool settingText_ = false, settingBounds_ = false;
  std::wstring hint_;
  HWND tips_ = nullptr;
};

// The module's control with this identifier anywhere below `top`.
HWND FindById(HWND top, UINT id);

// The grid's and the tree's inner windows are whole here, not in their own
// files: the widget's destructor detaches them before its windows go.
struct Win32Widget::GridWindows {
  HWND list = nullptr, combo = nullptr, edit = nullptr;
  HIMAGELIST rowHeight = nullptr;  // a 1-pixel picture list: the list's rows take its height
  HFONT bold = nullptr;
  std::vector<GridColumn> columns;
  std::vector<std::vector<std::string>> cells;
  int32_t row = 0, col = 0;         // current cell; row 0: none
  int32_t editRow = 0, editCol = 0;  // the cell an open editor edits
  std::string original;
  bool editing = false, setting = false;

  ~GridWindows() {
    if (rowHeight) ImageList_Destroy(rowHeight);  // shared with the list, which is gone by now
  }
  void Detach() {
    for (HWND h : {list, combo, edit})
      if (h && IsWindow(h)) RemovePropW(h, kWidgetProp);
  }
  std::string& Cell(int32_t r, int32_t c) {
    auto& cellsOfRow = cells[static_cast<std::size_t>(r - 1)];
    if (cellsOfRow.size() <= static_cast<std::size_t>(c)) cellsOfRow.resize(static_cast<std::size_t>(c) + 1);
    return cellsOfRow[static_cast<std::size_t>(c)];
  }
  void ShowCell(int32_t r, int32_t c) {
    std::wstring text = Wide(Cell(r, c));
    LVITEMW item{};
    item.iSubItem = c;
    item.pszText = text.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(r - 1), reinterpret_cast<LPARAM>(&item));
  }
};

// A run, or the part of it on one line, placed from the left of its node's text.
struct TreePiece {
  std::size_t run;
  std::wstring text;
  int line, left, right;
};
struct TreeLayout {
  int width = -1, lines = 1;
  std::vector<TreePiece> pieces;
};

struct Win32Widget::TreeWindows {
  HWND tree = nullptr, list = nullptr, spin = nullptr, arrows = nullptr;
  // Plain and bold; underlines are drawn by hand to the exact extent of
  // their text (an underlined font's own line runs past it under Wine).
  HFONT fonts[2] = {};
  std::map<int32_t, HTREEITEM> handles;
  std::map<int32_t, std::vector<TreeRun>> runs;
  std::map<int32_t, int> depth, lines;  // lines: the node's height, in items
  std::map<int32_t, TreeLayout> layouts;
  TreeEdit edit;
  bool editing = false, setting = false, wrapPosted = false;

  ~TreeWindows() { DropFonts(); }
  void DropFonts() {
    for (HFONT& f : fonts) {
      if (f) DeleteObject(f);
      f = nullptr;
    }
    layouts.clear();
  }
  void Detach() {
    for (HWND h : {tree, list, spin, arrows})
      if (h && IsWindow(h)) RemovePropW(h, kWidgetProp);
  }
  HFONT FontOf(const TreeRun& run) const { return fonts[run.bold ? 1 : 0]; }
  int32_t IdOf(HTREEITEM item) const {
    TVITEMW it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    return item && SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? static_cast<int32_t>(it.lParam) : 0;
  }
  HTREEITEM HandleOf(int32_t id) const {
    auto found = handles.find(id);
    return found == handles.end() ? nullptr : found->second;
  }
  // The width text may take right of a node's left edge.  The vertical
  // scroll bar's room is always kept, so that its coming and going does not
  // wrap the nodes anew.
  int WrapWidth(int left) const {
    RECT client{};
    GetClientRect(tree, &client);
    const bool bar = (GetWindowLongW(tree, GWL_STYLE) & WS_VSCROLL) != 0;
    return client.right - (bar ? 0 : GetSystemMetrics(SM_CXVSCROLL)) - left;
  }
  // A node's runs in lines no wider than `width`: a line breaks after a
  // space, a word wider than a whole line wherever the line ends.
  const TreeLayout& Layout(HDC dc, int32_t id, int width);
};

}  // namespace vorlane::platform::win32_widgets
