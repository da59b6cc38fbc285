/*
 * Builds and checks rows in the memory layout the host sees. RowChecker walks returned lists item
 * by item, gathers values until a $NEW_ROW$ item ends the row, and compares the sampled rows in
 * full. RowFloor makes the same kind of list by hand: Begin sets the time stamp, Standard and the
 * typed setters append values, and EndRow closes the row. Both sides share the table of standard
 * names, whose order fixes the position of each value. NewAsciiBstr supplies the text values.
 */
#include "rows.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#include <oleauto.h>
#endif

#include "io/host_io.h"
#include "client/sdk_lists.h"

namespace vlbench {

namespace {

constexpr std::string_view kNewRow = VL_NEW_ROW;
// The order is part of the row format: CheckRow and RowFloor::Standard address these names by
// index, so a change here must be made in both, along with kStandardCount.
constexpr const char* kStandardNames[] = {"FULL_DATA_PACKET",      "DATA_PACKET", "DATE_TIME_STAMP", "DATA_SOURCE_ID",
                                          "DATA_SOURCE_FULL_NAME", "CLIENTID",    "DATA_SOURCE_NAME"};
constexpr int kStandardCount = 7;

// A text points at its first character, with the header directly in front of it. The length is
// read from there instead of searching for a NUL, and a null text reads as empty.
std::string_view TextOf(VlText t) {
  if (!t) return {};
  const auto* h = reinterpret_cast<const VlTextHeader*>(t - sizeof(VlTextHeader));
  return std::string_view(t, static_cast<std::size_t>(h->length));
}

// Changes only A to Z, whatever the locale, by adding 32 ('T' 84 becomes 't' 116); every other
// byte stays as it is.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool BstrEquals(VlBstr b, std::string_view ascii) {
  // A null OLE string counts as the empty string, which is the usual OLE convention.
  if (!b) return ascii.empty();
  if (vlhost::io::BstrLength(b) != ascii.size()) return false;
  // Each 16-bit unit is compared with the byte widened without a sign, the same widening
  // NewAsciiBstr uses. A plain signed char above 127 would turn negative and never match.
  for (std::size_t k = 0; k < ascii.size(); ++k)
    if (b[k] != static_cast<unsigned char>(ascii[k])) return false;
  return true;
}

std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127) {
      out.push_back(c);
    } else {
      char buf[8];
      // Shows control and non-ASCII bytes in error messages: a carriage return becomes "<0D>". The
      // cast to unsigned above keeps a byte such as 0xFF at two hex digits.
      std::snprintf(buf, sizeof buf, "<%02X>", u);
      out += buf;
    }
  }
  return out;
}

}  // namespace

SourceInfo BenchSource(uint32_t id) {
  SourceInfo s;
  s.id = id;
  // Constructed, then appended to: "S" + std::string, or assigning a short
  // literal, trips a false -Wrestrict in GCC 12.
  s.name = std::string("S").append(std::to_string(id));
  s.fullName = std::string("Bench source ").append(std::to_string(id));
  s.clientId = 1;
  s.clientName = "10.0.0.1:4000";
  s.shortName = "10.0.0.1";
  return s;
}

int64_t CountRows(const VlParamsList* list) {
  int64_t rows = 0;
  // Rows are counted by their end marks, so values after the last mark don't count. Null items and
  // items without a name are passed over here, whereas RowChecker::Take rejects a null item.
  for (int32_t i = 0; i < list->Count; ++i) {
    VlText name = list->Items[i] ? list->Items[i]->Name : nullptr;
    if (name && TextOf(name) == kNewRow) ++rows;
  }
  return rows;
}

double LocalOleNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
#if defined(_WIN32)
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  // The broken-down time stops at whole seconds, so the milliseconds are added as a fraction of a
  // day: 500 ms is 500 / 86 400 000, about 0.0000058.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return OleDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) +
         static_cast<double>(ms) / 86400000.0;
}

VlBstr NewAsciiBstr(std::string_view a, std::string_view b, std::string_view c) {
  auto n = static_cast<uint32_t>(a.size() + b.size() + c.size());
#if defined(_WIN32)
  // A null source makes SysAllocStringLen reserve n units without filling them; it writes the
  // length and the closing NUL itself.
  auto* units = reinterpret_cast<uint16_t*>(SysAllocStringLen(nullptr, n));
  if (!units) throw std::bad_alloc();
#else
  // The module's layout: a 4-byte byte length before the units, a 16-bit NUL after.
  auto* block = static_cast<unsigned char*>(vlhost::io::HeapAllocate(4 + (std::size_t(n) + 1) * 2));
  if (!block) throw std::bad_alloc();
  uint32_t bytes = n * 2;
  std::memcpy(block, &bytes, 4);
  auto* units = reinterpret_cast<uint16_t*>(block + 4);
  units[n] = 0;
#endif
  uint16_t* p = units;
  for (std::string_view piece : {a, b, c})
    for (char ch : piece) *p++ = static_cast<unsigned char>(ch);
  return units;
}

// --- RowChecker -------------------------------------------------------------------

RowChecker::RowChecker(const Workload& w, const SourceInfo& source) : w_(w), source_(source) {
  // Any time zone is within a day of UTC.
  double utc = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
  earliest_ = utc - 2;
  latest_ = utc + 2;
}

bool RowChecker::Fail(const std::string& what) {
  // Keeps the first error only, as later ones tend to follow from it. Always returning false lets
  // callers write `return Fail(...)`.
  if (error_.empty()) error_ = w_.name + " row " + std::to_string(row_) + ": " + what;
  return false;
}

bool RowChecker::Take(const VlParamsList* list) {
  // Once a row is wrong, every later list is refused. That also keeps pointers left in pending_ by
  // the failed call from being used after their list was emptied.
  if (!error_.empty()) return false;
  if (!list || list->Signature != VL_LIST_SIGNATURE) return Fail("a returned list without its signature");
  // Every row must have exactly this many values before its end mark: with 3 items per row, 7 + 3
  // = 10.
  const std::size_t width = kStandardCount + static_cast<std::size_t>(w_.itemsPerRow);
  for (int32_t i = 0; i < list->Count; ++i) {
    const VlParamsListItem* item = list->Items[i];
    if (!item) return Fail("a null item");
    if (TextOf(item->Name) != kNewRow) {
      pending_.push_back(item);
      continue;
    }
    if (item->Value.vt != VL_VT_NULL) return Fail("$NEW_ROW$ is not Null");
    if (pending_.size() != width)
      return Fail(std::to_string(pending_.size()) + " values instead of " + std::to_string(width));
    // Rows count from 0 across all lists of the pass. Only the next sample is looked at, so the
    // samples must be in ascending row order with no row twice; one that is passed over stays
    // current and makes Finish fail. Rows without a sample are checked for their width and end
    // mark only.
    if (sample_ < w_.samples.size() && w_.samples[sample_].row == row_) {
      if (!CheckRow(pending_.data(), static_cast<int32_t>(pending_.size()), w_.samples[sample_])) return false;
      ++sample_;
    }
    pending_.clear();
    ++row_;
  }
  // pending_ points at items owned by the list, which the host may empty as soon as this call
  // returns. A row must therefore not continue in the next list.
  if (!pending_.empty()) return Fail("a row without its $NEW_ROW$ at the end of a list");
  return true;
}

bool RowChecker::CheckRow(const VlParamsListItem* const* items, int32_t count, const SampleRow& s) {
  // Checks what every value has in common: name, lower-case name and state. The text and integer
  // helpers below call it first, so a shifted or missing value is reported by name before its
  // content is compared.
  auto name = [&](int k, std::string_view expected) {
    const VlParamsListItem* it = items[k];
    if (TextOf(it->Name) != expected) return Fail("value " + std::to_string(k) + " is " + std::string(TextOf(it->Name)));
    if (TextOf(it->LowerName) != AsciiLower(expected)) return Fail("LowerName of " + std::string(expected));
    if (it->State != 2) return Fail("State of " + std::string(expected));
    return true;
  };
  auto text = [&](int k, std::string_view expected) {
    if (!name(k, kStandardNames[k])) return false;
    const VlVariant& v = items[k]->Value;
    if (v.vt != VL_VT_BSTR || !BstrEquals(v.u.bstrVal, expected))
      return Fail(std::string(kStandardNames[k]) + " is not \"" + Printable(expected) + "\"");
    return true;
  };
  auto integer = [&](int k, int32_t expected) {
    if (!name(k, kStandardNames[k])) return false;
    const VlVariant& v = items[k]->Value;
    if (v.vt != VL_VT_I4 || v.u.lVal != expected) return Fail(std::string(kStandardNames[k]) + " is wrong");
    return true;
  };
  if (!text(0, s.full) || !text(1, s.body)) return false;
  if (!name(2, kStandardNames[2])) return false;
  const VlVariant& stamp = items[2]->Value;
  // The exact time of the call isn't known here, so the stamp only has to fall inside the window
  // set by the constructor.
  if (stamp.vt != VL_VT_DATE || stamp.u.date < earliest_ || stamp.u.date > latest_)
    return Fail("DATE_TIME_STAMP is not now");
  if (!integer(3, static_cast<int32_t>(source_.id)) || !text(4, source_.fullName) ||
      !integer(5, static_cast<int32_t>(source_.clientId)) || !text(6, source_.shortName))
    return false;
  for (std::size_t k = 0; k < s.values.size(); ++k) {
    // Workload items follow the standard values: k = 0 is at position 7. The samples are matched
    // by position, and the name is then checked as well.
    int at = kStandardCount + static_cast<int>(k);
    if (at >= count) return Fail("too few values");
    const ExpectedValue& e = s.values[k];
    if (!name(at, e.name)) return false;
    const VlVariant& v = items[at]->Value;
    bool ok = false;
    switch (e.kind) {
      // Exact: the very double of the decimal text, not a near one.
      case ExpectedValue::Kind::Double: ok = v.vt == VL_VT_R8 && v.u.dblVal == e.d; break;
      case ExpectedValue::Kind::Date: ok = v.vt == VL_VT_DATE && v.u.date == e.d; break;
      case ExpectedValue::Kind::Int: ok = v.vt == VL_VT_I4 && v.u.lVal == e.i; break;
    }
    if (!ok) {
      char buf[160];
      // 17 significant digits tell any two different doubles apart, so a value that is off by its
      // last bit is visible in the message.
      std::snprintf(buf, sizeof buf, "%s: type %u value %.17g / %d, expected %.17g / %d", e.name.c_str(), v.vt,
                    v.u.dblVal, v.u.lVal, e.d, e.i);
      return Fail(buf);
    }
  }
  return true;
}

// Call once after the last list of a pass. Take can't notice rows that never came, so the row
// total and the use of every sample are checked here.
bool RowChecker::Finish() {
  if (!error_.empty()) return false;
  if (!pending_.empty()) return Fail("a row was not ended");
  if (row_ != w_.rows) return Fail(std::to_string(row_) + " rows instead of " + std::to_string(w_.rows));
  if (sample_ != w_.samples.size()) return Fail("not every sampled row was seen");
  return true;
}

// --- RowFloor ------------------------------------------------------------------------

// Constant texts (reference count -1): shared by every row, never freed by
// anyone, so the floor allocates none per row.
struct RowFloor::Names {
  struct Pair {
    VlText name, lower;
  };
  std::vector<std::unique_ptr<char[]>> storage;
  Pair standard[kStandardCount];
  Pair newRow;
  std::vector<Pair> items;

  VlText Constant(std::string_view s) {
    // Header, characters and NUL share one block, and the text returned points just past the
    // header, as TextOf expects. Moving the unique_ptr into storage doesn't move the block, so the
    // pointer stays valid until Names is destroyed.
    auto block = std::make_unique<char[]>(sizeof(VlTextHeader) + s.size() + 1);
    VlTextHeader h{0, 1, -1, static_cast<int32_t>(s.size())};
    std::memcpy(block.get(), &h, sizeof h);
    char* t = block.get() + sizeof h;
    std::memcpy(t, s.data(), s.size());
    t[s.size()] = '\0';
    storage.push_back(std::move(block));
    return t;
  }
  Pair Make(std::string_view s) { return {Constant(s), Constant(AsciiLower(s))}; }
};

RowFloor::RowFloor(const SourceInfo& source, const std::vector<std::string>& itemNames)
    : names_(std::make_unique<Names>()),
      fullName_(source.fullName),
      shortName_(source.shortName),
      sourceId_(static_cast<int32_t>(source.id)),
      clientId_(static_cast<int32_t>(source.clientId)) {
  for (int k = 0; k < kStandardCount; ++k) names_->standard[k] = names_->Make(kStandardNames[k]);
  names_->newRow = names_->Make(kNewRow);
  for (const std::string& n : itemNames) names_->items.push_back(names_->Make(n));
  // A cache line of its own: floors made one after another for several
  // threads would otherwise write Count into each other's lines.
  block_ = static_cast<unsigned char*>(vlhost::io::HeapAllocate(sizeof(VlRowsParamsList) + 2 * kLine));
  if (!block_) throw std::bad_alloc();
  // Rounds up to the next multiple of 64, always moving at least one byte: address 100 gives 164 &
  // ~63 = 128, and 128 gives 192. The start moves by at most 64 of the 128 spare bytes, so at
  // least 64 remain behind the list to keep its last line unshared.
  auto at = (reinterpret_cast<std::uintptr_t>(block_) + kLine) & ~std::uintptr_t{kLine - 1};
  list_ = reinterpret_cast<VlParamsList*>(at);
  // Zeroing leaves Items null with Count and Capacity 0, so the first Append allocates the item
  // array.
  std::memset(list_, 0, sizeof(VlRowsParamsList));
  list_->ClassRef = vlhost::RowsListClass().ref();
  list_->Signature = VL_LIST_SIGNATURE;
}

RowFloor::~RowFloor() {
  // The items go first, while the array and the names they point to still exist; names_ is
  // destroyed only after this body. The last release takes block_, not list_, because list_ points
  // inside that block.
  vlhost::EmptyModuleList(list_);
  vlhost::io::HeapRelease(list_->Items);
  vlhost::io::HeapRelease(block_);
}

void RowFloor::Append(VlText name, VlText lower, const VlVariant& value) {
  if (list_->Count == list_->Capacity) {
    // Capacity goes 64, 128, 256 and so on, so the cost of growing is spread over many items.
    int32_t grown = list_->Capacity < 64 ? 64 : list_->Capacity * 2;
    void* block = vlhost::io::HeapReallocate(list_->Items, sizeof(VlParamsListItem*) * std::size_t(grown));
    if (!block) throw std::bad_alloc();
    list_->Items = static_cast<VlParamsListItem**>(block);
    list_->Capacity = grown;
  }
  auto* item = static_cast<VlParamsListItem*>(vlhost::io::HeapAllocate(sizeof(VlParamsListItem)));
  if (!item) throw std::bad_alloc();
  std::memset(item, 0, sizeof *item);
  item->ClassRef = vlhost::ListItemClass().ref();
  item->Name = name;
  item->LowerName = lower;
  item->State = 2;
  // Copies the variant as it is, so for a text value the item now holds the OLE string's pointer
  // and no second string is made. The caller must not free or reuse that string.
  item->Value = value;
  list_->Items[list_->Count++] = item;
}

// Appends the values in the order of kStandardNames, and must come before the row's items. The
// four texts are built anew for each row because each item needs an OLE string of its own, while
// the names are shared constants.
void RowFloor::Standard(std::string_view prefix, std::string_view body, std::string_view suffix) {
  VlVariant v{};
  auto text = [&](int k, VlBstr b) {
    // The variant is reused, so it is cleared each time to keep bytes of the previous value out of
    // the next one.
    v = VlVariant{};
    v.vt = VL_VT_BSTR;
    v.u.bstrVal = b;
    Append(names_->standard[k].name, names_->standard[k].lower, v);
  };
  auto integer = [&](int k, int32_t i) {
    v = VlVariant{};
    v.vt = VL_VT_I4;
    v.u.lVal = i;
    Append(names_->standard[k].name, names_->standard[k].lower, v);
  };
  text(0, NewAsciiBstr(prefix, body, suffix));
  text(1, NewAsciiBstr(body));
  v = VlVariant{};
  v.vt = VL_VT_DATE;
  // The stamp comes from Begin and is the same for all rows until Begin is called again; without
  // it the date is 0.
  v.u.date = stamp_;
  Append(names_->standard[2].name, names_->standard[2].lower, v);
  integer(3, sourceId_);
  text(4, NewAsciiBstr(fullName_));
  integer(5, clientId_);
  text(6, NewAsciiBstr(shortName_));
}

// `item` is the position in the itemNames given to the constructor and must be within that list.
// The value is appended at the end, so the order of the calls decides its place in the row.
void RowFloor::Double(int item, double d) {
  VlVariant v{};
  v.vt = VL_VT_R8;
  v.u.dblVal = d;
  Append(names_->items[item].name, names_->items[item].lower, v);
}

void RowFloor::Int(int item, int32_t i) {
  VlVariant v{};
  v.vt = VL_VT_I4;
  v.u.lVal = i;
  Append(names_->items[item].name, names_->items[item].lower, v);
}

void RowFloor::Date(int item, double d) {
  VlVariant v{};
  v.vt = VL_VT_DATE;
  v.u.date = d;
  Append(names_->items[item].name, names_->items[item].lower, v);
}

// Adds the Null-valued mark that CountRows counts and RowChecker::Take requires; without it the
// values would run into the next row.
void RowFloor::EndRow() {
  VlVariant v{};
  v.vt = VL_VT_NULL;
  Append(names_->newRow.name, names_->newRow.lower, v);
}

}  // namespace vlbench
