// Character translation maps: compiled from the map text of the translation
// page and applied to raw data, packets and string values.
//
// Map lines: 0 "Y" = remove codes below 32; 1 "Y" = remove codes 128..255;
// 2 "1" = upper case, "2" = lower case (system ANSI rules), anything else =
// none; line 3 + c = entry for code c: "R" remove, "C<n>" replace by code
// n mod 256 ("C" with no number keeps the character), "S<text>" replace by
// the #XX-decoded text (empty removes), anything else keeps.  Only the first
// 255 characters after "C" or "S" count; lines past 258 are ignored.
// Case conversion comes first, so the flags and entries see the converted
// characters.
//
//   CharacterMap t;
//   t.Compile({"N", "N", "0", ...9 lines..., "C32", "S#0D#0A"});
//   t.Translate("a\tb\n");   // "a b\r\n"
//
// Thread safety: Compile builds the new table aside and swaps it in, so a
// Translate running on another thread sees the old or the new table, never a
// half-built one.  Translate takes no lock and writes no shared memory (every
// packet of every thread goes through the same tables); in exchange a table
// keeps each compiled form it replaced until it is destroyed, which in the
// module is one (a configuration is compiled into new tables).  Translate never allocates per character: the whole map is
// folded into one table of 256 outputs at compile time.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::parser {

enum class CharacterMapMode : uint8_t { ReplaceChar, Remove, ReplaceString };

struct CharacterMapEntry {
  CharacterMapMode Mode = CharacterMapMode::Remove;
  std::string Replacement;  // one character, the decoded string, or empty
  bool operator==(const CharacterMapEntry&) const = default;
};

class CharacterMap {
 public:
  CharacterMap();
  ~CharacterMap();
  CharacterMap(const CharacterMap&) = delete;
  CharacterMap& operator=(const CharacterMap&) = delete;

  // Rebuilds the table from the lines of a map.
  void Compile(std::span<const std::string> lines);
  void Compile(std::initializer_list<std::string> lines) {
    Compile(std::span<const std::string>(lines.begin(), lines.size()));
  }
  // The same from a whole map text (lines ended by CR LF, LF or CR).
  void CompileText(std::string_view text);

  std::string Translate(std::string_view text) const;
  // As Translate, into `out` (replaced), reusing its storage.
  void TranslateInto(std::string_view text, std::string& out) const;

  bool RemoveBelow32() const;
  bool RemoveAbove127() const;
  int CaseConversion() const;  // 0 none, 1 upper, 2 lower
  std::size_t MaxReplacementLength() const;
  // The entry of a code as compiled; none for a kept character.
  std::optional<CharacterMapEntry> Item(uint8_t code) const;

 private:
  struct Compiled;
  const Compiled* Current() const { return current_.load(std::memory_order_acquire); }

  std::atomic<const Compiled*> current_{nullptr};
  std::mutex mutex_;  // Compile against Compile
  std::vector<std::unique_ptr<const Compiled>> compiled_;  // every form, the current one last
};


}  // namespace vorlane::parser
