// Parameter lists and rows lists: the named-value lists the host and the
// module exchange, in their shared binary form (see vorlane/sdk.h).  The
// functions work on lists made by either side; look-ups ignore ASCII case.
//
//   VlParamsList* list = CreateList(ListKind::Params);
//   Add(list, "COMMAND", Variant::Text("LOAD").get());
//   Variant v;
//   GetValue(list, "command", v.get());     // "LOAD" as an OLE string
//   DestroyList(list);
//
// A rows list holds several rows, each ended by an item "$NEW_ROW$" (Null).
//
// Rows made for every packet add their items under shared names, so an item
// costs one allocation for itself and none for its name:
//   static const SharedName kTemp("TEMP");
//   Variant v = Variant::Double(21.5);
//   AddShared(rows, kTemp, v.get());        // v is Empty now: the item owns it
#pragma once

#include <string>
#include <string_view>

#include "sdk/ole.h"
#include "vorlane/sdk.h"

namespace vorlane::sdk {

enum class ListKind { Params, Rows };

// --- Class records ------------------------------------------------------------
// The module's class records for lists and items.
const void* ParamsListClass();
const void* RowsListClass();
const void* ItemClass();
// Name of the class a class reference points at; empty for null.
std::string ClassNameOf(const void* classRef);
// A rows list by its class name, ignoring case.
bool IsRowsList(const VlParamsList* list);

// --- Lists --------------------------------------------------------------------
VlParamsList* CreateList(ListKind kind);
// Clears, marks dead (Signature 0) and frees the list; null is ignored.
void DestroyList(VlParamsList* list);
// True when the list is alive and its item array is consistent; only such a
// list may be read.
bool IsUsableList(const VlParamsList* list);

// Throws AssertionFailure when the signature is wrong.
int IndexOf(const VlParamsList* list, std::string_view name, int first = 0, int last = -1);
VlParamsListItem* Find(const VlParamsList* list, std::string_view name, int first = 0,
                       int last = -1);
// out := Empty, then the item's value when the name is found.
void GetValue(const VlParamsList* list, std::string_view name, VlVariant& out, int first = 0,
              int last = -1);
// Appends an item; null (and nothing added) when the trimmed name is empty.
VlParamsListItem* Add(VlParamsList* list, std::string_view name, const VlVariant& value);
VlParamsListItem* SetValue(VlParamsList* list, std::string_view name, const VlVariant& value,
                           bool addIfMissing);
VlParamsListItem* AddCopy(VlParamsList* list, const VlParamsListItem* item);
bool AddFrom(VlParamsList* list, const VlParamsList* other);
void NewRow(VlParamsList* list);
void Clear(VlParamsList* list);
VlParamsListItem* ItemAt(const VlParamsList* list, int index);
// Replaces the reference at index; throws AssertionFailure when out of range.
void Put(VlParamsList* list, int index, VlParamsListItem* item);
// A rows list whose last item is not "$NEW_ROW$" gets one.
void EnsureRowEnd(VlParamsList* list);

std::string_view ItemName(const VlParamsListItem* item);

// --- Shared item names ------------------------------------------------------------
// An item name whose texts (the name as given and its lower-cased form) are
// constants, reference count -1, on the shared heap: every item added under
// it points at the same texts, which neither side ever frees, so they outlive
// the configuration that named them and any row a host keeps.  Names are
// interned once per process; past a fixed budget of interned bytes a name
// falls back to texts of its own per item, as Add makes them, so compiling
// ever new names (a fuzzer does) cannot grow memory without bound.
class SharedName {
 public:
  SharedName() = default;  // blank
  explicit SharedName(std::string_view name);

  // True when the trimmed name is empty: nothing is added under it.
  bool Blank() const { return blank_; }
  const std::string& Text() const { return text_; }
  // The constant texts; null when the name has none (blank, or over budget).
  VlText Name() const { return name_; }
  VlText LowerName() const { return lower_; }

 private:
  std::string text_;
  VlText name_ = nullptr;
  VlText lower_ = nullptr;
  bool blank_ = true;
};

// Appends an item under a shared name and hands `value` over to it: the
// value is left Empty, its OLE string now the item's.  A single-byte text
// value is stored as an OLE string, as Add does.  Null, with nothing added
// and `value` untouched, when the name is blank.
VlParamsListItem* AddShared(VlParamsList* list, const SharedName& name, VlVariant& value);

}  // namespace vorlane::sdk
