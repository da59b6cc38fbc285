#include "plugin/plugin_base.h"

#include "base/text.h"
#include <charconv>
#include <cstring>
#include <iterator>

#include "platform/widgets.h"
#include "base/errors.h"
#include "sdk/ole.h"
#include "sdk/params_list.h"
#include "ui/forms/form.h"
#include "ui/forms/translator.h"

namespace vorlane::plugin {

namespace {

std::atomic<PluginFactory> g_pluginClass{nullptr};

// Instances that know the host module, and the icon borrowed from it.
std::mutex g_hostIconMutex;
int g_hostModuleUsers = 0;
platform::IconHandle g_hostIcon = 0;

bool ParseInt32(std::string_view s, int32_t& out) {
  s = base::Trim(s);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  // Range first: a larger magnitude would overflow the negation or wrap
  // back into range.
  if (v > 0x80000000ull) return false;
  int64_t signed_v = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (signed_v < INT32_MIN || signed_v > INT32_MAX) return false;
  out = static_cast<int32_t>(signed_v);
  return true;
}

// The text of a text parameter, copied into module-owned storage.
std::string ParamText(const VlCallRec* rec, std::string_view name) {
  sdk::Variant v;
  ReadParam(rec, name, v.get());
  return sdk::VariantToText(v.get());
}

// The module's own message texts as properties of the data module, where
// the translator finds them by name.
class ModuleTexts : public ui::forms::Component {
 public:
  ModuleTexts() : Component(ui::forms::ComponentKind::DataModule, "dekPlugin") {}
  void Add(std::string_view name, const std::string& ansiText) { Declare(name, platform::AnsiToUtf8(ansiText)); }
};

// Same order as the fields array in ApplyLanguage, which pairs names and message fields by index.
// A new message needs an entry in both.
constexpr const char* kMessageNames[] = {"MsgNoData", "MsgWriteComplete", "MsgWriteCompleteError", "MsgBadLen"};

}  // namespace

void SetPluginClass(PluginFactory factory) { g_pluginClass.store(factory); }
PluginFactory PluginClass() { return g_pluginClass.load(); }

std::string ReadClientName(const VlCallRec* rec) {
  if (!rec) return {};
  // The name is a fixed array that may be filled without a terminating zero, so the scan also
  // stops at its size.
  const char* p = rec->ClientName;
  std::size_t n = 0;
  while (n < sizeof rec->ClientName && p[n]) ++n;
  return std::string(p, n);
}

// A record of another size is refused because its fields may lie elsewhere. Missing Params are
// accepted only on a release call.
bool CheckCallRec(const VlCallRec* rec) {
  return rec && rec->RecSize == sizeof(VlCallRec) &&
         (rec->Params || rec->ReleaseFlag == VL_RELEASE_FLAG);
}

void ReadParam(const VlCallRec* rec, std::string_view name, VlVariant& out) {
  sdk::VariantClear(out);
  if (rec && rec->Params) sdk::GetValue(rec->Params, name, out);
}

bool HasParam(const VlCallRec* rec, std::string_view name) {
  sdk::Variant v;
  ReadParam(rec, name, v.get());
  return !sdk::VariantIsAbsent(v.get());
}

std::uintptr_t HandleValue(const VlVariant& v) {
  if (v.vt == VL_VT_I4) return static_cast<std::uintptr_t>(static_cast<uint32_t>(v.u.lVal));
  return static_cast<std::uintptr_t>(sdk::VariantToInt(v));
}

TdekPlugin::TdekPlugin(VlCallRec* rec) {
  (void)rec;
  Translator = std::make_unique<ui::forms::TWtransl>();
  std::string full = platform::ModuleFileName();
  std::size_t sep = full.find_last_of("\\/");
  ModuleFileName = sep == std::string::npos ? full : full.substr(sep + 1);
  ModulePath = sep == std::string::npos ? std::string() : full.substr(0, sep + 1);
  platform::FileVersion ver;
  try {
    if (platform::ModuleFileVersion(ver))
      VersionText = std::to_string(ver.major) + "." + std::to_string(ver.minor) + "." +
                    std::to_string(ver.release) + " build " + std::to_string(ver.build);
  } catch (...) {
    VersionText.clear();
  }
  // Language: the library's name with ".lng"; its default language wins.
  std::size_t dot = full.find_last_of('.');
  std::string lng = (dot == std::string::npos || (sep != std::string::npos && dot < sep))
                        ? full + ".lng"
                        : full.substr(0, dot) + ".lng";
  for (const char* name : kMessageNames) Translator->ComponentProperties.push_back(name);
  UseLanguageFile(full.empty() ? std::string() : lng);
}

// Selects the file and language without translating anything. With no file Language stays "EN" and
// LanguageFile empty, which makes ApplyLanguage and TranslateForm leave the texts alone.
void TdekPlugin::UseLanguageFile(const std::string& path) {
  Translator->BaseLanguage = "EN";
  Language = "EN";
  LanguageFile.clear();
  if (!path.empty() && platform::FileExists(path)) {
    LanguageFile = path;
    Translator->LanguageFile = path;
    std::vector<std::string> languages;
    std::string def = Translator->Languages(languages);
    if (!def.empty()) Language = def;
  }
  Translator->LanguageFile = LanguageFile;
}

TdekPlugin::~TdekPlugin() {
  delete notifications_.exchange(nullptr);
  if (EventRows) sdk::DestroyList(EventRows);
  if (countedAsHostUser_) {
    std::lock_guard<std::mutex> lock(g_hostIconMutex);
    if (--g_hostModuleUsers == 0 && g_hostIcon) {
      platform::DestroyIconHandle(g_hostIcon);
      g_hostIcon = 0;
    }
  }
}

void TdekPlugin::AfterConstruction() {
  // The messages are translated before DataModuleCreate runs, so code there sees them in the
  // chosen language.
  if (!LanguageFile.empty()) ApplyLanguage();
  DataModuleCreate();
}

void TdekPlugin::BeforeDestruction() {
  DataModuleDestroy();
  ItemsText.clear();
  ParserItems.clear();
}

int TdekPlugin::ExecuteCommand(const std::string& command, VlCallRec* rec) {
  std::lock_guard<std::recursive_mutex> lock(CommandLock);
  ApplyLanguageParam(rec);
  sdk::Variant v;
  ReadParam(rec, "MessagesProcessorHandle", v.get());
  if (!sdk::VariantIsAbsent(v.get())) HostWindow = HandleValue(v.get());
  ReadParam(rec, "OWNERFORM", v.get());
  if (!sdk::VariantIsAbsent(v.get())) OwnerForm = HandleValue(v.get());
  return RunCommand(command, rec);
}

int TdekPlugin::RunCommand(const std::string& command, VlCallRec* rec) {
  if (command == "LOAD") {
    try {
      Load(rec);
    } catch (...) {
      return -3;
    }
    return 0;
  }
  if (command == "UNLOAD") {
    try {
      Unload(rec);
    } catch (...) {
      return -3;
    }
    return 0;
  }
  if (command == "SET-ITEMS") {
    sdk::Variant v;
    ReadParam(rec, "ITEMS", v.get());
    if (!sdk::VariantIsText(v.get())) return -1;
    sdk::ReadItemsText(ParserItems, sdk::VariantToText(v.get()), true);
    if (OnSetParserItems) OnSetParserItems(*this);
    return 0;
  }
  if (command == "SET-STATE") return SetState(rec);
  if (command == "ITEMS") {
    if (!sdk::Find(rec->Params, "RESULT")) return -1;
    if (OnBeforeGetParserItems) OnBeforeGetParserItems(*this);
    ItemsText = sdk::WriteItemsText(ParserItems);
    sdk::SetValue(rec->Params, "RESULT", sdk::Variant::Text(ItemsText).get(), false);
    return 0;
  }
  if (command == "EVENTS-SUPPORT") {
    sdk::SetValue(rec->Params, "RESULT", sdk::Variant::Text(EventsSupported).get(), false);
    return 0;
  }
  if (command == "EVENT") {
    sdk::Variant v;
    ReadParam(rec, "EVENT-TYPE", v.get());
    if (sdk::VariantIsAbsent(v.get())) return -1;
    try {
      std::string type = sdk::VariantToText(v.get());
      int result = -1;
      if (!OnEvent) return 0;
      OnEvent(*this, type, rec, result);
      return result;
    } catch (...) {
      return -3;
    }
  }
  if (command == "SAVE-SETTINGS-NOW") return SettingsCommand(rec, false);
  if (command == "LOAD-SETTINGS-NOW") return SettingsCommand(rec, true);
  int result = -2;
  if (!OnExecuteCustomCommand) return result;
  try {
    OnExecuteCustomCommand(*this, command, rec, result);
  } catch (...) {
    return -3;
  }
  return result;
}

void TdekPlugin::Load(VlCallRec* rec) {
  if (++LoadCount > 1) return;
  HostTag = rec->HostTag;
  RegistryPath = ParamText(rec, "RegistryPath");
  INISectionPrefix = ParamText(rec, "INISectionPrefix");
  ApplicationName = ParamText(rec, "ApplicationName");
  sdk::Variant handle;
  ReadParam(rec, "HANDLE", handle.get());
  if (!sdk::VariantIsAbsent(handle.get())) HostModule = HandleValue(handle.get());
  if (!HostModule && !ApplicationName.empty())
    HostModule = platform::FindLoadedModule(ApplicationName);
  ReadIniFileParam(rec->Params, true);
  DataRows.Open();
  if (!EventRows) EventRows = sdk::CreateList(sdk::ListKind::Rows);
  SendData = nullptr;
  SendString = nullptr;
  SendByte = nullptr;
  if (HostModule) {
    if (!countedAsHostUser_) {
      std::lock_guard<std::mutex> lock(g_hostIconMutex);
      countedAsHostUser_ = true;
      if (++g_hostModuleUsers == 1) {
        try {
          g_hostIcon = platform::LoadIconResource(HostModule, "MAINICON");
        } catch (...) {
          g_hostIcon = 0;
        }
      }
    }
    SendData = reinterpret_cast<VlSendDataFn>(platform::FindFunction(HostModule, "fSendData"));
    SendString = reinterpret_cast<VlSendStringFn>(platform::FindFunction(HostModule, "fSendString"));
    SendByte = reinterpret_cast<VlSendByteFn>(platform::FindFunction(HostModule, "fSendByte"));
  }
  int result = 0;
  if (OnLoad) OnLoad(*this, rec, result);
}

void TdekPlugin::Unload(VlCallRec* rec) {
  int32_t now = --LoadCount;
  if (now < 0) {
    LoadCount = 0;
    return;
  }
  if (now > 0) return;
  Closing = true;
  for (auto& s : ModuleState) s = false;
  // Data calls already running use the result lists freed below: let them
  // finish first (as long as a data call arriving now would wait).
  bool idle = WaitForDataCalls(kDataCallWaitMs);
  if (countedAsHostUser_) {
    std::lock_guard<std::mutex> lock(g_hostIconMutex);
    countedAsHostUser_ = false;
    if (--g_hostModuleUsers == 0 && g_hostIcon) {
      try {
        platform::DestroyIconHandle(g_hostIcon);
      } catch (...) {
      }
      g_hostIcon = 0;
    }
  }
  std::string ini = ReadIniFileParam(rec->Params, false);
  if (ini != IniFile) {
    IniFile = ini;
    try {
      if (OnSaveSettingsNow) OnSaveSettingsNow(*this);
    } catch (...) {
    }
  }
  try {
    int result = 0;
    if (OnUnload) OnUnload(*this, rec, result);
  } catch (...) {
  }
  try {
    // A call still running after the wait keeps its lists until destruction.
    if (idle) DataRows.Close();
  } catch (...) {
  }
  try {
    sdk::DestroyList(EventRows);
  } catch (...) {
  }
  EventRows = nullptr;
  HostModule = 0;
  HostWindow = 0;
}

bool TdekPlugin::WaitForDataCalls(uint32_t timeoutMs) {
  auto& clock = platform::Clock();
  uint32_t start = clock.TickCount();
  while (Busy.load() > 0) {
    // The unsigned difference holds across a wrap of the tick count. Busy is polled every 10 ms,
    // so the wait can overrun slightly: a limit of 25 gives up at about 30. A limit of 0 checks
    // Busy once.
    if (clock.TickCount() - start >= timeoutMs) return false;
    clock.Sleep(10);
  }
  return true;
}

int TdekPlugin::SetState(VlCallRec* rec) {
  sdk::Variant v;
  ReadParam(rec, "DATA-SOURCES-IN-CFG", v.get());
  if (!sdk::VariantIsAbsent(v.get())) {
    DataSources.clear();
    for (const std::string& line : base::SplitLines(sdk::VariantToText(v.get()))) {
      std::vector<std::string_view> fields;
      std::string_view rest = line;
      for (;;) {
        std::size_t semi = rest.find(';');
        fields.push_back(base::Trim(rest.substr(0, semi)));
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
      }
      TConfigDataSource ds;
      if (!ParseInt32(fields[0], ds.ID) || ds.ID == -1) continue;
      if (fields.size() > 1) ds.Name = fields[1];
      if (fields.size() > 2) ds.FullName = fields[2];
      DataSources.push_back(std::move(ds));
    }
  }
  ReadParam(rec, "RESULT", v.get());
  if (sdk::VariantIsAbsent(v.get())) return -1;
  int64_t state = sdk::VariantToInt(v.get());
  for (int role = 0; role < 8; ++role)
    if (rec->ModuleTypes & (1u << role)) ModuleState[role] = state == 1;
  if (OnStateChanged) OnStateChanged(*this, rec->ModuleTypes);
  return 0;
}

int TdekPlugin::SettingsCommand(VlCallRec* rec, bool load) {
  // The instance's own IniFile is the same before and after, errors or not.
  struct Restore {
    TdekPlugin& plugin;
    std::string saved;
    ~Restore() { plugin.IniFile = saved; }
  } restore{*this, IniFile};
  ReadIniFileParam(rec->Params, true);
  if (load) {
    if (OnLoadSettingsNow) OnLoadSettingsNow(*this);
    // After loading from the host's file the instance's own path returns before the save below, so
    // the loaded settings are written to its own file. For a plain save, the host's file stays in
    // effect.
    IniFile = restore.saved;
  }
  if (OnSaveSettingsNow) OnSaveSettingsNow(*this);
  return -2;
}

std::string TdekPlugin::ReadIniFileParam(const VlParamsList* params, bool keep) {
  std::string result;
  if (params) {
    sdk::Variant v;
    sdk::GetValue(params, "INI-FILE", v.get());
    if (!sdk::VariantIsAbsent(v.get())) result = sdk::VariantToText(v.get());
  }
  if (keep) IniFile = result;
  return result;
}

void TdekPlugin::ApplyLanguageParam(VlCallRec* rec) {
  sdk::Variant v;
  ReadParam(rec, "LANGUAGE", v.get());
  if (sdk::VariantIsAbsent(v.get())) return;
  std::string lang = sdk::VariantToText(v.get());
  if (lang.empty() || Language.empty() || lang == Language) return;
  Language = lang;
  LanguageApplied = false;
  ApplyLanguage();
  try {
    if (OnChangeLanguage) OnChangeLanguage(*this);
  } catch (...) {
  }
}

void TdekPlugin::ApplyLanguage() {
  if (LanguageApplied) return;
  if (Language.empty()) Language = "NONE";
  try {
    if (Translator && !Translator->LanguageFile.empty()) {
      std::string* fields[] = {&MsgNoData, &MsgWriteComplete, &MsgWriteCompleteError, &MsgBadLen};
      // The first run saves the untranslated texts and later runs start from them, so switching
      // languages does not translate a translation.
      if (untranslatedMessages_.empty())
        for (std::string* f : fields) untranslatedMessages_.push_back(*f);
      ModuleTexts texts;
      for (std::size_t i = 0; i < std::size(kMessageNames); ++i) texts.Add(kMessageNames[i], untranslatedMessages_[i]);
      // Adds further components before Translate, so they are handled in the same pass as the
      // messages.
      AddTranslatedComponents(texts);
      Translator->Translate(Language, &texts, "EN");
      // The host reads log lines in its ANSI code page.
      std::lock_guard<std::mutex> lock(messagesMutex_);
      for (std::size_t i = 0; i < std::size(kMessageNames); ++i)
        *fields[i] = platform::Utf8ToAnsi(texts.GetString(kMessageNames[i]));
      // Runs with messagesMutex_ held. That mutex is not recursive, so an implementation must not
      // lock it again.
      TakeTranslatedTexts(texts);
    }
  } catch (...) {
    // The texts stay as they were; the language counts as applied all the same.
  }
  LanguageApplied = true;
}

void TdekPlugin::TranslateForm(ui::forms::Form& form) {
  if (!Translator || Translator->LanguageFile.empty()) return;
  Translator->Translate(Language.empty() ? "NONE" : Language, &form, "EN");
}

void TdekPlugin::RememberDialogBounds(const ui::forms::Form& form) { DialogBounds = form.Bounds(); }

bool TdekPlugin::DialogBoundsChanged(const ui::forms::Form& form) const {
  if (!OwnerForm || DialogBounds == platform::Rect{}) return false;
  return !(form.Bounds() == DialogBounds);
}

bool TdekPlugin::CenterOnOwner(ui::forms::Form& form) const {
  platform::Rect owner;
  if (!OwnerForm || !platform::WindowRect(OwnerForm, owner)) return false;
  const int32_t w = form.Width(), h = form.Height();
  form.SetBounds(owner.left + ((owner.right - owner.left) - w) / 2, owner.top + ((owner.bottom - owner.top) - h) / 2, w, h);
  return true;
}

}  // namespace vorlane::plugin
