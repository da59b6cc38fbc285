// TSerialPortDM: the worker of one data source.  It owns the source's
// clients, the rows that timeout-mode packets wait in until the host collects
// them, and the source's timers.
//
//   TSerialPortDM w(plugin, runtimeSource, {7, "COM1", "Port COM1"});
//   int r = w.Receive(rec, bytes, n, callRows, callText);   // one data call
//   w.Collect(rec, callRows, callText);                     // GetData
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

#include "parser/packet_pipeline.h"
#include "platform/timer.h"
#include "plugin/parser_client.h"
#include "query/request_items.h"
#include "vorlane/sdk.h"

namespace vorlane::plugin {
class TdekPlugin;
}

namespace vorlane::parser {

// Where a worker gets the compiled state in force (null: no configuration).
using RuntimeSource = std::function<std::shared_ptr<const ParserRuntime>()>;

using OutcomeCallback = std::function<void(const PacketOutcome& out)>;

// What a data call does with the bytes received for one client: the raw-data
// translation, a stale partial packet dropped, the bytes appended and, in
// sign mode, every complete packet framed and completed into `rows`.
// onPacket sees each packet's outcome; all log lines go to `errors`, a
// packet's own (its out.errors) in turn, a failed sign search's last.  A packet
// that throws ends the framing (its bytes consumed); the rest waits for the
// next call.  The worker runs it for each data call, the options dialog's
// preview for each piece of its sample.
void ReceiveBytes(const ParserRuntime& rt, plugin::TCustomParserClient& client, std::string_view bytes,
                  uint32_t now, const SourceIdentity& source, VlParamsList* rows, PacketScratch& scratch,
                  std::vector<std::string>& errors, const OutcomeCallback& onPacket);

// What the timeout-mode timer does once a client's pause has passed: every
// queued byte is one packet, and the buffer is emptied even if completing
// it failed (false then).
bool CompleteQueued(const ParserRuntime& rt, plugin::TCustomParserClient& client, uint32_t now,
                    const SourceIdentity& source, VlParamsList* rows, PacketScratch& scratch,
                    PacketOutcome& out);

class TSerialPortDM {
 public:
  TSerialPortDM(plugin::TdekPlugin& owner, RuntimeSource runtime, SourceIdentity identity);
  ~TSerialPortDM();
  TSerialPortDM(const TSerialPortDM&) = delete;
  TSerialPortDM& operator=(const TSerialPortDM&) = delete;

  const SourceIdentity& Identity() const { return identity_; }
  int32_t DataSourceID() const { return identity_.id; }
  plugin::TdekPlugin& Owner() const { return owner_; }  // FOwner

  // The parsing part of a data call: the received bytes go to the caller's
  // client; in sign mode the packets completed now add their rows to
  // `callRows` and their texts to `callText`.  Returns the text's length.
  int32_t Receive(const VlCallRec* rec, const unsigned char* bytes, int32_t count,
                  VlParamsList* callRows, std::string& callText);
  // GetData: the rows timeout-mode packets left since the last collection
  // move to `callRows`; `callText` gets the client's last packet text.
  // Returns the text's length.
  int32_t Collect(const VlCallRec* rec, VlParamsList* callRows, std::string& callText);

  // Timer handlers, public so tests can run them directly.
  void DelayedPacketsTimer();
  void CheckClientsTimer();

  // Runs after every accepted packet (the request side connects to it).
  std::function<void()> OnPacketAccepted;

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
  void SetTimers(bool timeoutMode);
  // OnPacketAccepted `accepted` times, unless no request is defined and
  // none is in flight: then no packet can answer one or let the next go.
  void AfterAcceptedPackets(int accepted);

  plugin::TdekPlugin& owner_;
  RuntimeSource runtime_;
  SourceIdentity identity_;
  // Rows of timeout-mode packets waiting for GetData.
  std::mutex fdataMutex_;
  RowsHolder FData;
  ScratchPool scratch_;

 public:
  // --- Request side (driven by query/request_scheduler.h) ---
  // The compiled requests in definition order; its lock serialises the
  // scheduler's passes.
  query::RequestList RequestList{true};
  // Minimal interval between request cycles, ms; tick at which the last
  // cycle ended (0: none).
  std::atomic<uint32_t> MinRequestInterval{0};
  std::atomic<uint32_t> LastCycleTick{0};
  // The Queue timer's tag: index of the request the scheduler is busy with,
  // -1 for none.
  std::atomic<int32_t> QueueTag{-1};
  // Runs the Queue timer's pass; set once, before the timer is first enabled.
  std::function<void(TSerialPortDM&)> OnQueueTimer;
  // --- end of the request side ---

  // Declared last so they go first: no timer runs once the rest is freed.
  plugin::TCustomParserClientList Clients{true};
  platform::Timer DelayedPackets;
  platform::Timer CheckClients;
  platform::Timer Queue;  // request timer: 50 ms, disabled at creation
};

}  // namespace vorlane::parser
