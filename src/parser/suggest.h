// A configuration proposed from a sample of a device's bytes: how packets
// are cut, which fields there are, their names, types and date templates.
// The proposal is a configuration object, the same values the options
// dialog edits, with a reason and a confidence for every decision and the
// rows it gives on the sample (through PreviewRun, the real pipeline).
//
//   std::vector<parser::PreviewPiece> pieces = parser::PreviewSample(captureText);
//   parser::Suggestion s = parser::Suggest(pieces);
//   if (s.found) {
//     s.config->Param_Hint;          // "...|TEMP|2|Float|||;|1||||\r\n..."
//     for (const auto& d : s.decisions) ... DecisionText(d), d.confidence
//     s.counts.logLines;             // 0: every value converted
//   } else {
//     PhraseText(s.why);             // "no recurring terminator and no pauses ..."
//   }
//
// What it infers:
//   framing   the end sign from recurring terminators (CR LF, LF with a CR
//             left before it deleted, CR, ETX, another control byte; the line
//             end of a single record; the blank or END line of readings
//             printed as blocks of labelled lines), a start sign where
//             packets begin with one constant punctuation or control byte, or
//             have one among their first bytes after noise that varies (the
//             noise is skipped), a trailer after the end sign whose check
//             value verifies, NUL bytes deleted, timeout mode when the capture's
//             pauses and no terminator separate the packets, a length check
//             when five or more packets all have the same length, the packet
//             check for NMEA checksums or Modbus ASCII LRCs that verify on
//             the sample, else a filter that ignores sentences lacking the
//             "*hh" the others end with;
//   layout    key=value and key:value pairs (also one-line objects with
//             quoted keys), a delimiter (";", ",", tab, "|"; quoted fields
//             keep theirs; none before the first or after the last field),
//             runs of blanks, fixed-width columns, and with the blanks
//             deleted runs of letters and numbers when a sign stands apart
//             from its digits; a header line gives the names and is filtered
//             out; of several packet kinds (a leading field such as an NMEA
//             address) the most frequent is kept by a filter, and lines of
//             another shape with a leading field of their own (heartbeats)
//             are filtered out; a key every value of a column carries
//             (ST=OK) names it and is left out;
//   types     compact dates and times (YYYYMMDD, YYMMDD, HHNNSS) before
//             whole numbers, two switch words (on/off ...) as Boolean, then
//             the narrowest of Boolean, Integer, Int64, Float (point, comma,
//             exponent; thousands points deleted when no other field has a
//             point), Date, Time, DateTime (with a template) every value
//             converts to, else String; a number with a unit stuck to it
//             becomes a Float (or Integer) and a unit String item, both by
//             regular expression; an empty value makes the item a regular
//             expression with the default NULL, so it gives Null instead of a
//             conversion failure; a date and a time one blank apart are one
//             DateTime;
//   names     from the header or the keys, else from the content (DATE,
//             TIME, UNIT, WEIGHT for a mass unit ...), else FIELDn; valid and
//             unique.
// Candidates are run through the preview; the one with no conversion
// failure and the fewest dropped packets wins.
//
// Pure: no I/O, no UI, no host; dates are read with the built-in locale data
// of 1033 (platform::ReadLocaleData), which the proposal also names.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser/preview.h"
#include "parser/suggest_texts.h"

namespace vorlane::config {
class DataSourceSettings;
}

namespace vorlane::parser {

// One sentence of an explanation: a pattern of suggest_texts.h and its
// arguments, one for each "%s" in turn.
struct SuggestPhrase {
  std::string pattern;
  std::vector<std::string> args;
  bool operator==(const SuggestPhrase&) const = default;
};
// The pattern with its arguments in place: the English sentence.
std::string PhraseText(const SuggestPhrase& p);

struct SuggestDecision {
  std::string topic;  // "End sign", "Layout" ... (suggest_texts.h); an item's name when type is set
  std::string type;   // an item's data type, "Float"; empty for the framing and the layout
  std::vector<SuggestPhrase> reason;  // short sentences, "; " between them
  int confidence = 0;                 // percent
};
// "topic: type: reason" in English ("WEIGHT: Float: numbers with the unit kg
// stuck to them"); without a type "End sign: every frame ends with ETX".
std::string DecisionText(const SuggestDecision& d);

struct Suggestion {
  Suggestion();
  ~Suggestion();
  Suggestion(Suggestion&&) noexcept;
  Suggestion& operator=(Suggestion&&) noexcept;

  bool found = false;
  SuggestPhrase why;  // when nothing sensible was found
  // Defaults everywhere but the framing, items, filters, templates and trims.
  std::unique_ptr<config::DataSourceSettings> config;
  std::vector<SuggestDecision> decisions;
  // The rows of the proposal on the sample (the first 1000 packets) and the
  // counts over all of it; counts.logLines are its conversion failures.
  std::vector<PreviewPacket> packets;
  PreviewCounts counts;
};

struct SuggestOptions {
  // Packets kept for the returned rows.
  std::size_t keepPackets = 1000;
};

Suggestion Suggest(const std::vector<PreviewPiece>& pieces, const SuggestOptions& options = {});
// Raw bytes arriving at one instant.
Suggestion Suggest(std::string_view bytes, const SuggestOptions& options = {});

// The proposal as the [Common] section of a settings file the host's --ini
// reads, the reasons as ";" comments before it.
std::string SuggestionIni(const Suggestion& s);

}  // namespace vorlane::parser
