#include "parser/plugin_dm.h"

namespace vorlane::parser {

namespace {

plugin::TdekPlugin* CreateTaPlugin(VlCallRec* rec) { return new TaPlugin(rec); }

// The module's own class replaces the base class when the library loads.
const bool g_registered = (plugin::SetPluginClass(&CreateTaPlugin), true);

}  // namespace

TaPlugin::TaPlugin(VlCallRec* rec) : TdekPlugin(rec) {
  MinVersion = 4.0f;
  Description = "Vorlane";
  LogTitle = "Vorlane";
  ModuleType = plugin::RoleBit(VL_MTT_DATA_QUERY) | plugin::RoleBit(VL_MTT_DATA_PARSER);
  ModuleOptions = 0;
  EventsSupported = "PORT-OPEN";
  IsMultiThreadSupported = true;
  OnLoad = [this](plugin::TdekPlugin&, VlCallRec*, int&) { ConfigLoad(); };
  OnUnload = [this](plugin::TdekPlugin&, VlCallRec*, int&) { ConfigUnload(); };
  OnSaveSettingsNow = [this](plugin::TdekPlugin&) { ConfigSaveSettingsNow(); };
  OnLoadSettingsNow = [this](plugin::TdekPlugin&) { ConfigLoadSettingsNow(); };
  (void)g_registered;
}

TaPlugin::~TaPlugin() = default;

// --- Configuration (Parts 2.1, 2.2) ---------------------------------------------

void TaPlugin::ApplyConfiguration(config::TDataSourceCfg& cfg, uint32_t roleMask) {
  (void)roleMask;
  // 1. Every property from the store; missing values keep their defaults.
  LoadSettings(&Properties, &cfg);
  // 2.-6. Compiling translation tables, signs, items, filters and requests
  // comes with the parsing pipeline (Part 2.3).
}

void TaPlugin::ConfigLoad() {
  auto cfg = std::make_unique<config::TDataSourceCfg>(this);
  ApplyConfiguration(*cfg, 0xFFFF);
  Config = std::move(cfg);
}

void TaPlugin::ConfigUnload() { Config.reset(); }

void TaPlugin::ConfigSaveSettingsNow() {
  if (Config) SaveSettings(&Properties, Config.get());
}

void TaPlugin::ConfigLoadSettingsNow() {
  if (Config) ApplyConfiguration(*Config, 0xFFFF);
}

}  // namespace vorlane::parser
