// Win32 backend: the product's real system calls.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/win32/code_pages_win32.h"
#include "platform/win32/module_instance.h"
#include "sdk/system.h"

namespace vorlane::platform {

namespace {

class Win32Clock final : public IClock {
 public:
  // The 32-bit millisecond count wraps to 0 after about 49.7 days, so a caller must take elapsed
  // time as an unsigned difference: from 0xFFFFFFFB to 5 the subtraction gives 10 ms, while a
  // plain comparison goes wrong at the wrap.
  uint32_t TickCount() override { return GetTickCount(); }
  LocalDateTime LocalTime() override {
    SYSTEMTIME st;
    GetLocalTime(&st);
    LocalDateTime d;
    d.year = st.wYear;
    d.month = st.wMonth;
    d.day = st.wDay;
    d.hour = st.wHour;
    d.minute = st.wMinute;
    d.second = st.wSecond;
    d.millisecond = st.wMilliseconds;
    // Windows counts the days from Sunday as 0 to Saturday as 6.
    d.dayOfWeek = st.wDayOfWeek;
    return d;
  }
  // The leading :: picks the system function; without it the method would call itself until the
  // stack ran out.
  void Sleep(uint32_t ms) override { ::Sleep(ms); }
};

// A 32-bit process on 64-bit Windows sees a redirected system folder; the
// module's own path must be read without that redirection.
class FsRedirectionOff {
 public:
  FsRedirectionOff() {
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    if (!k32) return;
    // Both functions are looked up at run time, since not every kernel32 exports them. Both must
    // be there before redirection is switched off, or it could not be switched on again.
    disable_ = reinterpret_cast<DisableFn>(
        reinterpret_cast<void*>(GetProcAddress(k32, "Wow64DisableWow64FsRedirection")));
    revert_ = reinterpret_cast<RevertFn>(
        reinterpret_cast<void*>(GetProcAddress(k32, "Wow64RevertWow64FsRedirection")));
    // The call fails in a process that has no redirection, such as a 64-bit one; active_ then
    // stays false and the destructor has nothing to undo.
    if (disable_ && revert_) active_ = disable_(&old_) != FALSE;
  }
  ~FsRedirectionOff() {
    // Redirection is a per-thread setting, so the object must be destroyed on the thread that made
    // it, which a local variable ensures.
    if (active_) revert_(old_);
  }
  FsRedirectionOff(const FsRedirectionOff&) = delete;
  FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;

 private:
  using DisableFn = BOOL(WINAPI*)(PVOID*);
  using RevertFn = BOOL(WINAPI*)(PVOID);
  DisableFn disable_ = nullptr;
  RevertFn revert_ = nullptr;
  PVOID old_ = nullptr;
  bool active_ = false;
};

}  // namespace

IClock& SystemClock() {
  static Win32Clock clock;
  return clock;
}

std::string ModuleFileName() {
  FsRedirectionOff off;
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    // A path that does not fit is cut and reported with a length equal to the buffer size, so only
    // a length below the size proves the path complete. The buffer grows 260, 520, 1040 and so on
    // until it does.
    DWORD n = GetModuleFileNameA(ThisModule(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

// Reads the version resource of this module's own file. On each failure `out` is left untouched,
// so callers must test the result before they use it.
bool ModuleFileVersion(FileVersion& out) {
  std::string path = ModuleFileName();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  // The path "\\" names the fixed root block. `info` points into `data`, so the numbers have to be
  // copied out before the vector goes away.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &len) || !info ||
      len < sizeof(VS_FIXEDFILEINFO))
    return false;
  // Each 32-bit field packs two 16-bit numbers: 0x00020005 splits into major 2 and minor 5.
  out.major = HIWORD(info->dwFileVersionMS);
  out.minor = LOWORD(info->dwFileVersionMS);
  out.release = HIWORD(info->dwFileVersionLS);
  out.build = LOWORD(info->dwFileVersionLS);
  return true;
}

// A folder does not count as a file, and a path whose attributes cannot be read counts as absent.
bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  std::string base = folder;
  // An empty folder gets no separator, so the pattern stays relative to the current directory;
  // adding one would turn it into the root of the drive.
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((base + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  constexpr DWORD kLeftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // FindFirstFileA has already filled `found`, so the first entry must be handled before the
  // search moves on. The names carry no folder and come in the file system's order.
  do {
    if (!(found.dwFileAttributes & kLeftOut)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// No reference is added, so the handle holds only as long as something else keeps that module
// loaded.
ModuleHandle FindLoadedModule(const std::string& name) {
  if (name.empty()) return 0;
  return reinterpret_cast<ModuleHandle>(GetModuleHandleA(name.c_str()));
}

void* FindFunction(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

bool WindowRect(WindowHandle window, Rect& out) {
  // The rectangle is in screen coordinates and reaches `out` only on success.
  RECT r;
  if (!window || !GetWindowRect(reinterpret_cast<HWND>(window), &r)) return false;
  out = {r.left, r.top, r.right, r.bottom};
  return true;
}

IconHandle LoadIconResource(ModuleHandle module, const char* name) {
  // With a null module LoadIconA would look among the system's own icons instead of failing.
  if (!module) return 0;
  return reinterpret_cast<IconHandle>(LoadIconA(reinterpret_cast<HMODULE>(module), name));
}

void DestroyIconHandle(IconHandle icon) {
  if (icon) DestroyIcon(reinterpret_cast<HICON>(icon));
}

// Blocks until the receiver has handled the message or the wait is given up. The block at `data`
// needs to live only for the call, and `size` must fit the 32-bit cbData.
SendResult SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t kind,
                        const void* data, std::size_t size, uint32_t timeoutMs) {
  COPYDATASTRUCT cds;
  cds.dwData = kind;
  cds.cbData = static_cast<DWORD>(size);
  cds.lpData = const_cast<void*>(data);
  DWORD_PTR answer = 0;
  LRESULT ok = SendMessageTimeoutA(reinterpret_cast<HWND>(window), WM_COPYDATA, wParam,
                                   reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, timeoutMs,
                                   &answer);
  // Delivered says that the receiver's window procedure returned; the value it returned, in
  // `answer`, is not looked at.
  return ok ? SendResult::Delivered : SendResult::Failed;
}

bool PostMessageTo(WindowHandle window, uint32_t message, std::uintptr_t wParam,
                   std::intptr_t lParam) {
  // True means queued, not handled, so whatever the parameters refer to must stay valid after this
  // call returns.
  return PostMessageA(reinterpret_cast<HWND>(window), message, wParam, lParam) != FALSE;
}

void ProcessPendingMessages() {
  MSG msg;
  // The null window takes messages for all windows of this thread as well as those posted to the
  // thread itself.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit for the thread's own loop, and stop waiting.
      SetApplicationTerminating(true);
      // PM_REMOVE has already taken WM_QUIT off the queue, so it is posted again with the same
      // exit code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace vorlane::platform

// The system services the host's data types stand on.
namespace vorlane::sdk {

void* HeapAllocate(std::size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }
// Follows realloc: a null block allocates. On failure the result is null and the old block stays
// valid, so the caller must not overwrite its pointer before testing the result.
void* HeapReallocate(void* block, std::size_t size) {
  if (!block) return HeapAllocate(size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size ? size : 1);
}
void HeapRelease(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// `count` is in UTF-16 units and a terminator is added after them, so the text may contain zero
// units.
uint16_t* BstrAllocate(const uint16_t* units, uint32_t count) {
  return reinterpret_cast<uint16_t*>(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units), count));
}
void BstrFree(uint16_t* bstr) { SysFreeString(reinterpret_cast<BSTR>(bstr)); }
uint32_t BstrLength(const uint16_t* bstr) {
  return SysStringLen(reinterpret_cast<BSTR>(const_cast<uint16_t*>(bstr)));
}

std::u16string AnsiToUtf16(std::string_view text) { return platform::win32::ToUtf16(text, CP_ACP); }

std::string Utf16ToAnsi(std::u16string_view text) { return platform::win32::FromUtf16(text, CP_ACP); }

std::string LowerText(std::string_view text) {
  std::string out(text);
  if (!out.empty()) CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

std::string UpperText(std::string_view text) {
  std::string out(text);
  if (!out.empty()) CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

std::string NewGuidText() {
  GUID g;
  // Only S_OK passes: a GUID that is unique just on this machine comes with another success code
  // and gives an empty text here.
  if (CoCreateGuid(&g) != S_OK) return {};
  // 32 hex digits, 4 dashes and 2 braces make 38 characters, plus the terminator.
  char text[39];
  wsprintfA(text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
            static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
            g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace vorlane::sdk

namespace vorlane::platform {

}  // namespace vorlane::platform
