#include "sources/capture.h"

#include <algorithm>
#include <cmath>

namespace vlhost {

namespace {

// A piece line longer than this is decoded as it is read, a block at a
// time, so memory stays flat even for a capture that is one line.
constexpr std::size_t kLongLine = 1u << 16;

// Decodes the start of text up to a place where no "#XX" code is cut: a
// "#" without its two characters after it, or a CR that may be the line's
// end, is left for later unless `final`.  Returns the characters used.
std::size_t DecodeByteCodesPart(std::string_view text, bool final, std::string& out) {
  using vorlane::capture::detail::HexDigit;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (!final && ((c == '#' && i + 2 >= text.size()) || (c == '\r' && i + 1 == text.size()))) break;
    // As DecodeByteCodes reads it, left to right.
    if (c == '#' && i + 1 < text.size() && text[i + 1] == '#') {
      out.push_back('#');
      ++i;
    } else if (c == '#' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return i;
}

}  // namespace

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

FilePlayer::FilePlayer(const SourceArg& arg) {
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
    // A line too long to hold whole is read in parts (StartLongLine).
    if (text_.size() - textAt_ > kLongLine) return false;
    // Keep only the unfinished line, then read on.
    ReadMore();
  }
}

bool FilePlayer::ReadMore() {
  text_.erase(0, textAt_);
  textAt_ = 0;
  char buf[65536];
  std::size_t got = reader_->Read(buf, sizeof buf);
  if (!got) textEnd_ = true;
  text_.append(buf, got);
  return got > 0;
}

bool FilePlayer::NextPiece(CaptureChunk& piece) {
  pieceIsOutage_ = false;
  for (;;) {
    if (longLine_ != LongLine::None) {
      if (LongLinePart(piece)) return true;
      continue;
    }
    std::string_view line;
    if (NextLine(line)) {
      if (line.substr(0, kOutageMarker.size()) == kOutageMarker) {
        piece = {};
        pieceIsOutage_ = true;
        return true;
      }
      if (ParseCaptureLine(line, name_, lineNo_, piece)) return true;
      continue;
    }
    if (textEnd_ && textAt_ >= text_.size()) return false;
    StartLongLine();
  }
}

// The head of a line too long to hold: a comment is skipped as it is read;
// a piece's pause is read and its bytes follow part by part.
void FilePlayer::StartLongLine() {
  ++lineNo_;
  std::string_view head = std::string_view(text_).substr(textAt_);
  if (head.front() == ';') {
    longLine_ = LongLine::Comment;
    return;
  }
  std::size_t blank = head.find(' ');
  if (blank == std::string_view::npos)
    throw HostError(kExitSource, name_ + ":" + std::to_string(lineNo_) + ": a piece is + its pause, a blank and its bytes");
  CaptureChunk header;
  ParseCaptureLine(head.substr(0, blank), name_, lineNo_, header);
  longPauseMs_ = header.pauseMs;
  textAt_ += blank + 1;
  longLine_ = LongLine::Piece;
}

// The next part of a long line's bytes; false when the line ended without
// one (a comment, or nothing after the last part).
bool FilePlayer::LongLinePart(CaptureChunk& piece) {
  for (;;) {
    std::size_t eol = text_.find('\n', textAt_);
    bool final = eol != std::string::npos || textEnd_;
    std::size_t end = eol != std::string::npos ? eol : text_.size();
    std::string_view part = std::string_view(text_).substr(textAt_, end - textAt_);
    if (final && !part.empty() && part.back() == '\r') part.remove_suffix(1);
    if (!final && part.size() < kLongLine && ReadMore()) continue;
    piece = {};
    std::size_t used = part.size();
    if (longLine_ == LongLine::Piece) used = DecodeByteCodesPart(part, final, piece.bytes);
    textAt_ = final ? (eol == std::string::npos ? text_.size() : eol + 1) : textAt_ + used;
    if (final) longLine_ = LongLine::None;
    if (piece.bytes.empty()) {
      if (final) return false;
      continue;
    }
    piece.pauseMs = longPauseMs_;
    longPauseMs_ = 0;  // the parts after the first follow at once
    return true;
  }
}

bool FilePlayer::Next(Chunk& out) {
  if (capture_ && !chunk_) {
    CaptureChunk piece;
    while (NextPiece(piece)) {
      if (replay_) at_ += piece.pauseMs / speed_;
      if (piece.bytes.empty() && !replay_ && !pieceIsOutage_) continue;
      out = {std::move(piece.bytes), static_cast<uint64_t>(std::llround(at_)), pieceIsOutage_};
      return true;
    }
    return false;
  }
  out.outage = false;
  // Fixed chunks: of the file's bytes, or of a capture's pieces run together.
  if (pendingAt_ > 0 && pendingAt_ >= pending_.size() / 2) {
    pending_.erase(0, pendingAt_);
    pendingAt_ = 0;
  }
  if (outageNext_ && pendingAt_ >= pending_.size()) {
    // The bytes before the outage went out: now the outage.
    outageNext_ = false;
    out.bytes.clear();
    out.dueMs = 0;
    out.outage = true;
    return true;
  }
  while (pending_.size() - pendingAt_ < chunk_ && !outageNext_) {
    if (capture_) {
      CaptureChunk piece;
      if (!NextPiece(piece)) break;
      // A chunk does not run across an outage: it ends there.
      if (pieceIsOutage_) outageNext_ = true;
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
  if (n == 0) return outageNext_ ? Next(out) : false;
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
