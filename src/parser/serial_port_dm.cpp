/*
 * Turns the bytes that arrive for one data source into packets, along two paths chosen by
 * splitByTime. In sign mode, Receive passes the bytes through ReceiveBytes, and finished packets
 * go straight back to the caller. In timeout mode, Receive only queues them; DelayedPacketsTimer
 * later completes a quiet client's whole buffer, leaves the rows in FData and the text in the
 * client, and posts a notification, and Collect hands both over. Data calls hold the client list's
 * lock for reading and the timer holds it for writing, while log lines and accepted-packet
 * callbacks wait until it is released.
 */
#include "parser/serial_port_dm.h"

#include <utility>

#include "platform/platform.h"
#include "plugin/params_list.h"
#include "plugin/plugin_base.h"

namespace vorlane::parser {

namespace {

// This period sets how late a pause is noticed: with a splitTimeoutMs of 100, a packet completes
// roughly 100 to 120 ms after its last byte.
constexpr uint32_t kDelayedPacketsMs = 20;
constexpr uint32_t kCheckClientsMs = 300;
constexpr uint32_t kQueueMs = 50;

uint32_t Now() { return platform::Clock().TickCount(); }

}  // namespace

TSerialPortDM::RowsHolder::RowsHolder() : list(plugin::CreateList(plugin::ListKind::Rows)) {}
TSerialPortDM::RowsHolder::~RowsHolder() { plugin::DestroyList(list); }

TSerialPortDM::TSerialPortDM(plugin::TdekPlugin& owner, RuntimeSource runtime,
                             SourceIdentity identity)
    : owner_(owner),
      runtime_(std::move(runtime)),
      identity_(std::move(identity)),
      DelayedPackets(kDelayedPacketsMs, false, [this] { DelayedPacketsTimer(); }),
      CheckClients(kCheckClientsMs, false, [this] { CheckClientsTimer(); }),
      Queue(kQueueMs, false, [this] {
        // Calling an empty std::function throws, so a tick with no request side connected does
        // nothing.
        if (OnQueueTimer) OnQueueTimer(*this);
      }) {}

TSerialPortDM::~TSerialPortDM() {
  Queue.SetEnabled(false);
  DelayedPackets.SetEnabled(false);
  CheckClients.SetEnabled(false);
}

void TSerialPortDM::LogErrors(const std::vector<std::string>& errors) {
  for (const std::string& line : errors) owner_.Log(0, line);
}

void TSerialPortDM::AfterAcceptedPackets(int accepted) {
  if (accepted <= 0 || !OnPacketAccepted) return;
  {
    // One look per call: each pass takes the list's write lock, the Queue
    // timer's lock twice and the clock, which cost as much as the row of a
    // short packet.
    plugin::ReadGuard read(RequestList.Lock());
    if (RequestList.Unlocked().Count() == 0 && QueueTag < 0) return;
  }
  // The read lock is released by now; the callback's pass takes the same list's write lock and
  // would block on it.
  for (int i = 0; i < accepted; ++i) OnPacketAccepted();
}

// A sole client leaves the idle sweep off. The delayed-packet timer follows the mode, so after a
// switch to sign mode the next data call stops it.
void TSerialPortDM::SetTimers(bool timeoutMode) {
  CheckClients.SetEnabled(Clients.Count() > 1);
  DelayedPackets.SetEnabled(timeoutMode);
}

void ReceiveBytes(const ParserRuntime& rt, plugin::TCustomParserClient& client, std::string_view bytes,
                  uint32_t now, const SourceIdentity& source, VlParamsList* rows, PacketScratch& scratch,
                  std::vector<std::string>& errors, const OutcomeCallback& onPacket) {
  const FramingUnit& framing = *rt.framing;
  const PacketSettings& settings = rt.settings;
  std::string& raw = scratch.raw;
  // Translating before the append means the signs are searched for in translated bytes, and a
  // table that removes bytes makes the buffer grow by less than was received.
  framing.tables[2].TranslateInto(bytes, raw);
  auto hold = client.Buffer.Hold();  // calls for one client are serialised here
  // Must precede the append, or dropping an abandoned partial packet would take the new bytes with
  // it.
  if (!settings.splitByTime) ExpireStalePartial(client, framing.start != nullptr, settings.signTimeoutMs, now);
  std::size_t before = client.Buffer.Size();
  client.AppendText(raw);
  NoteArrival(client, before, framing.start != nullptr, now);
  // In timeout mode this leaves Collect an empty text for the client until the timer completes its
  // next packet; rows already in FData stay.
  client.OutputText.clear();
  if (settings.splitByTime) return;
  try {
    // The framing search and the packets take turns with one match scratch.
    FrameSignMode(client, framing.start.get(), framing.end.get(), now, scratch.match,
                  [&](std::string_view body) {
      PacketOutcome out;
      CompletePacket(rt, client, body, now, source, rows, scratch, out);
      // Runs before the errors are moved out, so the callback still sees them.
      onPacket(out);
      for (std::string& e : out.errors) errors.push_back(std::move(e));
    }, [&](const SignMatcher& sign, std::string_view failure) {
      errors.push_back(RegExprErrorLine(sign.Text(), failure, settings.msgRegExprError));
    });
  } catch (...) {
    // A failing packet is consumed; the others wait for the next call.
  }
}

bool CompleteQueued(const ParserRuntime& rt, plugin::TCustomParserClient& client, uint32_t now,
                    const SourceIdentity& source, VlParamsList* rows, PacketScratch& scratch,
                    PacketOutcome& out) {
  auto hold = client.Buffer.Hold();
  // No signs in this mode, even if a previous configuration had some.
  client.MatchedStartSign.clear();
  client.MatchedEndSign.clear();
  bool completed = true;
  try {
    CompletePacket(rt, client, std::string_view(reinterpret_cast<const char*>(hold.data()), hold.size()), now,
                   source, rows, scratch, out);
  } catch (...) {
    completed = false;
  }
  // The packet is a view into this storage, so clearing has to wait until CompletePacket is done.
  // Clearing after a throw too keeps the same bytes from failing again at every tick.
  client.Buffer.Clear();
  return completed;
}

int32_t TSerialPortDM::Receive(const VlCallRec* rec, const unsigned char* bytes, int32_t count,
                               VlParamsList* callRows, std::string& callText) {
  // The shared pointer keeps one configuration alive and unchanged for the whole call, even if
  // another is swapped in. With none, the bytes are not queued.
  std::shared_ptr<const ParserRuntime> rt = runtime_();
  if (!rt) return 0;
  const PacketSettings& settings = rt->settings;
  CheckClients.SetEnabled(false);
  std::vector<std::string> errors;
  int accepted = 0;
  {
    // Held for the whole call: the sweep and the timeout-mode timer take the
    // write lock, so they never free or complete a client under us.
    plugin::ReadGuard clientsRead(Clients.Lock());
    plugin::TCustomParserClient* client =
        plugin::FindOrCreateClient(Clients, rec, &owner_, &plugin::TAsciiParserClient::Create);
    if (!client) return 0;
    ScratchPool::Lease scratch = scratch_.Acquire();
    // A negative count is read as no bytes; cast directly, -1 would become the largest size_t. In
    // sign mode an empty call still frames what an earlier one left in the buffer.
    std::string_view received(reinterpret_cast<const char*>(bytes), count > 0 ? static_cast<std::size_t>(count) : 0);
    ReceiveBytes(*rt, *client, received, Now(), identity_, callRows, *scratch, errors,
                 [&](const PacketOutcome& out) {
      if (!out.accepted) return;
      ++accepted;
      // The separator follows every accepted packet, the last one included, and counts in the
      // returned length.
      callText += out.text;
      callText += kPacketSeparator;
    });
  }
  LogErrors(errors);
  // Each accepted packet may answer a request; outside every lock, since the
  // request side calls the host.
  AfterAcceptedPackets(accepted);
  SetTimers(settings.splitByTime);
  return static_cast<int32_t>(callText.size());
}

int32_t TSerialPortDM::Collect(const VlCallRec* rec, VlParamsList* callRows, std::string& callText) {
  {
    // Released before the client list's lock is taken. The timer nests the two the other way
    // round, list first and rows second, so holding both here could deadlock.
    std::lock_guard<std::mutex> lock(fdataMutex_);
    // FData is shared by all clients of the source: whoever collects first gets everyone's rows,
    // but only its own client's text.
    plugin::AddFrom(callRows, FData.list);
    plugin::Clear(FData.list);
  }
  plugin::ReadGuard clientsRead(Clients.Lock());
  for (plugin::TCustomParserClient* c : Clients.Unlocked()) {
    if (c->ClientID != rec->ClientID) continue;
    // The text is not cleared here, so a second call may return it again, without the rows.
    callText = c->OutputText;
    return static_cast<int32_t>(callText.size());
  }
  return 0;
}

void TSerialPortDM::DelayedPacketsTimer() {
  DelayedPackets.SetEnabled(false);
  std::shared_ptr<const ParserRuntime> rt = runtime_();
  // The timer stays off without a configuration; the next timeout-mode Receive turns it on.
  if (!rt) return;
  std::vector<std::string> errors;
  std::vector<uint32_t> notify;
  int accepted = 0;
  {
    plugin::WriteGuard clientsWrite(Clients.Lock());
    // Read once the lock is held. A data call finishing during the wait could set LastActivity
    // past an earlier reading, and the unsigned difference would wrap to a huge pause.
    uint32_t now = Now();
    uint32_t pause = rt->settings.splitTimeoutMs;
    ScratchPool::Lease scratch = scratch_.Acquire();
    for (plugin::TCustomParserClient* c : Clients.Unlocked()) {
      // Unsigned subtraction survives the tick counter's wrap: last activity at 4294967286 and now
      // at 95 gives 105. A difference equal to the pause still waits.
      if (now - c->LastActivity <= pause || c->Buffer.Size() == 0) continue;
      c->OutputText.clear();
      PacketOutcome out;
      bool completed;
      {
        // Held while the packet completes, because its rows are written directly into FData, which
        // Collect empties under the same mutex.
        std::lock_guard<std::mutex> lock(fdataMutex_);
        completed = CompleteQueued(*rt, *c, now, identity_, FData.list, *scratch, out);
      }
      if (completed) {
        for (std::string& e : out.errors) errors.push_back(std::move(e));
        if (out.accepted) {
          ++accepted;
          c->OutputText = out.text;
          c->OutputText += kPacketSeparator;
        }
      }
      // Rejected and failed packets are notified too; their client's text was cleared above, so
      // Collect finds it empty.
      notify.push_back(c->ClientID);
    }
  }
  // Outside the list lock: a log line may wait for the host's window.
  LogErrors(errors);
  // Rows and texts are in place before this, so a Collect prompted by the notification finds them.
  for (uint32_t client : notify) owner_.PostNotification(identity_.id, static_cast<int32_t>(client));
  AfterAcceptedPackets(accepted);
  DelayedPackets.SetEnabled(true);
}

void TSerialPortDM::CheckClientsTimer() {
  CheckClients.SetEnabled(false);
  // Once the sweep returns false the timer stays off until a data call ends with more than one
  // client.
  if (plugin::SweepIdleClients(Clients)) CheckClients.SetEnabled(true);
}

}  // namespace vorlane::parser
