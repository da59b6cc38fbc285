/*
 * Passes received data to the worker of its data source and hands rows and output text back, under
 * a compiled configuration that can be replaced while calls run. Apply builds a new runtime and
 * swaps a shared pointer; whoever still holds the old one keeps it alive. A mutex guards that
 * pointer and a separate read/write lock guards the worker list. A data call keeps the read lock
 * while its worker runs, so ReconcileWorkers cannot remove a worker in use.
 */
#include "module/parsing_core.h"

#include "sdk/params_list.h"
#include "plugin/module_base.h"

namespace vorlane::module {

namespace {

// ModuleTypes is a set of bits, so one call can address several roles at once.
bool Addresses(const VlCallRec* rec, VlModuleType role) {
  return (rec->ModuleTypes & plugin::RoleBit(role)) != 0;
}

// The text lives in the client; the host only reads it.
void ReturnText(VlCallRec* rec, std::string_view text, int32_t length) {
  // With a zero or negative length the record's data fields stay as they are. Otherwise the record
  // gets a pointer, not a copy, so the text must outlive this call.
  if (length <= 0) return;
  rec->DataKind = VL_DATAKIND_BYTES;
  rec->DataSize = length;
  rec->Data = const_cast<char*>(text.data());
}

}  // namespace

ParsingCore::ParsingCore(plugin::ModuleBase& owner) : owner_(owner) {}

ParsingCore::~ParsingCore() {
  base::WriteGuard write(workersLock_);
  workers_.clear();
}

std::shared_ptr<const parser::ParserRuntime> ParsingCore::Runtime() const {
  std::lock_guard<std::mutex> lock(runtimeMutex_);
  return runtime_;
}

void ParsingCore::Apply(const config::DataSourceSettings& cfg) {
  std::vector<std::string> errors;
  // Compiled before the mutex is taken, so callers of Runtime() wait for the swap and not for the
  // compiler.
  std::shared_ptr<const parser::ParserRuntime> rt =
      parser::BuildRuntime(cfg, owner_.IsRoleActive(VL_MTT_DATA_PARSER), Runtime(), Captions, errors);
  {
    std::lock_guard<std::mutex> lock(runtimeMutex_);
    runtime_ = std::move(rt);
  }
  for (const std::string& e : errors) owner_.Log(0, e);
}

void ParsingCore::Reset() {
  std::lock_guard<std::mutex> lock(runtimeMutex_);
  runtime_.reset();
}

void ParsingCore::ReconcileWorkers() {
  const std::vector<plugin::ConfiguredSource>& sources = owner_.DataSources;
  std::vector<std::unique_ptr<DataSourceWorker>> doomed;
  {
    base::WriteGuard write(workersLock_);
    // Runs backwards so that erasing entry i shifts only entries already visited.
    for (std::size_t i = workers_.size(); i-- > 0;) {
      bool listed = false;
      for (const auto& ds : sources) listed |= ds.ID == workers_[i]->DataSourceID();
      if (!listed) {
        doomed.push_back(std::move(workers_[i]));
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    for (const auto& ds : sources) {
      bool present = false;
      for (const auto& w : workers_) present |= w->DataSourceID() == ds.ID;
      if (present) continue;
      // The worker asks for the runtime through this callback, so an Apply or Reset reaches
      // existing workers without rebuilding them.
      auto worker = std::make_unique<DataSourceWorker>(owner_, [this] { return Runtime(); },
                                                    parser::SourceIdentity{ds.ID, ds.Name, ds.FullName});
      // The pointer stays good after the move into workers_ and when that vector grows, because
      // the worker itself stays where it is on the heap.
      DataSourceWorker* raw = worker.get();
      worker->OnPacketAccepted = [this, raw] {
        if (OnRequestPass) OnRequestPass(*raw, RequestPass::PacketAccepted);
      };
      worker->OnQueueTimer = [this, raw](query::RequestQueue&) {
        if (OnRequestPass) OnRequestPass(*raw, RequestPass::Timer);
      };
      workers_.push_back(std::move(worker));
    }
  }
  // Freed outside the lock: a worker's timers may still be finishing.
  doomed.clear();
}

int ParsingCore::WorkerCount() {
  base::ReadGuard read(workersLock_);
  return static_cast<int>(workers_.size());
}

bool ParsingCore::WithWorker(int32_t dataSourceId, const std::function<void(DataSourceWorker&)>& f) {
  base::ReadGuard read(workersLock_);
  // The last matching worker, as the module's components are searched.
  for (std::size_t i = workers_.size(); i-- > 0;) {
    if (workers_[i]->DataSourceID() != dataSourceId) continue;
    f(*workers_[i]);
    return true;
  }
  return false;
}

void ParsingCore::ForEachWorkerLastFirst(const std::function<void(DataSourceWorker&)>& f) {
  base::ReadGuard read(workersLock_);
  for (std::size_t i = workers_.size(); i-- > 0;) f(*workers_[i]);
}

int32_t ParsingCore::ProcessData(VlCallRec* rec) {
  int32_t result = 0;
  bool found = WithWorker(static_cast<int32_t>(rec->DataSourceID), [&](DataSourceWorker& worker) {
    // The parser role is tried first. A call that addresses both roles reaches the query branch
    // only when the parser role is inactive.
    if (Addresses(rec, VL_MTT_DATA_PARSER) && owner_.IsRoleActive(VL_MTT_DATA_PARSER)) {
      VlParamsList* rows = owner_.DataRows.Mine();
      if (!rows) return;  // unloading
      sdk::Clear(rows);
      std::string_view text;
      // A list is no byte string, and a missing block holds no bytes.
      const auto* bytes = static_cast<const unsigned char*>(rec->Data);
      int32_t count = (bytes && rec->DataKind != VL_DATAKIND_LIST) ? rec->DataSize : 0;
      result = worker.Receive(rec, bytes, count, rows, text);
      ReturnText(rec, text, result);
    } else if (Addresses(rec, VL_MTT_DATA_QUERY)) {
      if (OnRequestPass) OnRequestPass(worker, RequestPass::DataCall);
    }
  });
  // No worker for the source gives -1; a worker that took neither branch gives 0.
  return found ? result : -1;
}

int32_t ParsingCore::GetData(VlCallRec* rec) {
  VlParamsList* rows = owner_.DataRows.Mine();
  if (!rows) return 0;
  sdk::Clear(rows);
  std::string_view text;
  int32_t result = 0;
  WithWorker(static_cast<int32_t>(rec->DataSourceID), [&](DataSourceWorker& worker) {
    if (!Addresses(rec, VL_MTT_DATA_PARSER) || !owner_.IsRoleActive(VL_MTT_DATA_PARSER)) return;
    rec->Data = nullptr;
    result = worker.Collect(rec, rows, text);
    ReturnText(rec, text, result);
  });
  // A source without a worker gives 0 here, where ProcessData gives -1.
  return result;
}

}  // namespace vorlane::module
