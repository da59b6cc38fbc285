// Why packets did not become rows, counted: per reason, the deciding filter
// rules, the first checksum failure, and the bytes that never were part of
// a packet.  The words are the ones the Preview shows for a dropped packet.
//
//   DropCounts c;
//   c.Add(outcome);                      // after every packet
//   DropSummary(c)   // "36 frames: 2 rows; 34 dropped: checksum 34 (first: expected 5A, found 3C)"
//   DropReason(PacketDrop::Filter, 2, {})   // "filtered (rule 2)"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "parser/packet_pipeline.h"

namespace vorlane::parser {

inline constexpr std::size_t kDropKinds = static_cast<std::size_t>(PacketDrop::Expired) + 1;

// The reason's word: "checksum", "too short", "filtered", ...; empty for None.
std::string_view DropWord(PacketDrop drop);
// The word with what only this packet tells: "checksum (expected 5A, found
// 3C)" ("checksum in the trailer (...)" for a value after the end sign),
// "filtered (rule 2)"; the plain word for the others.
std::string DropReason(PacketDrop drop, int filterRule, const ChecksumResult& checksum);
// Bytes dropped that were no packet (before a start sign, lost to a full
// buffer): counted in bytes, not in frames.
bool DropsBytes(PacketDrop drop);

struct DropCounts {
  uint64_t rows = 0;
  std::array<uint64_t, kDropKinds> frames{};  // by reason; [None] unused
  std::array<uint64_t, kDropKinds> bytes{};   // of the byte drops
  std::vector<std::pair<int, uint64_t>> filterRules;  // rule line, packets; by rule
  std::string checksumExpected, checksumFound;       // of the first failure

  void Add(const PacketOutcome& out);
  void Merge(const DropCounts& other);
  uint64_t Frames() const;   // rows and dropped frames
  uint64_t Dropped() const;  // dropped frames
  bool Empty() const;        // nothing counted at all
};

// One line for a summary, as above; reasons in the order of PacketDrop,
// each only when it happened; the byte drops after "; ".
std::string DropSummary(const DropCounts& counts);
// One line for a dropped packet: "dropped: checksum (expected 5A, found 3C): #02ID=07...";
// the packet's text in #XX codes, at most `maxText` bytes of it.
std::string DropLine(const PacketOutcome& out, std::size_t maxText = 80);

// The counts as "NAME=VALUE" lines, CR LF after each:
//   frames=36  rows=2  dropped=34  checksum=34  checksum-first=expected 5A, found 3C
//   filtered=3  filtered-rule-2=3  before-start-bytes=12  sign-timeout=1  sign-timeout-bytes=40
// frames, rows and dropped always; a reason only when it happened.
std::string DropCountsText(const DropCounts& counts);

}  // namespace vorlane::parser
