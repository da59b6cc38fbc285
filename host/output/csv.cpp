/*
 * Turns fields into CSV text and CSV text back into rows of fields. Writing goes through
 * AppendCsvField, which adds to the caller's string, so CsvLine builds a whole line in one buffer.
 * ParseCsv reads the text once, character by character: it collects a field, moves it into the row
 * at a comma and moves the row into the result at a line end.
 */
#include "output/csv.h"

#include <algorithm>

namespace vlhost {

std::string CsvField(std::string_view value) {
  std::string out;
  AppendCsvField(out, value);
  return out;
}

void AppendCsvField(std::string& out, std::string_view value) {
  bool quote = std::any_of(value.begin(), value.end(),
                           [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }) ||
               (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                                   value.back() == '\t'));
  if (!quote) {
    out += value;
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    AppendCsvField(out, fields[i]);
  }
  out += '\n';
  return out;
}

std::vector<std::vector<std::string>> ParseCsv(std::string_view text, const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // `any` notes that the current row has begun even when nothing was collected: a last line of
  // just "" still gives a row with one empty field.
  bool quoted = false, inQuotes = false, any = false;
  int line = 1, quoteLine = 0;
  auto endField = [&] {
    row.push_back(std::move(field));
    field.clear();
    quoted = false;
  };
  auto endRow = [&] {
    endField();
    rows.push_back(std::move(row));
    row.clear();
    any = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inQuotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        // Line breaks inside quotes count too, so the line named for an unclosed quote is right
        // after a value of several lines.
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    // A quote opens a quoted field only at its start; in ab"c it is plain text.
    if (c == '"' && field.empty() && !quoted) {
      inQuotes = quoted = any = true;
      quoteLine = line;
    } else if (c == ',') {
      endField();
      any = true;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // the LF ends the row
    } else if (c == '\n') {
      endRow();
      ++line;
    } else {
      field += c;
      any = true;
    }
  }
  if (inQuotes) throw HostError(kExitUsage, name + ": line " + std::to_string(quoteLine) + ": a quote is not closed");
  // The last line may lack its LF: "a," gives the fields "a" and "", while "a\n" gets no extra
  // row.
  if (any || !field.empty() || !row.empty()) endRow();
  return rows;
}

}  // namespace vlhost
