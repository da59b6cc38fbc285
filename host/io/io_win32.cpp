// Win32 half of the host's platform layer: LoadLibrary, the process heap,
// OLE strings, the ANSI code page, the console, and the message-only window
// whose message loop also runs the module's timers.
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "io/host_io.h"
#include "io/win32_text.h"

namespace vlhost::io {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string Utf8(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::string SystemMessage(unsigned long code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = n && buf ? Utf8(std::wstring_view(buf, n)) : std::string();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  // Messages with an insert ("%1 is not a valid Win32 application") name
  // the file in the words around them.
  for (std::size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, "the file");
  if (text.empty()) text = "system error";
  return text + " (error " + std::to_string(code) + ")";
}

namespace {

std::wstring ProgramPathW() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

HANDLE StdHandle(Stream s) {
  return GetStdHandle(s == Stream::In ? STD_INPUT_HANDLE : s == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

}  // namespace

// --------------------------------------------------------- dynamic library

Library Library::Open(const std::string& path) {
  if (!IsRegularFile(path)) throw HostError(kExitModule, "module not found: " + path);
  std::wstring full = Wide(FullPath(path));
  // The module's own folder is searched for the libraries it needs.
  HMODULE h = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!h) throw HostError(kExitModule, "cannot load module " + path + ": " + SystemMessage(GetLastError()));
  return Library(reinterpret_cast<std::uintptr_t>(h));
}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    if (handle_) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
    handle_ = other.handle_;
    other.handle_ = 0;
  }
  return *this;
}

Library::~Library() {
  if (handle_) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
}

void* Library::Find(const char* name) const {
  if (!handle_) return nullptr;
  FARPROC p = GetProcAddress(reinterpret_cast<HMODULE>(handle_), name);
  void* out;
  static_assert(sizeof out == sizeof p);
  std::memcpy(&out, &p, sizeof out);
  return out;
}

void LetModuleTimersRun() {}

std::uintptr_t ProgramHandle() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)); }

std::string ProgramFileName() {
  std::wstring p = ProgramPathW();
  return Utf8(p.substr(p.find_last_of(L"\\/") + 1));
}

std::string DefaultModulePath() {
  std::wstring p = ProgramPathW();
  return Utf8(p.substr(0, p.find_last_of(L"\\/") + 1)) + "vorlane.dll";
}

std::string FullPath(const std::string& path) {
  std::wstring w = Wide(path);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (!n) return path;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return Utf8(out);
}

bool IsRegularFile(const std::string& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(Wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameFile(const std::string& a, const std::string& b) {
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    if (path.empty()) return false;
    // Only the attributes are read: any sharing the file's other users chose is fine.
    HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (!identity(a, ia) || !identity(b, ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

bool IsFolder(const std::string& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(Wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

FileReader::FileReader(const std::string& path) : path_(path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw HostError(kExitSource, "cannot open " + path + ": " + SystemMessage(GetLastError()));
  LARGE_INTEGER size{};
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size)) size_ = static_cast<uint64_t>(size.QuadPart);
  file_ = h;
}

FileReader::~FileReader() {
  if (file_) CloseHandle(static_cast<HANDLE>(file_));
}

std::size_t FileReader::Read(void* buffer, std::size_t capacity) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
  if (!ReadFile(static_cast<HANDLE>(file_), buffer, want, &got, nullptr)) {
    DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
    throw HostError(kExitSource, "cannot read " + path_ + ": " + SystemMessage(e));
  }
  return got;
}

// ------------------------------------------------ shared heap, OLE strings

void* HeapAllocate(std::size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }
void* HeapReallocate(void* block, std::size_t size) {
  if (!block) return HeapAllocate(size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size ? size : 1);
}
void HeapRelease(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

uint16_t* BstrAllocate(const char16_t* units, uint32_t count) {
  return reinterpret_cast<uint16_t*>(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units), count));
}
void BstrFree(uint16_t* bstr) { SysFreeString(reinterpret_cast<BSTR>(bstr)); }
uint32_t BstrLength(const uint16_t* bstr) {
  return bstr ? SysStringLen(reinterpret_cast<BSTR>(const_cast<uint16_t*>(bstr))) : 0;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  auto* w = reinterpret_cast<const wchar_t*>(text.data());
  int n = WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(text.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::u16string AnsiToUtf16(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string w(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<wchar_t*>(w.data()), n);
  return w;
}

// ------------------------------------------------------------- console

bool IsTerminal(Stream s) {
  HANDLE h = StdHandle(s);
  return IsConsole(h) || (h && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR);
}

bool Write(Stream s, std::string_view utf8, std::string* error) {
  if (utf8.empty()) return true;
  HANDLE h = StdHandle(s);
  if (!h || h == INVALID_HANDLE_VALUE) {
    if (error) *error = "the stream is closed";
    return false;
  }
  if (IsConsole(h)) {
    // A console shows any character this way, whatever its code page.
    std::wstring w = Wide(utf8);
    DWORD done = 0;
    if (WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &done, nullptr)) return true;
    if (error) *error = SystemMessage(GetLastError());
    return false;
  }
  while (!utf8.empty()) {
    DWORD done = 0;
    if (!WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr) || done == 0) {
      if (error) *error = done == 0 && GetLastError() == ERROR_SUCCESS ? "nothing could be written" : SystemMessage(GetLastError());
      return false;
    }
    utf8.remove_prefix(done);
  }
  return true;
}

// Handles of closed streams are null or invalid and never reused.
void HoldStandardStreams() {}

std::vector<std::string> Arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!w) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(Utf8(w[i]));
  LocalFree(w);
  return out;
}

namespace {
std::function<void(int)>* g_interrupt = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
  if (g_interrupt) (*g_interrupt)(type == CTRL_C_EVENT ? kExitInterrupt : kExitTerminate);
  return TRUE;  // the host ends by itself, after UNLOAD
}
}  // namespace

void OnInterrupt(std::function<void(int)> callback) {
  if (g_interrupt) return;
  // Lives for the process: the handler may run until the very end.
  g_interrupt = new std::function<void(int)>(std::move(callback));
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

// ------------------------------------------------------------ time

uint64_t NowMs() { return GetTickCount64(); }
void SleepMs(uint32_t ms) { Sleep(ms); }

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return "localhost";
  return Utf8(std::wstring_view(name, size));
}

// ---------------------------------------------------------- main loop

struct MainLoop::State {
  MessageSink sink;
  HWND hwnd = nullptr;
  HANDLE wake = nullptr;
  ATOM cls = 0;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
      case VL_COPYDATA_MESSAGE: {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds) return FALSE;
        std::string bytes;
        if (cds->lpData && cds->cbData) bytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        if (self->sink.copyData) self->sink.copyData(wParam, cds->dwData, std::move(bytes));
        return TRUE;
      }
      case VL_LOG_MESSAGE:
        if (self->sink.logWaiting) self->sink.logWaiting(wParam);
        return 0;
      case VL_DATA_MESSAGE:
        if (self->sink.dataWaiting) self->sink.dataWaiting(wParam, lParam);
        return 0;
      default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
  }

  // The numbers of <vorlane/sdk.h>, spelled out here so this file needs
  // only the system headers.
  static constexpr UINT VL_COPYDATA_MESSAGE = WM_COPYDATA;
  static constexpr UINT VL_LOG_MESSAGE = 1809;
  static constexpr UINT VL_DATA_MESSAGE = 1810;
};

MainLoop::MainLoop(MessageSink sink) : state_(std::make_unique<State>()) {
  state_->sink = std::move(sink);
  state_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &State::Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VorlaneHostMessages";
  state_->cls = RegisterClassW(&wc);
  // A message-only window receives sent and posted messages and needs no display.
  state_->hwnd = CreateWindowExW(0, wc.lpszClassName, L"vorlane-host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
  if (!state_->hwnd) throw HostError(kExitFailed, "cannot create the message window: " + SystemMessage(GetLastError()));
  SetWindowLongPtrW(state_->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));
}

MainLoop::~MainLoop() {
  if (state_->hwnd) {
    SetWindowLongPtrW(state_->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(state_->hwnd);
  }
  if (state_->cls) UnregisterClassW(L"VorlaneHostMessages", GetModuleHandleW(nullptr));
  if (state_->wake) CloseHandle(state_->wake);
}

OwnerWindow::OwnerWindow() {
  RECT work{0, 0, 800, 600};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"vorlane-host", WS_POPUP, work.left, work.top,
                           work.right - work.left, work.bottom - work.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  handle_ = reinterpret_cast<std::uintptr_t>(h);
}

OwnerWindow::~OwnerWindow() {
  if (handle_) DestroyWindow(reinterpret_cast<HWND>(handle_));
}

std::uintptr_t MainLoop::WindowHandle() const { return reinterpret_cast<std::uintptr_t>(state_->hwnd); }

bool MainLoop::HasMessages() { return true; }

void MainLoop::Wait(uint32_t timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    // Messages first: the module's timers and posts must not wait behind a
    // busy data source.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return;
    DWORD r = MsgWaitForMultipleObjectsEx(1, &state_->wake, timeoutMs - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0 || r == WAIT_TIMEOUT || r == WAIT_FAILED) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      return;
    }
  }
}

void MainLoop::Wake() { SetEvent(state_->wake); }

}  // namespace vlhost::io
