// The host side of the request dialog demonstration: a window of its own,
// the demonstration library loaded as a host loads the module, and the
// host's window enabled again after every dialog.
//
// Run: cd build/win32 && WINEPREFIX=/tmp/transl-wineprefix WINEDEBUG=-all xvfb-run -a wine ./vorlane_request_demo.exe
// Screenshots: request_demo_*.png in the current folder.  Exit code: failed checks.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Under Wine without a window manager, windows have no frame unless Wine
// draws it itself; the screenshots should show the dialog's frame.
void LetWineDrawFrames() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"), 2 * sizeof(wchar_t));
  RegCloseKey(key);
}

}  // namespace

int main() {
  LetWineDrawFrames();
  HINSTANCE self = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HostProc;
  wc.hInstance = self;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = L"RequestDemoHost";
  RegisterClassExW(&wc);
  HWND host = CreateWindowExW(0, L"RequestDemoHost", L"Host application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30,
                              700, 600, nullptr, nullptr, self, nullptr);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

  HMODULE demo = LoadLibraryW(L"vorlane_request_demo_ui.dll");
  Check(demo != nullptr, "the demonstration library loads");
  if (!demo) return 1;
  using RunFn = int (*)(HWND, const char*);
  auto run = reinterpret_cast<RunFn>(reinterpret_cast<void*>(GetProcAddress(demo, "RequestDemoRun")));
  Check(run != nullptr, "the library exports RequestDemoRun");
  if (!run) return 1;
  g_failures += run(host, ".");
  Check(IsWindowEnabled(host) != FALSE, "the host's window is enabled after every dialog");
  FreeLibrary(demo);
  DestroyWindow(host);
  std::printf("%d failed\n", g_failures);
  return g_failures;
}
