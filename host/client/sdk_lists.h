// The host's side of the binary contract in <vorlane/sdk.h>: its own class
// records, reference-counted texts and parameter lists on the process heap,
// and the reading of the lists the module hands back.
//
//   vlhost::ParamsList p;
//   p.Text("COMMAND", "LOAD").Handle("HANDLE", io::ProgramHandle());
//   rec.Params = p.get();
//   ... ExecutePluginCommand(&rec) ...
//   std::optional<std::string> result = p.TextOf("RESULT");
//
//   RowSet rows = ReadRows(rowsList);         // split at "$NEW_ROW$"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vorlane/sdk.h>

#include "client/packed_rows.h"
#include "client/values.h"

namespace vlhost {

// A class record of the host: the class reference points VL_CLASSNAME_SLOT
// bytes past a slot holding the address of the class name as a ShortString.
class HostClass {
 public:
  explicit HostClass(std::string_view name);
  HostClass(const HostClass&) = delete;
  HostClass& operator=(const HostClass&) = delete;
  const void* ref() const { return &slots_[kNameSlot]; }

 private:
  static constexpr std::size_t kNameSlot = VL_CLASSNAME_SLOT / sizeof(void*);
  unsigned char name_[256];
  const void* slots_[kNameSlot + 8];
};
const HostClass& ParamsListClass();  // "TdekParamsList"
const HostClass& RowsListClass();    // "TdekRowsParamsList"
const HostClass& ListItemClass();    // "TdekParamsListItem"

// The class name of any list or item, host's or module's.
std::string ClassNameOf(const void* object);

// Texts: null for the empty text, reference count 1 otherwise.
VlText NewText(std::string_view s);
void ReleaseText(VlText t);  // drops one reference; constants are never freed
std::string TextValue(VlText t);

// An owned variant; a text goes in as an OLE string converted from UTF-8.
class Variant {
 public:
  Variant() { v_.vt = VL_VT_EMPTY; }
  static Variant Text(std::string_view utf8);
  static Variant Int(int32_t v);
  static Variant Int64(int64_t v);
  static Variant Null();
  // Takes over a variant built elsewhere (an OLE string in it is freed here).
  static Variant Adopt(VlVariant v) {
    Variant r;
    r.v_ = v;
    return r;
  }
  // A handle as the module reads it: 32 bits where pointers are 32 bits,
  // a 64-bit integer elsewhere.
  static Variant Handle(std::uintptr_t h);
  Variant(Variant&& other) noexcept : v_(other.v_) { other.v_ = VlVariant{}; }
  Variant& operator=(Variant&&) = delete;
  Variant(const Variant&) = delete;
  ~Variant();
  // Hands the variant over; this one becomes Empty.
  VlVariant release() {
    VlVariant out = v_;
    v_ = VlVariant{};
    return out;
  }

 private:
  VlVariant v_{};
};

// Frees what a variant holds (an OLE string) and makes it Empty.
void ClearVariant(VlVariant& v);

// A parameter list owned by the host, of the plain class or (rows lists)
// RowsListClass(), with room for capacity items to begin with.  The
// destructor frees every item in it, also those the module added, and the
// item array the module may have grown.
class ParamsList {
 public:
  explicit ParamsList(const HostClass& cls = ParamsListClass(), int32_t capacity = 0);
  ParamsList(ParamsList&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }
  ParamsList(const ParamsList&) = delete;
  ParamsList& operator=(const ParamsList&) = delete;
  ParamsList& operator=(ParamsList&&) = delete;
  ~ParamsList();

  VlParamsList* get() const { return list_; }
  ParamsList& Add(std::string_view name, Variant value);
  ParamsList& Text(std::string_view name, std::string_view utf8) { return Add(name, Variant::Text(utf8)); }
  ParamsList& Int(std::string_view name, int32_t v) { return Add(name, Variant::Int(v)); }
  ParamsList& Handle(std::string_view name, std::uintptr_t h) { return Add(name, Variant::Handle(h)); }
  ParamsList& Null(std::string_view name) { return Add(name, Variant::Null()); }

  int32_t count() const { return list_->Count; }
  // The item at index i (null outside the list), by name ignoring ASCII
  // case (null when absent), and every item's name in order.
  VlParamsListItem* Item(int32_t i) const;
  VlParamsListItem* FindItem(std::string_view name) const;
  std::vector<std::string> Names() const;
  // The value of an item, looked up ignoring ASCII case; null when absent.
  const VlVariant* Find(std::string_view name) const;
  // The text of an item's value when it holds a text.
  std::optional<std::string> TextOf(std::string_view name) const;

 private:
  VlParamsList* list_;
};

// A list the module returned is checked before it is read: its signature,
// a sane count and its items.  Throws HostError(kExitFailed) otherwise.
void CheckModuleList(const VlParamsList* list);
// The rows of a rows list, each ended by "$NEW_ROW$" (a last row without
// it is kept too).  Values are copied.
RowSet ReadRows(const VlParamsList* list);
// The same into rows, cleared first, reusing their storage.
void ReadRows(const VlParamsList* list, RowSet& rows);
// The same in the compact form for another thread.
void ReadRows(const VlParamsList* list, PackedRows& rows);
// Frees every item of a list the module returned and leaves it empty.
void EmptyModuleList(VlParamsList* list);

}  // namespace vlhost
