#include "sources/capture.h"

#include <cmath>

namespace vlhost {

bool ParseCaptureLine(std::string_view line, const std::string& name, int lineNo, CaptureChunk& c) {
  std::string why;
  switch (vorlane::capture::ReadLine(line, c, &why)) {
    case vorlane::capture::LineKind::Piece: return true;
    case vorlane::capture::LineKind::Skip: return false;
    case vorlane::capture::LineKind::Bad: break;
  }
  throw HostError(kExitSource, name + ":" + std::to_string(lineNo) + ": " + why);
}

std::vector<CaptureChunk> ParseCapture(std::string_view text, const std::string& name) {
  std::vector<CaptureChunk> out;
  vorlane::capture::EachLine(text, [&](std::string_view line, int number) {
    CaptureChunk c;
    if (ParseCaptureLine(line, name, number, c)) out.push_back(std::move(c));
  });
  return out;
}

FilePlayer::FilePlayer(const SourceSpec& arg) {
  reader_ = std::make_unique<io::FileReader>(arg.path);
  char head[64];
  std::size_t n = reader_->Read(head, kMagic.size());
  std::string start(head, n);
  capture_ = IsCapture(start);
  if (!capture_ && arg.replay)
    throw HostError(kExitUsage, arg.path + " has no recorded pauses to replay (it is not a capture file)");
  total_ = reader_->Size();
  name_ = arg.path;
  replay_ = arg.replay;
  speed_ = arg.speed;
  chunk_ = arg.chunk ? arg.chunk : capture_ ? 0 : 4096;
  // The bytes read to look at the start begin the first chunk, or line.
  (capture_ ? text_ : pending_) = start;
}

bool FilePlayer::NextLine(std::string_view& line) {
  for (;;) {
    std::size_t eol = text_.find('\n', textAt_);
    if (eol != std::string::npos || textEnd_) {
      if (textAt_ >= text_.size() && eol == std::string::npos) return false;
      std::size_t end = eol == std::string::npos ? text_.size() : eol;
      line = std::string_view(text_).substr(textAt_, end - textAt_);
      textAt_ = eol == std::string::npos ? text_.size() : eol + 1;
      ++lineNo_;
      return true;
    }
    // Keep only the unfinished line, then read on.
    text_.erase(0, textAt_);
    textAt_ = 0;
    char buf[65536];
    std::size_t got = reader_->Read(buf, sizeof buf);
    if (!got) textEnd_ = true;
    text_.append(buf, got);
  }
}

bool FilePlayer::NextPiece(CaptureChunk& piece) {
  std::string_view line;
  while (NextLine(line))
    if (ParseCaptureLine(line, name_, lineNo_, piece)) return true;
  return false;
}

bool FilePlayer::Next(Chunk& out) {
  if (capture_ && !chunk_) {
    CaptureChunk piece;
    while (NextPiece(piece)) {
      if (replay_) at_ += piece.pauseMs / speed_;
      if (piece.bytes.empty() && !replay_) continue;
      out = {std::move(piece.bytes), static_cast<uint64_t>(std::llround(at_))};
      return true;
    }
    return false;
  }
  // Fixed chunks: of the file's bytes, or of a capture's pieces run together.
  if (pendingAt_ > 0 && pendingAt_ >= pending_.size() / 2) {
    pending_.erase(0, pendingAt_);
    pendingAt_ = 0;
  }
  while (pending_.size() - pendingAt_ < chunk_) {
    if (capture_) {
      CaptureChunk piece;
      if (!NextPiece(piece)) break;
      pending_ += piece.bytes;
      continue;
    }
    std::size_t want = std::min<std::size_t>(chunk_ - (pending_.size() - pendingAt_), 1u << 20);
    std::size_t old = pending_.size();
    pending_.resize(old + want);
    std::size_t got = reader_->Read(pending_.data() + old, want);
    pending_.resize(old + got);
    if (!got) break;
  }
  std::size_t n = std::min(chunk_, pending_.size() - pendingAt_);
  if (n == 0) return false;
  // Into the chunk's own storage: a new block of a few kilobytes per chunk
  // would make the heap sort out every small block freed since the last.
  out.bytes.assign(pending_, pendingAt_, n);
  out.dueMs = 0;
  pendingAt_ += n;
  return true;
}

std::string SampleText(const std::string& path) {
  std::string bytes;
  try {
    bytes = io::ReadWholeFile(path);
  } catch (const HostError& e) {
    throw HostError(kExitUsage, e.what());
  }
  if (bytes.empty()) throw HostError(kExitUsage, path + ": the file is empty");
  if (!IsCapture(bytes)) return EncodeByteCodes(bytes);
  try {
    if (ParseCapture(bytes, path).empty()) throw HostError(kExitUsage, path + ": the capture holds no bytes");
  } catch (const HostError& e) {
    throw HostError(kExitUsage, e.what());
  }
  return bytes;
}


std::size_t PausesMergedAtSpeed(const std::vector<CaptureChunk>& chunks, double speed, uint32_t timeoutMs) {
  std::size_t n = 0;
  for (const CaptureChunk& c : chunks)
    if (c.pauseMs > timeoutMs && c.pauseMs / speed <= timeoutMs) ++n;
  return n;
}

}  // namespace vlhost
