#include "parser/item_extraction.h"

#include "base/text.h"
#include <array>
#include <cstring>

#include "parser/byte_codes.h"
#include "sdk/params_list.h"
#include "sdk/parser_items.h"
#include "base/rw_lock.h"

namespace vorlane::parser {

namespace {

constexpr std::size_t kFieldCount = 11;
// Fields 9 and 10 may be absent and then stay empty. A regular expression item on such a line gets
// match number 0, which sends it to its default value.
constexpr std::size_t kMinFields = 9;

// Decimal digits with an optional sign, within 32 bits.
// "0" followed by the field, read in decimal; `fallback` when that fails.
// The leading "0" makes an empty field 0 and rules out a sign.
int32_t ReadNumberField(std::string_view field, int32_t fallback) {
  if (field.empty()) return 0;
  if (field[0] == '+' || field[0] == '-') return fallback;
  int32_t v;
  return base::ReadDecimal(field, v) ? v : fallback;
}

// A position below 1 counts as 1, and a length beyond the end is clipped. Position 3 with length 4
// takes "cdef" from "abcdef" and "cd" from "abcd".
std::string_view FixedText(std::string_view text, int32_t position, int32_t length) {
  if (length <= 0) return {};
  std::size_t first = position < 1 ? 0 : static_cast<std::size_t>(position) - 1;
  // substr throws when its start lies beyond the end, so a packet that is too short is answered
  // here with empty text.
  if (first >= text.size()) return {};
  return text.substr(first, static_cast<std::size_t>(length));
}

// Field `number` (from 1) of text cut at every occurrence of the delimiter,
// trimmed.  An empty delimiter never occurs, so the whole text is field 1.
std::string_view DelimitedText(std::string_view text, std::string_view delimiter, int32_t number) {
  if (number < 1) return {};
  if (delimiter.size() == 1) {
    // The usual case, one byte: found with memchr.
    if (text.empty()) return {};
    const char* p = text.data();
    const char* end = p + text.size();
    for (int32_t field = 1;; ++field) {
      // After a trailing delimiter p equals end; the search over zero bytes finds nothing and the
      // last field is empty. "a;" thus has two fields, "a" and "".
      const auto* sep = static_cast<const char*>(std::memchr(p, delimiter[0], static_cast<std::size_t>(end - p)));
      if (field == number) return TrimControls(std::string_view(p, static_cast<std::size_t>((sep ? sep : end) - p)));
      if (!sep) return {};
      p = sep + 1;
    }
  }
  std::size_t start = 0;
  for (int32_t field = 1;; ++field) {
    std::size_t end = delimiter.empty() ? std::string_view::npos : text.find(delimiter, start);
    if (field == number)
      return TrimControls(text.substr(start, end == std::string_view::npos ? end : end - start));
    // The text has fewer fields than asked for, which gives empty text, not an error.
    if (end == std::string_view::npos) return {};
    start = end + delimiter.size();
  }
}

// The fields of one packet text at a one-byte delimiter, cut once for all
// the items of the packet that take a field at it (each item cutting from
// the start went over the first fields again and again).
class FieldCache {
 public:
  // Field `number` (from 1) trimmed, as DelimitedText gives it; false when
  // the field lies beyond the fields kept, and the caller cuts it itself.
  bool Field(std::string_view text, char delimiter, int32_t number, std::string_view& out) {
    // Only the delimiter is compared, not the text, so one cache must see the same text on every
    // call. Items that alternate between two delimiters cut again each time.
    if (!cut_ || delimiter != delimiter_) Cut(text, delimiter);
    // `number` must be at least 1, because it indexes the arrays directly; ValueOf checks this
    // before calling.
    if (number <= count_) {
      out = TrimControls(text.substr(start_[number - 1], end_[number - 1] - start_[number - 1]));
      return true;
    }
    // Without further fields the packet is simply short, and the answer is empty text, as in
    // DelimitedText.
    if (more_) return false;
    out = {};
    return true;
  }

 private:
  void Cut(std::string_view text, char delimiter) {
    cut_ = true;
    delimiter_ = delimiter;
    count_ = 0;
    more_ = false;
    // No fields are recorded, so any field number reads as empty.
    if (text.empty()) return;
    const char* base = text.data();
    const char* p = base;
    const char* end = base + text.size();
    for (;;) {
      // Reached with a full array only when a delimiter followed the last kept field. Exactly 32
      // fields leave more_ false; a 33rd sets it.
      if (count_ == kFields) {
        more_ = true;
        return;
      }
      const auto* sep = static_cast<const char*>(std::memchr(p, delimiter, static_cast<std::size_t>(end - p)));
      start_[count_] = static_cast<std::size_t>(p - base);
      end_[count_] = static_cast<std::size_t>((sep ? sep : end) - base);
      ++count_;
      if (!sep) return;
      p = sep + 1;
    }
  }

  static constexpr int32_t kFields = 32;
  bool cut_ = false;
  char delimiter_ = 0;
  int32_t count_ = 0;
  bool more_ = false;  // fields beyond the kept ones
  // Left uninitialised; only the entries below count_ hold offsets.
  std::size_t start_[kFields], end_[kFields];
};

void ConversionFailed(std::string_view text, const ItemRule& item,
                      const ConversionSettings& settings, const std::string& error,
                      const ExtractionCaptions& captions, std::vector<std::string>& errors) {
  errors.push_back(ConversionErrorLine(text, item.DataType, settings, error, captions.LogPar,
                                       captions.MsgCovertError, item.ItemName));
}

}  // namespace

std::unique_ptr<ItemRule> CompileItemLine(std::string_view line) {
  // Fields end at each "|"; the "|" that ends the line opens no further field.
  std::array<std::string_view, kFieldCount> fields{};
  std::size_t n = 0, start = 0;
  while (start < line.size()) {
    std::size_t bar = line.find('|', start);
    std::string_view field =
        line.substr(start, bar == std::string_view::npos ? bar : bar - start);
    if (n < kFieldCount) fields[n] = field;
    ++n;
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (n < kMinFields) return nullptr;

  int32_t type;
  if (!base::ReadDecimal(DecodeFieldBars(fields[2]), type) || type < kParserFixedPosition ||
      type > kParserRegularExpression)
    return nullptr;

  auto item = std::make_unique<ItemRule>();
  item->ParserType = static_cast<uint8_t>(type);
  item->Description = DecodeFieldBars(fields[0]);
  item->ItemName = DecodeFieldBars(fields[1]);
  item->RowName = sdk::SharedName(item->ItemName);
  item->DataTypeName = DecodeFieldBars(fields[3]);
  uint8_t index = sdk::TypeIndex(item->DataTypeName);
  item->DataType = index >= sdk::kNoDataType ? uint8_t{kTypeString} : index;
  item->DefaultValue = DecodeFieldBars(fields[8]);
  switch (item->ParserType) {
    case kParserFixedPosition:
      item->Position = ReadNumberField(DecodeFieldBars(fields[4]), 0);
      item->Length = ReadNumberField(DecodeFieldBars(fields[5]), 0);
      break;
    case kParserDelimited:
      item->Position = ReadNumberField(DecodeFieldBars(fields[7]), 1);
      item->Length = -1;
      item->Pattern = DecodeByteCodes(DecodeFieldBars(fields[6]));
      break;
    case kParserDefaultValue:
      item->Position = -1;
      item->Length = -1;
      break;
    case kParserRegularExpression:
      item->Pattern = DecodeFieldBars(fields[9]);
      item->Position = ReadNumberField(DecodeFieldBars(fields[10]), 1);
      item->Length = -1;
      item->CompiledPattern = Regex(item->Pattern, kRegexParsing);
      break;
  }
  return item;
}

std::vector<std::unique_ptr<ItemRule>> CompileItems(std::string_view text) {
  std::vector<std::unique_ptr<ItemRule>> items;
  for (const std::string& line : base::SplitLines(text))
    if (auto item = CompileItemLine(line)) items.push_back(std::move(item));
  return items;
}

void CompileItems(std::string_view text, base::ObjectList<ItemRule>& target) {
  base::ReplaceAll(target, CompileItems(text));
}

void CompileItems(std::string_view text, base::ThreadObjectList<ItemRule>& target) {
  base::ReplaceAll(target, CompileItems(text));
}

bool ExtractItemText(const ItemRule& item, std::string_view text, RegexMatch& scratch,
                     std::string_view& out, std::vector<std::string>& errors,
                     std::string_view msgRegExprError) {
  out = {};
  switch (item.ParserType) {
    case kParserFixedPosition:
      out = FixedText(text, item.Position, item.Length);
      return true;
    case kParserDelimited:
      out = DelimitedText(text, item.Pattern, item.Position);
      return true;
    case kParserRegularExpression: {
      if (item.Position < 1 || !item.CompiledPattern.IsCompiled()) return false;
      MatchWalker walk(item.CompiledPattern, text, scratch);
      for (int32_t i = 1;; ++i) {
        MatchStatus st = walk.Next();
        if (st == MatchStatus::NoMatch) return false;
        if (st == MatchStatus::Failed) {
          errors.push_back(RegExprErrorLine(item.Pattern, scratch.Error(), msgRegExprError));
          return false;
        }
        if (i == item.Position) break;
      }
      if (!scratch.Group(1, out)) {
        errors.push_back(RegExprErrorLine(item.Pattern, scratch.Error(), msgRegExprError));
        return false;
      }
      return true;
    }
    default:  // Default value
      return false;
  }
}

namespace {

// ExtractItemValue, with the fields of the packet's text kept in `fields`
// (for the one text the caller passes every time).
void ValueOf(const ItemRule& item, std::string_view text, const ConversionSettings& settings,
             RegexMatch& scratch, sdk::Variant& out, std::vector<std::string>& errors,
             const ExtractionCaptions& captions, FieldCache& fields, std::vector<std::string>* notes) {
  std::string error;
  std::string_view taken;
  bool cached = item.ParserType == kParserDelimited && item.Pattern.size() == 1 && item.Position >= 1 &&
                fields.Field(text, item.Pattern[0], item.Position, taken);
  const std::size_t errorsBefore = errors.size();
  bool valueFailed = false;
  if (cached || ExtractItemText(item, text, scratch, taken, errors, captions.MsgRegExprError)) {
    if (ConvertValue(taken, item.DataType, settings, out, &error)) return;
    ConversionFailed(taken, item, settings, error, captions, errors);
    valueFailed = true;
  } else if (notes && item.ParserType == kParserRegularExpression && errors.size() == errorsBefore &&
             item.Position >= 1 && item.CompiledPattern.IsCompiled()) {
    // The conversion line about the default says nothing of the cause.
    notes->push_back(item.ItemName + ": the regular expression \"" + item.Pattern + "\" found " +
                     (item.Position == 1 ? std::string("nothing") : "fewer than " + std::to_string(item.Position) + " matches") +
                     " in the packet");
  }
  if (item.DefaultValue == "NULL") {
    out = sdk::Variant::Null();
    return;
  }
  error.clear();
  if (ConvertValue(item.DefaultValue, item.DataType, settings, out, &error)) return;
  // An empty default is no default: Null, without a second line after the
  // value's own failure; when nothing was taken, its line is the only one.
  if (!(valueFailed && item.DefaultValue.empty()))
    ConversionFailed(item.DefaultValue, item, settings, error, captions, errors);
  out = sdk::Variant::Null();
}

}  // namespace

void ExtractItemValue(const ItemRule& item, std::string_view text,
                      const ConversionSettings& settings, RegexMatch& scratch, sdk::Variant& out,
                      std::vector<std::string>& errors, const ExtractionCaptions& captions) {
  FieldCache fields;
  ValueOf(item, text, settings, scratch, out, errors, captions, fields, nullptr);
}

std::vector<std::string> ExtractPacketValues(const base::ObjectList<ItemRule>& items,
                                             std::string_view text,
                                             const ConversionSettings& settings, VlParamsList* row,
                                             RegexMatch& scratch,
                                             const ExtractionCaptions& captions, std::vector<std::string>* notes) {
  std::vector<std::string> errors;
  sdk::Variant value;
  FieldCache fields;
  for (const ItemRule* item : items) {
    ValueOf(*item, text, settings, scratch, value, errors, captions, fields, notes);
    // The value goes to the row as it is, under the name compiled with the
    // item (unless ItemName was changed since).
    if (item->RowName.Text() == item->ItemName)
      sdk::AddShared(row, item->RowName, value.get());
    else
      sdk::Add(row, item->ItemName, value.get());
  }
  return errors;
}

std::vector<std::string> ExtractPacketValues(base::ThreadObjectList<ItemRule>& items,
                                             std::string_view text,
                                             const ConversionSettings& settings, VlParamsList* row,
                                             RegexMatch& scratch,
                                             const ExtractionCaptions& captions) {
  base::WriteGuard guard(items.Lock());
  return ExtractPacketValues(items.Unlocked(), text, settings, row, scratch, captions);
}

}  // namespace vorlane::parser
