// Files the host feeds: raw byte files, and captures (<vorlane/capture.h>,
// the format's one reader and writer) — text files that keep what a device
// sent, piece by piece, with the pause before each piece.  FilePlayer turns
// either kind of file into the chunks of the data calls:
//
//   FilePlayer p(arg);                   // a --file source [--replay|--chunk N]
//   Chunk c;
//   while (p.Next(c)) feed(c.bytes) at start + c.dueMs;
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vorlane/capture.h>

#include "io/host_io.h"
#include "sources/source_arg.h"

namespace vlhost {

using CaptureChunk = vorlane::capture::Piece;
using vorlane::capture::DecodeByteCodes;
using vorlane::capture::EncodeByteCodes;
using vorlane::capture::IsCapture;
using vorlane::capture::kMagic;
using vorlane::capture::kOutageMarker;

// Every piece; HostError(kExitSource) "NAME:LINE: ..." for a line that is
// not a piece.
std::vector<CaptureChunk> ParseCapture(std::string_view text, const std::string& name);
// One line of a capture (without its line end): false for a comment or a
// blank line, HostError as ParseCapture for a line that is not a piece.
bool ParseCaptureLine(std::string_view line, const std::string& name, int lineNo, CaptureChunk& out);
// The pauses of a capture that are longer than timeoutMs as recorded but
// not any more at `speed` (--replay --speed): in timeout mode the packets
// they separate run together.
std::size_t PausesMergedAtSpeed(const std::vector<CaptureChunk>& chunks, double speed, uint32_t timeoutMs);
// A file as the module's commands take a sample ("SAMPLE"): a capture as it
// is, raw bytes in the "#XX" notation.  HostError(kExitUsage) for a file that
// cannot be read, is empty or is a capture with a bad line or no bytes.
std::string SampleText(const std::string& path);

struct Chunk {
  std::string bytes;
  uint64_t dueMs = 0;  // from the start of feeding
  bool outage = false;  // no bytes: the recorded device went away here
};

// Files are read as they are fed, a capture line by line (a very long
// piece line in parts of 64 KiB, at the time of the line), so memory stays
// flat whatever the file's size.
class FilePlayer {
 public:
  // Opens the file (HostError(kExitSource) when it cannot be read,
  // HostError(kExitUsage) for --replay on a file that is not a capture).
  explicit FilePlayer(const SourceArg& entry);
  // HostError(kExitSource) for a capture line that is not a piece.
  bool Next(Chunk& out);
  // Bytes of a raw file; of a capture, the size of the file.
  uint64_t TotalBytes() const { return total_; }

 private:
  bool NextLine(std::string_view& line);
  bool NextPiece(CaptureChunk& piece);
  // Keeps the unread text and appends the next block; false at the end.
  bool ReadMore();
  void StartLongLine();
  bool LongLinePart(CaptureChunk& piece);

  std::unique_ptr<io::FileReader> reader_;
  bool capture_ = false;
  std::size_t chunk_ = 0;  // raw: bytes per chunk; capture: 0 = as recorded
  std::string pending_;    // bytes read but not yet fed
  std::size_t pendingAt_ = 0;
  // Captures: text read but not yet parsed.
  std::string text_;
  std::size_t textAt_ = 0;
  bool textEnd_ = false;
  int lineNo_ = 0;
  // A line too long to hold whole, read part by part.
  enum class LongLine { None, Comment, Piece } longLine_ = LongLine::None;
  uint32_t longPauseMs_ = 0;  // the pause before its first part
  bool outageNext_ = false;   // fixed chunks: an outage follows the bytes held
  bool pieceIsOutage_ = false;  // what NextPiece gave is an outage mark
  std::string name_;
  bool replay_ = false;
  double speed_ = 1.0;
  double at_ = 0;
  uint64_t total_ = 0;
};

}  // namespace vlhost
