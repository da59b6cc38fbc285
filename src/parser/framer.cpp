#include "parser/framer.h"

#include <algorithm>
#include <cstring>

namespace vorlane::parser {

SignSearch PlainSign::Find(const unsigned char* data, std::size_t n, std::size_t& offset,
                           std::string& matched, RegexMatch&) const {
  std::size_t len = bytes_.size();
  if (len == 0 || n < len) return SignSearch::NotFound;
  const auto* sign = reinterpret_cast<const unsigned char*>(bytes_.data());
  const unsigned char* p = data;
  const unsigned char* last = data + (n - len);
  while (p <= last) {
    p = static_cast<const unsigned char*>(std::memchr(p, sign[0], static_cast<std::size_t>(last - p) + 1));
    if (!p) return SignSearch::NotFound;
    if (std::memcmp(p, sign, len) == 0) {
      offset = static_cast<std::size_t>(p - data);
      matched = bytes_;
      return SignSearch::Found;
    }
    ++p;
  }
  return SignSearch::NotFound;
}

SignSearch PatternSign::Find(const unsigned char* data, std::size_t n, std::size_t& offset,
                             std::string& matched, RegexMatch& match) const {
  MatchWalker walk(regex_, std::string_view(reinterpret_cast<const char*>(data), n), match);
  MatchStatus status;
  while ((status = walk.Next()) == MatchStatus::Matched) {
    if (match.End() == match.Start()) continue;  // an empty match is no sign
    offset = match.Start();
    matched.assign(match.Text());
    return SignSearch::Found;
  }
  return status == MatchStatus::Failed ? SignSearch::Failed : SignSearch::NotFound;
}

namespace {

// ResetAssembly after a packet, with the tick the call read at its start
// instead of a fresh one: reading the clock for every packet cost more than
// the rest of the reset, and within one call the two agree to the
// millisecond.
void ResetAfterPacket(parser::ClientState& client, uint32_t now) {
  client.WaitingForStart = true;
  client.MatchedStartSign.clear();
  client.MatchedEndSign.clear();
  client.MatchedTrailer.clear();
  client.LastActivity = now;
}

}  // namespace

void FrameSignMode(parser::ClientState& client, const SignMatcher* start,
                   const SignMatcher* end, uint32_t now, RegexMatch& scratch,
                   const PacketCallback& onPacket, const SignFailureCallback& onFailure,
                   bool restartAtStart, const RestartCallback& onRestart, std::size_t trailerBytes,
                   const DiscardCallback& onDiscard) {
  base::FifoStream& buffer = client.Buffer;
  auto hold = buffer.Hold();  // the whole loop runs under the buffer's lock
  // Bytes consumed so far leave the buffer once, when the loop ends (also by
  // an exception): discarding after every packet would move the rest of the
  // buffer to its front each time.
  struct Consumed {
    base::FifoStream& buffer;
    std::size_t bytes = 0;
    ~Consumed() { buffer.Discard(bytes); }
  } consumed{buffer};
  auto data = [&] { return hold.data() + consumed.bytes; };
  auto left = [&] { return hold.size() - consumed.bytes; };
  // The engine gave up on these bytes (a pattern that backtracks without
  // end): searched again with every call they would cost the limit each
  // time and never frame, so they go, and the failure is reported.
  auto giveUp = [&](const SignMatcher& sign) {
    consumed.bytes = hold.size();
    client.ResetAssembly();
    if (onFailure) onFailure(sign, scratch.Error());
  };
  for (;;) {
    bool waiting = client.WaitingForStart && start;
    if (waiting) {
      std::size_t offset = 0;
      std::string matched;
      SignSearch search = start->Find(data(), left(), offset, matched, scratch);
      if (search == SignSearch::Failed) return giveUp(*start);
      if (search == SignSearch::Found) {
        if (offset > 0 && onDiscard) onDiscard(std::min(offset, left()));
        client.MatchedStartSign = std::move(matched);
        consumed.bytes += std::min(offset + client.MatchedStartSign.size(), left());
        client.PartialSince = now;
        waiting = false;
      } else {
        std::size_t keep = start->KeepWhileWaiting();
        if (left() > keep) {
          if (onDiscard) onDiscard(left() - keep);
          consumed.bytes += left() - keep;
        }
      }
    }
    client.WaitingForStart = waiting;
    if (waiting) return;
    if (!start) client.LastActivity = now;
    if (!end) return;
    std::size_t offset = 0;
    std::string matched;
    SignSearch search = end->Find(data(), left(), offset, matched, scratch);
    if (search == SignSearch::Failed) return giveUp(*end);
    if (restartAtStart && start) {
      // Only a start sign wholly before the end sign counts: one that
      // overlaps it belongs to this packet's end.
      std::size_t limit = search == SignSearch::Found ? offset : left();
      std::size_t again = 0;
      std::string sign;
      SignSearch further = start->Find(data(), limit, again, sign, scratch);
      if (further == SignSearch::Failed) return giveUp(*start);
      if (further == SignSearch::Found) {
        if (onRestart) {
          std::string dropped = client.MatchedStartSign;
          dropped.append(reinterpret_cast<const char*>(data()), again);
          onRestart(dropped);
        }
        consumed.bytes += std::min(again + sign.size(), left());
        client.MatchedStartSign = std::move(sign);
        client.PartialSince = now;
        continue;
      }
    }
    if (const std::string* fixed = end->FixedText()) client.MatchedEndSign = *fixed;
    if (search == SignSearch::NotFound) return;
    // The trailer has not all arrived: the packet waits for it.
    if (offset + matched.size() + trailerBytes > left()) return;
    client.MatchedEndSign = std::move(matched);
    client.MatchedTrailer.assign(reinterpret_cast<const char*>(data()) + offset + client.MatchedEndSign.size(),
                                 trailerBytes);
    std::size_t packet = offset + client.MatchedEndSign.size() + trailerBytes;
    try {
      onPacket(std::string_view(reinterpret_cast<const char*>(data()), offset));
    } catch (...) {
      // A packet that fails to complete is consumed like any other.
      consumed.bytes += packet;
      ResetAfterPacket(client, now);
      throw;
    }
    consumed.bytes += packet;
    ResetAfterPacket(client, now);
    if (left() == 0) return;
    if (!start) client.PartialSince = now;  // the rest begins the next packet
  }
}

bool ExpireStalePartial(parser::ClientState& client, bool hasStartSign, uint32_t timeoutMs,
                        uint32_t now) {
  if (timeoutMs == 0) return false;
  // Bytes before a start sign are no packet yet: the window cap bounds them.
  bool partial = hasStartSign ? !client.WaitingForStart : client.Buffer.Size() > 0;
  if (!partial) return false;
  if (now - client.PartialSince <= timeoutMs) return false;
  client.Buffer.Clear();
  client.ResetAssembly();
  return true;
}

void NoteArrival(parser::ClientState& client, std::size_t sizeBefore, bool hasStartSign,
                 uint32_t now) {
  // With a start sign the partial packet begins when the sign is found.
  if (!hasStartSign && sizeBefore == 0 && client.Buffer.Size() > 0) client.PartialSince = now;
}

}  // namespace vorlane::parser
