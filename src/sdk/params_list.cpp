#include "sdk/params_list.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

#include "sdk/system.h"
#include "base/errors.h"

namespace vorlane::sdk {

namespace {

// Class records laid out as the host's run-time expects them: the address of
// the class name (a ShortString) sits in the slot VL_CLASSNAME_SLOT bytes
// below the class reference.
struct ClassRecord {
  const void* slots[VL_CLASSNAME_SLOT / sizeof(void*)];
  const void* body[1];  // the class reference points here
};

constexpr unsigned char kParamsListName[] = "\x0ETdekParamsList";
constexpr unsigned char kRowsListName[] = "\x12TdekRowsParamsList";
constexpr unsigned char kItemName[] = "\x12TdekParamsListItem";

const ClassRecord kParamsListRecord = {{kParamsListName}, {nullptr}};
const ClassRecord kRowsListRecord = {{kRowsListName}, {nullptr}};
const ClassRecord kItemRecord = {{kItemName}, {nullptr}};

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

bool BlankOnly(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// IsUsableList, here where the compiler may inline it (an exported function
// of a shared library is not).
bool Usable(const VlParamsList* list) {
  return list && list->Signature == VL_LIST_SIGNATURE && list->Count >= 0 &&
         list->Capacity >= list->Count && (list->Count == 0 || list->Items);
}

void RequireSignature(const VlParamsList* list) {
  if (!Usable(list)) throw base::AssertionFailure();
}

VlParamsListItem* NewItem(std::string_view name, const VlVariant& value) {
  auto* item = static_cast<VlParamsListItem*>(HeapAllocate(sizeof(VlParamsListItem)));
  if (!item) throw std::bad_alloc();
  std::memset(item, 0, sizeof *item);
  item->ClassRef = ItemClass();
  try {
    item->Name = NewText(name);
    item->LowerName = NewText(LowerText(name));
    VariantCopyAsOle(item->Value, value);
  } catch (...) {
    ReleaseText(item->Name);
    ReleaseText(item->LowerName);
    HeapRelease(item);
    throw;
  }
  item->State = 2;
  return item;
}

// The interned names of the process.  Never destroyed: the texts must stay
// valid for rows that outlive the module, and the table keeps them reachable.
struct InternedNames {
  static constexpr std::size_t kBudgetBytes = 1 << 20;
  std::mutex mutex;
  std::unordered_map<std::string, std::pair<VlText, VlText>> names;
  std::size_t bytes = 0;
};

InternedNames& Interned() {
  static InternedNames* table = new InternedNames;
  return *table;
}

VlText NewConstantText(std::string_view s) {
  VlText t = NewText(s);
  reinterpret_cast<VlTextHeader*>(t - sizeof(VlTextHeader))->refCount = -1;
  return t;
}

VlParamsListItem* NewBareItem() {
  auto* item = static_cast<VlParamsListItem*>(HeapAllocate(sizeof(VlParamsListItem)));
  if (!item) throw std::bad_alloc();
  *item = VlParamsListItem{};
  item->ClassRef = kItemRecord.body;
  item->State = 2;
  return item;
}

void FreeItem(VlParamsListItem* item) {
  if (!item) return;
  ReleaseText(item->Name);
  ReleaseText(item->LowerName);
  VariantClear(item->Value);
  HeapRelease(item);
}

// Item arrays up to this length survive Clear.
constexpr int32_t kKeptCapacity = 16384;

// Room for one more item, in the growth steps of the host's own pointer
// lists.  Apart from Append, so that the common case stays small enough to
// inline.
void Grow(VlParamsList* list) {
  int32_t cap = list->Capacity;
  int32_t grown = cap + (cap > 64 ? cap / 4 : cap > 8 ? 16 : 4);
  void* block = HeapReallocate(list->Items, sizeof(VlParamsListItem*) * std::size_t(grown));
  if (!block) throw std::bad_alloc();
  list->Items = static_cast<VlParamsListItem**>(block);
  list->Capacity = grown;
}

void Append(VlParamsList* list, VlParamsListItem* item) {
  if (list->Count == list->Capacity) {
    try {
      Grow(list);
    } catch (...) {
      FreeItem(item);
      throw;
    }
  }
  list->Items[list->Count++] = item;
}

}  // namespace

const void* ParamsListClass() { return kParamsListRecord.body; }
const void* RowsListClass() { return kRowsListRecord.body; }
const void* ItemClass() { return kItemRecord.body; }

std::string ClassNameOf(const void* classRef) {
  if (!classRef) return {};
  auto slot = reinterpret_cast<const unsigned char* const*>(static_cast<const char*>(classRef) -
                                                            VL_CLASSNAME_SLOT);
  const unsigned char* name = *slot;
  if (!name) return {};
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

bool IsRowsList(const VlParamsList* list) {
  return list && EqualsIgnoringAsciiCase(ClassNameOf(list->ClassRef), "TdekRowsParamsList");
}

VlParamsList* CreateList(ListKind kind) {
  std::size_t size = kind == ListKind::Rows ? sizeof(VlRowsParamsList) : sizeof(VlParamsList);
  auto* list = static_cast<VlParamsList*>(HeapAllocate(size));
  if (!list) throw std::bad_alloc();
  std::memset(list, 0, size);
  list->ClassRef = kind == ListKind::Rows ? RowsListClass() : ParamsListClass();
  try {
    list->ListID = NewText(NewGuidText());
  } catch (...) {
    HeapRelease(list);
    throw;
  }
  list->Signature = VL_LIST_SIGNATURE;
  return list;
}

void DestroyList(VlParamsList* list) {
  if (!list) return;
  list->Signature = 0;
  for (int32_t i = 0; i < list->Count; ++i) FreeItem(list->Items[i]);
  HeapRelease(list->Items);
  ReleaseText(list->ListID);
  HeapRelease(list);
}

bool IsUsableList(const VlParamsList* list) { return Usable(list); }

int IndexOf(const VlParamsList* list, std::string_view name, int first, int last) {
  RequireSignature(list);
  if (list->Count == 0) return -1;
  std::string key = AsciiLower(name);
  int start = first < 0 ? 0 : first;
  int end = (last < 0 || last >= list->Count) ? list->Count - 1 : last;
  for (int i = start; i <= end; ++i) {
    const VlParamsListItem* item = list->Items[i];
    if (item && TextView(item->LowerName) == key) return i;
  }
  return -1;
}

VlParamsListItem* Find(const VlParamsList* list, std::string_view name, int first, int last) {
  if (!list || list->Count == 0) return nullptr;
  int i = IndexOf(list, name, first, last);
  return i < 0 ? nullptr : list->Items[i];
}

void GetValue(const VlParamsList* list, std::string_view name, VlVariant& out, int first, int last) {
  VariantClear(out);
  if (!list || list->Count == 0) return;
  if (VlParamsListItem* item = Find(list, name, first, last)) VariantCopy(out, item->Value);
}

VlParamsListItem* Add(VlParamsList* list, std::string_view name, const VlVariant& value) {
  if (BlankOnly(name)) return nullptr;
  RequireSignature(list);
  VlParamsListItem* item = NewItem(name, value);
  Append(list, item);
  return item;
}

VlParamsListItem* SetValue(VlParamsList* list, std::string_view name, const VlVariant& value,
                           bool addIfMissing) {
  VlParamsListItem* item = Find(list, name);
  if (!item && addIfMissing) item = Add(list, name, Variant::Null().get());
  if (!item) return nullptr;
  VariantCopyAsOle(item->Value, value);
  return item;
}

VlParamsListItem* AddCopy(VlParamsList* list, const VlParamsListItem* item) {
  if (!item) return nullptr;
  return Add(list, ItemName(item), item->Value);
}

bool AddFrom(VlParamsList* list, const VlParamsList* other) {
  if (!other || other->Count == 0) return false;
  RequireSignature(other);
  for (int32_t i = 0; i < other->Count; ++i) AddCopy(list, other->Items[i]);
  return true;
}

void NewRow(VlParamsList* list) {
  static const SharedName kNewRow(VL_NEW_ROW);
  Variant null = Variant::Null();
  AddShared(list, kNewRow, null.get());
}

void Clear(VlParamsList* list) {
  RequireSignature(list);
  for (int32_t i = 0; i < list->Count; ++i) {
    VlParamsListItem* item = list->Items[i];
    Put(list, i, nullptr);
    FreeItem(item);
  }
  list->Count = 0;
  // A list refilled with every data call keeps an item array of a usual size:
  // freeing and regrowing it each time cost more than its rows' items.
  if (list->Capacity > kKeptCapacity) {
    HeapRelease(list->Items);
    list->Items = nullptr;
    list->Capacity = 0;
  }
}

VlParamsListItem* ItemAt(const VlParamsList* list, int index) {
  if (!IsUsableList(list) || index < 0 || index >= list->Count) return nullptr;
  return list->Items[index];
}

void Put(VlParamsList* list, int index, VlParamsListItem* item) {
  if (!IsUsableList(list) || index < 0 || index >= list->Count) throw base::AssertionFailure();
  list->Items[index] = item;
}

void EnsureRowEnd(VlParamsList* list) {
  // The signature first: a dead list's class reference is not to be followed.
  if (!IsUsableList(list) || list->Count == 0 || !IsRowsList(list)) return;
  if (ItemName(list->Items[list->Count - 1]) != VL_NEW_ROW) NewRow(list);
}

std::string_view ItemName(const VlParamsListItem* item) {
  return item ? TextView(item->Name) : std::string_view();
}

SharedName::SharedName(std::string_view name) : text_(name), blank_(BlankOnly(name)) {
  if (blank_) return;
  InternedNames& table = Interned();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.names.find(text_);
  if (found != table.names.end()) {
    name_ = found->second.first;
    lower_ = found->second.second;
    return;
  }
  std::size_t cost = 2 * (sizeof(VlTextHeader) + name.size() + 1);
  if (table.bytes + cost > InternedNames::kBudgetBytes) return;
  VlText n = NewConstantText(name);
  VlText l;
  try {
    l = NewConstantText(LowerText(name));
    table.names.emplace(text_, std::make_pair(n, l));
  } catch (...) {
    HeapRelease(n - sizeof(VlTextHeader));
    throw;
  }
  table.bytes += cost;
  name_ = n;
  lower_ = l;
}

VlParamsListItem* AddShared(VlParamsList* list, const SharedName& name, VlVariant& value) {
  if (name.Blank()) return nullptr;
  if (!Usable(list)) throw base::AssertionFailure();
  if (!name.Name()) {
    VlParamsListItem* item = Add(list, name.Text(), value);
    VariantClear(value);
    return item;
  }
  // Room first: when anything fails, `value` is still the caller's.
  if (list->Count == list->Capacity) Grow(list);
  VlParamsListItem* item = NewBareItem();
  item->Name = name.Name();
  item->LowerName = name.LowerName();
  if (value.vt == VL_VT_STRING) {
    try {
      VariantCopyAsOle(item->Value, value);
    } catch (...) {
      HeapRelease(item);
      throw;
    }
    VariantClear(value);
  } else {
    item->Value = value;
    VariantInit(value);
  }
  list->Items[list->Count++] = item;
  return item;
}

}  // namespace vorlane::sdk
