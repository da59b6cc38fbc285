#include "parser/regex.h"

#include <pcre2.h>

#include <utility>

#include "parser/value_types.h"

namespace vorlane::parser {

namespace {

pcre2_code* Code(void* p) { return static_cast<pcre2_code*>(p); }
pcre2_match_data* Data(void* p) { return static_cast<pcre2_match_data*>(p); }

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::string Failure(std::string_view function, std::string_view detail, int code) {
  std::string s(function);
  s += " (";
  s += detail;
  s += "): ";
  s += ErrorText(code);
  return s;
}

}  // namespace

// --- Regex --------------------------------------------------------------------

Regex::Regex(std::string_view pattern, uint32_t options) {
  // Packets are single-byte texts: UTF mode (a leading "(*UTF)") would make
  // ordinary bytes fail as invalid UTF-8, so it is refused at compile time.
  uint32_t flags = PCRE2_NEVER_UTF;
  if (options & kRegexCaseless) flags |= PCRE2_CASELESS;
  if (options & kRegexDotAll) flags |= PCRE2_DOTALL;
  int code = 0;
  PCRE2_SIZE offset = 0;
  // An empty view may carry a null pointer, which PCRE2 refuses even at
  // length 0.
  const char* text = pattern.empty() ? "" : pattern.data();
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), pattern.size(), flags, &code,
                                 &offset, nullptr);
  if (!re) {
    error_ = Failure("pcre2_compile", "offset " + std::to_string(offset), code);
    errorOffset_ = offset;
    return;
  }
  code_ = re;
  pcre2_pattern_info(re, PCRE2_INFO_CAPTURECOUNT, &captures_);
  // JIT is an optimisation only: where it is missing or refuses the pattern
  // the interpreter gives the same results.
  if (!(options & kRegexNoJit)) jit_ = pcre2_jit_compile(re, PCRE2_JIT_COMPLETE) == 0;
}

Regex::~Regex() { Reset(); }

Regex::Regex(Regex&& other) noexcept
    : code_(std::exchange(other.code_, nullptr)),
      error_(std::move(other.error_)),
      errorOffset_(other.errorOffset_),
      captures_(std::exchange(other.captures_, 0)),
      jit_(std::exchange(other.jit_, false)) {}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    Reset();
    code_ = std::exchange(other.code_, nullptr);
    error_ = std::move(other.error_);
    errorOffset_ = other.errorOffset_;
    captures_ = std::exchange(other.captures_, 0);
    jit_ = std::exchange(other.jit_, false);
  }
  return *this;
}

void Regex::Reset() noexcept {
  pcre2_code_free(Code(code_));
  code_ = nullptr;
}

MatchStatus Regex::Search(const char* subject, std::size_t length, std::size_t startOffset,
                          RegexMatch& match) const {
  match.subject_ = subject ? subject : "";
  match.start_ = match.end_ = 0;
  match.captures_ = captures_;
  match.error_.clear();
  if (!code_ || startOffset > length) return MatchStatus::NoMatch;
  if (!match.Prepare(captures_ + 1, jit_)) {
    match.error_ = Failure("pcre2_match", "error " + std::to_string(PCRE2_ERROR_NOMEMORY),
                           PCRE2_ERROR_NOMEMORY);
    return MatchStatus::Failed;
  }
  auto* md = Data(match.data_);
  auto* mc = static_cast<pcre2_match_context*>(match.context_);
  auto run = [&](uint32_t opts) {
    return pcre2_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(match.subject_), length,
                       startOffset, opts, md, mc);
  };
  // A JIT-compiled pattern goes to the JIT's fast path: the checks it skips
  // are of UTF subjects and options, and patterns here are never UTF.
  int rc = jit_ ? pcre2_jit_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(match.subject_), length,
                                  startOffset, 0, md, mc)
               : run(0);
  // A deep search that exhausts the JIT stack is redone by the interpreter,
  // whose depth is bounded by the depth limit.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = run(PCRE2_NO_JIT);
  if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return MatchStatus::NoMatch;
  if (rc < 0) {
    match.error_ = Failure("pcre2_match", "error " + std::to_string(rc), rc);
    return MatchStatus::Failed;
  }
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  match.start_ = ov[0];
  // \K in a lookahead can put the end before the start; such a match is
  // read as empty at its start.
  match.end_ = ov[1] < ov[0] ? ov[0] : ov[1];
  return MatchStatus::Matched;
}

// --- RegexMatch -----------------------------------------------------------------

RegexMatch::~RegexMatch() {
  pcre2_match_data_free(Data(data_));
  pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
  pcre2_jit_stack_free(static_cast<pcre2_jit_stack*>(jitStack_));
}

bool RegexMatch::Prepare(uint32_t pairs, bool jit) {
  if (!context_) {
    pcre2_match_context* mc = pcre2_match_context_create(nullptr);
    if (!mc) return false;
    pcre2_set_match_limit(mc, kRegexMatchLimit);
    pcre2_set_depth_limit(mc, kRegexDepthLimit);
    pcre2_set_heap_limit(mc, kRegexHeapLimitKiB);
    context_ = mc;
  }
  // Without its own stack the JIT gets 32 KiB of the machine stack, which a
  // repeated group runs through after a few thousand repetitions.  A failed
  // allocation leaves that default in place.
  if (jit && !jitStack_) {
    jitStack_ = pcre2_jit_stack_create(32 * 1024, kRegexJitStackBytes, nullptr);
    if (jitStack_)
      pcre2_jit_stack_assign(static_cast<pcre2_match_context*>(context_), nullptr,
                             static_cast<pcre2_jit_stack*>(jitStack_));
  }
  if (data_ && pairs_ >= pairs) return true;
  pcre2_match_data* md = pcre2_match_data_create(pairs, nullptr);
  if (!md) return false;
  pcre2_match_data_free(Data(data_));
  data_ = md;
  pairs_ = pairs;
  return true;
}

bool RegexMatch::Group(uint32_t n, std::string_view& text) {
  text = {};
  if (n > captures_ || !data_ || n >= pairs_) {
    error_ = Failure("pcre2_substring", "group " + std::to_string(n), PCRE2_ERROR_NOSUBSTRING);
    return false;
  }
  if (n == 0) {
    text = Text();
    return true;
  }
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(Data(data_));
  if (ov[2 * n] == PCRE2_UNSET || ov[2 * n + 1] < ov[2 * n]) return true;
  text = std::string_view(subject_ + ov[2 * n], ov[2 * n + 1] - ov[2 * n]);
  return true;
}

std::size_t RegexMatch::GroupStart(uint32_t n) const {
  if (n == 0) return start_;
  if (n > captures_ || !data_ || n >= pairs_) return std::string_view::npos;
  PCRE2_SIZE s = pcre2_get_ovector_pointer(Data(data_))[2 * n];
  return s == PCRE2_UNSET ? std::string_view::npos : s;
}

// --- MatchWalker ------------------------------------------------------------------

MatchStatus MatchWalker::Next() {
  if (done_) return MatchStatus::NoMatch;
  std::size_t from = next_;
  MatchStatus st = regex_.Search(subject_, from, match_);
  if (st == MatchStatus::Matched && !first_ && match_.Start() == from && match_.End() == from)
    st = regex_.Search(subject_, from + 1, match_);  // past the end: NoMatch
  first_ = false;
  if (st != MatchStatus::Matched) {
    done_ = true;
    return st;
  }
  next_ = match_.End();
  return st;
}

// --- Messages -----------------------------------------------------------------------

std::string_view RegexErrorDetail(std::string_view message) {
  std::size_t p = message.find("): ");
  if (p == std::string_view::npos) return {};
  return TrimControls(message.substr(p + 3));
}

std::string RegexCompileDetail(const Regex& re) {
  return std::string(RegexErrorDetail(re.Error())) + " at " + std::to_string(re.ErrorOffset() + 1);
}

std::string RegExprErrorLine(std::string_view pattern, std::string_view failureMessage,
                             std::string_view caption) {
  return FillCaption(caption, {pattern, RegexErrorDetail(failureMessage)});
}

}  // namespace vorlane::parser
