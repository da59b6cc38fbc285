#include "sources/capture.h"

#include <charconv>
#include <cmath>

namespace vlhost {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool IsCapture(std::string_view fileStart) { return fileStart.substr(0, kCaptureMagic.size()) == kCaptureMagic; }

std::string DecodeByteCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && i + 1 < text.size() && text[i + 1] == '#') {
      out.push_back('#');
      ++i;
    } else if (text[i] == '#' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string EncodeByteCodes(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '#') {
      out += "##";
    } else if (c > 32 && c < 127) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back(' ');
    } else {
      out += '#';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  // A blank at the end of a line is easily lost by editors.
  if (!out.empty() && out.back() == ' ') out.replace(out.size() - 1, 1, "#20");
  return out;
}

bool ParseCaptureLine(std::string_view line, const std::string& name, int lineNo, CaptureChunk& c) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == ';') return false;
  auto bad = [&](const std::string& why) {
    throw HostError(kExitSource, name + ":" + std::to_string(lineNo) + ": " + why);
  };
  if (line[0] != '+') bad("a piece starts with + and its pause in milliseconds");
  std::size_t blank = line.find(' ');
  std::string_view delay = line.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
  c = {};
  auto [p, ec] = std::from_chars(delay.data(), delay.data() + delay.size(), c.delayMs);
  if (delay.empty() || ec != std::errc() || p != delay.data() + delay.size())
    bad("pause '" + std::string(delay) + "' is not a number of milliseconds");
  if (blank != std::string_view::npos) c.bytes = DecodeByteCodes(line.substr(blank + 1));
  return true;
}

std::vector<CaptureChunk> ParseCapture(std::string_view text, const std::string& name) {
  std::vector<CaptureChunk> out;
  std::size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    CaptureChunk c;
    if (ParseCaptureLine(line, name, ++lineNo, c)) out.push_back(std::move(c));
  }
  return out;
}

std::string WriteCapture(const std::vector<CaptureChunk>& chunks) {
  std::string out(kCaptureMagic);
  out += " 1\n";
  for (const CaptureChunk& c : chunks) {
    out += '+';
    out += std::to_string(c.delayMs);
    out += ' ';
    out += EncodeByteCodes(c.bytes);
    out += '\n';
  }
  return out;
}

FilePlayer::FilePlayer(const SourceSpec& arg) {
  reader_ = std::make_unique<io::FileReader>(arg.path);
  char head[64];
  std::size_t n = reader_->Read(head, kCaptureMagic.size());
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
      if (replay_) at_ += piece.delayMs / speed_;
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

}  // namespace vlhost
