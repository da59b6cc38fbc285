// Helpers for native tests: call records and parameter lists built the way a
// host builds them, a virtual clock, and a scoped swap of the instance class.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/client_state.h"
#include "platform/platform.h"
#include "sdk/ole.h"
#include "plugin/instance_registry.h"
#include "sdk/params_list.h"
#include "plugin/module_base.h"
#include "vorlane/sdk.h"

namespace vorlane::testing {

// The client a data call's record names, as the module reads it.
inline parser::ClientIdentity ClientOf(const VlCallRec& r) {
  return {r.ClientID, plugin::ReadClientName(&r), r.DataSourceID};
}

// A parameter list owned by the test, freed at scope end.
class Params {
 public:
  Params() : list_(sdk::CreateList(sdk::ListKind::Params)) {}
  explicit Params(sdk::ListKind kind) : list_(sdk::CreateList(kind)) {}
  ~Params() { sdk::DestroyList(list_); }
  Params(const Params&) = delete;
  Params& operator=(const Params&) = delete;

  Params& Text(std::string_view name, std::string_view value) {
    sdk::Add(list_, name, sdk::Variant::Text(value).get());
    return *this;
  }
  Params& Int(std::string_view name, int32_t value) {
    sdk::Add(list_, name, sdk::Variant::Int(value).get());
    return *this;
  }
  Params& Null(std::string_view name) {
    sdk::Add(list_, name, sdk::Variant::Null().get());
    return *this;
  }
  std::string TextOf(std::string_view name) const {
    sdk::Variant v;
    sdk::GetValue(list_, name, v.get());
    return sdk::VariantToText(v.get());
  }
  VlParamsList* get() const { return list_; }

 private:
  VlParamsList* list_;
};

inline VlCallRec Rec(uint32_t instance, VlParamsList* params = nullptr, uint8_t types = 0) {
  VlCallRec r;
  std::memset(&r, 0, sizeof r);
  r.RecSize = sizeof r;
  r.InstanceID = instance;
  r.Params = params;
  r.ModuleTypes = types;
  return r;
}

// A data call's record: `bytes` from client `client` of data source
// `source`, named as a TCP peer would be.  `bytes` must outlive the call.
inline VlCallRec DataRec(uint32_t instance, VlParamsList* params, uint8_t types, uint32_t source, uint32_t client,
                         std::string_view bytes) {
  VlCallRec r = Rec(instance, params, types);
  r.DataSourceID = source;
  r.ClientID = client;
  std::snprintf(r.ClientName, sizeof r.ClientName, "10.0.0.%u:4000", client);
  r.DataKind = VL_DATAKIND_BYTES;
  r.Data = const_cast<char*>(bytes.data());
  r.DataSize = static_cast<int32_t>(bytes.size());
  return r;
}

// Unique instance ids so tests never share an instance.
inline uint32_t NewInstanceId() {
  static std::atomic<uint32_t> next{0x5000};
  return ++next;
}

inline void Release(uint32_t instance) {
  VlCallRec r = Rec(instance);
  r.ReleaseFlag = VL_RELEASE_FLAG;
  ExecutePluginCommand(&r);
}

inline int32_t Command(uint32_t instance, Params& p, std::string_view command, uint8_t types = 0) {
  p.Text("COMMAND", command);
  VlCallRec r = Rec(instance, p.get(), types);
  return ExecutePluginCommand(&r);
}

// Time stands still until a sleep or an explicit advance moves it.
class VirtualClock final : public platform::IClock {
 public:
  VirtualClock() { platform::SetClock(this); }
  ~VirtualClock() override { platform::SetClock(nullptr); }
  uint32_t TickCount() override { return now_.load(); }
  platform::LocalDateTime LocalTime() override { return local_; }
  void Sleep(uint32_t ms) override {
    now_ += ms;
    slept_ += ms;
  }
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t t) { now_ = t; }
  uint64_t slept() const { return slept_.load(); }
  platform::LocalDateTime local_{2026, 12, 22, 10, 30, 0, 0, 2};

 private:
  std::atomic<uint32_t> now_{1000};
  std::atomic<uint64_t> slept_{0};
};

// Makes the registry create instances with `factory` for the scope.
class ScopedPluginClass {
 public:
  explicit ScopedPluginClass(plugin::PluginFactory factory) : saved_(plugin::PluginClass()) {
    plugin::SetPluginClass(factory);
  }
  ~ScopedPluginClass() { plugin::SetPluginClass(saved_); }
  ScopedPluginClass(const ScopedPluginClass&) = delete;
  ScopedPluginClass& operator=(const ScopedPluginClass&) = delete;

 private:
  plugin::PluginFactory saved_;
};

}  // namespace vorlane::testing

namespace vorlane::testing {

// An instance class whose handlers record what the dispatcher raised; a
// test sets the on* functions it needs, the others keep the defaults.
class ProbePlugin : public plugin::ModuleBase {
 public:
  explicit ProbePlugin(VlCallRec* rec) : ModuleBase(rec) {
    Description = "Probe";
    ModuleType = plugin::RoleBit(VL_MTT_DATA_QUERY) | plugin::RoleBit(VL_MTT_DATA_PARSER);
  }
  int loads = 0, unloads = 0, languageChanges = 0;
  std::vector<std::string> savedTo, loadedFrom;
  std::vector<uint8_t> stateChanges;
  std::function<void(VlCallRec*)> onLoad;
  std::function<int(const std::string& type, VlCallRec*)> onEvent;
  std::function<int(const std::string& command, VlCallRec*)> onCommand;
  std::function<int32_t(ModuleBase& self, VlCallRec*)> onProcessData, onGetData;
  std::function<bool(VlCallRec*)> onShowOptionsDialog;  // unset: no dialog

  void OnLoad(VlCallRec* rec) override {
    ++loads;
    if (onLoad) onLoad(rec);
  }
  void OnUnload(VlCallRec*) override { ++unloads; }
  void OnSaveSettingsNow() override { savedTo.push_back(IniFile); }
  void OnLoadSettingsNow() override { loadedFrom.push_back(IniFile); }
  void OnChangeLanguage() override { ++languageChanges; }
  void OnStateChanged(uint8_t types) override { stateChanges.push_back(types); }
  int OnEvent(const std::string& type, VlCallRec* rec) override {
    return onEvent ? onEvent(type, rec) : ModuleBase::OnEvent(type, rec);
  }
  int OnExecuteCustomCommand(const std::string& command, VlCallRec* rec) override {
    return onCommand ? onCommand(command, rec) : ModuleBase::OnExecuteCustomCommand(command, rec);
  }
  int32_t OnProcessData(VlCallRec* rec) override {
    return onProcessData ? onProcessData(*this, rec) : ModuleBase::OnProcessData(rec);
  }
  int32_t OnGetData(VlCallRec* rec) override { return onGetData ? onGetData(*this, rec) : ModuleBase::OnGetData(rec); }
  bool HasOptionsDialog() const override { return static_cast<bool>(onShowOptionsDialog); }
  bool OnShowOptionsDialog(VlCallRec* rec) override { return onShowOptionsDialog(rec); }

  static plugin::ModuleBase* Create(VlCallRec* rec) { return new ProbePlugin(rec); }
};

inline ProbePlugin* Probe(uint32_t instance) {
  VlCallRec r = Rec(instance);
  r.RecSize = sizeof r;
  auto p = plugin::FindPlugin(&r);
  return dynamic_cast<ProbePlugin*>(p.get());
}

}  // namespace vorlane::testing

namespace vorlane::testing {
// Fields of the packed call record are read by value: the test macros take
// references, which a packed field cannot give.
template <typename T>
constexpr T V(T v) {
  return v;
}
}  // namespace vorlane::testing
