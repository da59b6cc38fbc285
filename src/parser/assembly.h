// A client's bytes into packets: what a data call and the timeout-mode timer
// do with one client's bytes, shared by the data-source worker and the
// options dialog's preview so both cut and complete packets alike.
//
//   ReceiveBytes(*rt, client, bytes, now, identity, rows, scratch, errors,
//                [](const PacketOutcome& out) { ... });
//   ...
//   CompleteQueued(*rt, client, now, identity, rows, scratch, out);  // pause passed
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/packet_pipeline.h"
#include "parser/client_state.h"

namespace vorlane::parser {

using OutcomeCallback = std::function<void(const PacketOutcome& out)>;

// What a data call does with the bytes received for one client: the raw-data
// translation, a stale partial packet dropped, the bytes appended and, in
// sign mode, every complete packet framed and completed into `rows`.  The
// bytes go in as much at a time as the buffer has room for, each part
// framed before the next, so a packet that fits the buffer comes out whole
// however the host splits it into calls.
// onPacket sees each packet's outcome, and what a restart at a further
// start sign dropped as an outcome of its own (PacketDrop::Restarted), and
// the framing's drops (bytes before a start sign, bytes a full buffer lost,
// an unfinished packet past the sign timeout) too; all log lines go to `errors`, a
// packet's own (its out.errors) in turn, a failed sign search's last.  A packet
// that throws ends the framing (its bytes consumed); the rest waits for the
// next call.  The worker runs it for each data call, the options dialog's
// preview for each piece of its sample.
void ReceiveBytes(const ParserRuntime& rt, ClientState& client, std::string_view bytes,
                  uint32_t now, const SourceIdentity& source, VlParamsList* rows, PacketScratch& scratch,
                  std::vector<std::string>& errors, const OutcomeCallback& onPacket);

// What the timeout-mode timer does once a client's pause has passed: every
// queued byte is one packet, and the buffer is emptied even if completing
// it failed (false then).
bool CompleteQueued(const ParserRuntime& rt, ClientState& client, uint32_t now,
                    const SourceIdentity& source, VlParamsList* rows, PacketScratch& scratch,
                    PacketOutcome& out);

}  // namespace vorlane::parser
