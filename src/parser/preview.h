// What a configuration does to sample data: the packets the module would
// cut from it, why each one was dropped or the row it gives, and the log
// lines a data call would write.  The configuration is compiled with
// BuildRuntime and the bytes go through ReceiveBytes / CompleteQueued, the
// very functions a data call and the timeout-mode timer use, on a client of
// the run's own; nothing here touches the module's configuration, logs or
// does I/O.
//
//   parser::PreviewRun run(cfg, captions, parser::DecodeByteCodes("A1#0DERR#0D"));
//   while (!run.Step(64 * 1024)) { ... let the dialog breathe ... }
//   for (const parser::PreviewPacket& p : run.Packets()) ...
//
// Time.  Plain sample text ("#XX" codes) is taken as bytes that arrive at
// one instant, the tick kPreviewStartTick (a module that has run for a day,
// so the first packet passes a minimal interval), in pieces of
// kPreviewPiece bytes as a host hands a serial port's data over: with a
// minimal interval only the first packet passes, and in timeout mode the
// whole sample (at most the last 65535 bytes the client's buffer keeps) is
// one packet, completed by the pause after it.  A capture text (first line
// ";vorlane-capture 1", then lines "+PAUSE_MS BYTES" in the "#XX" notation,
// as the host records and replays them) gives its pieces with their pauses:
// each piece is one data call at the start tick plus the pauses so far, and
// in timeout mode a pause longer than the split timeout completes the packet
// then, as the module's timer would (one tick of the timer, 20 ms, earlier
// at most).
// A run works in slices (Step) so a large capture never blocks the dialog;
// dropping the run or Cancel stops it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorlane/capture.h"

#include "parser/apply_config.h"
#include "parser/drop_counts.h"
#include "parser/packet_pipeline.h"

namespace vorlane::config {
class DataSourceSettings;
}

namespace vorlane::parser {

inline constexpr uint32_t kPreviewStartTick = 86400000;
inline constexpr std::size_t kPreviewPiece = 4096;

// One data call's bytes and the pause before it.
using PreviewPiece = capture::Piece;

// The sample text as pieces: a capture's, or plain "#XX" text's (at one
// instant).  `badLines` gets the numbers (from 1) of capture lines that are
// no piece; they are left out.
std::vector<PreviewPiece> PreviewSample(std::string_view text, std::vector<int>* badLines = nullptr);
// Raw bytes as a capture text that arrives at one instant: a piece a line,
// ended after each LF or at 64 bytes, so an editor's lines stay short (a
// megabyte on one line brings an edit control to a crawl).
std::string CaptureText(std::string_view bytes);

struct PreviewValue {
  std::string name;
  std::string value;  // as text; dates as "YYYY-MM-DD HH:MM:SS"
  std::string kind;   // the variant's kind: "Double", "OleStr", "Date", ...
  // The item's data type as configured ("String", "Float", ...); empty for
  // the standard values.
  std::string type;
  bool standard = false;  // one of the standard values every row starts with
};

// A packet, or (drop Restarted) the bytes a further start sign cut off, or
// (drop Expired) an unfinished packet the sign timeout dropped.
struct PreviewPacket {
  std::size_t number = 0;  // from 1, in order of completion; 0 for the two above
  std::string text;        // what filters and items saw (or would have)
  bool accepted = false;
  PacketDrop drop = PacketDrop::None;
  int filterRule = 0;              // Filter: the deciding rule's line, from 1
  std::string checksumExpected, checksumFound;  // Checksum: computed, carried
  bool checksumInTrailer = false;               // Checksum: looked for after the end sign
  std::size_t bytes = 0;           // Expired: the bytes dropped
  std::vector<PreviewValue> row;   // accepted packets only, "$NEW_ROW$" left out
  std::vector<std::string> log;    // the level-0 lines this packet writes
  std::vector<std::string> notes;  // why items took their defaults (PacketOutcome::notes)
};

struct PreviewCounts {
  std::size_t packets = 0, accepted = 0;
  std::size_t byLength = 0, byInterval = 0, byFilter = 0;
  std::size_t byBounds = 0, byChecksum = 0;  // minimum or maximum length; checksum
  std::size_t restarts = 0;  // bytes cut off by a further start sign (no packet)
  std::size_t expired = 0;   // unfinished packets the sign timeout dropped
  std::size_t logLines = 0;
};

class PreviewRun {
 public:
  // Details are kept for the first `keepPackets` packets; the counts cover all.
  PreviewRun(const config::DataSourceSettings& cfg, const MessageCaptions& captions, std::vector<PreviewPiece> pieces,
             std::size_t keepPackets = 1000);
  // Bytes arriving at one instant.
  PreviewRun(const config::DataSourceSettings& cfg, const MessageCaptions& captions, std::string bytes,
             std::size_t keepPackets = 1000);
  ~PreviewRun();
  PreviewRun(const PreviewRun&) = delete;
  PreviewRun& operator=(const PreviewRun&) = delete;

  // Feeds about `budget` more bytes (whole pieces, at least one); true once
  // every byte has been processed or the run was cancelled.
  bool Step(std::size_t budget);
  bool Done() const { return done_; }
  // Safe from any thread; the next Step ends the run.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

  const std::vector<PreviewPacket>& Packets() const { return packets_; }
  const PreviewCounts& Counts() const { return counts_; }
  // The compiled configuration the run uses.
  const ParserRuntime& Runtime() const { return *rt_; }
  // The same counted as a data source counts its drops (drop_counts.h).
  const DropCounts& Drops() const { return drops_; }
  // Lines not tied to one packet: compiling the configuration, a sign the
  // regular expression engine gave up on.
  const std::vector<std::string>& Log() const { return log_; }
  std::size_t BytesTotal() const { return total_; }
  std::size_t BytesDone() const { return fed_; }
  // Bytes left in the buffer once done: a packet still waiting for its end.
  std::size_t Pending() const;

 private:
  struct Rows;
  void Record(const PacketOutcome& out);
  // The configured data type of the item of that name.
  std::string ItemTypeName(std::string_view name) const;
  // Timeout mode: the queued bytes as one packet, the pause after them.
  void CompletePaused();

  std::shared_ptr<const ParserRuntime> rt_;
  std::unique_ptr<parser::ClientState> client_;
  std::unique_ptr<Rows> rows_;
  PacketScratch scratch_;
  SourceIdentity source_;
  std::vector<PreviewPiece> pieces_;
  std::size_t next_ = 0;     // the next piece to feed
  uint32_t elapsed_ = 0;     // the pauses so far, ms
  std::size_t total_ = 0;
  std::size_t fed_ = 0;
  std::size_t attributed_ = 0;  // lines of this piece's packets
  std::size_t keep_;
  bool done_ = false;
  std::atomic<bool> cancelled_{false};
  std::vector<PreviewPacket> packets_;
  PreviewCounts counts_;
  DropCounts drops_;
  std::vector<std::string> log_;
};

// A row value as the preview shows it: sdk::VariantToText, dates as
// "YYYY-MM-DD HH:MM:SS" (".mmm" when there are milliseconds).
std::string PreviewValueText(const VlVariant& v);
// The kind of a variant as the preview names it.
std::string VariantKindName(uint16_t vt);

}  // namespace vorlane::parser
