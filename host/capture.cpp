/*
 * Turns a file into chunks of bytes with due times, and converts bytes to and from the capture
 * notation. The FilePlayer constructor looks at the first bytes: a raw file stays open and Next
 * reads it bit by bit, while a capture is read, parsed and planned in full before the first Next.
 * Whether raw_ is set decides which path Next takes. ParseCapture and WriteCapture rely on the
 * byte codes to keep a piece on one line.
 */
#include "capture.h"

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

// A file shorter than the magic gives a shorter substr and compares unequal. What follows the
// magic, such as the " 1" that WriteCapture adds, is not checked.
bool IsCapture(std::string_view fileStart) { return fileStart.substr(0, kCaptureMagic.size()) == kCaptureMagic; }

std::string DecodeByteCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Tested before the hex form, so "##0D" decodes to the text "#0D", not to "#" and a CR. A "#"
    // that fits neither form is kept.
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

std::vector<CaptureChunk> ParseCapture(std::string_view text, const std::string& name) {
  std::vector<CaptureChunk> out;
  std::size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    auto bad = [&](const std::string& why) {
      throw HostError(kExitSource, name + ":" + std::to_string(lineNo) + ": " + why);
    };
    if (line[0] != '+') bad("a piece starts with + and its pause in milliseconds");
    // Only the first blank separates, so a second one belongs to the bytes. Without a blank the
    // piece is a pause with no bytes.
    std::size_t blank = line.find(' ');
    std::string_view delay = line.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
    CaptureChunk c;
    auto [p, ec] = std::from_chars(delay.data(), delay.data() + delay.size(), c.delayMs);
    // The end pointer check rejects "10x", where from_chars stops early; ec catches a pause too
    // large for 32 bits.
    if (delay.empty() || ec != std::errc() || p != delay.data() + delay.size())
      bad("pause '" + std::string(delay) + "' is not a number of milliseconds");
    if (blank != std::string_view::npos) c.bytes = DecodeByteCodes(line.substr(blank + 1));
    out.push_back(std::move(c));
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

FilePlayer::FilePlayer(const SourceArg& arg) {
  auto reader = std::make_unique<io::FileReader>(arg.path);
  char head[64];
  std::size_t n = reader->Read(head, kCaptureMagic.size());
  std::string start(head, n);
  if (!IsCapture(start)) {
    if (arg.replay)
      throw HostError(kExitUsage, arg.path + " has no recorded pauses to replay (it is not a capture file)");
    total_ = reader->Size();
    rawChunk_ = arg.chunk ? arg.chunk : 4096;
    // The bytes read to look at the start begin the first chunk.
    pending_ = start;
    raw_ = std::move(reader);
    return;
  }
  std::string text = start;
  char buf[65536];
  for (;;) {
    std::size_t got = reader->Read(buf, sizeof buf);
    if (!got) break;
    text.append(buf, got);
  }
  std::vector<CaptureChunk> pieces = ParseCapture(text, arg.path);
  // A chunk size drops the pauses and the piece borders: pieces of 3 and 4 bytes with a chunk of 5
  // become 5 and 2 bytes, both due at 0.
  if (arg.chunk) {
    std::string all;
    for (const CaptureChunk& c : pieces) all += c.bytes;
    for (std::size_t i = 0; i < all.size(); i += arg.chunk) planned_.push_back({all.substr(i, arg.chunk), 0});
    total_ = all.size();
    return;
  }
  double at = 0;
  for (CaptureChunk& c : pieces) {
    // The sum stays a double and is rounded only when stored, so rounding errors do not add up:
    // three pauses of 1 ms at speed 2 are due at 1, 1 and 2.
    if (arg.replay) at += c.delayMs / arg.speed;
    total_ += c.bytes.size();
    // Replay keeps a piece without bytes as an empty chunk with its own due time.
    if (c.bytes.empty() && !arg.replay) continue;
    planned_.push_back({std::move(c.bytes), static_cast<uint64_t>(std::llround(at))});
  }
}

bool FilePlayer::Next(Chunk& out) {
  if (raw_) {
    std::string bytes = std::move(pending_);
    pending_.clear();
    // The chunk size can be smaller than the 16 bytes read for the magic check. With 5, Next hands
    // out 5, 5 and 5 of them, then the last one plus 4 fresh bytes.
    if (bytes.size() > rawChunk_) {
      pending_ = bytes.substr(rawChunk_);
      bytes.resize(rawChunk_);
    }
    // Read may return less than asked, so the loop fills the chunk until Read gives 0; only the
    // last chunk can be short.
    while (bytes.size() < rawChunk_) {
      std::string buf(rawChunk_ - bytes.size(), '\0');
      std::size_t got = raw_->Read(buf.data(), buf.size());
      if (!got) break;
      bytes.append(buf.data(), got);
    }
    if (bytes.empty()) return false;
    out = {std::move(bytes), 0};
    return true;
  }
  if (next_ >= planned_.size()) return false;
  out = std::move(planned_[next_++]);
  return true;
}

}  // namespace vlhost
