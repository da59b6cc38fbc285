#include "parser/assembly.h"

#include "parser/framer.h"

namespace vorlane::parser {

void ReceiveBytes(const ParserRuntime& rt, ClientState& client, std::string_view bytes,
                  uint32_t now, const SourceIdentity& source, VlParamsList* rows, PacketScratch& scratch,
                  std::vector<std::string>& errors, const OutcomeCallback& onPacket) {
  const FramingUnit& framing = *rt.framing;
  const PacketSettings& settings = rt.settings;
  std::string& raw = scratch.raw;
  framing.tables[2].TranslateInto(bytes, raw);
  auto hold = client.Buffer.Hold();  // calls for one client are serialised here
  auto byteDrop = [&](PacketDrop why, std::size_t n) {
    PacketOutcome out;
    out.drop = why;
    out.bytes = n;
    onPacket(out);
  };
  if (!settings.splitByTime) {
    std::size_t waiting = client.Buffer.Size();
    if (ExpireStalePartial(client, framing.start != nullptr, settings.signTimeoutMs, now))
      byteDrop(PacketDrop::Expired, waiting);
  }
  std::size_t before = client.Buffer.Size();
  client.AppendText(raw);
  // A full buffer gives up its oldest bytes for the new ones.
  if (before + raw.size() > client.Buffer.Size()) byteDrop(PacketDrop::Overflow, before + raw.size() - client.Buffer.Size());
  NoteArrival(client, before, framing.start != nullptr, now);
  client.OutputText.clear();
  client.TimedText.clear();
  if (settings.splitByTime) return;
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
    }, settings.trailerBytes, [&](std::size_t n) { byteDrop(PacketDrop::BeforeStart, n); });
  } catch (...) {
    // A failing packet is consumed; the others wait for the next call.
  }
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
