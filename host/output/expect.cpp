/*
 * Checks the rows of a run against a CSV file. The header of the file sets the columns; Add turns
 * each row into text for just these columns, and Compare then sets the two lists side by side by
 * position, so one extra row in the middle shifts all that follow. Add also notes which columns
 * are numeric, which Compare needs to choose how to compare a value.
 */
#include "output/expect.h"

#include <charconv>

#include "output/csv.h"
#include "io/host_io.h"

namespace vlhost {

Expectation Expectation::Load(const std::string& path) {
  std::string text;
  try {
    text = io::ReadWholeFile(path);
  } catch (const HostError& e) {
    // Whatever code the failed read carried, a missing or unreadable file ends as a usage error.
    throw HostError(kExitUsage, e.what());
  }
  return FromText(text, path);
}

Expectation Expectation::FromText(const std::string& csv, const std::string& name) {
  Expectation e;
  e.name_ = name;
  // A spreadsheet saves UTF-8 CSV with a byte-order mark: it is no part of
  // the first column's name.
  std::string_view text = csv;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::vector<std::string>> rows = ParseCsv(text, name);
  // Blank lines carry nothing.
  std::erase_if(rows, [](const std::vector<std::string>& r) { return r.size() == 1 && r[0].empty(); });
  if (rows.empty() || rows[0].empty()) throw HostError(kExitUsage, name + ": no header line naming the columns");
  e.columns_ = rows[0];
  // Rows are numbered from 1 after the header, without the blank lines dropped above, so the
  // number can be lower than the line in the file.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].size() != e.columns_.size())
      throw HostError(kExitUsage, name + ": row " + std::to_string(i) + " has " + std::to_string(rows[i].size()) +
                                      " values for " + std::to_string(e.columns_.size()) + " columns");
    e.expected_.push_back(rows[i]);
  }
  return e;
}

void Expectation::Add(RowView row, const std::vector<Column>& types) {
  std::vector<std::string> values;
  // Compare reads these flags only for rows that exist on both sides, so at least one Add has
  // sized them by then.
  numeric_.resize(columns_.size(), false);
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    const std::string& name = columns_[k];
    ItemType type = ItemType::Unknown;
    for (const Column& c : types)
      if (c.name == name) type = c.type;
    numeric_[k] = type == ItemType::Float || type == ItemType::Integer || type == ItemType::Int64 ||
                  type == ItemType::Currency;
    std::string text;
    // The first field of that name is taken. A column the row lacks stays empty text and so
    // matches an empty value in the file.
    for (const Field& f : row)
      if (f.name == name) {
        text = FormatValue(f.value, type);
        break;
      }
    values.push_back(std::move(text));
  }
  actual_.push_back(std::move(values));
}

namespace {

// Numbers are equal by value: 80605.330 is 80605.33, 1e3 is 1000.
bool SameNumber(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  // The whole text must be a number: "21.5 C" is none and matches only the same text. from_chars
  // accepts no leading plus, so it is skipped.
  auto number = [](const std::string& s, double& v) {
    if (s.empty()) return false;
    const char* b = s.data() + (s[0] == '+' && s.size() > 1);
    auto [end, ec] = std::from_chars(b, s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
  };
  double a = 0, b = 0;
  return number(expected, a) && number(actual, b) && a == b;
}

}  // namespace

// Shows at most five differing values, but a difference in the number of rows is reported in any
// case.
std::string Expectation::Compare() const {
  std::string out;
  int shown = 0;
  std::size_t n = std::min(expected_.size(), actual_.size());
  for (std::size_t r = 0; r < n && shown < 5; ++r)
    for (std::size_t c = 0; c < columns_.size() && shown < 5; ++c)
      if (numeric_[c] ? !SameNumber(expected_[r][c], actual_[r][c]) : expected_[r][c] != actual_[r][c]) {
        out += "row " + std::to_string(r + 1) + ", " + columns_[c] + ": expected '" + expected_[r][c] + "', got '" +
               actual_[r][c] + "'\n";
        ++shown;
      }
  if (expected_.size() != actual_.size())
    out += std::to_string(actual_.size()) + " rows where " + name_ + " expects " + std::to_string(expected_.size()) + "\n";
  return out;
}

}  // namespace vlhost
