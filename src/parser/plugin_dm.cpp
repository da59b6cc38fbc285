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
  (void)g_registered;
}

}  // namespace vorlane::parser
