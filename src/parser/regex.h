// Regular expressions (PCRE2, 8-bit, single-byte texts): a pattern compiled
// once and reused, and the per-caller scratch a search writes its result to.
//
//   Regex re("T=([0-9.]+)", kRegexParsing);   // caseless, dot-all
//   RegexMatch m;                             // one per thread or per call
//   if (re.Search(packet, 0, m) == MatchStatus::Matched) {
//     std::string_view value;
//     m.Group(1, value);                      // "21.5"
//   }
//
// A Regex is immutable once constructed, so threads may share it; a
// RegexMatch is not shared.  Searches run under a match limit, a depth limit
// and a heap limit, so a pattern with catastrophic backtracking on a long
// packet fails quickly (MatchStatus::Failed) instead of hanging.  Patterns are
// JIT-compiled where PCRE2 supports it; otherwise, and whenever the JIT stack
// runs out, the interpreter does the same search.
//
// Failure messages read "<function> (<detail>): <PCRE2's text>", so the part
// after the first "): " is PCRE2's own message (RegexErrorDetail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlane::parser {

enum RegexOption : uint32_t {
  kRegexCaseless = 1u << 0,
  kRegexDotAll = 1u << 1,
  kRegexNoJit = 1u << 2,  // interpreter only
};
// Packet signs, filters and parser items.
inline constexpr uint32_t kRegexParsing = kRegexCaseless | kRegexDotAll;
// Request macros.
inline constexpr uint32_t kRegexMacros = kRegexDotAll;

// Limits of one search (PCRE2 match limit, depth limit, heap limit in KiB).
inline constexpr uint32_t kRegexMatchLimit = 1'000'000;
inline constexpr uint32_t kRegexDepthLimit = 100'000;
inline constexpr uint32_t kRegexHeapLimitKiB = 32 * 1024;
// Largest stack of a JIT search (per RegexMatch).
inline constexpr std::size_t kRegexJitStackBytes = 1024 * 1024;

enum class MatchStatus { Matched, NoMatch, Failed };

class RegexMatch;

class Regex {
 public:
  // Not compiled: every search is NoMatch.
  Regex() = default;
  Regex(std::string_view pattern, uint32_t options);
  ~Regex();
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool IsCompiled() const { return code_ != nullptr; }
  // Why compiling failed, e.g. "pcre2_compile (offset 1): missing closing
  // parenthesis"; empty when compiled.
  const std::string& Error() const { return error_; }
  // Where in the pattern compiling failed, counted from 0.
  std::size_t ErrorOffset() const { return errorOffset_; }
  bool UsesJit() const { return jit_; }
  // Number of capture groups of the pattern (0 when not compiled).
  uint32_t CaptureCount() const { return captures_; }

  // Searches subject[0, length) from startOffset.  The result is kept in
  // `match`, which refers to the subject until the next search.  A start
  // offset past the end is NoMatch.
  MatchStatus Search(const char* subject, std::size_t length, std::size_t startOffset,
                     RegexMatch& match) const;
  MatchStatus Search(std::string_view subject, std::size_t startOffset, RegexMatch& match) const {
    return Search(subject.data(), subject.size(), startOffset, match);
  }

 private:
  void Reset() noexcept;

  void* code_ = nullptr;  // pcre2_code_8
  std::string error_;
  std::size_t errorOffset_ = 0;
  uint32_t captures_ = 0;
  bool jit_ = false;
};

// The outcome of the last search: offsets of the match and of its groups, or
// the failure message.  Owns PCRE2's match data, allocated on first use and
// reused (grown when a pattern has more groups), so repeated searches do not
// allocate.
class RegexMatch {
 public:
  RegexMatch() = default;
  ~RegexMatch();
  RegexMatch(const RegexMatch&) = delete;
  RegexMatch& operator=(const RegexMatch&) = delete;

  // Valid after Matched.
  std::size_t Start() const { return start_; }
  std::size_t End() const { return end_; }
  std::string_view Text() const { return {subject_ + start_, end_ - start_}; }

  // Group n of the last match (0 is the whole match).  False, with the
  // failure message in Error(), when the pattern has no such group; a group
  // that took no part in the match is an empty text at npos.
  bool Group(uint32_t n, std::string_view& text);
  std::size_t GroupStart(uint32_t n) const;

  // After Failed, or after Group returned false.
  const std::string& Error() const { return error_; }

 private:
  friend class Regex;
  bool Prepare(uint32_t pairs, bool jit);

  void* data_ = nullptr;     // pcre2_match_data_8
  void* context_ = nullptr;  // pcre2_match_context_8 with the limits
  void* jitStack_ = nullptr; // pcre2_jit_stack_8, made for the first JIT search
  uint32_t pairs_ = 0;       // ovector pairs of data_
  uint32_t captures_ = 0;    // groups of the pattern last searched
  const char* subject_ = "";
  std::size_t start_ = 0, end_ = 0;
  std::string error_;
};

// Walks the matches of a pattern one after another: the first search starts
// at the subject's start, each further one where the previous match ended,
// and when such a search finds an empty match exactly there it is repeated
// from one character further, so the walk always advances.
//
//   MatchWalker walk(re, "T=1 T=2", m);
//   while (walk.Next() == MatchStatus::Matched) ... m.Group(1, v) ...
class MatchWalker {
 public:
  MatchWalker(const Regex& regex, std::string_view subject, RegexMatch& match)
      : regex_(regex), subject_(subject), match_(match) {}
  MatchStatus Next();

 private:
  const Regex& regex_;
  std::string_view subject_;
  RegexMatch& match_;
  std::size_t next_ = 0;
  bool first_ = true;
  bool done_ = false;
};

// The part of a failure message after its first "): ", trimmed of codes
// <= 32; empty when there is no "): ".
std::string_view RegexErrorDetail(std::string_view message);

// Caption of the module's message item MsgRegExprError (a language file may
// replace it): the pattern, then the detail of the failure.
inline constexpr std::string_view kMsgRegExprErrorCaption =
    "An invalid regular expression %s [%s]. Please, use valid regexp syntax.";

// Why a pattern did not compile, as the dialog and the log name it: PCRE2's
// message and the position from 1, "missing closing parenthesis at 3".
std::string RegexCompileDetail(const Regex& re);

// The log line (level 0) of a pattern whose search or group read failed with
// `failureMessage`.
std::string RegExprErrorLine(std::string_view pattern, std::string_view failureMessage,
                             std::string_view caption = kMsgRegExprErrorCaption);

}  // namespace vorlane::parser
