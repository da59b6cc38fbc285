// Win32 backend of the user interface: one native window per widget, the
// module's own window classes and one window procedure for all of them,
// double-buffered painting, the modal loop, message boxes, file dialogs and
// menus.  Every window is created inside the module's activation context
// (common controls 6 from the module's manifest resource), so the host's
// own windows keep their look.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/widgets.h"
#include "platform/widgets_backend.h"
#include "platform/win32/module_instance.h"

namespace vorlane::platform {

namespace {

constexpr wchar_t kFormClass[] = L"VorlaneForm";
constexpr wchar_t kPanelClass[] = L"VorlanePanel";
constexpr wchar_t kWidgetProp[] = L"VorlaneWidget";
constexpr int kComboDropHeight = 200;
constexpr int kSpinArrowWidth = 17;

std::wstring Wide(std::string_view utf8) {
  std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(const std::wstring& w) { return Utf16ToUtf8(std::u16string(w.begin(), w.end())); }

std::wstring WindowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring w(static_cast<std::size_t>(std::max(n, 0)) + 1, L'\0');
  n = GetWindowTextW(h, w.data(), n + 1);
  w.resize(static_cast<std::size_t>(std::max(n, 0)));
  return w;
}

COLORREF Ref(Color c) { return RGB(c.r, c.g, c.b); }

// An exception thrown by an event handler inside the window procedure
// waits here, per thread: it must not cross the system's frames.  The modal
// loop and the widget calls rethrow it.  Not thread_local: a thread-local
// object with a destructor keeps a DLL loaded after FreeLibrary.
struct PendingErrors {
  std::mutex lock;
  std::map<DWORD, std::exception_ptr> byThread;
};
PendingErrors& Pending() {
  static PendingErrors pending;
  return pending;
}

void KeepPending(std::exception_ptr e) {
  std::lock_guard<std::mutex> g(Pending().lock);
  Pending().byThread.emplace(GetCurrentThreadId(), std::move(e));  // the first one counts
}

void RethrowPending() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> g(Pending().lock);
    auto it = Pending().byThread.find(GetCurrentThreadId());
    if (it == Pending().byThread.end()) return;
    e = std::move(it->second);
    Pending().byThread.erase(it);
  }
  std::rethrow_exception(e);
}

// ----------------------------------------------------------------- resources

// The activation context made from the module's manifest resource.
class ActivationContext {
 public:
  ActivationContext() {
    ACTCTXW ctx{};
    ctx.cbSize = sizeof ctx;
    ctx.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    ctx.hModule = ThisModule();
    ctx.lpResourceName = MAKEINTRESOURCEW(2);
    handle_ = CreateActCtxW(&ctx);
  }
  ~ActivationContext() {
    if (handle_ != INVALID_HANDLE_VALUE) ReleaseActCtx(handle_);
  }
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

  HANDLE ActCtx() {
    Ensure();
    return context_->Handle();
  }
  void Ensure() {
    if (context_) return;
    context_.emplace();
    ULONG_PTR cookie = 0;
    bool active = context_->Handle() != INVALID_HANDLE_VALUE && ActivateActCtx(context_->Handle(), &cookie);
    // Loaded inside the context, this is the version the manifest names.  It
    // stays loaded: freeing a library while the loader unloads this one is
    // not safe, and a system library's extra reference costs nothing.
    if (!comctl_) comctl_ = LoadLibraryW(L"comctl32.dll");
    if (comctl_) {
      using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
      auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(comctl_, "InitCommonControlsEx")));
      INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
      if (init) init(&icc);
    }
    if (active) DeactivateActCtx(0, cookie);
    form_.emplace(kFormClass, WidgetProc, 0u, /*arrowCursor=*/true);
    panel_.emplace(kPanelClass, WidgetProc, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW), /*arrowCursor=*/true);
  }
  void Release() {
    for (auto& [blueprint, font] : fonts_) DeleteObject(font);
    fonts_.clear();
    for (auto& [c, brush] : brushes_) DeleteObject(brush);
    brushes_.clear();
    form_.reset();
    panel_.reset();
    context_.reset();
  }
  HFONT Font(const FontSpec& f) {
    auto key = std::make_tuple(f.name, f.height, f.bold, f.charset);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    HFONT font = CreateFontW(f.height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, f.charset,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             Wide(f.name).c_str());
    fonts_[key] = font;
    return font;
  }
  HBRUSH Brush(Color c) {
    auto key = Ref(c);
    auto it = brushes_.find(key);
    if (it != brushes_.end()) return it->second;
    return brushes_[key] = CreateSolidBrush(key);
  }

 private:
  std::optional<ActivationContext> context_;
  HMODULE comctl_ = nullptr;
  std::optional<WindowClass> form_, panel_;
  HMODULE helpViewer_ = nullptr;

 public:
  // HtmlHelpW of the system's help viewer, loaded on first use; null without
  // one.  It stays loaded, as common controls do: its windows may outlive
  // the dialog that opened them.
  using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
  HtmlHelpFn HtmlHelp() {
    if (!helpViewer_) helpViewer_ = LoadLibraryW(L"hhctrl.ocx");
    return helpViewer_ ? reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(helpViewer_, "HtmlHelpW")))
                       : nullptr;
  }
  std::map<std::tuple<std::string, int32_t, bool, uint8_t>, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
};

Resources& Ui() {
  static Resources resources;
  return resources;
}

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

void FormStyles(unsigned styles, DWORD& style, DWORD& ex) {
  style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (styles & style::kSizeable) style |= WS_THICKFRAME;
  ex = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  if (styles & style::kHelpButton) ex |= WS_EX_CONTEXTHELP;
}

// ---------------------------------------------------------------- the canvas

// Drawing into a 32-bit bitmap that is copied to the window in one piece.
class BufferCanvas final : public Canvas {
 public:
  BufferCanvas(HDC target, int32_t width, int32_t height) : width_(std::max(width, 1)), height_(std::max(height, 1)) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width_;
    bi.bmiHeader.biHeight = -height_;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(target);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(target, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    old_ = SelectObject(dc_, bitmap_);
    oldFont_ = SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc_, TRANSPARENT);
  }
  ~BufferCanvas() override {
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  BufferCanvas(const BufferCanvas&) = delete;
  BufferCanvas& operator=(const BufferCanvas&) = delete;

  bool Ok() const { return bits_ != nullptr; }
  HDC Dc() const { return dc_; }
  void CopyTo(HDC target, int x, int y) { BitBlt(target, x, y, width_, height_, dc_, 0, 0, SRCCOPY); }

  void Fill(const Rect& r, Color c) override {
    RECT rc{r.left, r.top, r.right, r.bottom};
    SetDCBrushColor(dc_, Ref(c));
    FillRect(dc_, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  void Frame(const Rect& r, Color c) override {
    RECT rc{r.left, r.top, r.right, r.bottom};
    SetDCBrushColor(dc_, Ref(c));
    FrameRect(dc_, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  void Text(const Rect& r, std::string_view utf8, const FontSpec& font, Color c, unsigned flags) override {
    std::wstring w = Wide(utf8);
    RECT rc{r.left, r.top, r.right, r.bottom};
    SelectObject(dc_, Ui().Font(font));
    SetTextColor(dc_, Ref(c));
    DrawTextW(dc_, w.c_str(), static_cast<int>(w.size()), &rc, Flags(flags));
  }
  int32_t MeasureText(const Rect& r, std::string_view utf8, const FontSpec& font, unsigned flags) override {
    std::wstring w = Wide(utf8);
    RECT rc{r.left, r.top, r.right, r.bottom};
    SelectObject(dc_, Ui().Font(font));
    DrawTextW(dc_, w.c_str(), static_cast<int>(w.size()), &rc, Flags(flags) | DT_CALCRECT);
    return rc.bottom - rc.top;
  }
  void Blend(int32_t x, int32_t y, const Image& image, bool disabled) override {
    if (!bits_) return;
    GdiFlush();
    for (int32_t iy = 0; iy < image.height; ++iy) {
      int32_t dy = y + iy;
      if (dy < 0 || dy >= height_) continue;
      for (int32_t ix = 0; ix < image.width; ++ix) {
        int32_t dx = x + ix;
        if (dx < 0 || dx >= width_) continue;
        uint32_t s = image.pixels[static_cast<std::size_t>(iy * image.width + ix)];
        uint32_t a = s >> 24, r = (s >> 16) & 0xFF, g = (s >> 8) & 0xFF, b = s & 0xFF;
        if (disabled) {
          r = g = b = (r * 30 + g * 59 + b * 11) / 100;
          a /= 2, r /= 2, g /= 2, b /= 2;
        }
        if (a == 0) continue;
        uint32_t& d = bits_[static_cast<std::size_t>(dy * width_ + dx)];
        auto mix = [a](uint32_t src, uint32_t dst) { return src + dst * (255 - a) / 255; };
        d = mix(r, (d >> 16) & 0xFF) << 16 | mix(g, (d >> 8) & 0xFF) << 8 | mix(b, d & 0xFF);
      }
    }
  }

 private:
  static UINT Flags(unsigned flags) {
    UINT f = DT_NOPREFIX;
    if (flags & text::kCenter) f |= DT_CENTER;
    if (flags & text::kRight) f |= DT_RIGHT;
    if (flags & text::kVCenter) f |= DT_VCENTER | DT_SINGLELINE;
    if (flags & text::kSingleLine) f |= DT_SINGLELINE;
    if (flags & text::kWordBreak) f |= DT_WORDBREAK;
    if (flags & text::kEndEllipsis) f |= DT_END_ELLIPSIS;
    return f;
  }

  int32_t width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
  HGDIOBJ old_ = nullptr, oldFont_ = nullptr;
};

// ---------------------------------------------------------------- the widget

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

  // A notification this control sent its parent.
  void Command(UINT code);
  bool Notify(const NMHDR& n, LRESULT& result);
  void DrawItem(const DRAWITEMSTRUCT& d);
  // Messages of the module's own windows (forms, panels, a scroller's viewport).
  bool Message(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& result);

 private:
  void Create();
  void Paint(HWND h, HDC dc);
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
};

// The module's control with this identifier anywhere below `top`.
struct IdSearch {
  UINT id;
  HWND found;
};

BOOL CALLBACK MatchId(HWND c, LPARAM p) {
  auto* search = reinterpret_cast<IdSearch*>(p);
  if (static_cast<UINT>(GetDlgCtrlID(c)) != search->id || !Win32Widget::From(c)) return TRUE;
  search->found = c;
  return FALSE;
}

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
        for (int col = 0;; ++col) {
          std::size_t tab = line.find('\t', start);
          std::wstring cell = Wide(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
          LVITEMW it{};
          it.mask = LVIF_TEXT;
          it.iItem = row;
          it.iSubItem = col;
          it.pszText = cell.data();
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
  while (SendMessageW(hwnd_, LVM_DELETECOLUMN, 0, 0)) {
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::wstring w = Wide(columns[i]);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = 40;
    c.pszText = w.data();
    SendMessageW(hwnd_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  columnCount_ = static_cast<int>(columns.size());
  if (!listRows_.empty())
    SetListRows(std::vector<ListRow>(listRows_));  // cells of columns that did not exist before
  else
    SetItems(std::vector<std::string>(items_));
  FitListColumns();
}

void Win32Widget::SetListRows(const std::vector<ListRow>& rows) {
  if (spec_.cls != WidgetClass::ListView || grid_) return;
  listRows_ = rows;
  settingRows_ = true;
  // Drawn once when filled: a repaint per row made a list of a thousand
  // rows take seconds.  Only while shown, since turning drawing back on
  // also shows the window.
  const bool shown = IsWindowVisible(hwnd_) != FALSE;
  if (shown) SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd_, LVM_DELETEALLITEMS, 0, 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& cells = rows[r].cells;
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
  SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  if (index >= 0) {
    LVITEMW one{};
    one.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    one.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&one));
    SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
  }
  settingRows_ = false;
  RethrowPending();
}

void Win32Widget::FitListColumns() {
  if (columnCount_ <= 0) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  const int share = std::max(20, static_cast<int>(rc.right) / columnCount_);
  for (int i = 0; i < columnCount_; ++i) {
    const int width = i + 1 < columnCount_ ? share : std::max(20, static_cast<int>(rc.right) - share * (columnCount_ - 1));
    SendMessageW(hwnd_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(width, 0));
  }
}

// Shortcut codes (0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) against the hot key
// control's modifier byte.
WPARAM ToHotKeyControl(uint16_t shortcut) {
  BYTE mods = 0;
  if (shortcut & 0x2000) mods |= HOTKEYF_SHIFT;
  if (shortcut & 0x4000) mods |= HOTKEYF_CONTROL;
  if (shortcut & 0x8000) mods |= HOTKEYF_ALT;
  return MAKEWORD(LOBYTE(shortcut), mods);
}

uint16_t FromHotKeyControl(LRESULT value) {
  BYTE mods = HIBYTE(LOWORD(value));
  uint16_t shortcut = LOBYTE(LOWORD(value));
  if (mods & HOTKEYF_SHIFT) shortcut |= 0x2000;
  if (mods & HOTKEYF_CONTROL) shortcut |= 0x4000;
  if (mods & HOTKEYF_ALT) shortcut |= 0x8000;
  return shortcut;
}

void Win32Widget::SetHotKey(uint16_t shortcut) {
  if (spec_.cls != WidgetClass::HotKey) return;
  settingText_ = true;
  SendMessageW(hwnd_, HKM_SETHOTKEY, ToHotKeyControl(shortcut), 0);
  settingText_ = false;
  RethrowPending();
}

void Win32Widget::SetBiDiMode(int32_t mode) {
  // As the VCL maps its BiDiMode: reading order, alignment and scroll bar side.
  biDiMode_ = mode;
  for (HWND h : {hwnd_, buddy_}) {
    if (!h) continue;
    LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR);
    // Push buttons keep their text centred.
    const bool push = spec_.cls == WidgetClass::Button || spec_.cls == WidgetClass::OwnerDrawButton;
    if (mode == 1) ex |= WS_EX_RTLREADING | (push ? 0 : WS_EX_RIGHT) | WS_EX_LEFTSCROLLBAR;
    if (mode == 2) ex |= WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR;
    if (mode == 3) ex |= WS_EX_RTLREADING;
    SetWindowLongPtrW(h, GWL_EXSTYLE, ex);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(h, nullptr, TRUE);
  }
  RethrowPending();
}

void Win32Widget::Command(UINT code) {
  switch (spec_.cls) {
    case WidgetClass::HotKey:
      if (code == EN_CHANGE && !settingText_)
        events_.WidgetHotKeyChanged(FromHotKeyControl(SendMessageW(hwnd_, HKM_GETHOTKEY, 0, 0)));
      break;
    case WidgetClass::Button:
    case WidgetClass::CheckBox:
    case WidgetClass::RadioButton:
    case WidgetClass::OwnerDrawButton:
      if (code == BN_CLICKED || (code == BN_DOUBLECLICKED && spec_.cls == WidgetClass::OwnerDrawButton))
        events_.WidgetClicked();
      else if (code == BN_SETFOCUS || code == BN_KILLFOCUS)
        events_.WidgetFocusChanged(code == BN_SETFOCUS);
      break;
    case WidgetClass::Edit:
    case WidgetClass::Memo:
    case WidgetClass::SpinEdit:
      if (code == EN_CHANGE && !settingText_)
        events_.WidgetTextChanged(Narrow(WindowText(hwnd_)));
      else if (code == EN_SETFOCUS || code == EN_KILLFOCUS)
        events_.WidgetFocusChanged(code == EN_SETFOCUS);
      break;
    case WidgetClass::ComboList:
    case WidgetClass::ComboEdit:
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

bool Win32Widget::Notify(const NMHDR& n, LRESULT& result) {
  if (spec_.cls == WidgetClass::SpinEdit && n.hwndFrom == buddy_ && n.code == UDN_DELTAPOS) {
    const auto& ud = reinterpret_cast<const NMUPDOWN&>(n);
    events_.WidgetSpin(ud.iDelta > 0 ? 1 : -1);
    result = 1;  // the arrows' own position never moves
    return true;
  }
  if (spec_.cls == WidgetClass::ListView && !grid_ && n.hwndFrom == hwnd_) {
    switch (n.code) {
      case LVN_ITEMCHANGED: {
        const auto& lv = reinterpret_cast<const NMLISTVIEW&>(n);
        if (settingRows_ || !(lv.uChanged & LVIF_STATE) || lv.iItem < 0) return false;
        const UINT changed = lv.uNewState ^ lv.uOldState;
        // A state image of 0 is a row just inserted, not a click on its box.
        if ((changed & LVIS_STATEIMAGEMASK) && (lv.uOldState & LVIS_STATEIMAGEMASK))
          events_.WidgetItemChecked(lv.iItem, ((lv.uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2);
        if (changed & LVIS_SELECTED)
          events_.WidgetSelectionChanged(
              static_cast<int32_t>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
        return false;
      }
      case NM_CLICK:
        events_.WidgetClicked();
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
      DrawTextW(canvas.Dc(), text_.c_str(), static_cast<int>(text_.size()), &label, DT_SINGLELINE | rtl);
    }
    events_.WidgetPaint(canvas, client, false);
  }
  canvas.CopyTo(dc, 0, 0);
}

bool Win32Widget::Message(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& result) {
  const bool form = spec_.cls == WidgetClass::Form;
  if (grid_ && h == hwnd_ && GridMessage(m, w, l, result)) return true;
  if (tree_ && h == hwnd_ && TreeMessage(m, w, l, result)) return true;
  switch (m) {
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(l);
      if (!from && HIWORD(w) <= 1) {
        // Return, through IsDialogMessage, names the default button by identifier only.
        UINT id = LOWORD(w);
        if (id == IDOK || id == IDCANCEL) return true;
        HWND target = FindById(GetAncestor(h, GA_ROOT), id);
        if (target && IsWindowEnabled(target)) From(target)->Command(BN_CLICKED);
        return true;
      }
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
      target->events_.WidgetContextMenu(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
      return true;
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (Win32Widget* c = From(d->hwndItem); c && c != this) c->DrawItem(*d);
      result = TRUE;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(w);
      SetBkColor(dc, Ref(color_));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      result = reinterpret_cast<LRESULT>(Ui().Brush(color_));
      return true;
    }
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc);
      EndPaint(h, &ps);
      return true;
    }
    case WM_PRINTCLIENT:
      Paint(h, reinterpret_cast<HDC>(w));
      return true;
    case WM_LBUTTONDOWN:
      if (h == hwnd_) events_.WidgetMouseDown(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
      return true;
    case WM_MOUSEWHEEL:
      if (spec_.cls != WidgetClass::Scroller) return false;  // the default passes it to the parent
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
      if (!settingBounds_ && (wp->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) && !IsIconic(h)) {
        RECT r;
        GetWindowRect(h, &r);
        events_.WidgetBoundsChanged({r.left, r.top, r.right, r.bottom});
      }
      return false;
    }
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(l);
      if (minWidth_ > 0) mm->ptMinTrackSize.x = minWidth_;
      if (minHeight_ > 0) mm->ptMinTrackSize.y = minHeight_;
      return true;
    }
    case DM_GETDEFID:
      result = defaultId_ ? MAKELRESULT(defaultId_, DC_HASDEFID) : 0;
      return true;
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(h, f)) lastFocus_ = f;
        return false;
      }
      if (lastFocus_ && IsWindow(lastFocus_) && IsChild(h, lastFocus_)) {
        SetFocus(lastFocus_);
        return true;
      }
      return false;
    case WM_HELP: {
      // The "?" of the caption and a click: the control clicked.
      const auto* info = reinterpret_cast<const HELPINFO*>(l);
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

LRESULT CALLBACK WidgetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Win32Widget* self = Win32Widget::From(h);
  if (self) {
    try {
      LRESULT result = 0;
      if (self->Message(h, m, w, l, result)) return result;
    } catch (...) {
      KeepPending(std::current_exception());
      return 0;
    }
  }
  return DefWindowProcW(h, m, w, l);
}

// ------------------------------------------------------------------ the grid

constexpr UINT kGridListId = 65101, kGridComboId = 65102, kGridEditId = 65103;
constexpr int kGridRowHeight = 18;

bool SameTextAscii(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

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

constexpr UINT kTreeId = 65110, kTreeListId = 65111, kTreeSpinId = 65112, kTreeArrowsId = 65113;
constexpr UINT kTreeClickMessage = WM_APP + 41, kTreeFocusMessage = WM_APP + 42, kTreeWrapMessage = WM_APP + 43;
constexpr int kTreeItemHeight = 16, kTreeIndent = 19, kTreeTextPad = 2, kTreeListRows = 10;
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
  const TreeLayout& Layout(HDC dc, int32_t id, int width) {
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
};

Win32Widget::~Win32Widget() {
  for (HWND h : {buddy_, viewport_, hwnd_})
    if (h && IsWindow(h)) RemovePropW(h, kWidgetProp);
  if (grid_) grid_->Detach();
  if (tree_) tree_->Detach();
  if (buddy_ && IsWindow(buddy_)) DestroyWindow(buddy_);
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void Win32Widget::CreateHolder() {
  const Rect& b = spec_.bounds;
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, b.left,
                          b.top, b.right - b.left, b.bottom - b.top, reinterpret_cast<HWND>(spec_.parent),
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(spec_.id)), ThisModule(), nullptr);
  if (!hwnd_) throw std::runtime_error("a window could not be created");
  Attach(hwnd_);
}

HWND Win32Widget::CreateInner(DWORD ex, const wchar_t* cls, DWORD style, int width, int height, UINT id) {
  HWND made = CreateWindowExW(ex, cls, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, width, height, hwnd_,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ThisModule(), nullptr);
  if (!made) throw std::runtime_error("a window could not be created");
  Attach(made);
  return made;
}

void Win32Widget::CreateGrid() {
  const Rect& b = spec_.bounds;
  const int w = b.right - b.left, h = b.bottom - b.top;
  CreateHolder();
  grid_ = std::make_unique<GridWindows>();
  GridWindows& g = *grid_;
  const DWORD tab = (spec_.styles & style::kTabStop) ? WS_TABSTOP : 0;
  auto make = [&](DWORD ex, const wchar_t* cls, DWORD style, int height, UINT id) {
    return CreateInner(ex, cls, style, w, height, id);
  };
  g.list = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW,
                WS_VISIBLE | tab | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, h, kGridListId);
  g.combo = make(0, L"COMBOBOX", WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, kComboDropHeight, kGridComboId);
  g.edit = make(0, L"EDIT", WS_BORDER | ES_AUTOHSCROLL, kGridRowHeight, kGridEditId);
  SendMessageW(g.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  g.rowHeight = ImageList_Create(1, kGridRowHeight, ILC_COLOR32, 1, 0);
  if (g.rowHeight) SendMessageW(g.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(g.rowHeight));
  g.bold = Ui().Font(FontSpec{"Tahoma", -11, true, kDefaultCharset});
  bounds_ = b;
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
  EndGridEdit(false);
  g.columns = columns;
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
  SetGridRows(std::vector<std::vector<std::string>>(g.cells));
}

void Win32Widget::SetGridRows(const std::vector<std::vector<std::string>>& rows) {
  if (!grid_) return;
  GridWindows& g = *grid_;
  EndGridEdit(false);
  g.cells = rows;
  g.setting = true;
  SendMessageW(g.list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(g.list, LVM_DELETEALLITEMS, 0, 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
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
  ShowGridCurrent();
  FitGridColumns();
  RethrowPending();
}

void Win32Widget::SetGridCurrent(int32_t row, int32_t col) {
  if (!grid_) return;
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
  std::size_t stretch = g.columns.size();
  for (std::size_t i = 0; i < g.columns.size(); ++i) {
    if (g.columns[i].stretch && stretch == g.columns.size())
      stretch = i;
    else
      fixed += g.columns[i].width;
  }
  for (std::size_t i = 0; i < g.columns.size(); ++i) {
    int width = i == stretch ? std::max<int>(g.columns[i].width, client.right - fixed) : g.columns[i].width;
    SendMessageW(g.list, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(width, 0));
  }
}

void Win32Widget::BeginGridEdit() {
  GridWindows& g = *grid_;
  if (g.editing || g.row < 1 || g.row > static_cast<int32_t>(g.cells.size()) || g.col < 0 ||
      g.col >= static_cast<int32_t>(g.columns.size()))
    return;
  const int item = g.row - 1;
  SendMessageW(g.list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
  RECT r{};
  r.top = g.col;
  r.left = g.col == 0 ? LVIR_LABEL : LVIR_BOUNDS;
  if (!SendMessageW(g.list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r))) return;
  MapWindowPoints(g.list, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  const GridColumn& column = g.columns[static_cast<std::size_t>(g.col)];
  g.editRow = g.row;
  g.editCol = g.col;
  g.original = g.Cell(g.row, g.col);
  HWND editor = column.dropDown ? g.combo : g.edit;
  if (column.dropDown) {
    SendMessageW(g.combo, CB_RESETCONTENT, 0, 0);
    int selected = -1;
    for (std::size_t i = 0; i < column.choices.size(); ++i) {
      std::wstring choice = Wide(column.choices[i]);
      SendMessageW(g.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
      if (selected < 0 && SameTextAscii(column.choices[i], g.original)) selected = static_cast<int>(i);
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
  g.editing = true;
  SetFocus(editor);
  events_.WidgetEditorActive(true);
}

void Win32Widget::EndGridEdit(bool commit) {
  if (!grid_ || !grid_->editing) return;
  GridWindows& g = *grid_;
  g.editing = false;
  const GridColumn* column = g.editCol < static_cast<int32_t>(g.columns.size())
                                 ? &g.columns[static_cast<std::size_t>(g.editCol)] : nullptr;
  const bool dropDown = column && column->dropDown;
  HWND editor = dropDown ? g.combo : g.edit;
  std::string text = g.original;
  if (dropDown) {
    LRESULT selected = SendMessageW(g.combo, CB_GETCURSEL, 0, 0);
    if (selected >= 0 && static_cast<std::size_t>(selected) < column->choices.size())
      text = column->choices[static_cast<std::size_t>(selected)];
  } else {
    text = Narrow(WindowText(g.edit));
  }
  const bool focused = GetFocus() == editor;
  ShowWindow(editor, SW_HIDE);
  if (focused) SetFocus(g.list);
  const bool changed = commit && text != g.original && g.editRow <= static_cast<int32_t>(g.cells.size());
  if (changed) {
    g.Cell(g.editRow, g.editCol) = text;
    g.ShowCell(g.editRow, g.editCol);
    events_.WidgetCellEdited(g.editRow, g.editCol, text);
  }
  events_.WidgetEditorActive(false);
  RethrowPending();
}

bool Win32Widget::PreTranslate(const MSG& msg) {
  if (tree_ && msg.message == WM_KEYDOWN) {
    TreeWindows& t = *tree_;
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
  if (key != VK_RETURN && key != VK_ESCAPE) return false;
  EndGridEdit(key == VK_RETURN);
  return true;
}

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
          if (hit.iItem < 0) return true;
          const bool again = hit.iItem + 1 == g.row && hit.iSubItem == g.col;
          if (!again) events_.WidgetCellSelected(hit.iItem + 1, hit.iSubItem);
          if (again || n->code == NM_DBLCLK) {
            BeginGridEdit();
            if (g.editing && g.columns[static_cast<std::size_t>(g.col)].dropDown)
              SendMessageW(g.combo, CB_SHOWDROPDOWN, TRUE, 0);
          }
          return true;
        }
        case LVN_ITEMCHANGED: {
          const auto* change = reinterpret_cast<const NMLISTVIEW*>(l);
          if (!g.setting && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED) &&
              change->iItem + 1 != g.row)
            events_.WidgetCellSelected(change->iItem + 1, g.col);
          return true;
        }
        case LVN_BEGINSCROLL:
          EndGridEdit(true);
          return true;
        case NM_CUSTOMDRAW: {
          auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(l);
          switch (draw->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
              result = CDRF_NOTIFYITEMDRAW;
              return true;
            case CDDS_ITEMPREPAINT:
              result = CDRF_NOTIFYSUBITEMDRAW;
              return true;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
              const bool current = static_cast<int32_t>(draw->nmcd.dwItemSpec) + 1 == g.row && draw->iSubItem == g.col;
              HFONT font = font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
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


// ------------------------------------------------------------ the param tree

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

// The dialog's default push button when it can take the focus, else its first tab stop.
HWND InitialFocus(HWND dialog, uint16_t defaultId) {
  HWND found = defaultId ? FindById(dialog, defaultId) : nullptr;
  if (found && (!IsWindowVisible(found) || !IsWindowEnabled(found))) found = nullptr;
  return found ? found : GetNextDlgTabItem(dialog, nullptr, FALSE);
}

UINT MessageFlags(const MessageRequest& r) {
  UINT f = 0;
  switch (r.buttons) {
    case MessageButtons::Ok: f = MB_OK; break;
    case MessageButtons::OkCancel: f = MB_OKCANCEL; break;
    case MessageButtons::YesNo: f = MB_YESNO; break;
    case MessageButtons::YesNoCancel: f = MB_YESNOCANCEL; break;
  }
  switch (r.icon) {
    case MessageIcon::None: break;
    case MessageIcon::Information: f |= MB_ICONINFORMATION; break;
    case MessageIcon::Warning: f |= MB_ICONWARNING; break;
    case MessageIcon::Question: f |= MB_ICONQUESTION; break;
    case MessageIcon::Error: f |= MB_ICONERROR; break;
  }
  return f;
}

}  // namespace

// ------------------------------------------------------------- the interface

Color SystemColor(SystemColorId id) {
  int index = COLOR_BTNFACE;
  switch (id) {
    case SystemColorId::ButtonFace: index = COLOR_BTNFACE; break;
    case SystemColorId::ButtonShadow: index = COLOR_BTNSHADOW; break;
    case SystemColorId::ButtonHighlight: index = COLOR_BTNHIGHLIGHT; break;
    case SystemColorId::ButtonText: index = COLOR_BTNTEXT; break;
    case SystemColorId::Window: index = COLOR_WINDOW; break;
    case SystemColorId::WindowText: index = COLOR_WINDOWTEXT; break;
    case SystemColorId::Highlight: index = COLOR_HIGHLIGHT; break;
    case SystemColorId::HighlightText: index = COLOR_HIGHLIGHTTEXT; break;
    case SystemColorId::GrayText: index = COLOR_GRAYTEXT; break;
  }
  DWORD c = GetSysColor(index);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

std::unique_ptr<Widget> CreateWidget(const WidgetSpec& blueprint, WidgetEvents& events) {
  Ui().Ensure();
  return std::make_unique<Win32Widget>(blueprint, events);
}

Rect FormFrame(unsigned styles) {
  DWORD style, ex;
  FormStyles(styles, style, ex);
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  return {-r.left, -r.top, r.right, r.bottom};
}

void RunModal(Widget& form, WindowHandle owner, const std::function<bool()>& finished) {
  HWND dialog = reinterpret_cast<HWND>(form.Handle());
  Win32Widget* widget = Win32Widget::From(dialog);
  HWND host = reinterpret_cast<HWND>(owner);
  if (host && !IsWindow(host)) host = nullptr;

  // The owner is enabled again, and only then the dialog hidden, on every
  // way out: activation then returns to the owner, not to another program.
  struct Restore {
    HWND dialog, host;
    bool enableHost;
    ~Restore() {
      if (enableHost && IsWindow(host)) EnableWindow(host, TRUE);
      if (IsWindow(dialog))
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (enableHost && IsWindow(host)) SetActiveWindow(host);
    }
  } restore{dialog, host, host && IsWindowEnabled(host)};
  if (restore.enableHost) EnableWindow(host, FALSE);

  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  HWND focus = GetFocus();
  if (!focus || !IsChild(dialog, focus))
    if (HWND first = InitialFocus(dialog, widget ? static_cast<uint16_t>(SendMessageW(dialog, DM_GETDEFID, 0, 0)) : 0))
      SetFocus(first);
  UpdateWindow(dialog);
  RethrowPending();

  bool hooked = false;
  MSG msg;
  while (!finished()) {
    if (!IsWindow(dialog)) break;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!hooked) {
        hooked = true;
        if (ModalHook hook = CurrentModalHook()) {
          hook(reinterpret_cast<WindowHandle>(dialog));
          RethrowPending();
          continue;
        }
      }
      // Also woken by a message sent from another thread: it may end the
      // dialog, and WaitMessage would sleep on until something is posted.
      MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      continue;
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (widget && (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) &&
        (msg.hwnd == dialog || IsChild(dialog, msg.hwnd)))
      widget->Events().WidgetKey(static_cast<uint32_t>(msg.wParam), msg.message == WM_KEYDOWN);
    if (widget && msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && (msg.hwnd == dialog || IsChild(dialog, msg.hwnd))) {
      // Help for the focused control, or the nearest of its parents that is ours.
      HWND asked = msg.hwnd;
      while (asked && asked != dialog && !Win32Widget::From(asked)) asked = GetParent(asked);
      Win32Widget* control = Win32Widget::From(asked);
      widget->Events().WidgetHelp(control ? control->Handle() : reinterpret_cast<WindowHandle>(dialog));
      RethrowPending();
      continue;
    }
    if (Win32Widget* target = Win32Widget::From(msg.hwnd); target && target->PreTranslate(msg)) {
      RethrowPending();
      continue;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    RethrowPending();
  }
}

MessageAnswer SystemAskUser(const MessageRequest& request) {
  ActivationScope scope;
  HWND owner = reinterpret_cast<HWND>(request.owner);
  if (owner && !IsWindow(owner)) owner = nullptr;
  UINT flags = MessageFlags(request) | (owner ? 0u : static_cast<UINT>(MB_TASKMODAL));
  int answer = MessageBoxW(owner, Wide(request.text).c_str(), Wide(request.caption).c_str(), flags);
  switch (answer) {
    case IDOK: return MessageAnswer::Ok;
    case IDYES: return MessageAnswer::Yes;
    case IDNO: return MessageAnswer::No;
    default: return MessageAnswer::Cancel;
  }
}

FileAnswer SystemChooseFile(const FileRequest& request) {
  ActivationScope scope;
  std::wstring filter = Wide(request.filter);
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.append(2, L'\0');
  std::wstring title = Wide(request.title), dir = Wide(request.initialDir), ext = Wide(request.defaultExt);
  if (!ext.empty() && ext.front() == L'.') ext.erase(0, 1);
  std::vector<wchar_t> file(32768, L'\0');
  std::wstring initial = Wide(request.fileName);
  std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  HWND owner = reinterpret_cast<HWND>(request.owner);
  ofn.hwndOwner = owner && IsWindow(owner) ? owner : nullptr;
  ofn.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(std::max(request.filterIndex, 0));
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (request.hideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
  if (request.overwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  if (request.fileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;

  FileAnswer answer;
  answer.fileName = request.fileName;
  answer.filterIndex = request.filterIndex;
  if (!(request.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return answer;
  answer.accepted = true;
  answer.fileName = Narrow(file.data());
  answer.filterIndex = static_cast<int32_t>(ofn.nFilterIndex);
  return answer;
}

int32_t SystemShowMenu(const MenuRequest& request) {
  HWND owner = reinterpret_cast<HWND>(request.owner);
  if (!owner || !IsWindow(owner)) return -1;
  ActivationScope scope;
  struct Menu {
    HMENU h = CreatePopupMenu();
    ~Menu() {
      if (h) DestroyMenu(h);
    }
  } menu;
  if (!menu.h) return -1;
  for (std::size_t i = 0; i < request.entries.size(); ++i) {
    const MenuEntry& e = request.entries[i];
    if (e.caption == "-") {
      AppendMenuW(menu.h, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (e.enabled ? 0u : static_cast<UINT>(MF_GRAYED)) | (e.checked ? MF_CHECKED : 0u);
    AppendMenuW(menu.h, flags, i + 1, Wide(e.caption).c_str());
  }
  int chosen = TrackPopupMenuEx(menu.h, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY, request.x,
                                request.y, owner, nullptr);
  return chosen > 0 ? chosen - 1 : -1;
}

bool SystemShowHelp(const HelpRequest& request) {
  const std::wstring file = Wide(request.file);
  const DWORD attributes = file.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  ActivationScope scope;
  Resources::HtmlHelpFn help = Ui().HtmlHelp();
  if (!help) return false;
  constexpr UINT kHelpContext = 0x000F;  // HH_HELP_CONTEXT
  HWND owner = reinterpret_cast<HWND>(request.owner);
  return help(owner && IsWindow(owner) ? owner : nullptr, file.c_str(), kHelpContext,
              static_cast<DWORD_PTR>(request.context)) != nullptr;
}

void ReleaseUserInterface() { Ui().Release(); }

}  // namespace vorlane::platform
