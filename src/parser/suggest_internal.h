// What the suggestion engine's passes share: the sample's values, the types
// read from them and the layouts that cut packets into columns.  Types and
// layouts are passes of their own (suggest_types.cpp, suggest_layouts.cpp);
// framing, names, items and the choice between candidates are in suggest.cpp.
// Internal to the parser: its interface is suggest.h.
//
//   Typing t = InferType(column.values);   // t.type, t.format, t.reason (phrases)
//   if (auto l = TokenLayout(bodies, Via::Delimited, ';')) Score(*l);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/suggest.h"
#include "parser/value_types.h"

namespace vorlane::parser::suggest_detail {

using Views = std::vector<std::string_view>;

// A sentence of the explanation (a pattern of suggest_texts.h).
inline SuggestPhrase Say(std::string_view pattern, std::vector<std::string> args = {}) {
  return {std::string(pattern), std::move(args)};
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// --- Types -------------------------------------------------------------------

// The type of one column, with its reason and confidence.
struct Typing {
  uint8_t type = kTypeString;
  std::string format;  // Date, Time, DateTime
  bool empties = false;
  bool unit = false;
  bool checksum = false;
  std::string unitText;
  // Boolean of two words other than the pipeline's own (on/off): the word
  // read as false, the other one being the item's default.
  std::string falseWord;
  uint8_t unitNumberType = kTypeFloat;
  std::vector<SuggestPhrase> reason;
  int confidence = 50;
};

// The narrowest type every value of a column converts to.
Typing InferType(Views values);

// Digits with at most one decimal point or comma, and a sign.
bool IsDecimal(std::string_view s);
// A decimal, or one in exponent form (+1.2345E+00).
bool IsNumberText(std::string_view s);
// A number whose thousands may be grouped by points before a decimal comma:
// 1.234.567,5 or 999,5 or 12.
bool Grouped(std::string_view s);
// A value that ends in an NMEA checksum, "*hh".
bool IsChecksummed(std::string_view s);

// --- Layouts -----------------------------------------------------------------

enum class Via { Delimited, Spaces, Fixed, Keys, Whole, Runs, Lines };

// Runs of letters, numbers (with a sign stuck to them) and single marks;
// item n is match n of this expression.
inline constexpr std::string_view kRunToken = "([A-Z%]+|[+-]?[0-9][0-9.,]*|[^A-Z0-9\\s])";

struct Column {
  std::string name;  // from a header or a key
  Views values;      // one per packet of the kind
  int ordinal = 0;   // Delimited, Spaces: from 1
  int pos = 0, len = 0;  // Fixed
  int span = 1;          // Spaces: tokens the value takes (a date and a time)
  bool quoted = false;   // every value in double quotation marks (left out of values)
  std::string key;
};

struct Layout {
  Via via = Via::Whole;
  char delim = 0;
  char pairSign = '=';  // Keys: between key and value
  bool braces = false;  // Keys: the pairs inside { }, keys in quotation marks
  bool quotes = false;  // Delimited: a delimiter inside quotation marks splits nothing
  std::vector<Column> columns;
  std::optional<std::string> header;  // the header packet's text
  std::string kind;                    // the leading field kept, when kinds mix
  std::string minority;                // the leading field of lines of another shape, left out
  std::size_t minorities = 0;
  std::size_t kinds = 1;
  std::size_t packets = 0;             // of the kind
  double share = 0;                    // packets of the kind that fit the layout
  std::vector<Typing> typings;
};

// Delimited and blank-run layouts: header, kinds, then the columns.
std::optional<Layout> TokenLayout(const Views& bodies, Via via, char delim);

// key=value pairs separated by one byte.
std::optional<Layout> KeyLayout(const Views& bodies);

// One line of a reading printed as a block: its label ("Energy", "T
// supply") and value ("1234.5 MWh"); no value for a title or an end line.
struct LabelledLine {
  std::string_view label, value;
};
LabelledLine SplitLabel(std::string_view line);
// Blocks of labelled lines: one column per label, by its line.
std::optional<Layout> BlockLayout(const Views& bodies);

// Fixed-width columns: positions blank in every packet of the usual length
// separate them.
std::optional<Layout> FixedLayout(const Views& bodies);
std::optional<Layout> WholeLayout(const Views& bodies);
// Packets with their blanks deleted, read as runs.
std::optional<Layout> RunLayout(const Views& compact);

// Every value of the column a lone sign.
bool SignColumn(const Column& c);
// How well a layout explains the packets: fields that fit, typed fields
// counting double.
double Score(Layout& l);

}  // namespace vorlane::parser::suggest_detail
