// What the win32 backend registers under this library's own instance: the
// handle itself and the window classes.  Only the backend's sources include
// this header.
//
//   WindowClass panel(L"VorlanePanel", &PanelProc, CS_HREDRAW | CS_VREDRAW, /*arrowCursor=*/true);
//   if (panel.Registered()) CreateWindowExW(0, L"VorlanePanel", ..., ThisModule(), nullptr);
#pragma once

#include <windows.h>

namespace vorlane::platform {

// The instance of the library that holds this code (the DLL, not the host
// program), without taking a reference on it.
HMODULE ThisModule();

// A window class of this library, registered with its instance for the
// object's lifetime.  Unregistering fails, harmlessly, while a window of the
// class still exists.
class WindowClass {
 public:
  WindowClass(const wchar_t* name, WNDPROC proc, UINT style = 0, bool arrowCursor = false,
              HBRUSH background = nullptr);
  ~WindowClass();
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

  bool Registered() const { return atom_ != 0; }

 private:
  const wchar_t* name_;
  ATOM atom_ = 0;
};

}  // namespace vorlane::platform
