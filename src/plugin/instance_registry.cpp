#include "plugin/instance_registry.h"

#include <atomic>

namespace vorlane::plugin {

namespace {

void DestroyInstance(ModuleBase* p) {
  try {
    p->BeforeDestruction();
  } catch (...) {
  }
  delete p;
}

std::atomic<InstanceRegistry*> g_instances{nullptr};

// Library initialisation and finalisation.
struct LibraryLifetime {
  LibraryLifetime() { g_instances.store(new InstanceRegistry); }
  ~LibraryLifetime() {
    InstanceRegistry* r = g_instances.exchange(nullptr);
    if (r) r->DestroyAll();
    delete r;
  }
} g_library;

}  // namespace

InstanceRegistry* Instances() { return g_instances.load(); }

std::shared_ptr<ModuleBase> FindPlugin(const VlCallRec* rec) {
  InstanceRegistry* r = Instances();
  return r ? r->FindPlugin(rec) : nullptr;
}

InstanceRegistry::~InstanceRegistry() { DestroyAll(); }

std::shared_ptr<ModuleBase>* InstanceRegistry::Lookup(uint32_t id) {
  for (auto& p : instances_)
    if (p->InstanceID == id) return &p;
  return nullptr;
}

std::shared_ptr<ModuleBase> InstanceRegistry::FindPlugin(const VlCallRec* rec) {
  if (!rec || rec->InstanceID == 0) return nullptr;
  bool release = rec->ReleaseFlag == VL_RELEASE_FLAG;
  base::ReadGuard read(lock_);
  if (auto* found = Lookup(rec->InstanceID)) {
    if (!release) return *found;
    std::shared_ptr<ModuleBase> doomed;
    {
      base::WriteGuard write(lock_);
      // Another thread may have released it while this one waited.
      if (auto* again = Lookup(rec->InstanceID)) {
        doomed = std::move(*again);
        instances_.erase(instances_.begin() + (again - instances_.data()));
      }
      doomed.reset();  // destroyed here unless a running call still holds it
    }
    return nullptr;
  }
  // A release call for an unknown instance creates nothing.
  if (release) return nullptr;
  base::WriteGuard write(lock_);
  // Two first calls with one new id: the second finds the first one's.
  if (auto* again = Lookup(rec->InstanceID)) return *again;
  PluginFactory factory = PluginClass();
  if (!factory) return nullptr;
  try {
    std::shared_ptr<ModuleBase> p(factory(const_cast<VlCallRec*>(rec)), &DestroyInstance);
    if (!p) return nullptr;
    p->InstanceID = rec->InstanceID;
    p->AfterConstruction();
    instances_.push_back(p);
    return p;
  } catch (...) {
    return nullptr;  // a failed creation is no instance
  }
}

void InstanceRegistry::ForEach(const std::function<void(ModuleBase&)>& f) {
  base::ReadGuard read(lock_);
  for (auto& p : instances_) f(*p);
}

int InstanceRegistry::Count() {
  base::ReadGuard read(lock_);
  return static_cast<int>(instances_.size());
}

void InstanceRegistry::DestroyAll() {
  std::vector<std::shared_ptr<ModuleBase>> doomed;
  base::WriteGuard write(lock_);
  doomed.swap(instances_);
  doomed.clear();
}

}  // namespace vorlane::plugin
