#include "plugin/parser_items.h"

#include "plugin/thread_lists.h"

namespace vorlane::plugin {

namespace {

// The position is the data type number, so the order must not change: "String" is 0, "Integer" 8,
// "DateTime" 11. AddStandardItems uses these numbers directly.
constexpr std::string_view kTypeNames[kNoDataType] = {
    "String", "Memo",    "Bytes", "Blob",  "Boolean", "Float",    "Smallint", "Word",    "Integer",
    "Date",   "Time",    "DateTime", "DWord", "Byte", "Shortint", "Int64",    "Currency"};

// Folds A to Z only; other bytes, accented letters included, must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Fields between "|"; a "|" at the very end opens no further field.
std::vector<std::string_view> SplitFields(std::string_view line) {
  // The fields are views into `line`, which must outlive them. "A||B" gives three fields with an
  // empty middle one; for "A|B|" the last bar moves start to 4, the length, and the loop ends with
  // two.
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  return fields;
}

}  // namespace

uint8_t TypeIndex(std::string_view name) {
  for (uint8_t i = 0; i < kNoDataType; ++i)
    if (EqualsIgnoringCase(name, kTypeNames[i])) return i;
  return kNoDataType;
}

std::string_view TypeName(unsigned index) { return index < kNoDataType ? kTypeNames[index] : std::string_view(); }

std::string WriteItemsText(const std::vector<TParserItem>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Line breaks go between items, so the text has none at its end and an empty list gives empty
    // text.
    if (i) out += "\r\n";
    const TParserItem& it = items[i];
    out += it.Caption;
    out += '|';
    out += it.Name;
    out += '|';
    // Type 17 writes an empty field, as in "Flow|FLOW||"; reading that back finds no type name and
    // gives 17 again.
    out += TypeName(it.DataType);
    out += '|';
    out += it.Extra;
  }
  return out;
}

void ReadItemsText(std::vector<TParserItem>& items, std::string_view text, bool replace) {
  if (replace) items.clear();
  for (const std::string& line : SplitLines(text)) {
    std::vector<std::string_view> f = SplitFields(line);
    // Blank lines and lines without a name field are skipped without an error; the remaining lines
    // are still read.
    if (f.size() < 2) continue;
    TParserItem item;
    item.Caption = f[0];
    item.Name = f[1];
    // A missing type and an unknown one both end as 17. Fields after the fourth are dropped.
    item.DataType = f.size() >= 3 ? TypeIndex(f[2]) : kNoDataType;
    if (f.size() >= 4) item.Extra = f[3];
    items.push_back(std::move(item));
  }
}

}  // namespace vorlane::plugin
