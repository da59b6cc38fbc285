#include "platform/win32/module_instance.h"

namespace vorlane::platform {

HMODULE ThisModule() {
  // Found from an address inside this library: the module that links these
  // sources, whichever DLL that is.
  HMODULE h = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &h);
  return h;
}

WindowClass::WindowClass(const wchar_t* name, WNDPROC proc, UINT style, bool arrowCursor, HBRUSH background)
    : name_(name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = ThisModule();
  if (arrowCursor) wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  atom_ = RegisterClassExW(&wc);
}

WindowClass::~WindowClass() {
  if (atom_) UnregisterClassW(name_, ThisModule());
}

}  // namespace vorlane::platform
