// TaPlugin: this module's concrete instance class.  It sets the module's
// identity and binds the data module's handlers; the registry creates one
// per InstanceID.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/cfg_options.h"
#include "plugin/plugin_base.h"

namespace vorlane::parser {

class TaPlugin : public plugin::TdekPlugin {
 public:
  explicit TaPlugin(VlCallRec* rec);
  ~TaPlugin() override;

  // --- Configuration (Parts 2.1, 2.2) -----------------------------------------
  // The property map (the string holder `Properties`, Part 2.1).
  std::vector<std::string> Properties = config::DataSourcePropertyMap();
  // The current configuration: created and loaded at the first LOAD, freed
  // at the final UNLOAD; null outside.
  std::unique_ptr<config::TDataSourceCfg> Config;
  // Part 2.3, Apply(mask) of the configuration: step 1 loads every property
  // from the store.  Compiling it for the parsing and request paths (steps 2
  // to 6) comes with the parsing pipeline.
  void ApplyConfiguration(config::TDataSourceCfg& cfg, uint32_t roleMask);

 private:
  void ConfigLoad();           // OnLoad: create the configuration and apply it
  void ConfigUnload();         // OnUnload: free it
  void ConfigSaveSettingsNow();  // OnSaveSettingsNow
  void ConfigLoadSettingsNow();  // OnLoadSettingsNow
};

}  // namespace vorlane::parser
