#include "parser/assembly.h"

#include "parser/framer.h"

#include <algorithm>

namespace vorlane::parser {

namespace {

// How much of the next bytes to append: what fits.  When a packet longer
// than the buffer fills it, its oldest bytes make way for less than a
// buffer at a time, so the packets complete in those bytes stay whole;
// never a sliver, since a full buffer drops at least its chunk size.
std::size_t AppendablePart(const base::FifoStream& buffer, std::size_t rest) {
  std::size_t room = buffer.FreeSpace();
  if (room > 0) return room;
  return rest < buffer.Capacity() ? rest : std::max<std::size_t>(buffer.Capacity() / 2, 1);
}

// Bytes that never became a packet, counted with their reason.
void DropBytes(const OutcomeCallback& onPacket, PacketDrop why, std::size_t n) {
  PacketOutcome out;
  out.drop = why;
  out.bytes = n;
  onPacket(out);
}

// Frames and completes every packet the buffer holds; false when a packet
// threw, which ends the call's framing (its bytes consumed).
bool FramePart(const ParserRuntime& rt, ClientState& client, uint32_t now, const SourceIdentity& source,
               VlParamsList* rows, PacketScratch& scratch, std::vector<std::string>& errors,
               const OutcomeCallback& onPacket) {
  const FramingUnit& framing = *rt.framing;
  const PacketSettings& settings = rt.settings;
  try {
    // The framing search and the packets take turns with one match scratch.
    FrameSignMode(client, framing.start.get(), framing.end.get(), now, scratch.match,
                  [&](std::string_view body) {
      PacketOutcome out;
      CompletePacket(rt, client, body, now, source, rows, scratch, out);
      if (out.accepted) (client.OutputText += out.text) += kPacketSeparator;
      onPacket(out);
      for (std::string& e : out.errors) errors.push_back(std::move(e));
    }, [&](const SignMatcher& sign, std::string_view failure) {
      errors.push_back(RegExprErrorLine(sign.Text(), failure, settings.msgRegExprError));
    }, settings.restartAtStart, [&](std::string_view dropped) {
      PacketOutcome out;
      out.drop = PacketDrop::Restarted;
      out.text = dropped;
      onPacket(out);
    }, settings.trailerBytes, [&](std::size_t n) { DropBytes(onPacket, PacketDrop::BeforeStart, n); });
  } catch (...) {
    // A failing packet is consumed; the others wait for the next call.
    return false;
  }
  return true;
}

}  // namespace

void ReceiveBytes(const ParserRuntime& rt, ClientState& client, std::string_view bytes,
                  uint32_t now, const SourceIdentity& source, VlParamsList* rows, PacketScratch& scratch,
                  std::vector<std::string>& errors, const OutcomeCallback& onPacket) {
  const FramingUnit& framing = *rt.framing;
  const PacketSettings& settings = rt.settings;
  std::string& raw = scratch.raw;
  framing.tables[2].TranslateInto(bytes, raw);
  auto hold = client.Buffer.Hold();  // calls for one client are serialised here
  if (!settings.splitByTime) {
    std::size_t waiting = client.Buffer.Size();
    if (ExpireStalePartial(client, framing.start != nullptr, settings.signTimeoutMs, now))
      DropBytes(onPacket, PacketDrop::Expired, waiting);
  }
  client.OutputText.clear();
  client.TimedText.clear();
  std::string_view rest = raw;
  do {
    // Appending more than the buffer has room for would overwrite the head
    // of a packet that the bytes already in hand complete: the bytes go in
    // as much at a time as fits, each part framed before the next.
    std::string_view piece = rest.substr(0, settings.splitByTime ? rest.size() : AppendablePart(client.Buffer, rest.size()));
    rest.remove_prefix(piece.size());
    std::size_t before = client.Buffer.Size();
    client.AppendText(piece);
    // A full buffer gives up its oldest bytes for the new ones.
    if (before + piece.size() > client.Buffer.Size())
      DropBytes(onPacket, PacketDrop::Overflow, before + piece.size() - client.Buffer.Size());
    NoteArrival(client, before, framing.start != nullptr, now);
    if (settings.splitByTime) return;
    if (!FramePart(rt, client, now, source, rows, scratch, errors, onPacket)) {
      client.AppendText(rest);  // waits for the next call, as the framing ended
      return;
    }
  } while (!rest.empty());
}

bool CompleteQueued(const ParserRuntime& rt, ClientState& client, uint32_t now,
                    const SourceIdentity& source, VlParamsList* rows, PacketScratch& scratch,
                    PacketOutcome& out) {
  auto hold = client.Buffer.Hold();
  // No signs in this mode, even if a previous configuration had some.
  client.MatchedStartSign.clear();
  client.MatchedEndSign.clear();
  client.MatchedTrailer.clear();
  bool completed = true;
  try {
    CompletePacket(rt, client, std::string_view(reinterpret_cast<const char*>(hold.data()), hold.size()), now,
                   source, rows, scratch, out);
  } catch (...) {
    completed = false;
  }
  client.Buffer.Clear();
  return completed;
}

}  // namespace vorlane::parser
