// The row writers behind --format: an aligned table, CSV, JSON Lines, and
// the accepted packet texts.  A writer gets the columns once (from the
// module's published items) and then rows as they come; it writes through
// the given function, so tests see exactly what a user sees.
//
//   auto w = MakeWriter(OutputFormat::Csv, [](std::string_view s) { std::cout << s; });
//   w->Begin({{"TEMP", ItemType::Float}});
//   w->Row(row);        // "TEMP\n21.53\n", once written
//   w->Flush(true);
//
// Text is gathered and written in pieces of many kilobytes: Drain() writes
// what is gathered (a host calls it before it waits, so rows never wait
// long), Flush() ends with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/plugin.h"
#include "client/values.h"

namespace vlhost {

enum class OutputFormat { Auto, Table, Csv, Jsonl, Text };

struct Column {
  std::string name;
  ItemType type = ItemType::Unknown;
};

// The values of a row's columns, in column order: the first field of each
// name.  Rows of one configuration have their fields in the same order, so
// the field at each position is looked up once and from then on only
// checked by its name; rows of many thousand items take time in proportion
// to them, and a row allocates nothing.
//
//   ColumnMatcher m;
//   m.Begin(columns);
//   const std::vector<const Value*>& v = m.Match(row);   // null: not in the row
class ColumnMatcher {
 public:
  void Begin(const std::vector<Column>& columns);
  const std::vector<const Value*>& Match(RowView row);

 private:
  static constexpr std::size_t kNone = SIZE_MAX;
  struct Slot {
    bool known = false;
    std::string name;
    std::size_t column = kNone;
  };
  std::size_t count_ = 0;
  std::vector<std::string> names_;  // the keys of byName_ point into these
  std::unordered_map<std::string_view, std::size_t> byName_;
  std::vector<std::size_t> sameAs_;  // a column named as an earlier one
  std::vector<Slot> slots_;          // by position in the row
  std::vector<const Value*> values_;
};

// The names of the standard values every row starts with.
bool IsStandardItem(std::string_view name);
// The columns for the published items: --columns as given (types from the
// items), else every item, without the standard ones for --no-standard.
std::vector<Column> ChooseColumns(const std::vector<PublishedItem>& items, const std::vector<std::string>& only,
                                  bool noStandard);

// Text for a table cell or a text line: control characters as \xNN.
std::string EscapeControls(std::string_view utf8);
// A JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);
void AppendJsonString(std::string& out, std::string_view utf8);
// One JSON value for a value of a column.
std::string JsonValue(const Value& v, ItemType type);
// The same appended to out; scratch holds the text of a date or a text value.
void AppendJsonValue(std::string& out, const Value& v, ItemType type, std::string& scratch);

class RowWriter {
 public:
  // False when the text could not be written: the writer writes nothing
  // more, and rows count as written only when their text was.
  using Sink = std::function<bool(std::string_view)>;
  explicit RowWriter(Sink sink) : sink_(std::move(sink)) {}
  virtual ~RowWriter() = default;
  virtual void Begin(const std::vector<Column>& columns) = 0;
  // Begin for a writer whose rows follow another's text: no header.
  void BeginWithoutHeader(const std::vector<Column>& columns) {
    Begin(columns);
    buffer_.clear();
    pendingRows_ = 0;
  }
  virtual void Row(RowView row) = 0;
  // The accepted packets of one data call, for the text format.
  virtual void Packets(const std::vector<std::string>& packets) { (void)packets; }
  // final: the last call.  A table waits for a few rows to size its
  // columns; Flush(false) lets it print what waits once it has waited
  // long enough.  Either way what is gathered is written.
  virtual void Flush(bool final) = 0;
  // Writes the text gathered so far; false when writing failed.
  bool Drain();

  uint64_t rowsWritten() const { return written_; }
  bool failed() const { return failed_; }

 protected:
  // Text that completes `rows` rows, written once enough has gathered.
  bool Emit(std::string_view text, uint64_t rows) {
    if (failed_) return false;
    buffer_ += text;
    pendingRows_ += rows;
    return buffer_.size() < kBufferBytes || Drain();
  }
  // The gathered text, for a writer that appends a row to it in place;
  // End(rows) then counts the rows it completed.
  std::string& Buffer() { return buffer_; }
  bool End(uint64_t rows) {
    pendingRows_ += rows;
    return buffer_.size() < kBufferBytes || Drain();
  }

 private:
  static constexpr std::size_t kBufferBytes = 64u << 10;
  Sink sink_;
  std::string buffer_;
  uint64_t pendingRows_ = 0;  // rows whose text is in buffer_
  uint64_t written_ = 0;
  bool failed_ = false;
};

// Auto must be resolved by the caller.  toTerminal: the text goes to a
// terminal, where a device's control bytes must not act (table and text
// always escape them; CSV then does too, while to files and pipes it keeps
// every byte exact).
std::unique_ptr<RowWriter> MakeWriter(OutputFormat format, RowWriter::Sink sink, bool toTerminal = false);

}  // namespace vlhost
