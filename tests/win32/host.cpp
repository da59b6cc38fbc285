/*
 * Plays the host towards vorlane.dll for the Wine tests: it loads the module, resolves its entries
 * and builds the records and lists the tests hand to them. What the module sends back arrives on
 * two paths, window messages handled on a thread of their own and calls to the three exported
 * fSend functions. Both are logged under a lock and read back by host tag, which callRec derives
 * from the instance id, so tests sharing the process keep their traffic apart. loadModule must
 * succeed before any Instance method is used, because dll() returns a table of null pointers until
 * then.
 */
#include "host.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace vlhost {

namespace {

HMODULE g_module = nullptr;
Exports g_exports{};
std::vector<ExportSlot> g_slots;

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  // The first call only measures. Passing the length explicitly keeps embedded NULs and leaves the
  // terminator out of the count.
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring programPath() {
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- the module

bool loadModule(std::string& error) {
  std::wstring path = programPath();
  // The cut keeps the separator, so C:\t\tests.exe gives C:\t\vorlane.dll. With a full path the
  // DLL search order cannot pick up another copy.
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"vorlane.dll";
  g_module = LoadLibraryW(path.c_str());
  if (!g_module) {
    error = "cannot load " + narrow(path) + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // Listed in ordinal order: entry i is looked up as ordinal i + 1, and the at() calls below rely
  // on the same positions.
  static const char* const kNames[12] = {"GetLogEx",          "GetEvents",         "GetData",
                                         "ProcessData",       "ShowOptionsDialog", "MultiThreadSupport",
                                         "GetCustomCommands", "GetPluginIntfVersion", "GetAppMinVersion",
                                         "GetModuleType",     "GetModuleDescription", "ExecutePluginCommand"};
  std::string missing;
  g_slots.clear();
  for (int i = 0; i < 12; ++i) {
    FARPROC byName = GetProcAddress(g_module, kNames[i]);
    FARPROC byOrdinal = GetProcAddress(g_module, MAKEINTRESOURCEA(i + 1));
    // The ordinal address is only recorded for exportSlots(); a missing name is what makes loading
    // fail. The loop runs on after a miss so that one error lists every absent name.
    g_slots.push_back({i + 1, kNames[i], byName, byOrdinal});
    if (!byName) missing += std::string(" ") + kNames[i];
  }
  if (!missing.empty()) {
    error = "vorlane.dll does not export by name:" + missing;
    return false;
  }
  auto at = [](int ordinal) { return g_slots[static_cast<size_t>(ordinal - 1)].byName; };
  g_exports.GetLogEx = as<Exports::RecFn>(at(1));
  g_exports.GetEvents = as<Exports::RecFn>(at(2));
  g_exports.GetData = as<Exports::RecFn>(at(3));
  g_exports.ProcessData = as<Exports::RecFn>(at(4));
  g_exports.ShowOptionsDialog = as<decltype(g_exports.ShowOptionsDialog)>(at(5));
  g_exports.MultiThreadSupport = as<decltype(g_exports.MultiThreadSupport)>(at(6));
  g_exports.GetCustomCommands = as<Exports::RecFn>(at(7));
  g_exports.GetPluginIntfVersion = as<decltype(g_exports.GetPluginIntfVersion)>(at(8));
  g_exports.GetAppMinVersion = as<decltype(g_exports.GetAppMinVersion)>(at(9));
  g_exports.GetModuleType = as<Exports::RecFn>(at(10));
  g_exports.GetModuleDescription = as<decltype(g_exports.GetModuleDescription)>(at(11));
  g_exports.ExecutePluginCommand = as<Exports::RecFn>(at(12));
  return true;
}

// With nothing loaded this counts as success. The pointers in g_exports are not cleared, so no
// entry may be called after the module has gone.
bool unloadModule() {
  if (!g_module) return true;
  BOOL ok = FreeLibrary(g_module);
  g_module = nullptr;
  return ok != FALSE;
}

HMODULE moduleHandle() { return g_module; }
const Exports& dll() { return g_exports; }
const std::vector<ExportSlot>& exportSlots() { return g_slots; }

HMODULE hostModule() { return GetModuleHandleW(nullptr); }

std::string hostFileName() {
  std::string path = narrow(programPath());
  return path.substr(path.find_last_of("\\/") + 1);
}

// ---------------------------------------------------- texts, values, lists

const VlTextHeader* textHeader(VlText t) {
  // A text points at its first character and its header lies directly before it. Null stands for
  // the empty text and has no header.
  return t ? reinterpret_cast<const VlTextHeader*>(t - sizeof(VlTextHeader)) : nullptr;
}

::testing::AssertionResult isHeapText(VlText t) {
  if (!t) return ::testing::AssertionSuccess() << "null (empty text)";
  const VlTextHeader* h = textHeader(t);
  if (h->codePage != 0 || h->elementSize != 1)
    return ::testing::AssertionFailure() << "header code page " << h->codePage << ", element size " << h->elementSize;
  if (h->refCount == 0) return ::testing::AssertionFailure() << "reference count 0 on a live text";
  if (h->length <= 0) return ::testing::AssertionFailure() << "length " << h->length << " on a non-null text";
  // Reached only with a positive length, so the index stays at or behind the characters and never
  // runs backwards into the header.
  if (t[h->length] != '\0') return ::testing::AssertionFailure() << "no NUL after " << h->length << " characters";
  // HeapValidate needs the start of a block, so this also proves that the header begins the
  // allocation. Texts with a negative count skip the heap check.
  if (h->refCount > 0 && !HeapValidate(GetProcessHeap(), 0, const_cast<VlTextHeader*>(h)))
    return ::testing::AssertionFailure() << "text block is not on the process heap";
  return ::testing::AssertionSuccess() << "\"" << textOf(t) << "\"";
}

VlVariant textValue(std::string_view s) {
  VlVariant v{};
  v.vt = VL_VT_BSTR;
  // MultiByteToWideChar fails on a zero length, so empty text bypasses it. SysAllocStringLen still
  // allocates then, giving an empty string and not a null one.
  int n = s.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  if (n) MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  v.u.bstrVal = reinterpret_cast<VlBstr>(SysAllocStringLen(w.data(), static_cast<UINT>(n)));
  return v;
}

// No value means the variant is not a string at all; a null string pointer is an empty text. The
// stored length is used, so embedded NULs survive.
std::optional<std::string> valueText(const VlVariant& v) {
  if (v.vt != VL_VT_BSTR) return std::nullopt;
  if (!v.u.bstrVal) return std::string();
  auto b = reinterpret_cast<BSTR>(v.u.bstrVal);
  return narrow(std::wstring(b, SysStringLen(b)));
}

// -------------------------------------------------------------- call records

VlCallRec callRec(uint32_t instanceId, VlParamsList* params, uint8_t roles) {
  VlCallRec r;
  // Zeroing leaves the release flag and the result fields at 0, so callers set only what their
  // case needs.
  std::memset(&r, 0, sizeof r);
  r.RecSize = sizeof(VlCallRec);
  r.InstanceID = instanceId;
  r.HostTag = hostTagOf(instanceId);
  r.ModuleTypes = roles;
  r.Params = params;
  std::strcpy(r.ClientName, "wine-host");
  return r;
}

uint32_t freshInstanceId() {
  // Starts well above 0, which names no instance. The counter is atomic, so concurrent callers
  // still get different ids.
  static std::atomic<uint32_t> next{1000};
  return next++;
}

Instance::Instance() : id_(freshInstanceId()) {}

Instance::~Instance() {
  // Released before the file is deleted, so that a living instance cannot write it again
  // afterwards.
  if (!released_) release();
  DeleteFileA(iniFile().c_str());
}

VlCallRec Instance::rec(VlParamsList* params, uint8_t roles) const { return callRec(id_, params, roles); }

std::string Instance::iniFile() const {
  char dir[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "vorlane-wine-" + std::to_string(id_) + ".ini";
}

int32_t Instance::exec(HostList& params, uint8_t roles) {
  // Any call may create the instance anew, even after a release, so the destructor has to release
  // it again. Calls a test makes directly through dll() do not pass here and leave the flag as it
  // was.
  released_ = false;
  VlCallRec r = rec(params.get(), roles);
  return dll().ExecutePluginCommand(&r);
}

int32_t Instance::exec(std::string_view command) {
  HostList p;
  p.text("COMMAND", command);
  return exec(p);
}

// The first call also creates the message window, since hostWindow() builds it on demand. The
// section prefix follows the id: instance 1000 keeps its settings in sections such as
// Instance1000.Common.
HostList Instance::loadParams() const {
  HostList p;
  p.text("COMMAND", "LOAD")
      .text("RegistryPath", "Software\\Vorlane\\WineTests")
      .text("INISectionPrefix", "Instance" + std::to_string(id_))
      .integer("HANDLE", static_cast<int32_t>(reinterpret_cast<intptr_t>(hostModule())))
      .text("ApplicationName", hostFileName())
      .text("INI-FILE", iniFile())
      .integer("MessagesProcessorHandle", static_cast<int32_t>(reinterpret_cast<intptr_t>(hostWindow().hwnd())))
      .text("LANGUAGE", "EN");
  return p;
}

int32_t Instance::load() {
  HostList p = loadParams();
  return exec(p);
}

// Undoes one LOAD. After the last one the instance is closed and processData answers -1, until a
// release lets the next call create a fresh one.
int32_t Instance::unload() {
  HostList p;
  p.text("COMMAND", "UNLOAD").text("INI-FILE", iniFile());  // same location: nothing to move
  return exec(p);
}

int32_t Instance::processData(uint8_t roles) {
  released_ = false;
  // An empty list, not a null one: the module refuses a record without parameters unless it is a
  // release.
  HostList p;
  VlCallRec r = rec(p.get(), roles);
  return dll().ProcessData(&r);
}

int32_t Instance::getData(uint8_t roles) {
  released_ = false;
  HostList p;
  VlCallRec r = rec(p.get(), roles);
  return dll().GetData(&r);
}

int32_t Instance::getEvents(intptr_t& resultValue) {
  released_ = false;
  HostList p;
  VlCallRec r = rec(p.get());
  // The caller's value goes in first, so a test can tell whether the module wrote the result.
  r.ResultValue = resultValue;
  int32_t rc = dll().GetEvents(&r);
  resultValue = r.ResultValue;
  return rc;
}

// Answers -1 even when it succeeds, because the entry then reports that there is no instance. The
// release flag is what makes the null list acceptable.
int32_t Instance::release() {
  VlCallRec r = rec(nullptr);
  r.ReleaseFlag = VL_RELEASE_FLAG;
  released_ = true;
  return dll().ExecutePluginCommand(&r);
}

// ------------------------------------------------------- the message window

namespace {
constexpr UINT kStallMessage = WM_APP + 17;
constexpr wchar_t kWindowClass[] = L"VorlaneWineHostWindow";
}  // namespace

MessageWindow::MessageWindow() {
  InitializeCriticalSection(&lock_);
  InitializeConditionVariable(&changed_);
  // ready_ is manual-reset and stays set once the window exists. stalled_ is auto-reset, so each
  // stall() waits for its own signal. Both must exist before the thread starts.
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stalled_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &MessageWindow::threadMain, this, 0, nullptr);
  // Makes hwnd_ usable as soon as the constructor returns; the wait is bounded so a failed start
  // cannot hang the tests.
  WaitForSingleObject(ready_, 10000);
}

MessageWindow::~MessageWindow() {
  // Posted, because only the thread that created a window can destroy it. WM_CLOSE leads to
  // WM_DESTROY, whose quit message ends the loop; the lock and events are freed after the wait
  // because the thread uses them.
  if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  if (thread_) {
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
  }
  CloseHandle(ready_);
  CloseHandle(stalled_);
  DeleteCriticalSection(&lock_);
}

DWORD WINAPI MessageWindow::threadMain(LPVOID param) {
  auto* self = static_cast<MessageWindow*>(param);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &MessageWindow::proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);
  // A message-only window: it receives sent and posted messages like the
  // host's main window and needs no display.
  HWND hwnd = CreateWindowExW(0, kWindowClass, L"Vorlane test host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
  // Messages sent during creation arrive before this pointer is set, so proc passes them to the
  // default handler.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  self->hwnd_ = hwnd;
  SetEvent(self->ready_);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

LRESULT CALLBACK MessageWindow::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case VL_WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      HostMessage m{msg, wParam, lParam, cds ? cds->dwData : 0, {}};
      // The sender's block is valid only while the message is handled, so the bytes are copied.
      // The lParam kept in the record must not be dereferenced later.
      if (cds && cds->lpData && cds->cbData) m.bytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      self->record(std::move(m));
      return TRUE;
    }
    case VL_WM_LOG_WAITING:
    case VL_WM_DATA_WAITING:
      self->record({msg, wParam, lParam, 0, {}});
      return 0;
    case kStallMessage:
      // Signalled before sleeping, so stall() returns while the thread is busy and a message sent
      // in that time has to wait.
      SetEvent(self->stalled_);
      Sleep(static_cast<DWORD>(wParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void MessageWindow::record(HostMessage m) {
  EnterCriticalSection(&lock_);
  messages_.push_back(std::move(m));
  LeaveCriticalSection(&lock_);
  // Wakes every waiter, since each may be waiting for a different tag and checks its own count.
  WakeAllConditionVariable(&changed_);
}

std::vector<HostMessage> MessageWindow::received(WPARAM hostTag) const {
  std::vector<HostMessage> out;
  EnterCriticalSection(&lock_);
  for (const HostMessage& m : messages_)
    if (m.wParam == hostTag) out.push_back(m);
  LeaveCriticalSection(&lock_);
  return out;
}

// The count is a total since the window was created, not since this call: with two messages
// already logged for a tag, waiting for one more means passing 3.
bool MessageWindow::waitFor(WPARAM hostTag, size_t count, DWORD timeoutMs) const {
  DWORD start = GetTickCount();
  EnterCriticalSection(&lock_);
  auto have = [&] {
    return static_cast<size_t>(std::count_if(messages_.begin(), messages_.end(),
                                             [&](const HostMessage& m) { return m.wParam == hostTag; }));
  };
  bool ok = true;
  while (have() < count) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) {
      ok = false;
      break;
    }
    // Wake-ups can be spurious or concern another tag, so the loop counts again and sleeps only
    // for the time left. The lock is released during the sleep, which lets record() in.
    SleepConditionVariableCS(const_cast<CONDITION_VARIABLE*>(&changed_), &lock_, timeoutMs - elapsed);
  }
  LeaveCriticalSection(&lock_);
  return ok;
}

void MessageWindow::stall(DWORD ms) {
  PostMessageW(hwnd_, kStallMessage, ms, 0);
  WaitForSingleObject(stalled_, 10000);
}

MessageWindow& hostWindow() {
  static MessageWindow window;
  return window;
}

// ------------------------------------------------ the host's send functions

namespace {
std::mutex g_sendLock;
std::vector<SendCall> g_sendCalls;
std::optional<int32_t> g_forcedSendResult;

int32_t recordSend(SendCall call, int32_t normal) {
  std::lock_guard<std::mutex> guard(g_sendLock);
  g_sendCalls.push_back(std::move(call));
  // The call is logged even when its result is forced. With 0 forced, a send of five bytes is
  // recorded in full and answers 0.
  return g_forcedSendResult.value_or(normal);
}
}  // namespace

std::vector<SendCall> sendCalls(uint32_t hostTag) {
  std::lock_guard<std::mutex> guard(g_sendLock);
  std::vector<SendCall> out;
  for (const SendCall& c : g_sendCalls)
    if (c.hostTag == hostTag) out.push_back(c);
  return out;
}

// Applies to the sends of all instances until it is called again with no value, so a test that
// forces a result has to reset it.
void setSendResult(std::optional<int32_t> forced) {
  std::lock_guard<std::mutex> guard(g_sendLock);
  g_forcedSendResult = forced;
}

}  // namespace vlhost

// The host's send functions, exported from this program under their plain
// names (the module looks them up by GetProcAddress on the "HANDLE" module).
// The directives map each plain name onto the stdcall-decorated symbol, so no
// linker option is needed.
__asm__(".section .drectve\n"
        ".ascii \" -export:fSendData=fSendData@20\"\n"
        ".ascii \" -export:fSendByte=fSendByte@16\"\n"
        ".ascii \" -export:fSendString=fSendString@16\"\n"
        ".text\n");

extern "C" {

// The @20 in the export directives is the size of these five 4-byte parameters, so a changed
// parameter list needs a changed suffix there.
int32_t VL_STDCALL fSendData(uint32_t hostTag, uint32_t dataSourceId, uint32_t zero, const void* bytes,
                             int32_t count) {
  std::string copy;
  if (bytes && count > 0) copy.assign(static_cast<const char*>(bytes), static_cast<size_t>(count));
  return vlhost::recordSend({"fSendData", hostTag, dataSourceId, zero, copy}, count);
}

int32_t VL_STDCALL fSendByte(uint32_t hostTag, uint32_t dataSourceId, uint32_t zero, uint32_t value) {
  // Only the low eight bits are kept: 0x141 is recorded as the single byte 0x41.
  return vlhost::recordSend({"fSendByte", hostTag, dataSourceId, zero, std::string(1, static_cast<char>(value))}, 1);
}

int32_t VL_STDCALL fSendString(uint32_t hostTag, uint32_t dataSourceId, uint32_t zero, const char* text) {
  // Copies up to the first NUL, and the normal result is that length; a null pointer is logged as
  // empty text and gives 0.
  std::string copy = text ? text : "";
  int32_t n = static_cast<int32_t>(copy.size());
  return vlhost::recordSend({"fSendString", hostTag, dataSourceId, zero, copy}, n);
}

}  // extern "C"

// The module calls these through pointers found by name, where no compiler checks the types, so a
// signature that drifts from the interface is stopped here.
static_assert(std::is_same_v<decltype(&fSendData), VlSendDataFn>);
static_assert(std::is_same_v<decltype(&fSendByte), VlSendByteFn>);
static_assert(std::is_same_v<decltype(&fSendString), VlSendStringFn>);
