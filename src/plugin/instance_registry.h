// The process-wide registry of module instances, keyed by InstanceID.  The
// first call that names a new id creates an instance of PluginClass(); a
// call with the release flag destroys it.
//
//   std::shared_ptr<ModuleBase> p = FindPlugin(rec);
//   if (!p) return -1;   // no instance (or it was just released)
//
// Instances are shared: one released while another thread's call still uses
// it is destroyed when that call ends.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "plugin/module_base.h"
#include "base/rw_lock.h"

namespace vorlane::plugin {

class InstanceRegistry {
 public:
  InstanceRegistry() = default;
  ~InstanceRegistry();
  InstanceRegistry(const InstanceRegistry&) = delete;
  InstanceRegistry& operator=(const InstanceRegistry&) = delete;

  std::shared_ptr<ModuleBase> FindPlugin(const VlCallRec* rec);
  // Calls f for every instance under the shared lock.
  void ForEach(const std::function<void(ModuleBase&)>& f);
  int Count();
  // Destroys every instance (library finalisation).
  void DestroyAll();

 private:
  std::shared_ptr<ModuleBase>* Lookup(uint32_t id);
  base::RwLock lock_;
  std::vector<std::shared_ptr<ModuleBase>> instances_;
};

// The registry; null outside the library's lifetime.
InstanceRegistry* Instances();
std::shared_ptr<ModuleBase> FindPlugin(const VlCallRec* rec);

}  // namespace vorlane::plugin
