// The module as a host drives it: LOAD with an INI file holding a
// workload's settings, SET-STATE with the data sources, then ProcessData
// with 4 KB chunks of the capture, every returned rows list emptied the way
// the host empties it.  Only the exports are used.
//
//   SettingsFolder folder;                       // INI files, and on POSIX the registry
//   vlhost::PluginModule m = vlhost::PluginModule::Load(vlhost::io::DefaultModulePath());
//   ModuleRun run(m, GetWorkload(WorkloadId::W1), /*sources=*/8, folder, /*instanceId=*/1);
//   std::string error;
//   if (!run.CheckedPass(1, error)) ...           // rows and samples as expected
//   int64_t rows = run.Pass(3);                   // on data source 3, from any thread
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/plugin.h"
#include "rows.h"
#include "workloads.h"

namespace vlbench {

// A private folder for the settings the benchmark writes, removed at the
// end.  On POSIX the module's registry and lock files go there too.
class SettingsFolder {
 public:
  SettingsFolder();
  ~SettingsFolder();
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ModuleRun {
 public:
  ModuleRun(const vlhost::PluginModule& module, const Workload& w, int sources, const SettingsFolder& folder,
            uint32_t instanceId);
  ~ModuleRun();
  ModuleRun(const ModuleRun&) = delete;
  ModuleRun& operator=(const ModuleRun&) = delete;

  // One pass over the capture on data source `source` (1 to sources); the
  // rows returned.  Calls for different sources may run on different
  // threads at once.  Throws when a call fails.
  int64_t Pass(uint32_t source);
  // A pass whose rows are checked against the workload's samples, and that
  // must leave no error line in the module's log.
  bool CheckedPass(uint32_t source, std::string& error);

 private:
  template <typename OnList>
  int64_t Feed(uint32_t source, OnList&& onList);

  const vlhost::PluginModule& module_;
  const Workload& w_;
  uint32_t instanceId_;
  std::unique_ptr<vlhost::Session> session_;
};

}  // namespace vlbench
