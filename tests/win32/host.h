// The Wine test host: loads vorlane.dll like a real host application and
// hands it what the host's own client builds from the SDK header alone
// (class records, texts and lists on the process heap); the tests add the
// export slots by ordinal, instances, a message window that records and a
// recording of the send functions.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <vorlane/sdk.h>

#include "client/plugin.h"
#include "client/sdk_lists.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlhost {

// ---------------------------------------------------------------- the module

using Exports = PluginExports;

struct ExportSlot {
  int ordinal;
  const char* name;
  FARPROC byName;
  FARPROC byOrdinal;
};

// FARPROC to a typed pointer without -Wcast-function-type noise.
template <typename F>
F as(FARPROC p) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

// Loads vorlane.dll from the folder of this program and resolves the twelve
// exports by name; false (with the reason) when the library or a name is missing.
bool loadModule(std::string& error);
bool unloadModule();
HMODULE moduleHandle();
const Exports& dll();
// Each export with the address found by name and the one found by its ordinal.
const std::vector<ExportSlot>& exportSlots();

// The host's own program module, passed to the module as "HANDLE".
HMODULE hostModule();
std::string hostFileName();  // without folder, for "ApplicationName"

// ---------------------------------------------------- texts, values, lists
// Texts, variants, class records and parameter lists are the host's own
// client's (host/client/sdk_lists.h); here are what the tests add to them.

// The header before a text; null for the empty text.
const VlTextHeader* textHeader(VlText t);
// Header layout, NUL after the last character, block on the process heap.
::testing::AssertionResult isHeapText(VlText t);
// A text as the module reads it: item names and the module's own texts.
inline std::string textOf(VlText t) { return TextValue(t); }

// VT_BSTR from SysAllocStringLen of text in the ANSI code page, as the tests
// write their texts; and back, nothing for other types.
VlVariant textValue(std::string_view ansi);
std::optional<std::string> valueText(const VlVariant& v);

// The host's parameter list in the tests' words: texts in the ANSI code
// page, items found and read as the module left them.
class HostList : public ParamsList {
 public:
  explicit HostList(const HostClass& cls = ParamsListClass(), int32_t capacity = 4) : ParamsList(cls, capacity) {}
  static HostList rows(int32_t capacity = 4) { return HostList(RowsListClass(), capacity); }
  HostList(HostList&&) = default;

  HostList& add(std::string_view name, VlVariant value) {  // takes the value
    Add(name, Variant::Adopt(value));
    return *this;
  }
  HostList& text(std::string_view name, std::string_view value) { return add(name, textValue(value)); }
  HostList& integer(std::string_view name, int32_t value) { return add(name, Variant::Int(value).release()); }
  HostList& null(std::string_view name) { return add(name, Variant::Null().release()); }
  VlParamsListItem* item(int32_t i) const { return Item(i); }
  VlParamsListItem* find(std::string_view name) const { return FindItem(name); }  // ASCII letters ignoring case
  std::vector<std::string> names() const { return Names(); }
};

// -------------------------------------------------------------- call records

constexpr uint8_t role(VlModuleType t) { return static_cast<uint8_t>(1u << t); }

// The HostTag this host gives an instance: distinct per instance, so messages
// and send calls can be told apart.
constexpr uint32_t hostTagOf(uint32_t instanceId) { return instanceId + 0x5A000000u; }

VlCallRec callRec(uint32_t instanceId, VlParamsList* params = nullptr, uint8_t roles = 0);

// A module instance under a fresh InstanceID; the module creates it on the
// first call. Released on destruction unless the test released it.
class Instance {
 public:
  Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance();

  uint32_t id() const { return id_; }
  uint32_t hostTag() const { return hostTagOf(id_); }
  VlCallRec rec(VlParamsList* params = nullptr, uint8_t roles = 0) const;

  int32_t exec(HostList& params, uint8_t roles = 0);
  int32_t exec(std::string_view command);  // a list with COMMAND only
  // COMMAND "LOAD" with what a host passes: settings location, its module,
  // its message window and the language.
  HostList loadParams() const;
  int32_t load();
  int32_t unload();
  int32_t processData(uint8_t roles = 0);  // no data
  int32_t getData(uint8_t roles = 0);
  int32_t getEvents(intptr_t& resultValue);
  // ExecutePluginCommand with ReleaseFlag 255 and no parameter list.
  int32_t release();
  // For a test that released the instance through a record of its own.
  void markReleased() { released_ = true; }
  std::string iniFile() const;

 private:
  uint32_t id_;
  bool released_ = false;
};

uint32_t freshInstanceId();

// ------------------------------------------------------- the message window

struct HostMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  ULONG_PTR copyKind;  // COPYDATASTRUCT.dwData for WM_COPYDATA
  std::string bytes;   // the copied bytes for WM_COPYDATA
};

// A window on its own thread with a message loop that records WM_COPYDATA,
// 1809 and 1810. It can be stalled to look like a host that does not answer.
class MessageWindow {
 public:
  MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;
  ~MessageWindow();

  HWND hwnd() const { return hwnd_; }
  std::vector<HostMessage> received(WPARAM hostTag) const;
  // Waits until at least count messages with that tag arrived.
  bool waitFor(WPARAM hostTag, size_t count, DWORD timeoutMs) const;
  // Keeps the window's thread busy for ms; returns once it is busy.
  void stall(DWORD ms);

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static DWORD WINAPI threadMain(LPVOID self);
  void record(HostMessage m);

  HWND hwnd_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE ready_ = nullptr;
  HANDLE stalled_ = nullptr;
  mutable CRITICAL_SECTION lock_;
  CONDITION_VARIABLE changed_;
  std::vector<HostMessage> messages_;
};

// The process-wide message window, started on first use.
MessageWindow& hostWindow();

// ------------------------------------------------ the host's send functions

// One call of "fSendData", "fSendByte" or "fSendString" exported by this program.
struct SendCall {
  std::string function;
  uint32_t hostTag;
  uint32_t dataSourceId;
  uint32_t zero;
  std::string bytes;
};
std::vector<SendCall> sendCalls(uint32_t hostTag);
// Forces the result of every send function (negative = nothing sent);
// nothing restores the normal results (byte count, 1, text length).
void setSendResult(std::optional<int32_t> forced);

}  // namespace vlhost
