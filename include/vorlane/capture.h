/*
 * Vorlane captures: what a device sent, piece by piece, with the pause
 * before each piece, as a text file that hosts replay and the module's
 * Preview page loads.
 *
 *   ;vorlane-capture 1
 *   ; comment lines start with ";", blank lines are skipped
 *   +0 T=21.53;H=40.1#0D
 *   +1000 T=21.55;H=40.0#0D
 *   +250
 *
 * A piece is "+", the pause in milliseconds, then (after one blank) its
 * bytes in the "#XX" byte-code notation: "##" is "#", "#" and two hex
 * digits are that byte, every other character stands for itself.  A piece
 * without bytes ("+250", or "+250 ") is a pause alone.  Lines end in LF or
 * CR LF.
 *
 *   std::vector<vorlane::capture::Piece> p = vorlane::capture::Read(text);
 *   std::string text = vorlane::capture::Write(p);
 *
 * The one reader and writer of the format for the module (Preview, the
 * suggestion), the host, the simulator and the benchmark.  It is C++ and
 * header-only, beside the C contract in sdk.h: the module and the host each
 * stand on include/vorlane alone and link nothing of each other, so a
 * source file here would need a library of its own that both link.
 */
#ifndef VORLANE_CAPTURE_H
#define VORLANE_CAPTURE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::capture {

inline constexpr std::string_view kMagic = ";vorlane-capture";
inline constexpr std::string_view kHeader = ";vorlane-capture 1";
// The longest pause a writer puts on one line (nine digits); a longer
// silence is written as pieces without bytes before the bytes.
inline constexpr uint32_t kMaxPauseMs = 999'999'999;

// A recording marks where its device went away with a comment line of its
// own, ";!outage WHY": a host's replay drops the unfinished packet there,
// as the live run did; every other reader skips it as a comment.
inline constexpr std::string_view kOutageMarker = ";!outage";

struct Piece {
  uint32_t pauseMs = 0;  // before this piece
  std::string bytes;
};

namespace detail {

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace detail

// "#0D" -> CR, "##" -> "#", anything else (a "#" without two hex digits
// too) as it is; read left to right.
inline std::string DecodeByteCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#' && i + 1 < text.size() && text[i + 1] == '#') {
      out.push_back('#');
      ++i;
      continue;
    }
    if (c == '#' && i + 2 < text.size()) {
      const int hi = detail::HexDigit(text[i + 1]), lo = detail::HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

// Bytes as text that DecodeByteCodes reads back exactly: "#" as "##",
// codes below 32, 127 and above as "#XX", the rest (the blank too) as it is.
inline std::string EncodeByteCodes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '#') {
      out += "##";
    } else if (c < 32 || c >= 127) {
      out += '#';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

inline bool IsCapture(std::string_view text) { return text.substr(0, kMagic.size()) == kMagic; }

enum class LineKind { Piece, Skip, Bad };

// One line, without its LF (a CR before it is dropped): Skip for a comment
// or blank line, Bad (with the reason in why, when given) for a line that
// is no piece, else the piece in out.
inline LineKind ReadLine(std::string_view line, Piece& out, std::string* why = nullptr) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == ';') return LineKind::Skip;
  auto bad = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return LineKind::Bad;
  };
  if (line.front() != '+') return bad("a piece starts with + and its pause in milliseconds");
  const std::size_t blank = line.find(' ');
  const std::string_view pause = line.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
  uint64_t ms = 0;
  for (char c : pause) {
    if (c < '0' || c > '9' || ms > UINT32_MAX) break;
    ms = ms * 10 + static_cast<unsigned>(c - '0');
  }
  const bool digits = !pause.empty() && pause.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits || ms > UINT32_MAX) return bad("pause '" + std::string(pause) + "' is not a number of milliseconds");
  out.pauseMs = static_cast<uint32_t>(ms);
  out.bytes = blank == std::string_view::npos ? std::string() : DecodeByteCodes(line.substr(blank + 1));
  return LineKind::Piece;
}

// Calls f(line, number) for each line of the text, without its LF, the
// number from 1.
template <typename F>
void EachLine(std::string_view text, F&& f) {
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(start, end - start), ++number);
    start = end + 1;
  }
}

// Every piece of a capture text; the numbers (from 1) of lines that are no
// piece go to badLines, when given, and are left out.
inline std::vector<Piece> Read(std::string_view text, std::vector<int>* badLines = nullptr) {
  std::vector<Piece> pieces;
  EachLine(text, [&](std::string_view line, int number) {
    Piece p;
    const LineKind kind = ReadLine(line, p);
    if (kind == LineKind::Piece) pieces.push_back(std::move(p));
    else if (kind == LineKind::Bad && badLines) badLines->push_back(number);
  });
  return pieces;
}

// The first line, and a comment line (line breaks in it become blanks)
// when comment is not empty.
inline std::string Header(std::string_view comment = {}, std::string_view eol = "\n") {
  std::string out(kHeader);
  out += eol;
  if (comment.empty()) return out;
  out += "; ";
  for (char c : comment) out += c == '\r' || c == '\n' ? ' ' : c;
  out += eol;
  return out;
}

// The lines of one piece.  A blank at the end of a line is written "#20",
// as editors drop it.
inline void AppendPiece(std::string& out, uint64_t pauseMs, std::string_view bytes, std::string_view eol = "\n") {
  for (; pauseMs > kMaxPauseMs; pauseMs -= kMaxPauseMs) (out += '+') += std::to_string(kMaxPauseMs) += eol;
  (out += '+') += std::to_string(pauseMs);
  if (!bytes.empty()) {
    out += ' ';
    const bool blankAtEnd = bytes.back() == ' ';
    out += EncodeByteCodes(blankAtEnd ? bytes.substr(0, bytes.size() - 1) : bytes);
    if (blankAtEnd) out += "#20";
  }
  out += eol;
}

inline std::string Write(const std::vector<Piece>& pieces, std::string_view comment = {}) {
  std::string out = Header(comment);
  for (const Piece& p : pieces) AppendPiece(out, p.pauseMs, p.bytes);
  return out;
}

}  // namespace vorlane::capture

#endif /* VORLANE_CAPTURE_H */
