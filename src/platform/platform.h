// Platform services: every operating-system call the module makes goes
// through here.  CMake builds exactly one backend (win32/ or posix/); callers
// never test the platform themselves.
//
//   uint32_t t0 = vorlane::platform::Clock().TickCount();
//   ...
//   uint32_t elapsed = vorlane::platform::Clock().TickCount() - t0;  // wraps mod 2^32
//
// Handles (modules, windows) are plain integers so the interface needs no
// system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ole_date.h"
#include "sdk/system.h"

namespace vorlane::platform {

using ModuleHandle = std::uintptr_t;
using WindowHandle = std::uintptr_t;

using LocalDateTime = base::LocalDateTime;

// Time source.  Tests install a virtual clock so nothing ever sleeps.
class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since system start, 32 bits, wrapping.
  virtual uint32_t TickCount() = 0;
  virtual LocalDateTime LocalTime() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The clock in force; the system clock unless a test replaced it.
IClock& Clock();
// Replaces the clock (null restores the system clock).  Not thread-safe
// against concurrent Clock() users: set it before the code under test runs.
void SetClock(IClock* clock);

// --- The module's own library file ---------------------------------------
// Full path of the library file that contains this code.
std::string ModuleFileName();
// File version from the library's version resource; false when it has none.
struct FileVersion {
  uint16_t major = 0, minor = 0, release = 0, build = 0;
};
bool ModuleFileVersion(FileVersion& out);
bool FileExists(const std::string& path);
// Names (without folder) of the plain files in `folder` whose names match
// `pattern` ("*" any run, "?" one character, letters without regard to
// case), as the system's directory search gives them: normal, read-only and
// archive files; hidden and system files and folders are left out (POSIX:
// a name beginning with "." is hidden).  Unsorted; empty when the folder
// cannot be read.
//
//   for (const std::string& name : platform::ListFiles(folder, "*.ini")) ...
std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern);

// --- Modules of the process ----------------------------------------------
// Handle of an already loaded module with this name, 0 when none.
ModuleHandle FindLoadedModule(const std::string& name);
// Address of an exported function, null when absent.
void* FindFunction(ModuleHandle module, const char* name);

// --- Windows and icons ------------------------------------------------------
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};
// Screen rectangle of a window; false when it cannot be read.
bool WindowRect(WindowHandle window, Rect& out);
using IconHandle = std::uintptr_t;
// An icon resource of a module by name; 0 when it has none.
IconHandle LoadIconResource(ModuleHandle module, const char* name);
void DestroyIconHandle(IconHandle icon);

// --- Messages to the host's window ----------------------------------------
enum class SendResult { Delivered, Failed };
// WM_COPYDATA with {dwData = kind, cbData = size, lpData = data}, sent with
// abort-if-hung and a timeout.
SendResult SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t kind,
                        const void* data, std::size_t size, uint32_t timeoutMs);
bool PostMessageTo(WindowHandle window, uint32_t message, std::uintptr_t wParam,
                   std::intptr_t lParam);
// Dispatches the calling thread's pending window messages.
void ProcessPendingMessages();
// True once the process is shutting its message loop down (a quit message
// was seen, or the library is being unloaded).
bool ApplicationTerminating();
void SetApplicationTerminating(bool terminating);

// --- Shared heap, OLE strings, ANSI text, GUIDs ----------------------------
// Declared with the host's data types, which stand on them.
using sdk::AnsiToUtf16;
using sdk::BstrAllocate;
using sdk::BstrFree;
using sdk::BstrLength;
using sdk::HeapAllocate;
using sdk::HeapReallocate;
using sdk::HeapRelease;
using sdk::LowerText;
using sdk::NewGuidText;
using sdk::UpperText;
using sdk::Utf16ToAnsi;

}  // namespace vorlane::platform
