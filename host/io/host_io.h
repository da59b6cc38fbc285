// The host's own platform layer: everything vorlane-host needs from the
// operating system, behind one interface.  CMake builds exactly one of
// io_win32.cpp / io_posix.cpp (and net_win32.cpp / net_posix.cpp for the
// byte channels); the rest of the host never tests the platform.
//
//   vlhost::io::Library lib = vlhost::io::Library::Open("vorlane.dll");  // throws HostError
//   auto fn = lib.Find("GetModuleType");
//   std::unique_ptr<vlhost::io::Channel> c = vlhost::io::ConnectTcp("127.0.0.1", 5020, 3000);
//   vlhost::io::ReadResult r = c->Read(buf, sizeof buf, 100);   // waits at most 100 ms
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vlhost {

// Exit codes of vorlane-host; every failure the host reports is one HostError
// carrying its code and a one-line message.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,    // a module call failed, or --expect found a difference
  kExitUsage = 2,     // bad arguments or a malformed settings file
  kExitModule = 3,    // module not found, not a plug-in, an export missing
  kExitSource = 4,    // a data source cannot be opened or failed
  kExitOutput = 5,    // the rows cannot be written (output closed, full, reader gone)
  kExitCancelled = 6, // --options: the dialog was cancelled, nothing saved
  kExitMqtt = 7,      // --mqtt: rows did not reach the broker (dropped, refused, not acknowledged)
};

class HostError : public std::runtime_error {
 public:
  HostError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

namespace io {

// --------------------------------------------------------- dynamic library

// A loaded library; unloaded by the destructor.
class Library {
 public:
  Library() = default;
  // Loads the library at path; HostError(kExitModule) with the system's
  // reason when it is missing or not a loadable library.
  static Library Open(const std::string& path);
  Library(Library&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  void* Find(const char* name) const;  // null when the library has no such export
  std::uintptr_t handle() const { return handle_; }

 private:
  explicit Library(std::uintptr_t h) : handle_(h) {}
  std::uintptr_t handle_ = 0;
};

// Call before a module is loaded.  On Windows the module's timers run from
// the host's message loop; on POSIX the module runs them on a thread of its
// own when the host asks for it (VORLANE_TIMER_THREAD=1, unless the user
// set the variable already), since there is no message loop to run them.
void LetModuleTimersRun();

// The handle by which the module finds the host's send functions ("HANDLE"):
// the program's own module on Windows, dlopen(NULL) on POSIX.
std::uintptr_t ProgramHandle();
// File name of the running program, without folder, for "ApplicationName".
std::string ProgramFileName();
// The module this host loads when --module is not given: the library of
// this platform's name in the program's folder.
std::string DefaultModulePath();
std::string FullPath(const std::string& path);
// The name after the last "/" or "\\" (files.cpp).
std::string BaseName(const std::string& path);
bool IsRegularFile(const std::string& path);
// Both paths exist and name the same file (the same device and file, so a
// link or another spelling of the path counts).
bool SameFile(const std::string& a, const std::string& b);
bool IsFolder(const std::string& path);
// Whole file; HostError(kExitSource) when it cannot be read (files.cpp).
std::string ReadWholeFile(const std::string& path);

// Replaces the file's bytes (written beside it, then renamed over it);
// false with the reason when that failed.  Portable (files.cpp).
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error);
// A UTF-8 file name as a path for the standard streams (files.cpp).
std::filesystem::path Utf8Path(const std::string& path);

// A file read from start to end in pieces.
class FileReader {
 public:
  explicit FileReader(const std::string& path);  // HostError(kExitSource)
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();
  // Bytes read, 0 at the end of the file; HostError on a read error.
  std::size_t Read(void* buffer, std::size_t capacity);
  uint64_t Size() const { return size_; }

 private:
  void* file_ = nullptr;
  uint64_t size_ = 0;
  std::string path_;
};

// ------------------------------------------------ shared heap, OLE strings

// The process heap that host and module share (HeapAlloc on GetProcessHeap()
// on Windows, malloc on POSIX), so either side may free what the other made.
void* HeapAllocate(std::size_t size);
void* HeapReallocate(void* block, std::size_t size);
void HeapRelease(void* block);
// OLE strings: SysAllocStringLen / SysFreeString on Windows; on POSIX the
// layout the module uses (4-byte byte length, UTF-16 units, 16-bit NUL).
uint16_t* BstrAllocate(const char16_t* units, uint32_t count);
void BstrFree(uint16_t* bstr);
uint32_t BstrLength(const uint16_t* bstr);

// The module's single-byte texts are in the system's ANSI code page
// (Windows-1252 on POSIX); these convert one way and back.
std::string Utf16ToAnsi(std::u16string_view text);
std::u16string AnsiToUtf16(std::string_view text);

// ------------------------------------------------------------- console

enum class Stream { In, Out, Err };
bool IsTerminal(Stream s);
// Writes UTF-8 text as it is (no newline translation).  False, with the
// reason, when not all of it could be written (a full disk, a closed
// stream, a pipe whose reader ended).
bool Write(Stream s, std::string_view utf8, std::string* error = nullptr);
// Call first: a standard stream the program was started without is held
// by a placeholder that fails every write, so no file or socket opened
// later can take its place and receive the rows.
void HoldStandardStreams();
// Program arguments as UTF-8, argv[0] included.
std::vector<std::string> Arguments(int argc, char** argv);

// Called on some thread when the user interrupts the program, with the
// exit status that tells how: 130 for Ctrl+C and SIGINT, 143 for SIGTERM,
// Ctrl+Break and the console closing.  The callback must only set flags
// and wake.
constexpr int kExitInterrupt = 130;
constexpr int kExitTerminate = 143;
void OnInterrupt(std::function<void(int status)> callback);

// ------------------------------------------------------------ time

uint64_t NowMs();  // steady milliseconds
void SleepMs(uint32_t ms);

// This computer's name, as the rows a host stores name their origin.
std::string HostName();

// ------------------------------------------------------- byte channels

struct ReadResult {
  enum Kind { Data, Timeout, End, Error } kind = Timeout;
  std::size_t count = 0;
  // For Error; for End, how the source ended when that is worth a line (a
  // TCP device closing the connection).
  std::string error;
};

// How a TCP connection ended, as the reads say it: the device closed it in
// order (End), or reset it (Error).
inline constexpr std::string_view kClosedByDevice = "closed by the device";
inline constexpr std::string_view kConnectionReset = "connection reset by the device";

// A bidirectional byte stream to a device (serial port, TCP connection,
// standard input).  Read may run on one thread while Write runs on another.
class Channel {
 public:
  virtual ~Channel() = default;
  // Waits at most timeoutMs for bytes; returns what arrived (at most capacity).
  virtual ReadResult Read(void* buffer, std::size_t capacity, uint32_t timeoutMs) = 0;
  // Writes all bytes; false (with the reason) when that failed or the
  // channel cannot be written.
  virtual bool Write(const void* bytes, std::size_t count, std::string& error) = 0;
  virtual bool Writable() const = 0;
};

struct SerialSettings {
  std::string port;     // COM1, \\.\COM12, /dev/ttyUSB0
  uint32_t baud = 9600;
  int dataBits = 8;     // 5..8
  char parity = 'N';    // N, E, O, M, S
  int stopBits = 10;    // tenths: 10, 15, 20
  enum class Flow { None, RtsCts, XonXoff } flow = Flow::None;
};

// HostError(kExitSource) with the reason when the port cannot be opened or
// configured, or the connection cannot be made within timeoutMs.
std::unique_ptr<Channel> OpenSerial(const SerialSettings& settings);
std::unique_ptr<Channel> ConnectTcp(const std::string& host, uint16_t port, uint32_t timeoutMs);
std::unique_ptr<Channel> OpenStdin();
// A named pipe (a FIFO, or a shell's <(...)): read as a stream like
// standard input, since opening it as a file would wait for a writer where
// no time limit or interrupt reaches.  Never so on Windows.
bool IsPipe(const std::string& path);
// Opened without waiting for a writer; it ends when the writer closes.
// HostError(kExitSource) when it cannot be opened.
std::unique_ptr<Channel> OpenPipe(const std::string& path);

// ---------------------------------------------------------- main loop

// What the module tells the host through its message window.
struct MessageSink {
  std::function<void(std::uintptr_t wParam, std::uintptr_t kind, std::string bytes)> copyData;
  std::function<void(std::uintptr_t wParam)> logWaiting;                        // 1809
  std::function<void(std::uintptr_t wParam, std::intptr_t reference)> dataWaiting;  // 1810
};

// The main thread's wait: on Windows a message-only window plus a message
// loop that also runs the module's timers; on POSIX no window exists and
// Wait is a plain timed wait (the host polls GetLogEx and GetData instead).
class MainLoop {
 public:
  explicit MainLoop(MessageSink sink);
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;
  ~MainLoop();

  // The handle passed as "MessagesProcessorHandle".
  std::uintptr_t WindowHandle() const;
  // True when messages 1809 and 1810 reach the host; otherwise the host
  // must poll for log lines and results.
  static bool HasMessages();
  // Waits up to timeoutMs or until Wake, dispatching window messages meanwhile.
  void Wait(uint32_t timeoutMs);
  void Wake();  // from any thread

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// ------------------------------------------------------ dialog owner

// The owner of a dialog the host shows for a module (--options): a hidden
// top-level window over the screen's work area, so the dialog, centred on
// its owner, is centred on the screen (the message window has no place on
// it).  Handle 0 where there are no windows (POSIX).
class OwnerWindow {
 public:
  OwnerWindow();
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  ~OwnerWindow();
  std::uintptr_t handle() const { return handle_; }

 private:
  std::uintptr_t handle_ = 0;
};

}  // namespace io
}  // namespace vlhost
