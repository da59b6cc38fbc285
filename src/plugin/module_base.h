// ModuleBase: the base of every module instance.  It holds the module's
// identity, its connection to the host, its settings location, role states
// and result lists, runs the command dispatcher behind ExecutePluginCommand,
// and calls the handlers of ModuleHandlers, through which a concrete module
// supplies its behaviour.
//
//   class MyModule : public ModuleBase {
//    public:
//     explicit MyModule(VlCallRec* rec) : ModuleBase(rec) { Description = "Mine"; }
//     void OnLoad(VlCallRec* rec) override { ... }
//   };
//   SetPluginClass([](VlCallRec* r) -> ModuleBase* { return new MyModule(r); });
//
// A handler a module does not override does what a module without that
// behaviour does.  Errors are exceptions; the exports turn them into return
// codes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin/call_rows.h"
#include "sdk/ole.h"
#include "sdk/parser_items.h"
#include "base/thread_lists.h"
#include "vorlane/sdk.h"

namespace vorlane::config {
class PropertyObject;
enum class TypeKind : uint8_t;
}  // namespace vorlane::config

namespace vorlane::ui::forms {
class Component;
class Form;
class FormTranslator;
}  // namespace vorlane::ui::forms

namespace vorlane::plugin {

class ModuleBase;

// The message texts' property names, as the translator finds them.
inline constexpr const char* kMessageNames[] = {"MsgNoData", "MsgWriteComplete", "MsgWriteCompleteError", "MsgBadLen"};

inline constexpr uint8_t RoleBit(VlModuleType t) { return static_cast<uint8_t>(1u << t); }
// Sum of 2^n over the roles in the set (the set is already its mask).
inline constexpr uint32_t ModuleTypesToMask(uint8_t set) { return set; }
// Roles whose bit 0..7 is set; higher bits are ignored.
inline constexpr uint8_t MaskToModuleTypes(uint32_t mask) { return static_cast<uint8_t>(mask & 0xFF); }

// Characters of ClientName up to the first NUL, at most 50.
std::string ReadClientName(const VlCallRec* rec);
// Record is usable: not null, RecSize 102 (this build's size), and Params
// present unless the record asks for a release.
bool CheckCallRec(const VlCallRec* rec);

struct ConfiguredSource {
  int32_t ID = 0;
  std::string Name;
  std::string FullName;
};

enum class RegistryRoot { LocalMachine, CurrentUser };

// A custom command offered to the host by menu-extension modules.
struct CustomCommand {
  std::string Text1, Text2, Text3;
  uint8_t Number1 = 0, Number2 = 0;
};

// A pending notification: results wait for a data source and client.
struct AsyncNotification {
  uint32_t MessageCode = VL_WM_DATA_WAITING;
  int32_t Value1 = 0;  // data source identifier
  int32_t Value2 = 0;  // client identifier, 0 when none
  uint32_t Token = 0;  // the reference on 64-bit builds
  // What the host receives with message 1810 and hands back in DataSourceID:
  // the address on 32-bit builds, a 32-bit token otherwise.
  uint32_t Reference() const {
    if constexpr (sizeof(void*) == 4) return static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(this));
    return Token;
  }
};
using PendingNotifications = base::ThreadObjectList<AsyncNotification>;

// What a concrete module supplies, called by the module base at the points
// named.  Each default is the behaviour of a module without it.  The callers
// catch what a handler throws: a data call or command gives -3, a
// notification is dropped.
class ModuleHandlers {
 public:
  virtual ~ModuleHandlers() = default;

  // Once the instance is made and its language applied; before it goes.
  virtual void OnCreate() {}
  virtual void OnDestroy() {}
  // The module's own translated texts: it adds the components that carry
  // them (in their original wording) to `texts`, and takes the translated
  // texts back from it after the translation.
  virtual void AddTranslatedComponents(ui::forms::Component& /*texts*/) {}
  virtual void TakeTranslatedTexts(const ui::forms::Component& /*texts*/) {}

  // The options dialog: whether there is one (without, the host is told
  // so), and showing it; true when the user accepted.
  virtual bool HasOptionsDialog() const { return false; }
  virtual bool OnShowOptionsDialog(VlCallRec* /*rec*/) { return false; }
  // A command the base does not know itself: its result, -2 for "not handled".
  virtual int OnExecuteCustomCommand(const std::string& /*command*/, VlCallRec* /*rec*/) { return -2; }
  // A host event ("EVENT" with its "EVENT-TYPE"): its result.
  virtual int OnEvent(const std::string& /*eventType*/, VlCallRec* /*rec*/) { return 0; }
  // After the first LOAD has read the settings location and the host; at the
  // final UNLOAD, before the result lists go.
  virtual void OnLoad(VlCallRec* /*rec*/) {}
  virtual void OnUnload(VlCallRec* /*rec*/) {}
  // Write the settings to / read them from the current location (IniFile).
  virtual void OnSaveSettingsNow() {}
  virtual void OnLoadSettingsNow() {}
  // The host replaced ParserItems ("SET-ITEMS").
  virtual void OnSetParserItems() {}
  // SET-STATE changed the states of the roles in moduleTypes.
  virtual void OnStateChanged(uint8_t /*moduleTypes*/) {}
  // The data calls: a row count or a status, the rows in DataRows.
  virtual int32_t OnProcessData(VlCallRec* /*rec*/) { return 0; }
  virtual int32_t OnGetData(VlCallRec* /*rec*/) { return 0; }
  // Before ParserItems is written out for the host ("ITEMS"): a module whose
  // items follow its configuration fills it here.
  virtual void OnBeforeGetParserItems() {}
  // After Language changed and the message texts were translated.
  virtual void OnChangeLanguage() {}
  // The settings store's lines marked virtual: the value a load read, the
  // value a save is to store; and before every line, what to do with it.
  virtual void OnSetPropertyValue(const std::string& /*name*/, int /*index*/, const sdk::Variant& /*value*/) {}
  virtual void OnGetPropertyValue(const std::string& /*name*/, int /*index*/, sdk::Variant& /*value*/) {}
  virtual void OnBeforeProcessSettingsItem(const std::string& /*name*/, int /*index*/, bool& /*isRequireProcessing*/,
                                           bool& /*isVirtual*/, config::TypeKind& /*itemType*/) {}
};

class ModuleBase : public ModuleHandlers {
 public:
  explicit ModuleBase(VlCallRec* rec);
  virtual ~ModuleBase();
  ModuleBase(const ModuleBase&) = delete;
  ModuleBase& operator=(const ModuleBase&) = delete;

  // Runs once construction is complete: applies the language, then OnCreate.
  void AfterConstruction();
  // Runs before destruction: OnDestroy.
  void BeforeDestruction();

  // --- Published properties --------------------------------------------------
  std::string MsgNoData = "No data for processing";
  std::string MsgWriteComplete = "Data have been processed successful";
  std::string MsgWriteCompleteError = "Data have been processed with errors";
  std::string MsgBadLen = "Data array has an invalid number of columns %d (%d)";
  float MinVersion = 4.0f;
  std::string Description;
  std::string LogTitle;
  uint8_t ModuleType = 0;     // a set of VlModuleType
  uint8_t ModuleOptions = 0;  // a set of VlModuleOption
  std::string EventsSupported;
  bool IsMultiThreadSupported = true;

  // --- Fields ----------------------------------------------------------------
  std::recursive_mutex CommandLock;
  std::atomic<int32_t> LoadCount{0};
  uint32_t HostTag = 0;
  uint32_t InstanceID = 0;
  std::string ItemsText;
  std::string ModulePath;      // with a trailing separator
  std::string ModuleFileName;  // without folder
  std::string ApplicationName;
  std::string VersionText;
  std::vector<sdk::ParserItem> ParserItems;
  std::vector<CustomCommand> CustomCommands;
  base::ThreadStringList LogQueue;
  CallRows DataRows;                 // rows of data calls, per host thread; from the first LOAD to the final UNLOAD
  VlParamsList* EventRows = nullptr;  // a rows list; same lifetime
  std::atomic<bool> Closing{false};
  std::vector<ConfiguredSource> DataSources;
  std::string IniFile;  // empty = the registry
  RegistryRoot RegistryRootKey = RegistryRoot::LocalMachine;
  RegistryRoot SecondRegistryRoot = RegistryRoot::CurrentUser;
  std::string RegistryPath;
  std::string INISectionPrefix;
  // Read by data calls while SET-STATE writes it.
  std::atomic<bool> ModuleState[8] = {};
  platform::Rect DialogBounds;
  platform::WindowHandle OwnerForm = 0;
  platform::ModuleHandle HostModule = 0;
  std::atomic<platform::WindowHandle> HostWindow{0};
  // Data calls running now.  A count, not a flag, so one call ending does
  // not hide another that still runs.
  std::atomic<int32_t> Busy{0};
  // The language translator; translates the module's message texts and its dialogs.
  std::unique_ptr<ui::forms::FormTranslator> Translator;
  bool LanguageApplied = false;
  std::string Language;
  std::string LanguageFile;  // empty when no language file is used
  VlSendStringFn SendString = nullptr;
  VlSendByteFn SendByte = nullptr;
  VlSendDataFn SendData = nullptr;

  // --- Operations ------------------------------------------------------------
  int ExecuteCommand(const std::string& command, VlCallRec* rec);
  void Load(VlCallRec* rec);
  void Unload(VlCallRec* rec);
  std::string ReadIniFileParam(const VlParamsList* params, bool keep);
  void ApplyLanguageParam(VlCallRec* rec);
  // Translates the module's message texts into Language from "EN" (always
  // from the original wording, so a second language replaces the first),
  // once until the language changes.
  void ApplyLanguage();
  // The language file in use: when it exists, Language becomes its default
  // language; otherwise no file is used and nothing is translated.  Creation
  // passes the library's own name with ".lng".
  void UseLanguageFile(const std::string& path);
  bool IsRoleActive(VlModuleType role) const { return ModuleState[role]; }
  // One of the message texts (MsgNoData ...), read under the lock a language
  // change writes them under, since data calls log them on other threads.
  std::string MessageText(std::string ModuleBase::*field) const {
    std::lock_guard<std::mutex> lock(messagesMutex_);
    return this->*field;
  }
  // Waits until no data call runs; false when timeoutMs passed first.
  bool WaitForDataCalls(uint32_t timeoutMs);
  // How long a data call waits for a closing instance, and UNLOAD for calls.
  static constexpr uint32_t kDataCallWaitMs = 30000;

  // Log line to the host at level 0 (error), 1 (warning) or 2 (success):
  // delivered at once, or queued for GetLogEx when the host does not answer.
  // Callable from any thread.
  void Log(int level, const std::string& message, bool flag = false);
  // Keeps a notification and posts it to the host (message 1810).
  void PostNotification(int32_t value1, int32_t value2);
  // The pending notifications; null before the first one.
  PendingNotifications* NotificationList() const { return notifications_.load(); }
  // Queued log lines, each followed by CR LF, for GetLogEx: the text goes to
  // `buffer` when it fits `capacity`, and is then removed from the queue.
  // Lines the full queue dropped since are counted and said first, as a
  // warning.  Returns the text's length (0 when nothing is queued).
  int32_t TakeQueuedLog(char* buffer, int32_t capacity, int32_t& needed);

  // Settings access: one settings store operation over the property map `map` with `target` as
  // root, at this module's settings location; `iniFile`, when not empty,
  // replaces IniFile for this call.  The result is the store's success
  // flag; a null map does nothing and gives false.
  bool LoadSettings(const std::vector<std::string>* map, config::PropertyObject* target,
                    const std::string& iniFile = {});
  bool SaveSettings(const std::vector<std::string>* map, config::PropertyObject* target,
                    const std::string& iniFile = {});
  // As SaveSettings with the map cut after the line ";---short---".
  bool SaveShortSettings(const std::vector<std::string>* map, config::PropertyObject* target,
                         const std::string& iniFile = {});

  // Form services, on a form's outer bounds.
  // The form and all it owns into Language ("NONE" when empty) from "EN".
  void TranslateForm(ui::forms::Form& form);
  void RememberDialogBounds(const ui::forms::Form& form);
  // False without OwnerForm or remembered bounds; otherwise whether the
  // form's bounds differ from the remembered ones.
  bool DialogBoundsChanged(const ui::forms::Form& form) const;
  // Centres the form over OwnerForm (halves truncated toward zero), keeping
  // its size; false, and the form not moved, without a readable owner.
  bool CenterOnOwner(ui::forms::Form& form) const;

 private:
  // This instance as a user of the host module: the first user borrows the
  // host's icon, the last gives it back.
  void UseHostModule();
  void ReleaseHostModule();
  int RunCommand(const std::string& command, VlCallRec* rec);
  int SetState(VlCallRec* rec);
  int SettingsCommand(VlCallRec* rec, bool load);
  void QueueLine(int level, const std::string& message, bool flag);
  // The line that says how many queued lines were dropped, with its CR LF;
  // empty for none.
  std::string DroppedLinesNotice(std::size_t dropped) const;
  std::string FormatLine(int level, const std::string& message, bool flag, bool queued) const;
  bool countedAsHostUser_ = false;
  // The library's path without its extension, and whether "<that>.lng"
  // exists; without it a language the host names may bring its own file.
  std::string libraryStem_;
  bool ownLanguageFile_ = false;
  bool perLanguageFile_ = false;  // LanguageFile is such a language's own
  mutable std::mutex messagesMutex_;
  // The message texts as the module was built with them, before any translation.
  std::vector<std::string> untranslatedMessages_;
  std::mutex notificationsCreate_;
  std::atomic<PendingNotifications*> notifications_{nullptr};
  std::atomic<uint32_t> nextNotificationToken_{1};
  std::size_t droppedLogLines_ = 0;  // under LogQueue's lock
};

// The class the registry instantiates for a new InstanceID.
using PluginFactory = ModuleBase* (*)(VlCallRec* rec);
void SetPluginClass(PluginFactory factory);
PluginFactory PluginClass();

// Reads a parameter; Empty when the list has no such item.
void ReadParam(const VlCallRec* rec, std::string_view name, VlVariant& out);
bool HasParam(const VlCallRec* rec, std::string_view name);
// A parameter's integer value as a handle (32-bit values are taken unsigned).
std::uintptr_t HandleValue(const VlVariant& v);

}  // namespace vorlane::plugin
