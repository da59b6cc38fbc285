// Values that come back from the module, copied out of its variants, and
// their text forms: numbers in their shortest exact form, currency with up
// to four decimals, dates in ISO 8601, Bytes items in hex.
//
//   Value v = Value::FromVariant(item->Value);
//   std::string s = FormatValue(v, ItemType::DateTime);   // "2024-05-17T10:15:00"
//   std::string d = FormatOleDate(45429.5, DateStyle::DateTime);  // "2024-05-17T12:00:00"
#pragma once

#include <algorithm>
#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <vorlane/sdk.h>

namespace vlhost {

// A variant's content, owned by the host.
struct Value {
  enum class Kind { Empty, Null, Int, Double, Currency, Date, Bool, Text, Unsupported };
  Kind kind = Kind::Empty;
  int64_t i = 0;       // Int; Currency scaled by 10000
  double d = 0;        // Double, Date
  bool b = false;      // Bool
  std::u16string text; // Text
  uint16_t vt = 0;     // the variant type it came from

  static Value FromVariant(const VlVariant& v);
  // The same into an existing value, reusing its text's storage.
  void Assign(const VlVariant& v);
  static Value Int(int64_t v) { return {Kind::Int, v, 0, false, {}, VL_VT_I4}; }
  static Value Double(double v) { return {Kind::Double, 0, v, false, {}, VL_VT_R8}; }
  static Value Currency(int64_t scaled) { return {Kind::Currency, scaled, 0, false, {}, VL_VT_CY}; }
  static Value Date(double v) { return {Kind::Date, 0, v, false, {}, VL_VT_DATE}; }
  static Value Bool(bool v) { return {Kind::Bool, 0, 0, v, {}, VL_VT_BOOL}; }
  static Value Text(std::u16string v) { return {Kind::Text, 0, 0, false, std::move(v), VL_VT_BSTR}; }
  static Value Null() { return {Kind::Null, 0, 0, false, {}, VL_VT_NULL}; }
  bool absent() const { return kind == Kind::Empty || kind == Kind::Null; }
};

// A variant's content but its text, which DecodeVariant appends to a
// string of the caller's.
struct VariantScalar {
  Value::Kind kind = Value::Kind::Empty;
  int64_t i = 0;
  double d = 0;
  bool b = false;
};
Value::Kind DecodeVariant(const VlVariant& v, VariantScalar& out, std::u16string& text);

struct Field {
  std::string name;
  Value value;
};
using Row = std::vector<Field>;
// A row as the writers read it: from a Row, or from a RowSet.
using RowView = std::span<const Field>;

// The rows of one data call in one flat store.  Clearing keeps the fields
// and their strings, so reading the next call's rows into it allocates
// nothing once it has held rows that large.
//
//   RowSet rows;
//   rows.NewField() = {"TEMP", Value::Double(21.5)};
//   rows.EndRow();
//   for (RowView row : rows) ...
class RowSet {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  RowView operator[](std::size_t i) const {
    std::size_t begin = i ? ends_[i - 1] : 0;
    return RowView(fields_.data() + begin, ends_[i] - begin);
  }
  void clear() {
    used_ = 0;
    ends_.clear();
  }
  // The next field of the row being read; its strings keep their storage.
  Field& NewField() {
    if (used_ == fields_.size()) fields_.emplace_back();
    return fields_[used_++];
  }
  void EndRow() { ends_.push_back(used_); }
  // Rows read from now on keep only fields of these names (all when
  // empty): a host need not copy values it never shows.
  void KeepOnly(std::vector<std::string> names) {
    keep_.clear();
    keep_.insert(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    seen_.clear();
  }
  // Whether the field at this position of its row, of this name, is kept;
  // rows of one configuration repeat their names, so each position is
  // decided once and then only checked.
  bool Keeps(std::size_t position, std::string_view name) {
    if (keep_.empty()) return true;
    if (position >= seen_.size()) seen_.resize(position + 1);
    Seen& s = seen_[position];
    if (!s.known || s.name != name) {
      s.name.assign(name);
      s.keep = keep_.find(name) != keep_.end();
      s.known = true;
    }
    return s.keep;
  }

  class Iterator {
   public:
    Iterator(const RowSet* s, std::size_t i) : s_(s), i_(i) {}
    RowView operator*() const { return (*s_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }

   private:
    const RowSet* s_;
    std::size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, ends_.size()}; }

 private:
  std::vector<Field> fields_;
  std::size_t used_ = 0;
  std::vector<std::size_t> ends_;  // one past each row's last field
  struct Seen {
    bool known = false, keep = false;
    std::string name;
  };
  // A row may have 100,000 items: looked up by hash, not searched.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_set<std::string, NameHash, std::equal_to<>> keep_;
  std::vector<Seen> seen_;  // by position in the row
};

// The data type a published item declares ("String", "Float", ... as the
// ITEMS answer names it); it decides how a value is shown, the variant kind
// decides what it is.
enum class ItemType { Unknown, String, Memo, Bytes, Blob, Boolean, Float, Integer, Date, Time, DateTime, Int64, Currency };
ItemType ItemTypeFromName(std::string_view name);  // ignoring case; Unknown when not a type name

enum class DateStyle { Date, Time, DateTime };
// An OLE date (days since 1899-12-30, fraction = time of day) as ISO 8601;
// milliseconds only when not zero.  Nothing for values outside the years
// 1 to 9999 or not finite.
std::optional<std::string> FormatOleDate(double oleDate, DateStyle style);
// Days since 1970-01-01 to a civil date (proleptic Gregorian, any year).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);
std::string FormatDouble(double v);         // shortest text that reads back exactly
std::string FormatCurrency(int64_t scaled); // 123.4500 -> "123.45"

// The text of a value as the table and CSV show it; absent values are
// empty, Booleans "true" / "false".
std::string FormatValue(const Value& v, ItemType type);
// The same, appended to out: the row loop's form, which allocates nothing
// once out has room.
void AppendValue(std::string& out, const Value& v, ItemType type);
void AppendDouble(std::string& out, double v);

std::string Utf16ToUtf8(std::u16string_view s);  // lone surrogates become U+FFFD
void AppendUtf16AsUtf8(std::string& out, std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);  // invalid bytes become U+FFFD
// Bytes as "02 41 FF".
std::string HexBytes(std::string_view bytes);

}  // namespace vlhost
