// Win32 button panel: a WS_EX_TOPMOST | WS_EX_TOOLWINDOW popup with a caption
// and the system menu only (a close box, no sizing), an inner border of the
// given width (taken from the client area in WM_NCCALCSIZE and painted in
// the button face colour), and BUTTON controls.  WM_EXITSIZEMOVE (0x0232)
// reports the end of a move.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/panel_window.h"
#include "platform/win32/module_instance.h"

namespace vorlane::platform {

namespace {

// Shows a topmost popup of push buttons and reports clicks, finished moves and close requests to a
// PanelEvents listener. Create registers the window class and has Open create the window, passing
// the panel object along; the window procedure stores that pointer on WM_NCCREATE and forwards
// messages to Dispatch while it is set. WM_NCCALCSIZE takes an inner border out of the client
// area, the non-client paint messages fill it, and SetClientSize measures the resulting frame on
// the live window. The destructor clears the stored pointer before it destroys the window.
constexpr wchar_t kClassName[] = L"VorlanePanelWindow";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
constexpr int kFirstButtonId = 100;
constexpr DWORD kCrossThreadTimeoutMs = 3000;

LRESULT CALLBACK PanelWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registered once, with the first panel; the class goes with the library.
bool EnsureClass() {
  static const WindowClass panelClass(kClassName, &PanelWindowProc, 0, /*arrowCursor=*/true,
                                      reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  return panelClass.Registered();
}

// wchar_t has 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
std::wstring Wide(std::string_view ansi) {
  std::u16string u = AnsiToUtf16(ansi);
  return std::wstring(u.begin(), u.end());
}

class Win32Panel final : public PanelWindow {
 public:
  Win32Panel(PanelEvents& events, int32_t borderWidth) : events_(events), border_(borderWidth) {}
  ~Win32Panel() override {
    if (hwnd_) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    if (font_) DeleteObject(font_);
  }
  bool Open(int32_t left, int32_t top, int32_t clientWidth, int32_t clientHeight) {
    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    RECT r{0, 0, clientWidth + 2 * border_, clientHeight + 2 * border_};
    AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    hwnd_ = CreateWindowExW(kExStyle, kClassName, L"", kStyle, left, top, r.right - r.left, r.bottom - r.top,
                            nullptr, nullptr, ThisModule(), this);
    if (!hwnd_) return false;
    SetClientSize(clientWidth, clientHeight);
    return true;
  }

  WindowHandle Handle() const override { return reinterpret_cast<WindowHandle>(hwnd_); }
  void SetCaption(std::string_view ansi) override { SetWindowTextW(hwnd_, Wide(ansi).c_str()); }
  void AddButton(const Rect& b, std::string_view ansiCaption) override {
    // A button takes "&" for an accelerator prefix; doubled it is shown as it is.
    std::wstring text;
    for (wchar_t c : Wide(ansiCaption)) {
      text += c;
      if (c == L'&') text += L'&';
    }
    int id = kFirstButtonId + static_cast<int>(buttons_.size());
    HWND button = CreateWindowExW(0, L"BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                  b.left, b.top, b.right - b.left, b.bottom - b.top, hwnd_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
    if (button && font_) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    buttons_.push_back(button);
  }
  void SetButtonEnabled(std::size_t index, bool enabled) override {
    if (index < buttons_.size() && buttons_[index]) EnableWindow(buttons_[index], enabled);
  }
  void SetClientSize(int32_t width, int32_t height) override {
    // The frame measured on the window itself (caption, borders and the
    // inner border), twice in case the first size clipped the client area.
    for (int pass = 0; pass < 2; ++pass) {
      RECT wr, cr;
      GetWindowRect(hwnd_, &wr);
      GetClientRect(hwnd_, &cr);
      if (cr.right == width && cr.bottom == height) return;
      int dw = (wr.right - wr.left) - cr.right, dh = (wr.bottom - wr.top) - cr.bottom;
      SetWindowPos(hwnd_, nullptr, 0, 0, width + dw, height + dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  void SetPosition(int32_t left, int32_t top) override {
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Rect Bounds() const override {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return {r.left, r.top, r.right, r.bottom};
  }
  void Show() override {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    BringWindowToTop(hwnd_);
  }

  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_NCCALCSIZE: {
        // The default handling must come first: it turns the proposed window rectangle into the
        // client rectangle, which is then inset by the border.
        LRESULT r = DefWindowProcW(hwnd_, message, wParam, lParam);
        RECT* client = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                              : reinterpret_cast<RECT*>(lParam);
        client->left += border_;
        client->top += border_;
        // The clamp keeps a tiny window from getting an inverted rectangle: with left at 10 after
        // the inset, right at 12 and a border of 4, the edge becomes 10, not 8.
        client->right = client->right - border_ < client->left ? client->left : client->right - border_;
        client->bottom = client->bottom - border_ < client->top ? client->top : client->bottom - border_;
        return r;
      }
      case WM_NCPAINT: {
        LRESULT r = DefWindowProcW(hwnd_, message, wParam, lParam);
        PaintInnerBorder();
        return r;
      }
      case WM_NCACTIVATE: {
        // Activation changes redraw the frame within the default handling, so the band is painted
        // again afterwards.
        LRESULT r = DefWindowProcW(hwnd_, message, wParam, lParam);
        PaintInnerBorder();
        return r;
      }
      case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= kFirstButtonId) {
          std::size_t index = LOWORD(wParam) - kFirstButtonId;
          if (index < buttons_.size()) events_.PanelButtonClicked(index);
          return 0;
        }
        break;
      case WM_EXITSIZEMOVE:
        // The listener must leave the panel alive here, since hwnd_ is still read for the default
        // handling below.
        events_.PanelMoveEnded();
        break;
      case WM_CLOSE:
        // The handler frees this object, window included: nothing after it.
        events_.PanelCloseRequested();
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
  }

  // Needed before CreateWindowExW returns: messages such as WM_NCCALCSIZE arrive during creation,
  // and Dispatch passes hwnd_ on.
  void Attach(HWND hwnd) { hwnd_ = hwnd; }

 private:
  void PaintInnerBorder() {
    if (border_ <= 0) return;
    RECT wr, cr;
    GetWindowRect(hwnd_, &wr);
    GetClientRect(hwnd_, &cr);
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    // The window DC has its origin at the window's corner, not the client's. With the window at
    // 100,100 and the client area at 112,135 on screen, the client starts at 12,35, and a border
    // of 4 puts the band's corner at 8,31.
    RECT client{origin.x - wr.left, origin.y - wr.top, origin.x - wr.left + cr.right, origin.y - wr.top + cr.bottom};
    RECT band = client;
    InflateRect(&band, border_, border_);
    HDC dc = GetWindowDC(hwnd_);
    if (!dc) return;
    // Without this exclusion the fill would cover the client area and its buttons, as band is a
    // full rectangle.
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
    ReleaseDC(hwnd_, dc);
  }

  // Held by reference, so the listener must outlive the panel.
  PanelEvents& events_;
  int32_t border_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  std::vector<HWND> buttons_;
};

LRESULT CALLBACK PanelWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* panel = static_cast<Win32Panel*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    panel->Attach(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(panel));
  }
  auto* panel = reinterpret_cast<Win32Panel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Null for messages that precede WM_NCCREATE and for those sent once the destructor has cleared
  // the pointer.
  if (!panel) return DefWindowProcW(hwnd, message, wParam, lParam);
  return panel->Dispatch(message, wParam, lParam);
}

}  // namespace

std::unique_ptr<PanelWindow> PanelWindow::Create(PanelEvents& events, int32_t borderWidth, int32_t left,
                                                 int32_t top, int32_t clientWidth, int32_t clientHeight) {
  if (!EnsureClass()) return nullptr;
  auto panel = std::make_unique<Win32Panel>(events, borderWidth);
  if (!panel->Open(left, top, clientWidth, clientHeight)) return nullptr;
  return panel;
}

// True means that the handle named a window and a close was requested, not that the window is
// gone; the listener decides that. A null or dead handle gives false.
bool ClosePanelWindow(WindowHandle window) {
  HWND hwnd = reinterpret_cast<HWND>(window);
  if (!hwnd || !IsWindow(hwnd)) return false;
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    return true;
  }
  DWORD_PTR ignored = 0;
  // The limit keeps the caller from waiting indefinitely on a busy window thread.
  if (!SendMessageTimeoutW(hwnd, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kCrossThreadTimeoutMs, &ignored))
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace vorlane::platform
