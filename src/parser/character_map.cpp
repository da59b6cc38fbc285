/*
 * Compiles map lines into a table with one output per input byte and applies it to text. Compile
 * does the costly work on a private table and then publishes it through an atomic pointer, which
 * TranslateInto and the accessors load. TranslateInto picks the cheapest of three routes the table
 * allows: a plain copy, one character at most per byte, or strings of varying length.
 */
#include "parser/character_map.h"

#include "base/text.h"
#include "base/thread_lists.h"

#include <array>
#include <cstring>

#include "parser/byte_codes.h"
#include "platform/platform.h"

namespace vorlane::parser {

// The entries in items are kept for Item(); translation uses only the folded arrays and the pool.
// The two bool shortcuts start true and are cleared by the first byte that contradicts them.
struct CharacterMap::Compiled {
  bool removeBelow32 = false;
  bool removeAbove127 = false;
  int caseConversion = 0;
  std::size_t maxReplacementLength = 1;
  std::array<std::optional<CharacterMapEntry>, 256> items;
  // What each input byte becomes, case conversion, flags and entries folded
  // together: pool[offset[b] .. offset[b] + length[b]).
  std::array<uint32_t, 256> offset{};
  std::array<uint16_t, 256> length{};
  std::string pool;
  bool identity = true;       // every byte maps to itself
  bool singleOutput = true;   // no byte maps to more than one character
  // For singleOutput tables: the character each byte becomes, and 1 when it
  // stays (0 when it is removed).
  std::array<char, 256> single{};
  std::array<uint8_t, 256> kept{};
};

namespace {

// A decimal number with an optional sign, in the 32-bit range.
// The entry of one map line; none keeps the character.
std::optional<CharacterMapEntry> ReadEntry(std::string_view line, unsigned char code) {
  // This test must come first, because substr(1) on an empty line would throw. On a one-character
  // line it gives an empty argument.
  if (line.empty()) return std::nullopt;
  std::string_view arg = line.substr(1, 255);
  switch (line[0]) {
    case 'R':
      return CharacterMapEntry{CharacterMapMode::Remove, {}};
    case 'C': {
      if (line.size() < 2) return std::nullopt;
      // The remainder is made positive for negative numbers too: -1 gives 255 and 300 gives 44.
      int32_t n;
      // Not a number: the character stands for itself.
      unsigned char c = base::ReadDecimal(arg, n) ? static_cast<unsigned char>(((n % 256) + 256) % 256)
                                            : code;
      return CharacterMapEntry{CharacterMapMode::ReplaceChar, std::string(1, static_cast<char>(c))};
    }
    case 'S':
      return CharacterMapEntry{CharacterMapMode::ReplaceString, DecodeByteCodes(arg)};
    default:
      return std::nullopt;
  }
}

}  // namespace

// Compiling no lines publishes an identity table, so Current() is never null and its users need no
// check.
CharacterMap::CharacterMap() { Compile(std::span<const std::string>{}); }
// Defined here because destroying the stored tables needs the complete Compiled type.
CharacterMap::~CharacterMap() = default;

void CharacterMap::Compile(std::span<const std::string> lines) {
  auto t = std::make_unique<Compiled>();
  t->removeBelow32 = lines.size() > 0 && lines[0] == "Y";
  t->removeAbove127 = lines.size() > 1 && lines[1] == "Y";
  int32_t conv;
  if (lines.size() > 2 && base::ReadDecimal(lines[2], conv) && (conv == 1 || conv == 2))
    t->caseConversion = conv;
  for (std::size_t i = 3; i < lines.size() && i - 3 < 256; ++i) {
    auto code = static_cast<unsigned char>(i - 3);
    t->items[code] = ReadEntry(lines[i], code);
    if (t->items[code] && t->items[code]->Mode == CharacterMapMode::ReplaceString &&
        t->items[code]->Replacement.size() > t->maxReplacementLength)
      t->maxReplacementLength = t->items[code]->Replacement.size();
  }

  // The system's case rules, read once for all 256 codes.
  std::string all(256, '\0');
  // Each position holds its own code, so after conversion all[b] is what b became. This relies on
  // the conversion keeping one byte per position.
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
  if (t->caseConversion == 1) all = platform::UpperText(all);
  if (t->caseConversion == 2) all = platform::LowerText(all);

  for (int b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(all[b]);
    std::string_view out;
    char self = static_cast<char>(c);
    // The flags win over entries, and both look at the converted byte c. With upper case on, "a"
    // uses the entry of code 65, not that of 97.
    if ((c < 32 && t->removeBelow32) || (c >= 128 && t->removeAbove127)) {
      out = {};
    } else if (t->items[c]) {
      out = t->items[c]->Replacement;  // empty for Remove
    } else {
      out = std::string_view(&self, 1);
    }
    t->offset[b] = static_cast<uint32_t>(t->pool.size());
    t->length[b] = static_cast<uint16_t>(out.size());
    t->pool.append(out);
    // Compared with the input byte b and not with c, so a case conversion alone also rules out the
    // plain copy.
    if (out.size() != 1 || static_cast<unsigned char>(out[0]) != b) t->identity = false;
    if (out.size() > 1) t->singleOutput = false;
    t->kept[b] = out.empty() ? 0 : 1;
    t->single[b] = out.empty() ? '\0' : out[0];
  }

  // Only publishing is locked. The table is stored in the list before the pointer changes, so
  // current_ always refers to an owned table; the release store makes its contents visible to
  // readers that load it.
  std::lock_guard<std::mutex> lock(mutex_);
  const Compiled* fresh = t.get();
  compiled_.push_back(std::move(t));
  current_.store(fresh, std::memory_order_release);
}

void CharacterMap::CompileText(std::string_view text) {
  std::vector<std::string> lines = base::SplitLines(text);
  Compile(lines);
}

void CharacterMap::TranslateInto(std::string_view text, std::string& out) const {
  // Loaded once, so the whole text goes through one table even if Compile publishes another
  // meanwhile. The text must not lie inside out, which is resized before it is read.
  const Compiled* t = Current();
  if (t->identity) {
    out.assign(text);
    return;
  }
  const char* pool = t->pool.data();
  if (t->singleOutput) {
    // The input length is the upper limit here. For "a", tab, "b" with tab removed, the tab's slot
    // is overwritten by "b" and the size ends at 2.
    out.resize(text.size());
    char* dst = out.data();
    std::size_t n = 0;
    for (char ch : text) {
      auto b = static_cast<unsigned char>(ch);
      dst[n] = t->single[b];  // written always, kept only when the byte stays
      n += t->kept[b];
    }
    out.resize(n);
    return;
  }
  // A first pass adds up the lengths so that the output is sized once and the copying needs no
  // bounds checks.
  std::size_t total = 0;
  for (char ch : text) total += t->length[static_cast<unsigned char>(ch)];
  out.resize(total);
  char* dst = out.data();
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    std::size_t len = t->length[b];
    if (len) std::memcpy(dst, pool + t->offset[b], len);
    dst += len;
  }
}

std::string CharacterMap::Translate(std::string_view text) const {
  std::string out;
  TranslateInto(text, out);
  return out;
}

bool CharacterMap::RemoveBelow32() const { return Current()->removeBelow32; }
bool CharacterMap::RemoveAbove127() const { return Current()->removeAbove127; }
int CharacterMap::CaseConversion() const { return Current()->caseConversion; }
std::size_t CharacterMap::MaxReplacementLength() const {
  return Current()->maxReplacementLength;
}
std::optional<CharacterMapEntry> CharacterMap::Item(uint8_t code) const {
  return Current()->items[code];
}

}  // namespace vorlane::parser
