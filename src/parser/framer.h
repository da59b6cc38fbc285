// Cutting packets out of a client's byte buffer between a start and an end
// sign.  Pure framing: what happens to a packet is the caller's callback.
//
//   PlainSign end("\r");
//   FrameSignMode(client, /*start=*/nullptr, &end, now, scratch,
//                 [&](std::string_view body) { ... complete the packet ... });
//
// The callback sees the client's MatchedStartSign / MatchedEndSign /
// MatchedTrailer for the packet; it may throw, and the packet's bytes are
// consumed all the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "parser/regex.h"
#include "parser/client_state.h"

namespace vorlane::parser {

enum class SignSearch { Found, NotFound, Failed };

// A start or end sign.
class SignMatcher {
 public:
  virtual ~SignMatcher() = default;
  // First occurrence in data[0, n): its offset and the matched text.  A
  // pattern never matches empty text (that would complete empty packets
  // without consuming anything).  Failed: the regular expression engine
  // gave up (match, depth or heap limit), the reason in scratch.Error().
  // `scratch` takes a pattern's search (one per concurrent caller).
  virtual SignSearch Find(const unsigned char* data, std::size_t n, std::size_t& offset,
                          std::string& matched, RegexMatch& scratch) const = 0;
  // The sign as configured (a pattern's text), for log lines.
  virtual std::string_view Text() const = 0;
  // While a start sign is awaited the buffer is cut to this many bytes.
  virtual std::size_t KeepWhileWaiting() const = 0;
  // The text a plain end sign reports even when it was not found.
  virtual const std::string* FixedText() const { return nullptr; }
};

class PlainSign final : public SignMatcher {
 public:
  explicit PlainSign(std::string bytes) : bytes_(std::move(bytes)) {}
  SignSearch Find(const unsigned char* data, std::size_t n, std::size_t& offset, std::string& matched,
                  RegexMatch& scratch) const override;
  std::string_view Text() const override { return bytes_; }
  std::size_t KeepWhileWaiting() const override { return bytes_.size(); }
  const std::string* FixedText() const override { return &bytes_; }

 private:
  std::string bytes_;
};

// A regular-expression sign keeps at most this much while it is awaited.
inline constexpr std::size_t kPatternSignWindow = 4096;

// A sign given as a regular expression (caseless, dot-all).  A pattern that
// does not compile finds nothing; a search the engine gives up on fails.
class PatternSign final : public SignMatcher {
 public:
  explicit PatternSign(std::string_view pattern) : pattern_(pattern), regex_(pattern, kRegexParsing) {}
  SignSearch Find(const unsigned char* data, std::size_t n, std::size_t& offset, std::string& matched,
                  RegexMatch& scratch) const override;
  std::string_view Text() const override { return pattern_; }
  std::size_t KeepWhileWaiting() const override { return kPatternSignWindow; }
  const Regex& Compiled() const { return regex_; }

 private:
  std::string pattern_;
  Regex regex_;
};

using PacketCallback = std::function<void(std::string_view body)>;
// Bytes dropped because a further start sign restarted the packet: the
// earlier start sign as matched and what followed it.
using RestartCallback = std::function<void(std::string_view dropped)>;
// Bytes cut from the buffer while a start sign is awaited: no packet's.
using DiscardCallback = std::function<void(std::size_t bytes)>;
// A sign search the engine gave up on, with the engine's message.
using SignFailureCallback = std::function<void(const SignMatcher& sign, std::string_view failure)>;

// Runs the sign-mode loop on the client's buffer (holding its lock) until no
// complete packet is left.  `start` or `end` may be null: without an end sign
// nothing is ever completed.  A failed sign search drops the bytes it
// searched (they would fail again on every call) and resets the assembly;
// onFailure reports it.  The bytes consumed leave the buffer when the loop
// ends, all at once; a callback must not read the buffer itself.
// With restartAtStart, a start sign found while the end sign is awaited (before
// the end sign, or anywhere in a packet still open) begins the packet anew
// there; onRestart gets what that drops.  With trailerBytes > 0 a packet
// is complete only once that many bytes follow its end sign; they go to
// MatchedTrailer.  onDiscard hears of the bytes before a start sign that
// leave the buffer (each byte once).
void FrameSignMode(parser::ClientState& client, const SignMatcher* start,
                   const SignMatcher* end, uint32_t now, RegexMatch& scratch,
                   const PacketCallback& onPacket, const SignFailureCallback& onFailure = {},
                   bool restartAtStart = false, const RestartCallback& onRestart = {},
                   std::size_t trailerBytes = 0, const DiscardCallback& onDiscard = {});

// Drops a partial packet that has waited longer than timeoutMs since it
// began; 0 means no limit.  Call it before appending newly received bytes.
// Returns true when something was dropped.
bool ExpireStalePartial(parser::ClientState& client, bool hasStartSign, uint32_t timeoutMs,
                        uint32_t now);

// Notes when a partial packet begins, for ExpireStalePartial: call it after
// appending, with the buffer's size before the append.
void NoteArrival(parser::ClientState& client, std::size_t sizeBefore, bool hasStartSign,
                 uint32_t now);

}  // namespace vorlane::parser
