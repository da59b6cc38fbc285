/*
 * Runs the parsing of one data source. Receive feeds a data call's bytes to the caller's client;
 * in timeout mode the DelayedPackets timer completes buffers that went quiet, parks their rows in
 * FData and notifies the host, and Collect hands them over. Data calls hold the client list's read
 * lock, the timer pass its write lock. Drops, errors and accepted counts gather in locals under
 * these locks and are passed on after release.
 */
#include "module/data_source_worker.h"

#include <utility>

#include "platform/platform.h"
#include "sdk/params_list.h"
#include "plugin/module_base.h"

namespace vorlane::module {

namespace {

constexpr uint32_t kDelayedPacketsMs = 20;
constexpr uint32_t kCheckClientsMs = 300;

uint32_t Now() { return platform::Clock().TickCount(); }

parser::ClientIdentity ClientOf(const VlCallRec* rec) {
  return {rec->ClientID, plugin::ReadClientName(rec), rec->DataSourceID};
}

}  // namespace

DataSourceWorker::RowsHolder::RowsHolder() : list(sdk::CreateList(sdk::ListKind::Rows)) {}
DataSourceWorker::RowsHolder::~RowsHolder() { sdk::DestroyList(list); }

// PluginQueryHost is the first base, so it is already built when RequestQueue receives a reference
// to it.
DataSourceWorker::DataSourceWorker(plugin::ModuleBase& owner, RuntimeSource runtime,
                             parser::SourceIdentity identity)
    : PluginQueryHost(owner),
      RequestQueue(static_cast<PluginQueryHost&>(*this), identity.id),
      owner_(owner),
      runtime_(std::move(runtime)),
      identity_(std::move(identity)),
      DelayedPackets(kDelayedPacketsMs, false, [this] { DelayedPacketsTimer(); }),
      CheckClients(kCheckClientsMs, false, [this] { CheckClientsTimer(); }) {}

// The timers are turned off before any member is destroyed, since their handlers use the client
// list, the rows and the mutexes.
DataSourceWorker::~DataSourceWorker() {
  Queue.SetEnabled(false);
  DelayedPackets.SetEnabled(false);
  CheckClients.SetEnabled(false);
}

void DataSourceWorker::LogErrors(const std::vector<std::string>& errors) {
  for (const std::string& line : errors) owner_.Log(0, line);
}

// Works only on the call's own record, so dropsMutex_ is not needed while the client list is
// locked; AddDrops merges the record later.
void DataSourceWorker::Count(CallDrops& call, const parser::PacketOutcome& out) {
  call.counts.Add(out);
  if (!keepDropLines_) return;
  if (!out.accepted && out.drop != parser::PacketDrop::None) call.lines.push_back(parser::DropLine(out));
  for (const std::string& note : out.notes) call.lines.push_back("note: " + note);
}

void DataSourceWorker::AddDrops(CallDrops& call) {
  if (call.counts.Empty()) return;
  std::lock_guard<std::mutex> lock(dropsMutex_);
  drops_.Merge(call.counts);
  for (std::string& line : call.lines) {
    // With 998 lines kept and 5 new ones, 2 are added and 3 raise dropLinesLost_.
    if (dropLines_.size() < kKeptDropLines) dropLines_.push_back(std::move(line));
    else ++dropLinesLost_;
  }
}

parser::DropCounts DataSourceWorker::Drops() {
  std::lock_guard<std::mutex> lock(dropsMutex_);
  return drops_;
}

std::vector<std::string> DataSourceWorker::TakeDropLines(uint64_t& lost) {
  // Count reads this flag without dropsMutex_, hence the atomic. Packets handled before the first
  // call leave counts but no lines.
  keepDropLines_ = true;
  std::lock_guard<std::mutex> lock(dropsMutex_);
  lost = dropLinesLost_;
  dropLinesLost_ = 0;
  // Empties the kept lines and, with the reset above, makes each call report only what came since
  // the previous one.
  return std::exchange(dropLines_, {});
}

void DataSourceWorker::AfterAcceptedPackets(int accepted) {
  if (accepted <= 0 || !OnPacketAccepted) return;
  {
    // One look per call: each pass takes the list's write lock, the Queue
    // timer's lock twice and the clock, which cost as much as the row of a
    // short packet.
    base::ReadGuard read(RequestList.Lock());
    if (RequestList.Unlocked().Count() == 0 && QueueTag < 0) return;
  }
  // The read guard is gone by now; a pass that takes the same list's write lock would otherwise
  // block on it.
  for (int i = 0; i < accepted; ++i) OnPacketAccepted();
}

void DataSourceWorker::SetTimers(bool timeoutMode) {
  CheckClients.SetEnabled(Clients.Count() > 1);
  DelayedPackets.SetEnabled(timeoutMode);
}

int32_t DataSourceWorker::Receive(const VlCallRec* rec, const unsigned char* bytes, int32_t count,
                               VlParamsList* callRows, std::string_view& callText) {
  // The shared pointer keeps this configuration alive to the end of the call, even if another one
  // is swapped in meanwhile.
  std::shared_ptr<const parser::ParserRuntime> rt = runtime_();
  if (!rt) return 0;
  const parser::PacketSettings& settings = rt->settings;
  CheckClients.SetEnabled(false);
  std::vector<std::string> errors;
  int accepted = 0;
  CallDrops drops;
  {
    // Held for the whole call: the sweep and the timeout-mode timer take the
    // write lock, so they never free or complete a client under us.
    base::ReadGuard clientsRead(Clients.Lock());
    parser::ClientState* client =
        rec ? parser::FindOrCreateClient(Clients, ClientOf(rec), &parser::AsciiClientState::Create) : nullptr;
    if (!client) return 0;
    parser::ScratchPool::Lease scratch = scratch_.Acquire();
    scratch->wantNotes = keepDropLines_;
    // A zero or negative count becomes an empty view instead of a huge size.
    std::string_view received(reinterpret_cast<const char*>(bytes), count > 0 ? static_cast<std::size_t>(count) : 0);
    parser::ReceiveBytes(*rt, *client, received, Now(), identity_, callRows, *scratch, errors,
                         [&](const parser::PacketOutcome& out) {
                           accepted += out.accepted;
                           Count(drops, out);
                         });
    callText = client->OutputText;
  }
  AddDrops(drops);
  LogErrors(errors);
  // Each accepted packet may answer a request; outside every lock, since the
  // request side calls the host.
  AfterAcceptedPackets(accepted);
  SetTimers(settings.splitByTime);
  return static_cast<int32_t>(callText.size());
}

int32_t DataSourceWorker::Collect(const VlCallRec* rec, VlParamsList* callRows, std::string_view& callText) {
  {
    std::lock_guard<std::mutex> lock(fdataMutex_);
    // Rows of all the source's clients move together, whichever client asks, while the text below
    // is the caller's alone. Copy and clear share one lock, so a packet completed in between
    // cannot lose its rows.
    sdk::AddFrom(callRows, FData.list);
    sdk::Clear(FData.list);
  }
  base::ReadGuard clientsRead(Clients.Lock());
  for (parser::ClientState* c : Clients.Unlocked()) {
    if (c->ClientID != rec->ClientID) continue;
    // The client's buffer lock serialises this with the client's data calls.
    auto hold = c->Buffer.Hold();
    // Copied because the timer rewrites TimedText, while the caller's view must stay valid until
    // the client's next call.
    c->OutputText = c->TimedText;
    callText = c->OutputText;
    return static_cast<int32_t>(callText.size());
  }
  return 0;
}

void DataSourceWorker::DelayedPacketsTimer() {
  // Off during the pass and on again at its end, so the interval starts anew after the work.
  // Without a configuration it stays off until a Receive in timeout mode enables it.
  DelayedPackets.SetEnabled(false);
  std::shared_ptr<const parser::ParserRuntime> rt = runtime_();
  if (!rt) return;
  std::vector<std::string> errors;
  std::vector<uint32_t> notify;
  int accepted = 0;
  CallDrops drops;
  {
    base::WriteGuard clientsWrite(Clients.Lock());
    uint32_t now = Now();
    uint32_t pause = rt->settings.splitTimeoutMs;
    parser::ScratchPool::Lease scratch = scratch_.Acquire();
    scratch->wantNotes = keepDropLines_;
    for (parser::ClientState* c : Clients.Unlocked()) {
      // The pause must be exceeded: with 100 ms, a client quiet for 100 waits and one quiet for
      // 101 is completed. Clients skipped here keep their TimedText for Collect.
      if (now - c->LastActivity <= pause || c->Buffer.Size() == 0) continue;
      c->TimedText.clear();
      parser::PacketOutcome out;
      bool completed;
      {
        // Taken inside the list lock. Collect releases this mutex before it locks the list, so the
        // two never wait for each other in opposite order.
        std::lock_guard<std::mutex> lock(fdataMutex_);
        completed = parser::CompleteQueued(*rt, *c, now, identity_, FData.list, *scratch, out);
      }
      if (completed) {
        Count(drops, out);
        for (std::string& e : out.errors) errors.push_back(std::move(e));
        if (out.accepted) {
          ++accepted;
          c->TimedText = out.text;
          c->TimedText += parser::kPacketSeparator;
        }
      }
      // Every client that was due is reported, even if its packet was rejected; its TimedText is
      // then empty.
      notify.push_back(c->ClientID);
    }
  }
  AddDrops(drops);
  // Outside the list lock: a log line may wait for the host's window.
  LogErrors(errors);
  // Posted once the rows are in FData and the list is unlocked, so a Collect made in response
  // finds them and is not held up by this pass.
  for (uint32_t client : notify) owner_.PostNotification(identity_.id, static_cast<int32_t>(client));
  AfterAcceptedPackets(accepted);
  DelayedPackets.SetEnabled(true);
}

void DataSourceWorker::CheckClientsTimer() {
  CheckClients.SetEnabled(false);
  // Rearmed only while the sweep returns true; otherwise the next Receive that finds more than one
  // client starts it again.
  if (parser::SweepIdleClients(Clients)) CheckClients.SetEnabled(true);
}

}  // namespace vorlane::module
