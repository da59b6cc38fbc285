// The parsing side of the module instance: the compiled configuration in
// force, one worker per data source, and the data calls that feed them.
//
//   ParsingCore core(plugin);
//   core.Apply(cfg, 0xFFFF);          // after the store filled cfg
//   core.ReconcileWorkers();          // after SET-STATE
//   int r = core.ProcessData(rec);    // the data handler's work
//
// Rows go to the calling thread's own list (the instance's DataRows), and the
// output text is the client's own, so concurrent calls never mix their results.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "parser/apply_config.h"
#include "module/data_source_worker.h"
#include "base/rw_lock.h"

namespace vorlane::module {

// Why the request side gets a pass for a worker.
enum class RequestPass { DataCall, PacketAccepted, Timer };

class ParsingCore {
 public:
  explicit ParsingCore(plugin::ModuleBase& owner);
  ~ParsingCore();
  ParsingCore(const ParsingCore&) = delete;
  ParsingCore& operator=(const ParsingCore&) = delete;

  // The compiled state in force; null before the first apply and after Reset.
  std::shared_ptr<const parser::ParserRuntime> Runtime() const;
  // Compiles the parsing side of cfg and swaps it in; failures are logged.
  void Apply(const config::DataSourceSettings& cfg);
  void Reset();

  // Workers for exactly the instance's DataSources: new sources get one,
  // sources no longer listed lose theirs, the others keep their clients.
  void ReconcileWorkers();
  int WorkerCount();
  // Runs f with the worker of a data source under the workers' read lock;
  // false when the source has none.
  bool WithWorker(int32_t dataSourceId, const std::function<void(DataSourceWorker&)>& f);
  // Runs f with every worker, the last created first, under the workers'
  // read lock.
  void ForEachWorkerLastFirst(const std::function<void(DataSourceWorker&)>& f);

  int32_t ProcessData(VlCallRec* rec);
  int32_t GetData(VlCallRec* rec);

  parser::MessageCaptions Captions;
  // A data call for the query role, every accepted packet and the worker's
  // Queue timer give the request side a pass for the worker.  Set before the
  // first worker exists.
  std::function<void(DataSourceWorker&, RequestPass)> OnRequestPass;

 private:
  plugin::ModuleBase& owner_;
  mutable std::mutex runtimeMutex_;
  std::shared_ptr<const parser::ParserRuntime> runtime_;
  base::RwLock workersLock_;
  std::vector<std::unique_ptr<DataSourceWorker>> workers_;
};

}  // namespace vorlane::module
