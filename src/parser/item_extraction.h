// Parser items: compiling the item definition text into ItemRule records,
// and taking the values of one accepted packet.
//
// Definition text: one item per line (CR LF; CR or LF alone also read), each
// field followed by "|", "[7C]" for a "|" inside any field:
//   0 description | 1 name | 2 parser type (1 Fixed position, 2 Delimited,
//   3 Default value, 4 Regular expression) | 3 data type name | 4 fixpos |
//   5 fixlen | 6 enumsep (#XX decoded) | 7 enumpos | 8 default ("NULL" =
//   Null) | 9 regexp | 10 regexpcnt
// A line needs at least 9 fields and a parser type 1 to 4.  Number fields are
// read as "0" + field in decimal, else their default (fixpos, fixlen 0;
// enumpos, regexpcnt 1), so an empty field reads 0 and a signed one the default.
//
//   base::ObjectList<ItemRule> items(true);
//   CompileItems("Temperature|TEMP|2|Float|||;|3||||\r\n", items);
//   RegexMatch scratch;
//   std::vector<std::string> log = ExtractPacketValues(items, "a;b;21,5", settings, row, scratch);
//   // row gains TEMP = 21.5; `log` holds the lines to log at level 0
//
// A packet's row is framed by the caller, under the compiled list's write
// lock:
//   sdk::AddStandardValues(FData, full, body, ...);            // standard values first
//   log = ExtractPacketValues(CompiledItems, text, ...);  // one entry per item
//   NewRow(FData);                                        // "$NEW_ROW$"
//
// Pure: no logging, no host calls; the returned lines are MsgRegExprError
// lines of failed patterns and the conversion lines (LogPar, MsgCovertError).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser/regex.h"
#include "parser/value_types.h"
#include "sdk/ole.h"
#include "sdk/params_list.h"
#include "base/thread_lists.h"
#include "vorlane/sdk.h"

namespace vorlane::parser {

enum ParserType : uint8_t {
  kParserNone = 0,
  kParserFixedPosition = 1,
  kParserDelimited = 2,
  kParserDefaultValue = 3,
  kParserRegularExpression = 4,
};

struct ItemRule {
  uint8_t ParserType = kParserDefaultValue;
  // Fixed position: first character (from 1); Delimited: field number (from
  // 1); Regular expression: which match (from 1); Default value: -1.
  int32_t Position = -1;
  int32_t Length = -1;  // Fixed position: number of characters; else -1
  std::string ItemName;
  // ItemName for the rows: the name every packet's entry is added under.
  sdk::SharedName RowName;
  std::string Pattern;  // Delimited: decoded delimiter; Regular expression: the pattern
  uint8_t DataType = kTypeString;
  std::string DataTypeName;  // as written
  std::string DefaultValue;
  std::string Description;
  // Regular expression items: Pattern compiled once with kRegexParsing; a
  // pattern that does not compile matches nothing.
  Regex CompiledPattern;
};

// One line of the definition text; null when the line is skipped.
std::unique_ptr<ItemRule> CompileItemLine(std::string_view line);
// The items of a definition text, in line order.
std::vector<std::unique_ptr<ItemRule>> CompileItems(std::string_view text);
// target := the items of the text.
void CompileItems(std::string_view text, base::ObjectList<ItemRule>& target);
// The same for the module's locked list: built aside, swapped in under the
// write lock.
void CompileItems(std::string_view text, base::ThreadObjectList<ItemRule>& target);

// Captions of the log lines extraction returns (a language file may replace
// them).
struct ExtractionCaptions {
  std::string_view MsgRegExprError = kMsgRegExprErrorCaption;
  std::string_view LogPar = kLogParCaption;
  std::string_view MsgCovertError = kMsgCovertErrorCaption;
};

// The text an item takes from a packet, without conversion.  False sends the
// item to its default value: a Default value item, a regular expression that
// does not compile, finds fewer matches than Position or fails (then `errors`
// gains the MsgRegExprError line).  Fixed position and Delimited always give
// a text (maybe empty).  The text points into `text` and stays valid with it.
bool ExtractItemText(const ItemRule& item, std::string_view text, RegexMatch& scratch,
                     std::string_view& out, std::vector<std::string>& errors,
                     std::string_view msgRegExprError = kMsgRegExprErrorCaption);

// out := the value of one item for one packet text: the extracted text converted to
// the item's type, else the default path ("NULL" gives Null, otherwise the
// default value converted, Null when that fails).  Failures add their log
// lines to `errors`.
void ExtractItemValue(const ItemRule& item, std::string_view text,
                      const ConversionSettings& settings, RegexMatch& scratch, sdk::Variant& out,
                      std::vector<std::string>& errors, const ExtractionCaptions& captions = {});

// Appends one entry per item (name and value, in item order; an item whose
// name is blank adds none) to `row`, a params or rows list.  Returns the lines
// to log at level 0.  The caller holds the list's lock (or uses the overload
// below) and adds the standard values before and NewRow after.  `notes`, when
// given, gets what the log lines leave unsaid: "TEMP: the regular expression
// "T=([0-9.]+)" found nothing in the packet" for an item that then takes its
// default.
std::vector<std::string> ExtractPacketValues(const base::ObjectList<ItemRule>& items,
                                             std::string_view text,
                                             const ConversionSettings& settings, VlParamsList* row,
                                             RegexMatch& scratch,
                                             const ExtractionCaptions& captions = {},
                                             std::vector<std::string>* notes = nullptr);
// The same holding the module's list under its write lock for the packet.
std::vector<std::string> ExtractPacketValues(base::ThreadObjectList<ItemRule>& items,
                                             std::string_view text,
                                             const ConversionSettings& settings, VlParamsList* row,
                                             RegexMatch& scratch,
                                             const ExtractionCaptions& captions = {});

}  // namespace vorlane::parser
