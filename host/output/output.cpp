/*
 * Turns rows of named values into a table, CSV, JSON Lines or plain packet text and passes that
 * text to a sink. ChooseColumns settles the columns and MakeWriter picks the writer; the writers
 * with columns need Begin before Row, because Begin loads the ColumnMatcher that puts each row's
 * values in column order. CSV and JSON rows are formatted straight into the writer's buffer, while
 * the table holds its cells back until Flush, where it works out the widths. RowWriter::Drain
 * hands the buffer to the sink and counts rows as written only if the sink has never failed.
 */
#include "output/output.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "output/csv.h"
#include "io/host_io.h"

namespace vlhost {

void ColumnMatcher::Begin(const std::vector<Column>& columns) {
  count_ = columns.size();
  byName_.clear();
  byName_.reserve(columns.size());
  names_.clear();
  sameAs_.assign(columns.size(), kNone);
  for (std::size_t i = 0; i < columns.size(); ++i) names_.push_back(columns[i].name);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    auto [it, added] = byName_.emplace(names_[i], i);
    // A name asked for twice keeps its first index in the map, and the later column notes that
    // index: for A, B, A the third entry of sameAs_ is 0.
    if (!added) sameAs_[i] = it->second;
  }
  // The slots hold indexes into the previous column list, so they must not outlive it.
  slots_.clear();
}

// Gives one pointer per column, null where the row has no such item. The pointers lead into the
// row itself and the vector is reused, so the result holds only until the next Match and no longer
// than the row's values.
const std::vector<const Value*>& ColumnMatcher::Match(RowView row) {
  values_.assign(count_, nullptr);
  if (slots_.size() < row.size()) slots_.resize(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    Slot& s = slots_[i];
    const std::string& name = row[i].name;
    // Each position remembers the name last seen there and its column, so rows that keep their
    // item order need one string comparison per item and no lookup. The known flag keeps an empty
    // name from matching a slot that was never filled.
    if (!s.known || s.name != name) {
      s.name = name;
      auto it = byName_.find(s.name);
      s.column = it == byName_.end() ? kNone : it->second;
      s.known = true;
    }
    // If a row carries the same name twice, its first value wins.
    if (s.column != kNone && !values_[s.column]) values_[s.column] = &row[i].value;
  }
  // sameAs_ always points at a first occurrence, never at another duplicate, so one pass after the
  // matching is enough.
  for (std::size_t c = 0; c < count_; ++c)
    if (sameAs_[c] != kNone) values_[c] = values_[sameAs_[c]];
  return values_;
}

namespace {

constexpr const char* kStandardItems[] = {"FULL_DATA_PACKET", "DATA_PACKET",           "DATE_TIME_STAMP", "DATA_SOURCE_ID",
                                          "DATA_SOURCE_NAME", "DATA_SOURCE_FULL_NAME", "CLIENTID"};

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): the three bytes of "°C" give
// 2.
std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Decides right alignment in the table; a missing value, a date or a boolean stays on the left.
bool IsNumber(const Value* v) {
  return v && (v->kind == Value::Kind::Int || v->kind == Value::Kind::Double || v->kind == Value::Kind::Currency);
}

class TableWriter : public RowWriter {
 public:
  explicit TableWriter(Sink sink) : RowWriter(std::move(sink)) {}

  void Begin(const std::vector<Column>& columns) override {
    columns_ = columns;
    matcher_.Begin(columns_);
    headers_.clear();
    for (const Column& c : columns_) headers_.push_back(EscapeControls(c.name));
    widths_.clear();
    for (const std::string& h : headers_) widths_.push_back(std::max<std::size_t>(DisplayWidth(h), 1));
  }

  void Row(RowView row) override {
    Pending p;
    const std::vector<const Value*>& values = matcher_.Match(row);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Value* v = values[i];
      // The cells are kept as text because the matched pointers lead into the caller's row, while
      // these cells wait for a later Flush.
      p.cells.push_back(v ? EscapeControls(FormatValue(*v, columns_[i].type)) : std::string());
      p.right.push_back(IsNumber(v));
    }
    // Only the first waiting row sets the clock, so a steady stream of rows cannot keep putting
    // off the header.
    if (pending_.empty()) firstPendingMs_ = io::NowMs();
    pending_.push_back(std::move(p));
  }

  void Flush(bool final) override {
    if (pending_.empty()) {
      // A run that ends without a row still shows its column names.
      if (final && !headerDone_ && !columns_.empty()) PrintHeader();
      Drain();
      return;
    }
    // Until the header is out, rows wait a little so the columns fit them.
    if (!final && !headerDone_ && pending_.size() < 200 && io::NowMs() - firstPendingMs_ < 500) return;
    // Every waiting row is measured before the header goes out: with the header TEMP (4) and the
    // cells 21.5 and -103.25, the column becomes 7 wide. Once the header is printed this pass
    // changes nothing.
    for (const Pending& p : pending_)
      for (std::size_t i = 0; i < p.cells.size(); ++i)
        if (!headerDone_) widths_[i] = std::max(widths_[i], DisplayWidth(p.cells[i]));
    if (!headerDone_) PrintHeader();
    std::string out;
    for (const Pending& p : pending_) {
      for (std::size_t i = 0; i < p.cells.size(); ++i) {
        // Later rows keep the columns; a wider value widens its column from then on.
        widths_[i] = std::max(widths_[i], DisplayWidth(p.cells[i]));
        Cell(out, p.cells[i], widths_[i], p.right[i], i + 1 == p.cells.size());
      }
      EndLine(out);
    }
    Emit(out, pending_.size());
    pending_.clear();
    Drain();
  }

 private:
  struct Pending {
    std::vector<std::string> cells;
    std::vector<bool> right;
  };

  static void Cell(std::string& out, const std::string& text, std::size_t width, bool right, bool last) {
    // The min keeps the unsigned subtraction from wrapping when the text is wider than the column.
    // A right-aligned 21.5 in a width of 7 gets 3 blanks in front; a left-aligned last cell gets
    // none at all.
    std::size_t pad = width - std::min(width, DisplayWidth(text));
    if (right) out.append(pad, ' ');
    out += text;
    if (!right && !last) out.append(pad, ' ');
    if (!last) out += "  ";
  }

  // Empty cells at the end leave no blanks behind.
  static void EndLine(std::string& out) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  }

  void PrintHeader() {
    std::string out;
    for (std::size_t i = 0; i < columns_.size(); ++i) Cell(out, headers_[i], widths_[i], false, i + 1 == columns_.size());
    EndLine(out);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      out.append(widths_[i], '-');
      if (i + 1 < columns_.size()) out += "  ";
    }
    out += '\n';
    headerDone_ = true;
    // Zero rows, so the header does not add to the count of rows written.
    Emit(out, 0);
  }

  std::vector<Column> columns_;
  ColumnMatcher matcher_;
  std::vector<std::string> headers_;  // the names as shown
  std::vector<std::size_t> widths_;
  std::vector<Pending> pending_;
  uint64_t firstPendingMs_ = 0;
  bool headerDone_ = false;
};

class CsvWriter : public RowWriter {
 public:
  CsvWriter(Sink sink, bool escape) : RowWriter(std::move(sink)), escape_(escape) {}
  void Begin(const std::vector<Column>& columns) override {
    columns_ = columns;
    matcher_.Begin(columns_);
    std::vector<std::string> names;
    for (const Column& c : columns_) names.push_back(escape_ ? EscapeControls(c.name) : c.name);
    if (!names.empty()) Emit(CsvLine(names), 0);
  }
  void Row(RowView row) override {
    // Both reasons to return are tested before the buffer is touched, so no half-written line is
    // left in it.
    if (columns_.empty() || failed()) return;
    const std::vector<const Value*>& values = matcher_.Match(row);
    std::string& out = Buffer();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i) out += ',';
      const Value* v = values[i];
      // The comma is already out, so a missing value leaves an empty field and the later fields
      // keep their places.
      if (!v) continue;
      if (v->kind == Value::Kind::Text) {
        // Only text can hold a separator, a quote or a line break.
        cell_.clear();
        AppendValue(cell_, *v, columns_[i].type);
        // Controls are escaped before the field is quoted, so with escape_ set a line break in the
        // text becomes \x0A and the row stays on one line.
        AppendCsvField(out, escape_ ? EscapeControls(cell_) : cell_);
      } else {
        AppendValue(out, *v, columns_[i].type);
      }
    }
    out += '\n';
    End(1);
  }
  void Flush(bool) override { Drain(); }

 private:
  std::vector<Column> columns_;
  ColumnMatcher matcher_;
  std::string cell_;
  bool escape_;
};

class JsonLinesWriter : public RowWriter {
 public:
  explicit JsonLinesWriter(Sink sink) : RowWriter(std::move(sink)) {}
  void Begin(const std::vector<Column>& columns) override {
    columns_ = columns;
    matcher_.Begin(columns_);
    keys_.clear();
    // The names are escaped once here, since every row repeats them.
    for (const Column& c : columns_) keys_.push_back(JsonString(c.name) + ':');
  }
  void Row(RowView row) override {
    if (failed()) return;
    const std::vector<const Value*>& values = matcher_.Match(row);
    std::string& out = Buffer();
    out += '{';
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Value* v = values[i];
      if (i) out += ',';
      out += keys_[i];
      // A column the row lacks is written as null, so each line has the same keys in the same
      // order.
      if (v) AppendJsonValue(out, *v, columns_[i].type, scratch_);
      else out += "null";
    }
    out += "}\n";
    End(1);
  }
  void Flush(bool) override { Drain(); }

 private:
  std::vector<Column> columns_;
  ColumnMatcher matcher_;
  std::vector<std::string> keys_;  // "NAME":
  std::string scratch_;
};

class TextWriter : public RowWriter {
 public:
  explicit TextWriter(Sink sink) : RowWriter(std::move(sink)) {}
  void Begin(const std::vector<Column>&) override {}
  // The packets are the text; a row counts once its packet went out.
  void Row(RowView) override { Emit({}, 1); }
  void Packets(const std::vector<std::string>& packets) override {
    std::string out;
    // A line break inside a packet is escaped too, so each packet takes exactly one line. The text
    // is emitted with 0 rows because Row does the counting.
    for (const std::string& p : packets) out += EscapeControls(Utf16ToUtf8(io::AnsiToUtf16(p))) + "\n";
    Emit(out, 0);
  }
  void Flush(bool) override { Drain(); }
};

}  // namespace

// The comparison is exact, including upper and lower case.
bool IsStandardItem(std::string_view name) {
  for (const char* s : kStandardItems)
    if (name == s) return true;
  return false;
}

// With a list in only, the result follows that list's order and repeats, noStandard has no effect,
// and a name nobody published gets the type Unknown. Otherwise the columns follow the order of the
// items.
std::vector<Column> ChooseColumns(const std::vector<PublishedItem>& items, const std::vector<std::string>& only,
                                  bool noStandard) {
  // The first item of each name decides its column.
  std::unordered_map<std::string_view, const PublishedItem*> byName;
  byName.reserve(items.size());
  // emplace leaves an existing entry alone, which is what makes the first item win. The keys are
  // views into items, which outlives the map.
  for (const PublishedItem& it : items) byName.emplace(it.name, &it);
  std::vector<Column> out;
  if (!only.empty()) {
    for (const std::string& name : only) {
      auto it = byName.find(name);
      out.push_back({name, it == byName.end() ? ItemType::Unknown : ItemTypeFromName(it->second->typeName)});
    }
    return out;
  }
  for (const PublishedItem& it : items) {
    if (noStandard && IsStandardItem(it.name)) continue;
    // Comparing addresses lets through only the item the map holds: TEMP, HUM, TEMP gives TEMP,
    // HUM.
    if (byName.at(it.name) == &it) out.push_back({it.name, ItemTypeFromName(it.typeName)});
  }
  return out;
}

// Writes each control character as \x and two hex digits, so 0x1B becomes \x1B. For a C1 control
// the lead byte 0xC2 is dropped and the second byte is shown: C2 9B becomes \x9B, while C2 B0 (the
// degree sign) passes unchanged. A backslash is not escaped, so the result cannot be decoded back
// with certainty.
std::string EscapeControls(std::string_view utf8) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  auto escape = [&](unsigned c) {
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  };
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // C1 controls (U+0080 to U+009F): a terminal takes U+009B as CSI.
      escape(static_cast<unsigned char>(utf8[++i]));
    } else {
      out += utf8[i];
    }
  }
  return out;
}

std::string JsonString(std::string_view utf8) {
  std::string out;
  AppendJsonString(out, utf8);
  return out;
}

// Copies unescaped stretches whole instead of byte by byte. For a"b the quote at index 1 first
// appends a, moves plain to 2 and adds the escaped quote; the append after the loop brings b.
// Bytes from 0x80 up are copied as they are.
void AppendJsonString(std::string& out, std::string_view utf8) {
  static const char kDigits[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the characters not yet appended
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) continue;
    out.append(utf8, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
  }
  out.append(utf8, plain, utf8.size() - plain);
  out += '"';
}

std::string JsonValue(const Value& v, ItemType type) {
  std::string out, scratch;
  AppendJsonValue(out, v, type, scratch);
  return out;
}

// scratch holds the unescaped text of dates and strings, and a caller can pass the same one for
// each value to reuse its memory. It is cleared here, so it must not be the same string as out.
void AppendJsonValue(std::string& out, const Value& v, ItemType type, std::string& scratch) {
  switch (v.kind) {
    case Value::Kind::Int:
    case Value::Kind::Currency:
    case Value::Kind::Bool: AppendValue(out, v, type); return;
    case Value::Kind::Double:
      // JSON has no notation for infinity or NaN.
      if (std::isfinite(v.d)) AppendValue(out, v, type);
      else out += "null";
      return;
    case Value::Kind::Date:
    case Value::Kind::Text:
      scratch.clear();
      AppendValue(scratch, v, type);
      AppendJsonString(out, scratch);
      return;
    case Value::Kind::Empty:
    case Value::Kind::Null:
    case Value::Kind::Unsupported: out += "null"; return;
  }
  out += "null";
}

// A failure is permanent: the sink is not called again, and later text and row counts are thrown
// away. An empty buffer skips the sink but still counts its pending rows, as when TextWriter adds
// a row without text.
bool RowWriter::Drain() {
  if (!failed_ && !buffer_.empty() && !sink_(buffer_)) failed_ = true;
  if (!failed_) written_ += pendingRows_;
  pendingRows_ = 0;
  buffer_.clear();
  return !failed_;
}

// toTerminal matters only for CSV, where it turns on the escaping of controls; the table and text
// writers always escape them. Auto gives a table.
std::unique_ptr<RowWriter> MakeWriter(OutputFormat format, RowWriter::Sink sink, bool toTerminal) {
  switch (format) {
    case OutputFormat::Csv: return std::make_unique<CsvWriter>(std::move(sink), toTerminal);
    case OutputFormat::Jsonl: return std::make_unique<JsonLinesWriter>(std::move(sink));
    case OutputFormat::Text: return std::make_unique<TextWriter>(std::move(sink));
    case OutputFormat::Table:
    case OutputFormat::Auto: break;
  }
  return std::make_unique<TableWriter>(std::move(sink));
}

}  // namespace vlhost
