// POSIX backend: a faithful stand-in for the Win32 services so the whole
// module, exports included, runs natively.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <thread>

#include "platform/backend.h"

#include "base/text.h"
#include "platform/platform.h"
#include "sdk/system.h"
#include "platform/posix/host_window.h"

namespace vorlane::platform {

namespace {

// Holds no state of its own, so threads can share one instance without a lock. Ticks come from the
// monotonic clock and LocalTime from the wall clock, which can be set back, so elapsed times
// belong to TickCount.
class SteadyClock final : public IClock {
 public:
  uint32_t TickCount() override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The cast keeps the low 32 bits, so the count starts again at 0 after 4294967295 ms, about
    // 49.7 days. Unsigned subtraction still gives the right interval across that point: 5 -
    // 4294967290 is 11.
    return static_cast<uint32_t>(ms.count());
  }
  LocalDateTime LocalTime() override {
    // One reading supplies both the calendar fields and the milliseconds; a second reading could
    // fall into the next second and pair the wrong parts.
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills the caller's tm, where localtime would share one static buffer between
    // threads.
    localtime_r(&t, &tm);
    LocalDateTime d;
    // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2. The weekday
    // needs no shift: 0 is Sunday.
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    d.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    d.dayOfWeek = tm.tm_wday;
    return d;
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Windows-1252 bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t AnsiCharToUnit(unsigned char c) {
  // Only 0x80..0x9F need the table: 0x80 gives entry 0, 0x20AC. Other bytes have the same number
  // in Unicode.
  return (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : static_cast<char16_t>(c);
}

char UnitToAnsiChar(char16_t u) {
  // These ranges are equal in both encodings. Units 0x80..0x9F are left to the search, because
  // just the five that the table maps to themselves, such as 0x81, have a byte.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == u) return static_cast<char>(0x80 + i);
  return '?';  // as the system does for characters outside the code page
}

unsigned char LowerAnsi(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Capitals and small letters lie 32 apart here, but 0xD7 is the multiplication sign and would
  // turn into the division sign 0xF7. 0xDF, the sharp s, lies outside the range and stays as it
  // is.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

unsigned char UpperAnsi(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Mirrors LowerAnsi: 0xF7 is the division sign and stays. 0xFF is kept out of the range because
  // 0xFF - 32 is 0xDF, the sharp s; its capital is 0x9F, in the switch below.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

// Registered stand-in windows by handle.
std::mutex g_windowsMutex;
std::map<WindowHandle, posix::FakeHostWindow*>& Windows() {
  static std::map<WindowHandle, posix::FakeHostWindow*> windows;
  return windows;
}
// Handles go up by 0x10 from 0x10010, so the second window gets 0x10020. The handle of a destroyed
// window is not given out again, and a stale one finds nothing.
std::atomic<WindowHandle> g_nextWindow{0x10010};

// The caller holds g_windowsMutex. The lock protects the map, and the returned pointer is good
// only as long as the window itself lives.
posix::FakeHostWindow* LookUpWindow(WindowHandle h) {
  auto& w = Windows();
  auto it = w.find(h);
  return it == w.end() ? nullptr : it->second;
}

}  // namespace

IClock& SystemClock() {
  // Never destroyed: the timer thread of a native host may still read it
  // while the process's statics go away.
  static SteadyClock* clock = new SteadyClock;
  return *clock;
}

std::string ModuleFileName() {
  Dl_info info{};
  // dladdr finds the loaded object that contains this very function, which is the library and not
  // the program that loaded it. When realpath fails the loader's own spelling is returned, which
  // may be relative.
  if (dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) && info.dli_fname) {
    char resolved[4096];
    if (realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
  }
  return {};
}

bool ModuleFileVersion(FileVersion& out) {
  out.major = VORLANE_VERSION_MAJOR;
  out.minor = VORLANE_VERSION_MINOR;
  out.release = VORLANE_VERSION_PATCH;
  out.build = 0;
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
  // link does not.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Wildcards as the Win32 directory search reads them for plain names.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // star is the place of the last "*" seen and resume the place in the name up to which that star
  // has matched. No earlier star needs another try, so two numbers replace recursion.
  std::size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || base::LowerAscii(pattern[p]) == base::LowerAscii(name[n]))) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching restarts behind it. With
      // "*.ini" and "a.ini" the star first matches nothing, "." fails against "a", then the star
      // takes "a" and the rest fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  // An empty folder means the current one. base then stays empty too, so the stat below looks in
  // the same place.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The test for a leading dot also drops the "." and ".." entries.
    if (name.empty() || name[0] == '.' || !MatchesPattern(name, pattern)) continue;
    struct stat st {};
    if (stat((base + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(dir);
  return names;
}

ModuleHandle FindLoadedModule(const std::string& name) {
  if (name.empty()) return 0;
  void* h = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return 0;
  // Like GetModuleHandle: no reference is kept.
  dlclose(h);
  return reinterpret_cast<ModuleHandle>(h);
}

void* FindFunction(ModuleHandle module, const char* name) {
  // On Linux dlsym reads a null handle as RTLD_DEFAULT and would search the whole process, so a
  // module that was not found must stop here.
  if (!module || !name) return nullptr;
  return dlsym(reinterpret_cast<void*>(module), name);
}

bool WindowRect(WindowHandle window, Rect& out) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  posix::FakeHostWindow* w = LookUpWindow(window);
  if (!w) return false;
  // Bounds takes the window's own mutex while g_windowsMutex is held. Keep this order, registry
  // first and window second, since the reverse anywhere could deadlock.
  out = w->Bounds();
  return true;
}

// No resources in a shared object: hosts on POSIX have no icon to lend.
IconHandle LoadIconResource(ModuleHandle, const char*) { return 0; }
void DestroyIconHandle(IconHandle) {}

SendResult SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t kind,
                        const void* data, std::size_t size, uint32_t timeoutMs) {
  posix::FakeHostWindow* w;
  {
    // The lock ends before the message is handed over: a window in Hang mode sleeps for the whole
    // timeout, and lookups by other threads must not wait for that.
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    w = LookUpWindow(window);
  }
  // The window's own lock guards its state; a window destroyed while a
  // send is under way is a test's fault, as it would be a host's.
  if (!w) return SendResult::Failed;
  return w->ReceiveCopyData(wParam, kind, data, size, timeoutMs) ? SendResult::Delivered
                                                                 : SendResult::Failed;
}

bool PostMessageTo(WindowHandle window, uint32_t message, std::uintptr_t wParam,
                   std::intptr_t lParam) {
  // Unlike a send, a post is just a short append, so the lock is kept throughout and the window's
  // destructor waits until it is done.
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  posix::FakeHostWindow* w = LookUpWindow(window);
  if (!w) return false;
  w->ReceivePost(message, wParam, lParam);
  return true;
}

void ProcessPendingMessages() {}


}  // namespace vorlane::platform

// The system services the host's data types stand on.
namespace vorlane::sdk {

// malloc(0) may return null, so a size of zero asks for one byte and null keeps the single meaning
// of failure.
void* HeapAllocate(std::size_t size) { return std::malloc(size ? size : 1); }
// realloc with size zero may free the block, hence at least one byte. A null block acts as a fresh
// allocation, and on failure the old block stays valid and owned by the caller.
void* HeapReallocate(void* block, std::size_t size) { return std::realloc(block, size ? size : 1); }
void HeapRelease(void* block) { std::free(block); }

uint16_t* BstrAllocate(const uint16_t* units, uint32_t count) {
  // The block is a 4-byte length, the units and a zero unit. Three units take 4 + 4 * 2 = 12 bytes
  // with 6 in the prefix, which counts bytes and leaves out the terminator.
  auto* block = static_cast<unsigned char*>(std::malloc(4 + (std::size_t(count) + 1) * 2));
  if (!block) return nullptr;
  uint32_t bytes = count * 2;
  std::memcpy(block, &bytes, 4);
  auto* p = reinterpret_cast<uint16_t*>(block + 4);
  if (units && count) std::memcpy(p, units, std::size_t(count) * 2);
  else if (count) std::memset(p, 0, std::size_t(count) * 2);
  p[count] = 0;
  return p;
}

void BstrFree(uint16_t* bstr) {
  // The allocation starts 4 bytes before the pointer the caller holds, so a string from
  // BstrAllocate must be released here and not with HeapRelease.
  if (bstr) std::free(reinterpret_cast<unsigned char*>(bstr) - 4);
}

uint32_t BstrLength(const uint16_t* bstr) {
  if (!bstr) return 0;
  uint32_t bytes;
  // The length comes from the prefix, so zero units inside the text are counted.
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(bstr) - 4, 4);
  return bytes / 2;
}

std::u16string AnsiToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // The cast comes first because plain char may be signed, and byte 0xE9 would otherwise widen to
  // a negative number.
  for (char c : text) out.push_back(platform::AnsiCharToUnit(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works unit by unit, so a surrogate pair becomes two question marks.
  for (char16_t u : text) out.push_back(platform::UnitToAnsiChar(u));
  return out;
}

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(platform::LowerAnsi(static_cast<unsigned char>(c)));
  return out;
}

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(platform::UpperAnsi(static_cast<unsigned char>(c)));
  return out;
}

std::string NewGuidText() {
  // Each thread has its own generator, seeded once, so no lock is needed.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  unsigned char b[16];
  for (int i = 0; i < 16; i += 8) {
    uint64_t r = rng();
    std::memcpy(b + i, &r, 8);
  }
  b[6] = (b[6] & 0x0F) | 0x40;  // version 4
  // Sets the top two bits to 10, the RFC variant, so the first digit of the fourth group is 8, 9,
  // A or B.
  b[8] = (b[8] & 0x3F) | 0x80;
  // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

}  // namespace vorlane::sdk

namespace vorlane::platform {

namespace posix {

FakeHostWindow::FakeHostWindow() : handle_(g_nextWindow.fetch_add(0x10)) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  // From here the backend can reach the window through its handle. The map holds a bare pointer,
  // so the destructor must take the entry out again.
  Windows()[handle_] = this;
}

FakeHostWindow::~FakeHostWindow() {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  Windows().erase(handle_);
}

void FakeHostWindow::SetBounds(const Rect& bounds) {
  std::lock_guard<std::mutex> lock(mutex_);
  bounds_ = bounds;
}

Rect FakeHostWindow::Bounds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bounds_;
}

void FakeHostWindow::SetMode(Mode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = mode;
}

std::vector<CopyDataMessage> FakeHostWindow::CopyData() const {
  // Returns a copy made under the lock, so a test can walk the list while other threads go on
  // sending.
  std::lock_guard<std::mutex> lock(mutex_);
  return copies_;
}

std::vector<PostedMessage> FakeHostWindow::Posted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posts_;
}

void FakeHostWindow::ClearMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  copies_.clear();
  posts_.clear();
}

bool FakeHostWindow::ReceiveCopyData(std::uintptr_t wParam, std::uintptr_t kind, const void* data,
                                     std::size_t size, uint32_t timeoutMs) {
  Mode mode;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode = mode_;
    if (mode == Mode::Accept) {
      CopyDataMessage m;
      m.wParam = wParam;
      m.kind = kind;
      // The bytes are copied because the sender's buffer need not outlive the call. A message
      // without data is still recorded, with empty bytes.
      if (data && size) m.bytes.assign(static_cast<const char*>(data), size);
      copies_.push_back(std::move(m));
      return true;
    }
  }
  // The wait comes after the lock is released, so the test can still read or change the window. It
  // goes through Clock(), which lets a virtual clock pass the timeout without real waiting. Refuse
  // fails at once.
  if (mode == Mode::Hang) Clock().Sleep(timeoutMs);
  return false;
}

void FakeHostWindow::ReceivePost(uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  std::lock_guard<std::mutex> lock(mutex_);
  posts_.push_back({message, wParam, lParam});
}

}  // namespace posix
}  // namespace vorlane::platform
