// DataSourceWorker: the worker of one data source.  It owns the source's
// clients, the rows that timeout-mode packets wait in until the host collects
// them, and the source's timers.
//
//   DataSourceWorker w(plugin, runtimeSource, {7, "COM1", "Port COM1"});
//   std::string_view text;
//   int r = w.Receive(rec, bytes, n, callRows, text);   // one data call
//   w.Collect(rec, callRows, text);                     // GetData
//
// The worker takes the compiled parsing state from `runtime` on every use,
// so a configuration swapped in meanwhile applies from the next packet on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "parser/assembly.h"
#include "parser/drop_counts.h"
#include "parser/packet_pipeline.h"
#include "platform/timer.h"
#include "parser/client_state.h"
#include "module/module_hosts.h"
#include "query/request_queue.h"
#include "vorlane/sdk.h"

namespace vorlane::plugin {
class ModuleBase;
}

namespace vorlane::module {

// Where a worker gets the compiled state in force (null: no configuration).
using RuntimeSource = std::function<std::shared_ptr<const parser::ParserRuntime>()>;

// The worker is its source's request queue too (query/request_queue.h): the
// scheduler's state lives in that base, and the module's send functions,
// role and log reach the scheduler through the worker's own QueryHost.
class DataSourceWorker : private PluginQueryHost, public query::RequestQueue {
 public:
  DataSourceWorker(plugin::ModuleBase& owner, RuntimeSource runtime, parser::SourceIdentity identity);
  ~DataSourceWorker();
  DataSourceWorker(const DataSourceWorker&) = delete;
  DataSourceWorker& operator=(const DataSourceWorker&) = delete;

  const parser::SourceIdentity& Identity() const { return identity_; }
  plugin::ModuleBase& Owner() const { return owner_; }

  // The parsing part of a data call: the received bytes go to the caller's
  // client; in sign mode the packets completed now add their rows to
  // `callRows` and their texts to the client's OutputText, which `callText`
  // then shows.  Returns the text's length.
  // The text is the client's own: it stays valid until the client's next
  // call, whatever calls for other clients or threads do meanwhile (or
  // until the client is swept after a minute without data, or its worker goes).
  int32_t Receive(const VlCallRec* rec, const unsigned char* bytes, int32_t count,
                  VlParamsList* callRows, std::string_view& callText);
  // GetData: the rows timeout-mode packets left since the last collection
  // move to `callRows`; the client's OutputText becomes the text of its last
  // timer-completed packet, shown by `callText`, valid as Receive's.
  // Returns the text's length.
  int32_t Collect(const VlCallRec* rec, VlParamsList* callRows, std::string_view& callText);

  // Timer handlers, public so tests can run them directly.
  void DelayedPacketsTimer();
  void CheckClientsTimer();

  // Runs after every accepted packet (the request side connects to it).
  std::function<void()> OnPacketAccepted;

  // Why packets did not become rows, since the worker began.
  parser::DropCounts Drops();
  // One line per drop (parser::DropLine) and per note of an accepted packet
  // ("note: TEMP: the regular expression ... found nothing in the packet")
  // since the last call.  Lines are
  // kept from the first call on, at most kKeptDropLines of them; the lines
  // that did not fit are counted in `lost`.
  std::vector<std::string> TakeDropLines(uint64_t& lost);
  static constexpr std::size_t kKeptDropLines = 1000;

 private:
  // Owns a rows list of the shared heap.
  struct RowsHolder {
    RowsHolder();
    ~RowsHolder();
    RowsHolder(const RowsHolder&) = delete;
    RowsHolder& operator=(const RowsHolder&) = delete;
    VlParamsList* list;
  };
  void LogErrors(const std::vector<std::string>& errors);
  // A call's or a timer pass's drops, counted into the worker's at once.
  struct CallDrops {
    parser::DropCounts counts;
    std::vector<std::string> lines;
  };
  void Count(CallDrops& call, const parser::PacketOutcome& out);
  void AddDrops(CallDrops& call);
  void SetTimers(bool timeoutMode);
  // OnPacketAccepted `accepted` times, unless no request is defined and
  // none is in flight: then no packet can answer one or let the next go.
  void AfterAcceptedPackets(int accepted);

  plugin::ModuleBase& owner_;
  RuntimeSource runtime_;
  parser::SourceIdentity identity_;
  // Rows of timeout-mode packets waiting for GetData.
  std::mutex fdataMutex_;
  RowsHolder FData;
  parser::ScratchPool scratch_;
  std::mutex dropsMutex_;
  parser::DropCounts drops_;
  std::vector<std::string> dropLines_;
  uint64_t dropLinesLost_ = 0;
  std::atomic<bool> keepDropLines_{false};

 public:

  // Declared last so they go first: no timer runs once the rest is freed.
  parser::ClientStateList Clients{true};
  platform::Timer DelayedPackets;
  platform::Timer CheckClients;
};

}  // namespace vorlane::module
