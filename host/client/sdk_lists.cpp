/*
 * Builds and takes apart the lists, texts and variants that host and module exchange, in the
 * memory layout the SDK structs define. ParamsList owns a list that the host fills and the module
 * may answer in; its destructor frees whatever the list holds by then. For lists the module owns,
 * ReadRows copies the rows out and EmptyModuleList then frees the items. Host code releases items
 * of both kinds through the io heap calls, so both sides must allocate them from that same heap.
 */
#include "client/sdk_lists.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "io/host_io.h"

namespace vlhost {

namespace {

// Folds only A to Z, whatever the locale; bytes from 0x80 up pass unchanged.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A text pointer addresses the characters, with the header directly in front of them. Null has no
// header, so callers must test for it first.
VlTextHeader* HeaderOf(VlText t) { return reinterpret_cast<VlTextHeader*>(t - sizeof(VlTextHeader)); }

std::string NewListId() {
  // Unique within the process, which is all a list identifier is used for.
  static std::atomic<uint32_t> counter{0};
  // The result is 38 characters plus the terminator, which fits the 48 bytes. The mask keeps 48
  // bits of the time, which is what 12 hex digits can show.
  char buf[48];
  std::snprintf(buf, sizeof buf, "{%08X-5648-4F53-8000-%012llX}", ++counter,
                static_cast<unsigned long long>(io::NowMs() & 0xFFFFFFFFFFFFull));
  return buf;
}

// Lists from the module larger than this are taken as corrupt.
constexpr int32_t kMaxItems = 50'000'000;

}  // namespace

// ------------------------------------------------------------- class records

HostClass::HostClass(std::string_view name) {
  std::memset(name_, 0, sizeof name_);
  // The name is stored with its length in the first byte, hence the limit of 255; "TdekParamsList"
  // is stored as 14 and then its characters.
  std::size_t n = std::min<std::size_t>(name.size(), 255);
  name_[0] = static_cast<unsigned char>(n);
  std::memcpy(name_ + 1, name.data(), n);
  for (auto& s : slots_) s = nullptr;
  slots_[0] = name_;  // the class-name slot, VL_CLASSNAME_SLOT below ref()
}

// Lists keep a bare pointer into this record, so it is a static that outlives them; the same holds
// for the two classes below.
const HostClass& ParamsListClass() {
  static const HostClass c("TdekParamsList");
  return c;
}
const HostClass& RowsListClass() {
  static const HostClass c("TdekRowsParamsList");
  return c;
}
const HostClass& ListItemClass() {
  static const HostClass c("TdekParamsListItem");
  return c;
}

// Follows the object's first field to its class record and reads the name pointer stored below it.
// A null at any of these steps gives an empty name; any other pointer must lead to a real class
// record, as nothing else is checked.
std::string ClassNameOf(const void* object) {
  if (!object) return {};
  const auto* classRef = *static_cast<const unsigned char* const*>(object);
  if (!classRef) return {};
  const unsigned char* name;
  std::memcpy(&name, classRef - VL_CLASSNAME_SLOT, sizeof name);
  if (!name) return {};
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// --------------------------------------------------------------------- texts

VlText NewText(std::string_view s) {
  // Null stands for the empty text, and TextValue and ReleaseText accept it as such.
  if (s.empty()) return nullptr;
  auto* block = static_cast<char*>(io::HeapAllocate(sizeof(VlTextHeader) + s.size() + 1));
  // The text starts with one reference, so a single ReleaseText frees it. The length leaves out
  // the terminating zero, which is why the allocation has one byte more.
  VlTextHeader header{0, 1, 1, static_cast<int32_t>(s.size())};
  std::memcpy(block, &header, sizeof header);
  char* text = block + sizeof(VlTextHeader);
  std::memcpy(text, s.data(), s.size());
  text[s.size()] = '\0';
  return text;
}

void ReleaseText(VlText t) {
  if (!t) return;
  VlTextHeader* h = HeaderOf(t);
  // A negative count marks a text that is not counted, so it is neither changed nor freed.
  if (h->refCount < 0) return;
  if (--h->refCount == 0) io::HeapRelease(h);
}

std::string TextValue(VlText t) {
  if (!t) return {};
  // The length comes from the header and not from a search for a zero, so zero bytes inside the
  // text survive.
  int32_t n = HeaderOf(t)->length;
  return n > 0 ? std::string(t, static_cast<std::size_t>(n)) : std::string();
}

// ------------------------------------------------------------------ variants

Variant Variant::Text(std::string_view utf8) {
  Variant r;
  std::u16string units = Utf8ToUtf16(utf8);
  // The string belongs to the Variant until release() hands it on; otherwise the destructor frees
  // it.
  r.v_.u.bstrVal = io::BstrAllocate(units.data(), static_cast<uint32_t>(units.size()));
  r.v_.vt = VL_VT_BSTR;
  return r;
}

Variant Variant::Int(int32_t v) {
  Variant r;
  r.v_.vt = VL_VT_I4;
  r.v_.u.lVal = v;
  return r;
}

Variant Variant::Int64(int64_t v) {
  Variant r;
  r.v_.vt = VL_VT_I8;
  r.v_.u.llVal = v;
  return r;
}

Variant Variant::Null() {
  Variant r;
  r.v_.vt = VL_VT_NULL;
  return r;
}

Variant Variant::Handle(std::uintptr_t h) {
  // The variant is as wide as a pointer on the target: 32 bits here, 64 bits below.
  if constexpr (sizeof(void*) == 4) return Int(static_cast<int32_t>(static_cast<uint32_t>(h)));
  return Int64(static_cast<int64_t>(h));
}

Variant::~Variant() { ClearVariant(v_); }

void ClearVariant(VlVariant& v) {
  // Of the kinds built here only a BSTR owns memory. The reset afterwards makes a second clear
  // harmless.
  if (v.vt == VL_VT_BSTR) io::BstrFree(v.u.bstrVal);
  v = VlVariant{};
}

// --------------------------------------------------------------------- lists

ParamsList::ParamsList(const HostClass& cls, int32_t capacity) {
  // The rows list's size for every list: its extra field does a plain one no harm.
  list_ = static_cast<VlParamsList*>(io::HeapAllocate(sizeof(VlRowsParamsList)));
  std::memset(list_, 0, sizeof(VlRowsParamsList));
  list_->ClassRef = cls.ref();
  if (capacity > 0) {
    const std::size_t bytes = sizeof(void*) * static_cast<std::size_t>(capacity);
    list_->Items = static_cast<VlParamsListItem**>(io::HeapAllocate(bytes));
    std::memset(list_->Items, 0, bytes);
    list_->Capacity = capacity;
  }
  list_->Signature = VL_LIST_SIGNATURE;
  list_->ListID = NewText(NewListId());
}

ParamsList::~ParamsList() {
  if (!list_) return;
  // Count and Items are read as they stand now, so entries and values the module changed during a
  // call are freed too.
  for (int32_t i = 0; i < list_->Count; ++i) {
    VlParamsListItem* it = list_->Items[i];
    if (!it) continue;
    ReleaseText(it->Name);
    ReleaseText(it->LowerName);
    ClearVariant(it->Value);
    io::HeapRelease(it);
  }
  io::HeapRelease(list_->Items);
  ReleaseText(list_->ListID);
  list_->Signature = 0;
  io::HeapRelease(list_);
}

ParamsList& ParamsList::Add(std::string_view name, Variant value) {
  if (list_->Count >= list_->Capacity) {
    // Capacity goes 0, 8, 16, 32; a list made with room for 3 grows to 8. Only the array of
    // pointers may move, so items already handed out keep their addresses.
    int32_t capacity = std::max<int32_t>(8, list_->Capacity * 2);
    std::size_t bytes = sizeof(void*) * static_cast<std::size_t>(capacity);
    auto* grown = static_cast<VlParamsListItem**>(io::HeapReallocate(list_->Items, bytes));
    std::memset(grown + list_->Capacity, 0, sizeof(void*) * static_cast<std::size_t>(capacity - list_->Capacity));
    list_->Items = grown;
    list_->Capacity = capacity;
  }
  auto* it = static_cast<VlParamsListItem*>(io::HeapAllocate(sizeof(VlParamsListItem)));
  std::memset(it, 0, sizeof *it);
  it->ClassRef = ListItemClass().ref();
  it->Name = NewText(name);
  it->LowerName = NewText(AsciiLower(name));
  it->State = 2;
  // release() passes ownership to the item; without it the Variant's destructor would free a
  // string the list still uses.
  it->Value = value.release();
  list_->Items[list_->Count++] = it;
  return *this;
}

VlParamsListItem* ParamsList::Item(int32_t i) const { return i >= 0 && i < list_->Count ? list_->Items[i] : nullptr; }

VlParamsListItem* ParamsList::FindItem(std::string_view name) const {
  std::string key = AsciiLower(name);
  for (int32_t i = 0; i < list_->Count; ++i) {
    VlParamsListItem* it = list_->Items[i];
    // Case is ignored for ASCII letters only. Add does not reject duplicates, and the first match
    // wins.
    if (it && AsciiLower(TextValue(it->Name)) == key) return it;
  }
  return nullptr;
}

std::vector<std::string> ParamsList::Names() const {
  std::vector<std::string> out;
  // A null slot gets a placeholder, so positions here match those of Item.
  for (int32_t i = 0; i < list_->Count; ++i)
    out.push_back(list_->Items[i] ? TextValue(list_->Items[i]->Name) : std::string("<null item>"));
  return out;
}

// The pointer leads into the list's own item and is valid only while that item exists.
const VlVariant* ParamsList::Find(std::string_view name) const {
  const VlParamsListItem* it = FindItem(name);
  return it ? &it->Value : nullptr;
}

std::optional<std::string> ParamsList::TextOf(std::string_view name) const {
  const VlVariant* v = Find(name);
  if (!v) return std::nullopt;
  Value value = Value::FromVariant(*v);
  // An entry that is missing and one that holds something other than text both give nullopt, so a
  // caller's fallback covers an answer the module never filled in.
  if (value.kind != Value::Kind::Text) return std::nullopt;
  return Utf16ToUtf8(value.text);
}

// ------------------------------------------------------- the module's lists

void CheckModuleList(const VlParamsList* list) {
  if (!list) throw HostError(kExitFailed, "the module returned a null list");
  if (list->Signature != VL_LIST_SIGNATURE)
    throw HostError(kExitFailed, "the module returned a list without its signature");
  // A null Items is accepted only with a count of 0. The checks come before any item is touched,
  // because a bad count would send the loops out of bounds.
  if (list->Count < 0 || list->Count > kMaxItems || (list->Count > 0 && !list->Items))
    throw HostError(kExitFailed, "the module returned a list with " + std::to_string(list->Count) + " items");
}

RowSet ReadRows(const VlParamsList* list) {
  RowSet rows;
  ReadRows(list, rows);
  return rows;
}

namespace {

// Every field of every row: field(position in the row, name, value), and
// endRow() after each row (a last row without its end too).
template <typename Field, typename EndRow>
void WalkRows(const VlParamsList* list, Field field, EndRow endRow) {
  CheckModuleList(list);
  const std::string_view newRow = VL_NEW_ROW;
  std::size_t position = 0;  // in the row
  bool open = false;         // items since the last row's end
  for (int32_t i = 0; i < list->Count; ++i) {
    const VlParamsListItem* it = list->Items[i];
    // A null item is skipped without using up a position.
    if (!it) continue;
    // This view borrows the module's memory, so a callback must copy the name if it is to outlast
    // the item.
    std::string_view name;
    if (it->Name && HeaderOf(it->Name)->length > 0)
      name = std::string_view(it->Name, static_cast<std::size_t>(HeaderOf(it->Name)->length));
    // The marker is an item recognised by its name. For T, H, marker, T the calls are field 0,
    // field 1, endRow, field 0, and the endRow after the loop closes the second row. Two markers
    // in a row produce an empty row.
    if (name == newRow) {
      endRow();
      position = 0;
      open = false;
      continue;
    }
    open = true;
    field(position++, name, it->Value);
  }
  if (open) endRow();
}

}  // namespace

void ReadRows(const VlParamsList* list, RowSet& rows) {
  rows.clear();
  WalkRows(
      list,
      [&](std::size_t position, std::string_view name, const VlVariant& value) {
        // Tested before a field is created and with the module's own bytes, as the names to keep
        // are single-byte too. Positions also count the fields that are dropped.
        if (!rows.Keeps(position, name)) return;
        Field& f = rows.NewField();
        // Names are single-byte text of the module, as its published items
        // are; both are compared and printed as UTF-8.
        if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
          f.name = Utf16ToUtf8(io::AnsiToUtf16(name));
        else
          f.name.assign(name);
        f.value.Assign(value);
      },
      [&] { rows.EndRow(); });
}

// Names are passed on as the module's raw bytes, without the UTF-8 conversion of the overload
// above.
void ReadRows(const VlParamsList* list, PackedRows& rows) {
  rows.clear();
  WalkRows(
      list, [&](std::size_t position, std::string_view name, const VlVariant& value) { rows.Add(position, name, value); },
      [&] { rows.EndRow(); });
}

// Call this only after the rows have been copied, since it frees the names and values they were
// read from.
void EmptyModuleList(VlParamsList* list) {
  CheckModuleList(list);
  for (int32_t i = 0; i < list->Count; ++i) {
    VlParamsListItem* it = list->Items[i];
    // The slot is cleared before its item is freed, so the list never points at a released block.
    list->Items[i] = nullptr;
    if (!it) continue;
    ReleaseText(it->Name);
    ReleaseText(it->LowerName);
    ClearVariant(it->Value);
    io::HeapRelease(it);
  }
  // The array and its capacity stay in place; only the items are gone, and the list remains the
  // module's to fill again.
  list->Count = 0;
}

}  // namespace vlhost
