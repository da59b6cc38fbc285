/*
 * Tallies what became of each packet and renders the tally as text. Add sorts one outcome into
 * rows, frames or bytes, Merge joins two tallies, and the text functions read the sums without
 * changing them. One table indexed by PacketDrop supplies the wording for both the readable
 * summary and the NAME=VALUE lines, so the array positions in DropCounts and the table rows have
 * to agree.
 */
#include "parser/drop_counts.h"

#include <algorithm>

#include "parser/byte_codes.h"

namespace vorlane::parser {

namespace {

constexpr std::size_t Index(PacketDrop d) { return static_cast<std::size_t>(d); }

// The words, and the names of the counts text, by PacketDrop.
struct DropNames {
  std::string_view word, name;
};
// Rows stand in the order of PacketDrop, since they are looked up by its number. A reason inserted
// in the enum needs its row at the same place, or every later reason gets its neighbour's words.
// The first row is empty because None is no reason.
constexpr DropNames kNames[kDropKinds] = {
    {"", ""},
    {"control length", "control-length"},
    {"minimal interval", "minimal-interval"},
    {"filtered", "filtered"},
    {"restarted at a start sign", "restarted"},
    {"too short", "too-short"},
    {"too long", "too-long"},
    {"checksum", "checksum"},
    {"before a start sign", "before-start"},
    {"buffer overflow", "overflow"},
    {"sign timeout", "sign-timeout"},
};

constexpr std::string_view kFilterRuleName = "filtered-rule-";
constexpr std::string_view kChecksumFirstName = "checksum-first";
constexpr std::string_view kBytesSuffix = "-bytes";

}  // namespace

// The range check keeps a value outside the enum from reading past the table; it gets the empty
// word, as None does.
std::string_view DropWord(PacketDrop drop) { return Index(drop) < kDropKinds ? kNames[Index(drop)].word : ""; }

bool DropsBytes(PacketDrop drop) { return drop == PacketDrop::BeforeStart || drop == PacketDrop::Overflow; }

std::string DropReason(PacketDrop drop, int filterRule, const ChecksumResult& checksum) {
  std::string out(DropWord(drop));
  if (drop == PacketDrop::Filter) out += " (rule " + std::to_string(filterRule) + ")";
  if (drop == PacketDrop::Checksum)
    out += std::string(checksum.inTrailer ? " in the trailer" : "") + " (expected " + checksum.expected + ", found " +
           checksum.found + ")";
  return out;
}

// Adds one outcome. An accepted packet touches only rows, so its bytes are not recorded.
void DropCounts::Add(const PacketOutcome& out) {
  if (out.accepted) {
    ++rows;
    return;
  }
  const std::size_t i = Index(out.drop);
  // Past this point i is a valid index other than None, which the array accesses below rely on.
  if (out.drop == PacketDrop::None || i >= kDropKinds) return;
  // Bytes are added before the byte-drop test, so a reason that counts frames can carry bytes too:
  // a sign timeout of 40 bytes adds 1 to frames and 40 to bytes.
  bytes[i] += out.bytes;
  if (DropsBytes(out.drop)) return;
  ++frames[i];
  // The count was just raised, so 1 means this is the first checksum failure; later ones leave the
  // kept pair alone.
  if (out.drop == PacketDrop::Checksum && frames[i] == 1) {
    checksumExpected = out.checksum.expected;
    checksumFound = out.checksum.found;
  }
  if (out.drop == PacketDrop::Filter) {
    // The list stays sorted by rule number, which the binary search needs. Insertion may move the
    // storage, so the iterator is taken anew from insert before the count is raised.
    auto at = std::lower_bound(filterRules.begin(), filterRules.end(), out.filterRule,
                               [](const std::pair<int, uint64_t>& p, int rule) { return p.first < rule; });
    if (at == filterRules.end() || at->first != out.filterRule) at = filterRules.insert(at, {out.filterRule, 0});
    ++at->second;
  }
}

void DropCounts::Merge(const DropCounts& other) {
  const std::size_t checksum = Index(PacketDrop::Checksum);
  // Has to run before the sums below: once the other side's frames are added, a tally without
  // failures of its own could no longer be told apart. If both sides have failures, this one's
  // pair stays.
  if (frames[checksum] == 0 && other.frames[checksum] > 0) {
    checksumExpected = other.checksumExpected;
    checksumFound = other.checksumFound;
  }
  rows += other.rows;
  for (std::size_t i = 0; i < kDropKinds; ++i) {
    frames[i] += other.frames[i];
    bytes[i] += other.bytes[i];
  }
  for (const auto& [rule, n] : other.filterRules) {
    auto at = std::lower_bound(filterRules.begin(), filterRules.end(), rule,
                               [](const std::pair<int, uint64_t>& p, int r) { return p.first < r; });
    if (at == filterRules.end() || at->first != rule) at = filterRules.insert(at, {rule, 0});
    at->second += n;
  }
}

uint64_t DropCounts::Dropped() const {
  uint64_t n = 0;
  // Starts at 1 to pass over None. Byte drops add nothing here, as Add leaves their frames at 0.
  for (std::size_t i = 1; i < kDropKinds; ++i) n += frames[i];
  return n;
}

uint64_t DropCounts::Frames() const { return rows + Dropped(); }

bool DropCounts::Empty() const {
  // Bytes are tested separately because stray bytes before a start sign leave Frames() at 0.
  return Frames() == 0 && std::all_of(bytes.begin(), bytes.end(), [](uint64_t n) { return n == 0; });
}

std::string DropSummary(const DropCounts& c) {
  std::string out = std::to_string(c.Frames()) + " frame" + (c.Frames() == 1 ? "" : "s") + ": " +
                    std::to_string(c.rows) + " row" + (c.rows == 1 ? "" : "s");
  if (c.Dropped() > 0) {
    out += "; " + std::to_string(c.Dropped()) + " dropped:";
    bool first = true;
    for (std::size_t i = 1; i < kDropKinds; ++i) {
      if (c.frames[i] == 0) continue;
      out += first ? " " : ", ";
      first = false;
      out += std::string(kNames[i].word) + " " + std::to_string(c.frames[i]);
      if (static_cast<PacketDrop>(i) == PacketDrop::Checksum)
        out += " (first: expected " + c.checksumExpected + ", found " + c.checksumFound + ")";
      if (static_cast<PacketDrop>(i) == PacketDrop::Filter) {
        out += " (";
        for (std::size_t r = 0; r < c.filterRules.size(); ++r)
          out += (r ? ", rule " : "rule ") + std::to_string(c.filterRules[r].first) + ": " +
                 std::to_string(c.filterRules[r].second);
        out += ")";
      }
    }
  }
  // Only the two pure byte drops are named here. With 12 bytes before a start sign and nothing
  // else, the result is "0 frames: 0 rows; 12 bytes before a start sign".
  for (PacketDrop d : {PacketDrop::BeforeStart, PacketDrop::Overflow})
    if (uint64_t n = c.bytes[Index(d)]) out += "; " + std::to_string(n) + (n == 1 ? " byte " : " bytes ") + std::string(DropWord(d));
  return out;
}

std::string DropLine(const PacketOutcome& out, std::size_t maxText) {
  std::string line = "dropped: " + DropReason(out.drop, out.filterRule, out.checksum);
  if (out.bytes > 0) line += ": " + std::to_string(out.bytes) + " bytes";
  if (!out.text.empty()) {
    // The cut is made before encoding, so maxText limits packet bytes and the encoded line can be
    // longer.
    line += ": " + EncodeByteCodes(out.text.substr(0, maxText));
    if (out.text.size() > maxText) line += "...";
  }
  return line;
}

std::string DropCountsText(const DropCounts& c) {
  std::string out;
  auto line = [&out](std::string_view name, const std::string& value) {
    out.append(name).append("=").append(value).append("\r\n");
  };
  line("frames", std::to_string(c.Frames()));
  line("rows", std::to_string(c.rows));
  line("dropped", std::to_string(c.Dropped()));
  // Frames and bytes are tested independently, so a reason can give two lines, one, or none.
  for (std::size_t i = 1; i < kDropKinds; ++i) {
    if (c.frames[i]) line(kNames[i].name, std::to_string(c.frames[i]));
    if (c.bytes[i]) line(std::string(kNames[i].name) + std::string(kBytesSuffix), std::to_string(c.bytes[i]));
  }
  if (c.frames[Index(PacketDrop::Checksum)])
    line(kChecksumFirstName, "expected " + c.checksumExpected + ", found " + c.checksumFound);
  for (const auto& [rule, n] : c.filterRules) line(std::string(kFilterRuleName) + std::to_string(rule), std::to_string(n));
  return out;
}

}  // namespace vorlane::parser
