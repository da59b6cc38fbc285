/*
 * Plays the host for a loaded module: it prepares a settings folder, opens a session per ModuleRun
 * and feeds the workload's capture to ProcessData chunk by chunk. The constructor writes the ini
 * file, loads it and announces the sources, in that order, before a pass can run. Pass and
 * CheckedPass share Feed and differ in what they do with each returned list; the checked one also
 * reads the session's log.
 */
#include "module_run.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#if !defined(_WIN32)
#include <stdlib.h>
#endif

#include "client/sdk_lists.h"

namespace vlbench {

namespace fs = std::filesystem;

SettingsFolder::SettingsFolder() {
  std::random_device rd;
  // The random number keeps benchmark processes running at the same time out of each other's
  // folders.
  fs::path dir = fs::temp_directory_path() / ("vorlane-bench-" + std::to_string(rd()));
  fs::create_directories(dir);
  path_ = dir.string();
#if !defined(_WIN32)
  // The POSIX registry and lock files of the module, in here.
  ::setenv("VORLANE_REGISTRY_DIR", (dir / "registry").string().c_str(), 1);
  ::setenv("VORLANE_REGISTRY_READONLY", "none", 1);
  ::setenv("VORLANE_LOCK_DIR", path_.c_str(), 1);
  ::setenv("VORLANE_DECIMAL_SEPARATOR", ".", 1);
#endif
}

SettingsFolder::~SettingsFolder() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ModuleRun::ModuleRun(const vlhost::PluginModule& module, const Workload& w, int sources,
                     const SettingsFolder& folder, uint32_t instanceId)
    : module_(module), w_(w), instanceId_(instanceId) {
  // The inner block closes the file before Load reads it, and binary mode keeps the written "\r\n"
  // unchanged on every platform.
  std::string ini = (fs::path(folder.path()) / (w.name + ".ini")).string();
  {
    std::ofstream out(ini, std::ios::binary | std::ios::trunc);
    out << "[Common]\r\n" << w.commonSection << "\r\n" << w.extraSections;
    if (!out) throw std::runtime_error("cannot write " + ini);
  }
  session_ = std::make_unique<vlhost::Session>(module, instanceId, 0x42454E00u + instanceId);
  vlhost::LoadSettings settings;
  settings.iniFile = ini;
  settings.registryPath = "Software\\Vorlane\\Bench";
  session_->Load(settings);
  std::vector<vlhost::SourceInfo> list;
  // Sources are numbered from 1, and Feed derives its record from the same BenchSource number, so
  // a pass should name a source between 1 and this count.
  for (int s = 1; s <= sources; ++s) {
    SourceInfo info = BenchSource(static_cast<uint32_t>(s));
    list.push_back({info.id, info.name, info.fullName});
  }
  session_->SetState(list, vlhost::kHostRoles, true);
}

ModuleRun::~ModuleRun() = default;

// The parameter list and the call record are local, so threads feeding different sources share
// neither.
template <typename OnList>
int64_t ModuleRun::Feed(uint32_t source, OnList&& onList) {
  const SourceInfo info = BenchSource(source);
  vlhost::ParamsList params;  // the host's list for every call of the pass
  VlCallRec rec;
  int64_t rows = 0;
  const char* p = w_.data.data();
  std::size_t left = w_.data.size();
  while (left > 0) {
    std::size_t n = left < kChunkBytes ? left : kChunkBytes;
    // Cleared for every call, so a result kind or list pointer from the previous chunk is not
    // taken for a new one; the zeros also end ClientName after the memcpy.
    std::memset(&rec, 0, sizeof rec);
    rec.RecSize = sizeof rec;
    rec.InstanceID = instanceId_;
    rec.HostTag = session_->hostTag();
    rec.DataSourceID = info.id;
    rec.ClientID = info.clientId;
    std::memcpy(rec.ClientName, info.clientName.data(), info.clientName.size());
    rec.ModuleTypes = vlhost::kHostRoles;
    rec.Params = params.get();
    rec.DataKind = VL_DATAKIND_BYTES;
    rec.Data = const_cast<char*>(p);
    rec.DataSize = static_cast<int32_t>(n);
    int32_t rc = module_.fn().ProcessData(&rec);
    // A negative return abandons the pass with the rest of the capture unfed; CheckedPass turns
    // the exception into its error text.
    if (rc < 0) throw std::runtime_error(w_.name + ": ProcessData returned " + std::to_string(rc));
    if (rec.ResultKind == VL_RESULTKIND_ROWS && rec.ResultValue) {
      auto* list = reinterpret_cast<VlParamsList*>(rec.ResultValue);
      // The list is read before it is emptied, since the rows are gone afterwards.
      rows += onList(list);
      vlhost::EmptyModuleList(list);
    }
    p += n;
    left -= n;
  }
  return rows;
}

int64_t ModuleRun::Pass(uint32_t source) {
  return Feed(source, [](const VlParamsList* list) { return CountRows(list); });
}

bool ModuleRun::CheckedPass(uint32_t source, std::string& error) {
  RowChecker check(w_, BenchSource(source));
  // Discarded, so the error search after the pass judges only lines logged since here.
  session_->TakeLog();  // what LOAD and SET-STATE had to say
  try {
    Feed(source, [&](const VlParamsList* list) {
      // The result of Take is not needed here, because Finish gives the verdict once the capture
      // has been fed.
      check.Take(list);
      return CountRows(list);
    });
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (!check.Finish()) {
    error = "module: " + check.error();
    return false;
  }
  for (const vlhost::LogLine& line : vlhost::ParseLogText(session_->TakeLog())) {
    // Level 0 marks an error, and one such line fails the pass even when all rows and samples were
    // right.
    if (line.level == 0) {
      error = w_.name + " module logged an error: " + line.text;
      return false;
    }
  }
  return true;
}

}  // namespace vlbench
