// The module base's settings access: each call builds a settings
// store for one operation at the module's settings location and frees it.
#include "config/settings_store.h"
#include "plugin/module_base.h"

namespace vorlane::plugin {

namespace {

config::StoreHive StoreRoot(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::LocalMachine: return config::StoreHive::LocalMachine;
    case RegistryRoot::CurrentUser: return config::StoreHive::CurrentUser;
  }
  return config::StoreHive::NoHive;
}

// The store, handed the module's location, events and the map.
void Prepare(ModuleBase& plugin, config::SettingsStore& reg, std::vector<std::string> map, const std::string& iniFile) {
  reg.RegistryRoot = StoreRoot(plugin.RegistryRootKey);
  reg.SecondRegistryRoot = StoreRoot(plugin.SecondRegistryRoot);
  reg.RegistryPath = plugin.RegistryPath;
  reg.INIFileSectionPrefix = plugin.INISectionPrefix;
  reg.INIFile = iniFile.empty() ? plugin.IniFile : iniFile;
  reg.Components = std::move(map);
  reg.SetValue = [&plugin](config::SettingsStore&, const std::string& name, int index, const sdk::Variant& value) {
    plugin.OnSetPropertyValue(name, index, value);
  };
  reg.GetValue = [&plugin](config::SettingsStore&, const std::string& name, int index, sdk::Variant& value) {
    plugin.OnGetPropertyValue(name, index, value);
  };
  reg.BeforeProcessItem = [&plugin](config::SettingsStore&, const std::string& name, int index, bool& require,
                                    bool& isVirtual, config::TypeKind& kind) {
    plugin.OnBeforeProcessSettingsItem(name, index, require, isVirtual, kind);
  };
  // Mended: a settings file that cannot be written is logged as an error.
  reg.OnWriteFailed = [&plugin](const std::string& message) { plugin.Log(0, message); };
}

}  // namespace

bool ModuleBase::LoadSettings(const std::vector<std::string>* map, config::PropertyObject* target,
                              const std::string& iniFile) {
  if (!map) return false;
  config::SettingsStore reg;
  Prepare(*this, reg, *map, iniFile);
  return reg.ReadProperties(target);
}

bool ModuleBase::SaveSettings(const std::vector<std::string>* map, config::PropertyObject* target,
                              const std::string& iniFile) {
  if (!map) return false;
  config::SettingsStore reg;
  Prepare(*this, reg, *map, iniFile);
  return reg.WriteProperties(target);
}

bool ModuleBase::SaveShortSettings(const std::vector<std::string>* map, config::PropertyObject* target,
                                   const std::string& iniFile) {
  if (!map) return false;
  config::SettingsStore reg;
  Prepare(*this, reg, config::ShortMap(*map), iniFile);
  return reg.WriteProperties(target);
}

}  // namespace vorlane::plugin
