// What the module's windows share: the pending errors of the window
// procedure, the activation context of the module's manifest (common
// controls 6, so that the host's own windows keep their look), the window
// classes, fonts, brushes and the help viewer.
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "platform/win32/widgets_win32_internal.h"

namespace vorlane::platform::win32_widgets {

namespace {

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

}  // namespace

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

ActivationContext::ActivationContext() {
  ACTCTXW ctx{};
  ctx.cbSize = sizeof ctx;
  ctx.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  ctx.hModule = ThisModule();
  ctx.lpResourceName = MAKEINTRESOURCEW(2);
  handle_ = CreateActCtxW(&ctx);
}

ActivationContext::~ActivationContext() {
  if (handle_ != INVALID_HANDLE_VALUE) ReleaseActCtx(handle_);
}

HANDLE Resources::ActCtx() {
  Ensure();
  return context_->Handle();
}

void Resources::Ensure() {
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

void Resources::Release() {
  for (auto& [blueprint, font] : fonts_) DeleteObject(font);
  fonts_.clear();
  for (auto& [c, brush] : brushes_) DeleteObject(brush);
  brushes_.clear();
  form_.reset();
  panel_.reset();
  context_.reset();
}

HFONT Resources::Font(const FontSpec& f) {
  auto key = std::make_tuple(f.name, f.height, f.bold, f.charset);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  HFONT font = CreateFontW(f.height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, f.charset,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           Wide(f.name).c_str());
  fonts_[key] = font;
  return font;
}

HBRUSH Resources::Brush(Color c) {
  auto key = Ref(c);
  auto it = brushes_.find(key);
  if (it != brushes_.end()) return it->second;
  return brushes_[key] = CreateSolidBrush(key);
}

Resources::HtmlHelpFn Resources::HtmlHelp() {
  if (!helpViewer_) helpViewer_ = LoadLibraryW(L"hhctrl.ocx");
  return helpViewer_ ? reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(helpViewer_, "HtmlHelpW")))
                     : nullptr;
}

Resources& Ui() {
  static Resources resources;
  return resources;
}

void FormStyles(unsigned styles, DWORD& style, DWORD& ex) {
  style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (styles & style::kSizeable) style |= WS_THICKFRAME;
  ex = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  if (styles & style::kHelpButton) ex |= WS_EX_CONTEXTHELP;
}

}  // namespace vorlane::platform::win32_widgets

namespace vorlane::platform {

void ReleaseUserInterface() { win32_widgets::Ui().Release(); }

}  // namespace vorlane::platform
