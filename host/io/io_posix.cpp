// POSIX half of the host's platform layer: dlopen, malloc as the shared
// heap, the module's OLE string layout, Windows-1252 texts, the console and
// a plain timed wait in place of a message loop.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "io/host_io.h"

namespace vlhost::io {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// Bytes 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1.
// The module's POSIX platform converts with the same table.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

// --------------------------------------------------------- dynamic library

Library Library::Open(const std::string& path) {
  if (!IsRegularFile(path)) throw HostError(kExitModule, "module not found: " + path);
  // A path without a slash would be searched for on the library path.
  std::string full = FullPath(path);
  dlerror();
  void* h = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    throw HostError(kExitModule, "cannot load module " + path + ": " + (why ? why : "unknown reason"));
  }
  return Library(reinterpret_cast<std::uintptr_t>(h));
}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    if (handle_) dlclose(reinterpret_cast<void*>(handle_));
    handle_ = other.handle_;
    other.handle_ = 0;
  }
  return *this;
}

Library::~Library() {
  if (handle_) dlclose(reinterpret_cast<void*>(handle_));
}

void* Library::Find(const char* name) const {
  if (!handle_) return nullptr;
  return dlsym(reinterpret_cast<void*>(handle_), name);
}

void LetModuleTimersRun() { setenv("VORLANE_TIMER_THREAD", "1", /*overwrite=*/0); }

std::uintptr_t ProgramHandle() {
  // dlsym on this handle sees the program's dynamic symbols, where the link
  // put fSendData, fSendByte and fSendString.  The reference is kept for the
  // life of the process, as the program's own module is.
  static void* self = dlopen(nullptr, RTLD_NOW);
  return reinterpret_cast<std::uintptr_t>(self);
}

std::string ProgramFileName() {
  std::string p = ProgramPath();
  return p.substr(p.find_last_of('/') + 1);
}

std::string DefaultModulePath() {
  std::string p = ProgramPath();
  return p.substr(0, p.find_last_of('/') + 1) + "libvorlane.so";
}

std::string FullPath(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  if (!path.empty() && path[0] == '/') return path;
  if (getcwd(buf, sizeof buf)) return std::string(buf) + "/" + path;
  return path;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (a.empty() || b.empty() || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileReader::FileReader(const std::string& path) : path_(path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw HostError(kExitSource, "cannot open " + path + ": " + ErrnoText(errno));
  if (S_ISDIR(st.st_mode)) throw HostError(kExitSource, "cannot open " + path + ": it is a folder");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw HostError(kExitSource, "cannot open " + path + ": " + ErrnoText(errno));
  file_ = f;
  size_ = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

FileReader::~FileReader() {
  if (file_) std::fclose(static_cast<std::FILE*>(file_));
}

std::size_t FileReader::Read(void* buffer, std::size_t capacity) {
  auto* f = static_cast<std::FILE*>(file_);
  std::size_t n = std::fread(buffer, 1, capacity, f);
  if (n == 0 && std::ferror(f)) throw HostError(kExitSource, "cannot read " + path_ + ": " + ErrnoText(errno));
  return n;
}

// ------------------------------------------------ shared heap, OLE strings

void* HeapAllocate(std::size_t size) { return std::malloc(size ? size : 1); }
void* HeapReallocate(void* block, std::size_t size) { return std::realloc(block, size ? size : 1); }
void HeapRelease(void* block) { std::free(block); }

uint16_t* BstrAllocate(const char16_t* units, uint32_t count) {
  auto* block = static_cast<unsigned char*>(std::malloc(4 + (std::size_t(count) + 1) * 2));
  if (!block) return nullptr;
  uint32_t bytes = count * 2;
  std::memcpy(block, &bytes, 4);
  auto* p = reinterpret_cast<uint16_t*>(block + 4);
  if (count) std::memcpy(p, units, std::size_t(count) * 2);
  p[count] = 0;
  return p;
}

void BstrFree(uint16_t* bstr) {
  if (bstr) std::free(reinterpret_cast<unsigned char*>(bstr) - 4);
}

uint32_t BstrLength(const uint16_t* bstr) {
  if (!bstr) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(bstr) - 4, 4);
  return bytes / 2;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char c = '?';
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == u) c = static_cast<char>(0x80 + i);
    out.push_back(c);
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    out.push_back(c >= 0x80 && c <= 0x9F ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
  }
  return out;
}

// ------------------------------------------------------------- console

bool IsTerminal(Stream s) {
  int fd = s == Stream::In ? 0 : s == Stream::Out ? 1 : 2;
  return isatty(fd) == 1;
}

bool Write(Stream s, std::string_view utf8, std::string* error) {
  int fd = s == Stream::Err ? 2 : 1;
  while (!utf8.empty()) {
    ssize_t n = ::write(fd, utf8.data(), utf8.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = n < 0 ? std::strerror(errno) : "nothing could be written";
      return false;
    }
    utf8.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void HoldStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Read-only, so that writes to it fail (EBADF) as they did before.
    int placeholder = ::open("/dev/null", O_RDONLY);
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
  }
}

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

namespace {
int g_interruptPipe[2] = {-1, -1};

void OnSignal(int sig) {
  char b = static_cast<char>(sig);
  ssize_t ignored = ::write(g_interruptPipe[1], &b, 1);
  (void)ignored;
}
}  // namespace

void OnInterrupt(std::function<void(int)> callback) {
  if (g_interruptPipe[0] >= 0 || pipe(g_interruptPipe) != 0) return;
  fcntl(g_interruptPipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(g_interruptPipe[1], F_SETFD, FD_CLOEXEC);
  // The handler only writes to a pipe; the callback runs on this thread,
  // where it may lock and wake.  It lives as long as the process.
  std::thread([cb = std::move(callback)] {
    char b;
    while (::read(g_interruptPipe[0], &b, 1) == 1) cb(b == SIGTERM ? kExitTerminate : kExitInterrupt);
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A reader that went away (| head) ends writes with EPIPE, not a signal.
  signal(SIGPIPE, SIG_IGN);
}

// ------------------------------------------------------------ time

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

// ---------------------------------------------------------- main loop

struct MainLoop::State {
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;
};

MainLoop::MainLoop(MessageSink) : state_(std::make_unique<State>()) {}
MainLoop::~MainLoop() = default;

// No window exists on POSIX.  Any non-zero handle that names no window makes
// the module's copy-data sends fail at once, so it queues its log lines for
// GetLogEx instead of dropping them (a handle of 0 would drop them).  The
// module's stand-in windows have handles that are multiples of 16.
OwnerWindow::OwnerWindow() = default;
OwnerWindow::~OwnerWindow() = default;

std::uintptr_t MainLoop::WindowHandle() const { return 1; }

bool MainLoop::HasMessages() { return false; }

void MainLoop::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state_->woken; });
  state_->woken = false;
}

void MainLoop::Wake() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->woken = true;
  }
  state_->cv.notify_one();
}

}  // namespace vlhost::io
