// A plug-in module and one instance of it, driven through the twelve exports
// exactly as <vorlane/sdk.h> describes: the library is checked for every
// export when it is loaded, every call builds its own call record, and what
// the module returns (rows, texts, log lines) is copied out at once.
//
//   PluginModule m = PluginModule::Load("vorlane.dll");   // HostError(kExitModule)
//   Session s(m, /*instanceId=*/1, /*hostTag=*/0x484F5354);
//   s.Load({.iniFile = "weather.ini", .window = loop.WindowHandle()});
//   s.SetState({{1, "weather.vcap", "File weather.vcap"}}, kRoles, true);
//   DataResult r = s.ProcessData(1, 0, "", "T=21.5;H=40#0D");
//   s.Unload(); s.Release();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vorlane/sdk.h>

#include "io/host_io.h"
#include "client/sdk_lists.h"
#include "client/values.h"

namespace vlhost {

struct PluginExports {
  using RecFn = int32_t(VL_STDCALL*)(VlCallRec*);
  RecFn GetLogEx = nullptr;
  RecFn GetEvents = nullptr;
  RecFn GetData = nullptr;
  RecFn ProcessData = nullptr;
  void(VL_STDCALL* ShowOptionsDialog)(VlCallRec*) = nullptr;
  uint8_t(VL_STDCALL* MultiThreadSupport)(VlCallRec*) = nullptr;
  RecFn GetCustomCommands = nullptr;
  int32_t(VL_STDCALL* GetPluginIntfVersion)() = nullptr;
  float(VL_STDCALL* GetAppMinVersion)(VlCallRec*) = nullptr;
  RecFn GetModuleType = nullptr;
  const char*(VL_STDCALL* GetModuleDescription)(VlCallRec*) = nullptr;
  RecFn ExecutePluginCommand = nullptr;
};

class PluginModule {
 public:
  // HostError(kExitModule): not found, not loadable, not a plug-in (none of
  // the exports), an export missing, or another interface version.
  static PluginModule Load(const std::string& path);
  const PluginExports& fn() const { return fn_; }
  const std::string& path() const { return path_; }
  // An export beyond the twelve, null when absent.
  void* FindOptional(const char* name) const { return lib_.Find(name); }

 private:
  io::Library lib_;
  PluginExports fn_;
  std::string path_;
};

// The roles this host switches on and addresses: parsing and querying.
constexpr uint8_t kHostRoles = (1u << VL_MTT_DATA_QUERY) | (1u << VL_MTT_DATA_PARSER);

struct ModuleInfo {
  int32_t interfaceVersion = 0;  // low 16 bits major, high 16 bits minor
  int32_t moduleType = 0;
  std::string description;
  float minVersion = 0;
  bool multiThread = false;
};

struct PublishedItem {
  std::string caption, name, typeName, extra;
};
// The ITEMS answer: lines "Caption|Name|Type|Extra", CR LF between them.
std::vector<PublishedItem> ParseItemsText(std::string_view text);

struct LogLine {
  int level = 0;         // 0 error, 1 warning, 2 success note; -1 not a level
  bool flagged = false;  // bit 7 of the prefix byte
  std::string text;      // without the prefix byte, UTF-8
};
// One line as the module formats it: a prefix byte (level + 1, bit 7 the
// flag), then the text.
LogLine ParseLogLine(std::string_view line);
// Lines each ended by CR LF (GetLogEx, copy-data kind 1).
std::vector<LogLine> ParseLogText(std::string_view text);
std::string FormatLogLine(const LogLine& line);  // "[warning] Vorlane. ..."

struct SourceInfo {
  uint32_t id = 0;
  std::string name;      // short, for DATA_SOURCE_NAME
  std::string fullName;  // for DATA_SOURCE_FULL_NAME
};
// "DATA-SOURCES-IN-CFG": "id;name;full name" lines; ";" and line breaks
// inside a name would split it, so they are replaced.
std::string DataSourcesText(const std::vector<SourceInfo>& sources);

struct LoadSettings {
  std::string iniFile;        // "INI-FILE", full path; empty = registry
  std::string sectionPrefix;  // "INISectionPrefix"
  std::string registryPath;   // "RegistryPath"
  std::string language = "EN";
  std::uintptr_t window = 0;  // "MessagesProcessorHandle"
};

struct DataResult {
  int32_t rc = 0;
  std::string text;  // the output text: accepted packets, each followed by VL_PACKET_SEPARATOR
  RowSet rows;
  uint32_t dataSourceId = 0;  // as the module left them (GetData names the source)
  uint32_t clientId = 0;
  std::string input;  // ProcessData: the bytes handed to the module
  // Set: the rows are read into packed instead, for another thread (rows
  // stays empty).
  bool pack = false;
  PackedRows packed;
};
constexpr std::string_view kPacketSeparator = VL_PACKET_SEPARATOR;
// The accepted packets of an output text.
std::vector<std::string> SplitPackets(std::string_view text);
// How many SplitPackets gives, without making them.
std::size_t CountPackets(std::string_view text);

class Session {
 public:
  Session(const PluginModule& module, uint32_t instanceId, uint32_t hostTag);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Unloads when still loaded and releases the instance.
  ~Session();

  ModuleInfo Info();
  void Load(const LoadSettings& settings);  // HostError(kExitFailed) when refused
  void SetState(const std::vector<SourceInfo>& sources, uint8_t roles, bool on);
  std::vector<PublishedItem> Items();
  std::string EventsSupported();
  int32_t Event(const std::string& type, uint32_t dataSourceId);
  // The result stays valid until the next data call of this session, which
  // reuses its storage: a host reading rows call after call allocates
  // nothing for them once they have been that large.
  const DataResult& ProcessData(uint32_t dataSourceId, uint32_t clientId, std::string_view clientName,
                                std::string_view bytes);
  // reference: a data source identifier, or the reference of message 1810.
  const DataResult& GetData(uint32_t reference, uint32_t clientId);
  // The same for any thread, each with a result of its own (whose rows
  // keep their KeepOnly): the module takes data calls from several
  // threads at once, one data source per thread.
  void ProcessData(DataResult& out, uint32_t dataSourceId, uint32_t clientId, std::string_view clientName,
                   std::string_view bytes) const;
  void GetData(DataResult& out, uint32_t reference, uint32_t clientId) const;
  // Rows keep only the fields of these names (single-byte names as the
  // module writes them; all when empty).
  void KeepOnly(std::vector<std::string> names) { result_.rows.KeepOnly(std::move(names)); }
  // All queued log text (GetLogEx), growing the buffer when the module asks.
  std::string TakeLog();
  // The module's "DROP-PARTIAL": the bytes of an unfinished packet it
  // dropped for the client, -1 when it has no such command.
  int32_t DropPartial(uint32_t dataSourceId, uint32_t clientId);
  // The module's "PENDING-BYTES": the bytes the client holds that no packet
  // took yet, -1 when it has no such command.
  int32_t PendingBytes(uint32_t dataSourceId, uint32_t clientId);
  // The module's "PACKET-COUNTS" for a data source (0: all): its one-line
  // summary, and with `details` the lines of the drops since the last ask.
  // False when the module has no such command.
  bool PacketCounts(uint32_t dataSourceId, std::string& summary, std::string* details);
  // ShowOptionsDialog with the settings and the owner window (options_dialog.cpp):
  // VL_DIALOG_ACCEPTED, VL_DIALOG_CANCELLED, ...
  int32_t ShowOptionsDialog(const LoadSettings& settings, std::uintptr_t owner);
  int32_t SaveSettingsNow(const std::string& iniFile);
  // The module's "CHECK-SETTINGS" (settings_check.cpp): its result code, and
  // the findings text in result when 0.
  // With a sample (a capture text or "#XX" text) the module also runs the
  // settings over it, and `summary` gets the sample's drop counts.
  int CheckSettings(const std::string& iniFile, const std::string& sectionPrefix, const std::string& sample,
                    std::string& result, std::string& summary);
  void Unload();
  void Release();

  uint32_t hostTag() const { return hostTag_; }
  bool loaded() const { return loaded_; }

 private:
  VlCallRec Rec(VlParamsList* params, uint8_t roles = 0) const;
  int32_t Command(ParamsList& params, uint8_t roles = 0, uint32_t dataSourceId = 0);
  // A command of the client that answers a number in "RESULT"; -1 when refused.
  int32_t ClientCommand(const char* command, uint32_t dataSourceId, uint32_t clientId);
  static void Take(VlCallRec& rec, int32_t rc, const void* input, DataResult& out);

  const PluginModule& module_;
  uint32_t instanceId_;
  uint32_t hostTag_;
  std::string iniFile_;
  std::string logBuffer_;  // GetLogEx writes here
  bool loaded_ = false;
  bool released_ = false;
  DataResult result_;  // the last data call's
};

}  // namespace vlhost
