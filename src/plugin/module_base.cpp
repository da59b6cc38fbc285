#include "plugin/module_base.h"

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

// The text of a text parameter, copied into module-owned storage.
std::string ParamText(const VlCallRec* rec, std::string_view name) {
  sdk::Variant v;
  ReadParam(rec, name, v.get());
  return sdk::VariantToText(v.get());
}

}  // namespace

void SetPluginClass(PluginFactory factory) { g_pluginClass.store(factory); }
PluginFactory PluginClass() { return g_pluginClass.load(); }

std::string ReadClientName(const VlCallRec* rec) {
  if (!rec) return {};
  const char* p = rec->ClientName;
  std::size_t n = 0;
  while (n < sizeof rec->ClientName && p[n]) ++n;
  return std::string(p, n);
}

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

ModuleBase::ModuleBase(VlCallRec* rec) {
  (void)rec;
  Translator = std::make_unique<ui::forms::FormTranslator>();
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
  libraryStem_ = (dot == std::string::npos || (sep != std::string::npos && dot < sep)) ? full : full.substr(0, dot);
  for (const char* name : kMessageNames) Translator->ComponentProperties.push_back(name);
  UseLanguageFile(full.empty() ? std::string() : libraryStem_ + ".lng");
  ownLanguageFile_ = !LanguageFile.empty();
}

ModuleBase::~ModuleBase() {
  delete notifications_.exchange(nullptr);
  if (EventRows) sdk::DestroyList(EventRows);
  ReleaseHostModule();
}

void ModuleBase::AfterConstruction() {
  if (!LanguageFile.empty()) ApplyLanguage();
  OnCreate();
}

void ModuleBase::BeforeDestruction() {
  OnDestroy();
  ItemsText.clear();
  ParserItems.clear();
}

void ModuleBase::UseHostModule() {
  std::lock_guard<std::mutex> lock(g_hostIconMutex);
  if (countedAsHostUser_) return;
  countedAsHostUser_ = true;
  if (++g_hostModuleUsers != 1) return;
  try {
    g_hostIcon = platform::LoadIconResource(HostModule, "MAINICON");
  } catch (...) {
    g_hostIcon = 0;
  }
  // The module's windows show the host's icon, as the host's own do.
  platform::SetFormIcon(g_hostIcon);
}

void ModuleBase::ReleaseHostModule() {
  std::lock_guard<std::mutex> lock(g_hostIconMutex);
  if (!countedAsHostUser_) return;
  countedAsHostUser_ = false;
  if (--g_hostModuleUsers == 0 && g_hostIcon) {
    platform::SetFormIcon(0);
    try {
      platform::DestroyIconHandle(g_hostIcon);
    } catch (...) {
    }
    g_hostIcon = 0;
  }
}

void ModuleBase::Load(VlCallRec* rec) {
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
    UseHostModule();
    SendData = reinterpret_cast<VlSendDataFn>(platform::FindFunction(HostModule, "fSendData"));
    SendString = reinterpret_cast<VlSendStringFn>(platform::FindFunction(HostModule, "fSendString"));
    SendByte = reinterpret_cast<VlSendByteFn>(platform::FindFunction(HostModule, "fSendByte"));
  }
  OnLoad(rec);
}

void ModuleBase::Unload(VlCallRec* rec) {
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
  ReleaseHostModule();
  std::string ini = ReadIniFileParam(rec->Params, false);
  if (ini != IniFile) {
    IniFile = ini;
    try {
      OnSaveSettingsNow();
    } catch (...) {
    }
  }
  try {
    OnUnload(rec);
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

bool ModuleBase::WaitForDataCalls(uint32_t timeoutMs) {
  auto& clock = platform::Clock();
  uint32_t start = clock.TickCount();
  while (Busy.load() > 0) {
    if (clock.TickCount() - start >= timeoutMs) return false;
    clock.Sleep(10);
  }
  return true;
}

std::string ModuleBase::ReadIniFileParam(const VlParamsList* params, bool keep) {
  std::string result;
  if (params) {
    sdk::Variant v;
    sdk::GetValue(params, "INI-FILE", v.get());
    if (!sdk::VariantIsAbsent(v.get())) result = sdk::VariantToText(v.get());
  }
  if (keep) IniFile = result;
  return result;
}

}  // namespace vorlane::plugin
