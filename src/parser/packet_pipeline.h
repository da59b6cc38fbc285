// The compiled parsing state and what happens to one packet: deletion,
// translation, length check, minimal interval, filters, and the row of
// values.
//
// The state is built aside from the configuration and then swapped in whole
// (ParserRuntime behind a shared_ptr), so a packet completing on another
// thread sees the old or the new configuration, never half of each.
//
//   auto rt = std::make_shared<ParserRuntime>();   ... filled by the apply ...
//   PacketOutcome out;
//   auto scratch = pool.Acquire();
//   CompletePacket(*rt, client, body, now, identity, row, *scratch, out);
//   if (out.accepted) (client.OutputText += out.text) += kPacketSeparator;
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vorlane/sdk.h"

#include "parser/checksum.h"
#include "parser/filters.h"
#include "parser/framer.h"
#include "parser/item_extraction.h"
#include "parser/character_map.h"
#include "parser/value_types.h"
#include "parser/client_state.h"

namespace vorlane::parser {

inline constexpr std::string_view kPacketSeparator = VL_PACKET_SEPARATOR;

// Translation maps, signs, characters to delete and parser items: compiled
// together, and kept together when compiling them fails.
struct FramingUnit {
  CharacterMap tables[3];  // 0 data packets, 1 string values, 2 raw data
  std::unique_ptr<SignMatcher> start;
  std::unique_ptr<SignMatcher> end;
  std::string startSignBytes, endSignBytes;
  std::bitset<256> deleteChars;
  bool hasDeleteChars = false;
  base::ObjectList<ItemRule> items{true};
};

struct FilterUnit {
  base::ObjectList<FilterRule> rules{true};
};

// Settings the packet path reads, taken from the configuration at apply.
struct PacketSettings {
  bool splitByTime = false;
  uint32_t splitTimeoutMs = 500;
  uint32_t signTimeoutMs = 5000;
  int32_t lengthCheck = 0;  // 0 = none
  // Bounds on the full packet's length (signs included); 0 = none.
  int32_t minLength = 0, maxLength = 0;
  bool restartAtStart = false;
  ChecksumKind checksum = ChecksumKind::None;
  ChecksumPlace checksumPlace = ChecksumPlace::BeforeEndSign;
  // Bytes after the end sign that belong to the packet (0 to 4).
  std::size_t trailerBytes = 0;
  bool parseFull = false;
  int32_t minIntervalMs = 0;
  ConversionSettings conversion;
  std::string msgRegExprError{kMsgRegExprErrorCaption};
  std::string logPar{kLogParCaption};
  std::string msgCovertError{kMsgCovertErrorCaption};
};

struct ParserRuntime {
  std::shared_ptr<const FramingUnit> framing = std::make_shared<FramingUnit>();
  std::shared_ptr<const FilterUnit> filters = std::make_shared<FilterUnit>();
  PacketSettings settings;
};

// The data source a row belongs to.
struct SourceIdentity {
  int32_t id = 0;
  std::string name;
  std::string fullName;
};

// Buffers one packet's processing reuses, so the packet path allocates
// nothing it can keep.  Leased per call from a pool rather than kept per
// thread: per-thread objects with destructors would pin the library in the
// host's process until each host thread ends.
struct PacketScratch {
  std::string raw, body, translated, full;
  RegexMatch match;
  // DATE_TIME_STAMP of the packets of one lease (one data call or one timer
  // pass): the local time, read at its first accepted packet.  Reading the
  // clock per packet took a process-wide lock in the C library.
  double stamp = 0;
  bool stampTaken = false;
  // Whether packets explain what their log lines leave unsaid (out.notes).
  bool wantNotes = false;
};

class ScratchPool {
 public:
  class Lease {
   public:
    Lease(ScratchPool& pool, std::unique_ptr<PacketScratch> s) : pool_(pool), s_(std::move(s)) {}
    ~Lease() { pool_.Return(std::move(s_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PacketScratch& operator*() { return *s_; }
    PacketScratch* operator->() { return s_.get(); }

   private:
    ScratchPool& pool_;
    std::unique_ptr<PacketScratch> s_;
  };
  Lease Acquire();

 private:
  void Return(std::unique_ptr<PacketScratch> s);
  std::mutex mutex_;
  std::vector<std::unique_ptr<PacketScratch>> free_;
};

// Why a completed packet was not parsed.
// Restarted: no packet but the bytes a further start sign cut off (out.text).
// The framing's own drops come last: BeforeStart and Overflow are bytes that
// never were part of a packet (before a start sign; lost to a full client
// buffer), Expired an unfinished packet the sign timeout dropped; out.bytes
// says how many bytes.
enum class PacketDrop : uint8_t {
  None, Length, MinInterval, Filter, Restarted, TooShort, TooLong, Checksum, BeforeStart, Overflow, Expired
};

struct PacketOutcome {
  bool accepted = false;
  PacketDrop drop = PacketDrop::None;
  int filterRule = 0;  // Filter: the deciding rule's line, from 1
  ChecksumResult checksum;  // Checksum: the values computed and carried
  // What filters and items saw (or would have seen, for a dropped packet);
  // points into the scratch, valid until it completes the next packet.
  std::string_view text;
  std::size_t bytes = 0;  // BeforeStart, Overflow, Expired: the bytes dropped
  std::vector<std::string> errors;  // lines to log at level 0
  std::vector<std::string> notes;   // with scratch.wantNotes: why an item took its default
};

// Completes a packet from its body (the bytes between the signs).  An
// accepted packet adds its row to `row` (standard values, item values,
// "$NEW_ROW$"); the caller appends out.text and the separator to the
// client's output.  Conversion and pattern failures only add log lines.
// The rows of one scratch share its time stamp until stampTaken is cleared
// (a pool's lease starts with it cleared).
void CompletePacket(const ParserRuntime& rt, parser::ClientState& client,
                    std::string_view body, uint32_t now, const SourceIdentity& source,
                    VlParamsList* row, PacketScratch& scratch, PacketOutcome& out);

}  // namespace vorlane::parser
