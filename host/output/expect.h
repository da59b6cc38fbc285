// --expect: the rows a run must produce, as a CSV file whose header names
// the columns compared; values are compared as the CSV output writes them,
// those of numeric items by their value (80605.330 matches 80605.33).
//
//   Expectation e = Expectation::Load("expected.csv");   // TEMP,HUM / 21.53,40.1
//   e.Add(row, columns);                                   // for every row
//   std::string diff = e.Compare();                        // empty when they match
#pragma once

#include <string>
#include <vector>

#include "output/output.h"
#include "output/row_sink.h"

namespace vlhost {

class Expectation {
 public:
  // HostError(kExitUsage) when the file cannot be read or has no header.
  static Expectation Load(const std::string& path);
  static Expectation FromText(const std::string& csv, const std::string& name);

  const std::vector<std::string>& columns() const { return columns_; }
  std::size_t expectedRows() const { return expected_.size(); }
  std::size_t actualRows() const { return actual_.size(); }
  // types: the columns with their item types (ChooseColumns of columns()).
  void Add(RowView row, const std::vector<Column>& types);
  // Empty when every row matches; otherwise the differences, a few lines.
  std::string Compare() const;

 private:
  std::string name_;
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> expected_;
  std::vector<std::vector<std::string>> actual_;
  std::vector<bool> numeric_;  // by column: compared as numbers
};

// --expect as a sink of the run: each row is kept for Compare(), in the
// types of the expectation's own columns.
class ExpectSink : public RowSink {
 public:
  ExpectSink(Expectation& expectation, std::vector<Column> types)
      : expectation_(expectation), types_(std::move(types)) {}
  void Begin(const std::vector<Column>&) override {}
  void Row(const RowOrigin&, RowView row) override { expectation_.Add(row, types_); }
  SinkResult Finish() override { return {}; }

 private:
  Expectation& expectation_;
  std::vector<Column> types_;
};

}  // namespace vlhost
