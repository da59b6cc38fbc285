#include "parser/packet_pipeline.h"

#include "platform/platform.h"
#include "sdk/params_list.h"
#include "sdk/parser_items.h"

namespace vorlane::parser {

ScratchPool::Lease ScratchPool::Acquire() {
  std::unique_ptr<PacketScratch> s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      s = std::move(free_.back());
      free_.pop_back();
    }
  }
  // Allocated outside the lock. The pool grows to the largest number of leases held at once.
  if (!s) s = std::make_unique<PacketScratch>();
  s->stampTaken = false;
  return Lease(*this, std::move(s));
}

void ScratchPool::Return(std::unique_ptr<PacketScratch> s) {
  if (!s) return;
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(std::move(s));
}

void CompletePacket(const ParserRuntime& rt, parser::ClientState& client,
                    std::string_view body, uint32_t now, const SourceIdentity& source,
                    VlParamsList* row, PacketScratch& sc, PacketOutcome& out) {
  out.accepted = false;
  out.drop = PacketDrop::None;
  out.filterRule = 0;
  out.checksum = {};
  out.text = {};
  out.bytes = 0;
  out.notes.clear();
  const FramingUnit& framing = *rt.framing;
  const PacketSettings& s = rt.settings;

  std::string_view cleaned = body;
  if (framing.hasDeleteChars) {
    sc.body.clear();
    for (char c : body)
      if (!framing.deleteChars.test(static_cast<unsigned char>(c))) sc.body.push_back(c);
    cleaned = sc.body;
  }
  framing.tables[0].TranslateInto(cleaned, sc.translated);
  sc.full.clear();
  if (!client.MatchedStartSign.empty()) sc.full += framing.tables[0].Translate(client.MatchedStartSign);
  sc.full += sc.translated;
  if (!client.MatchedEndSign.empty()) sc.full += framing.tables[0].Translate(client.MatchedEndSign);
  // A check value is no text: the trailer goes in as it came.
  sc.full += client.MatchedTrailer;

  std::string_view text = s.parseFull ? std::string_view(sc.full) : std::string_view(sc.translated);
  out.text = text;
  if (s.lengthCheck > 0 && sc.full.size() != static_cast<std::size_t>(s.lengthCheck)) {
    out.drop = PacketDrop::Length;
    return;
  }
  if (s.minLength > 0 && sc.full.size() < static_cast<std::size_t>(s.minLength)) {
    out.drop = PacketDrop::TooShort;
    return;
  }
  if (s.maxLength > 0 && sc.full.size() > static_cast<std::size_t>(s.maxLength)) {
    out.drop = PacketDrop::TooLong;
    return;
  }
  // Before the minimal interval: a corrupt packet must not hold back the
  // next good one.
  if (s.checksum != ChecksumKind::None) {
    out.checksum = s.checksumPlace == ChecksumPlace::Trailer
                       ? VerifyTrailerChecksum(s.checksum, body, client.MatchedEndSign, client.MatchedTrailer)
                       : VerifyChecksum(s.checksum, sc.translated);
    if (!out.checksum.ok) {
      out.drop = PacketDrop::Checksum;
      return;
    }
  }

  if (s.minIntervalMs > 0) {
    // Signed, so a tick counter that wrapped reads as "long ago".
    auto d = static_cast<int32_t>(now - client.LastPacketTime);
    if (d > s.minIntervalMs || d < 0) {
      client.LastPacketTime = now;
    } else {
      out.drop = PacketDrop::MinInterval;
      return;
    }
  }

  FilterDecision decision = Decide(rt.filters->rules, text, sc.match, s.msgRegExprError);
  for (std::string& e : decision.Errors) out.errors.push_back(std::move(e));
  if (!decision.Parse) {
    out.drop = PacketDrop::Filter;
    out.filterRule = decision.Rule;
    return;
  }

  out.accepted = true;
  if (!sc.stampTaken) {
    sc.stamp = base::EncodeOleDate(platform::Clock().LocalTime());
    sc.stampTaken = true;
  }
  sdk::AddStandardValues(row, sc.stamp, sc.full, sc.translated, source.id, source.name,
                            source.fullName, client.ClientID, client.ShortName);
  ExtractionCaptions captions{s.msgRegExprError, s.logPar, s.msgCovertError};
  std::vector<std::string> errors =
      ExtractPacketValues(framing.items, out.text, s.conversion, row, sc.match, captions, sc.wantNotes ? &out.notes : nullptr);
  for (std::string& e : errors) out.errors.push_back(std::move(e));
  sdk::NewRow(row);
}

}  // namespace vorlane::parser
