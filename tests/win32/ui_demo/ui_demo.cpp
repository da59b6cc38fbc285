// The host side of the user-interface demonstration: a window of its own
// (created outside the module's activation context, so it keeps the
// process's look), the UI library loaded as a host loads the module, and
// what can only be seen from outside: the host's window enabled again, its
// own controls untouched, the window classes gone once the library is freed.
//
// Run: cd build/win32 && WINEPREFIX=/tmp/ui-wineprefix WINEDEBUG=-all xvfb-run -a wine ./vorlane_ui_demo.exe
// Screenshots: ui_demo_*.png in the current folder.  Exit code: failed checks.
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

std::string ProcModule(HWND h) {
  auto proc = GetWindowLongPtrW(h, GWLP_WNDPROC);
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(proc), &m);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(m, path, MAX_PATH);
  return path;
}

LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

}  // namespace

// Under Wine without a window manager, windows have no frame unless Wine
// draws it itself; the screenshots should show the dialogs' frames.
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

int main() {
  LetWineDrawFrames();
  HINSTANCE self = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HostProc;
  wc.hInstance = self;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = L"UiDemoHost";
  RegisterClassExW(&wc);
  HWND host = CreateWindowExW(0, L"UiDemoHost", L"Host application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 900,
                              700, nullptr, nullptr, self, nullptr);
  HWND hostButton = CreateWindowExW(0, L"BUTTON", L"Host button", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 120, 25,
                                    host, nullptr, self, nullptr);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

  HMODULE ui = LoadLibraryW(L"vorlane_ui_demo_ui.dll");
  Check(ui != nullptr, "the UI library loads");
  if (!ui) return 1;
  using RunFn = int (*)(HWND, const char*);
  auto run = reinterpret_cast<RunFn>(reinterpret_cast<void*>(GetProcAddress(ui, "UiDemoRun")));
  Check(run != nullptr, "the UI library exports UiDemoRun");
  if (!run) return 1;
  g_failures += run(host, ".");

  Check(IsWindowEnabled(host) != FALSE, "the host's window is enabled after every dialog");
  std::string hostButtonCode = ProcModule(hostButton);
  Check(hostButtonCode.find("comctl32") == std::string::npos,
        "the host's own button keeps the process's controls (" + hostButtonCode + ")");
  WNDCLASSEXW probe{};
  probe.cbSize = sizeof probe;
  Check(GetClassInfoExW(ui, L"VorlaneForm", &probe) != FALSE, "the form class is registered while the library is loaded");
  FreeLibrary(ui);
  Check(GetModuleHandleW(L"vorlane_ui_demo_ui.dll") == nullptr, "the UI library is unloaded by FreeLibrary");
  Check(GetClassInfoExW(ui, L"VorlaneForm", &probe) == FALSE && GetClassInfoExW(ui, L"VorlanePanel", &probe) == FALSE,
        "the window classes are unregistered when the library is freed");
  DestroyWindow(host);
  std::printf("%d failed\n", g_failures);
  return g_failures;
}
