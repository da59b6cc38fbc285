// Texts and variants in the form the host shares with the module: texts with
// a reference-counted header on the process heap, OLE variants whose strings
// are OLE strings.  Either side may free what the other allocated.
//
//   VlText t = NewText("COMMAND");       // reference count 1
//   std::string_view v = TextView(t);    // "COMMAND"
//   ReleaseText(t);                      // freed, t is null
//
//   Variant v = Variant::Text("LOAD");   // VT_BSTR, owned
//   std::string s = VariantToText(v.get());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorlane/sdk.h"

namespace vorlane::sdk {

// --- Texts ------------------------------------------------------------------
// New text with reference count 1; the empty text is null.
VlText NewText(std::string_view s);
// Drops one reference (constants, count -1, are never freed) and nulls t.
void ReleaseText(VlText& t);
// Characters of a text; null reads as empty.
std::string_view TextView(const char* t);

// --- OLE strings --------------------------------------------------------------
VlBstr NewBstr(std::string_view ansi);
std::string BstrToAnsi(const uint16_t* bstr);

// --- Variants ---------------------------------------------------------------
// Inline: every value of every row passes through these.
inline void VariantInit(VlVariant& v) { v = VlVariant{}; }
// Frees what an OLE string or single-byte text variant holds.
void VariantFreePayload(VlVariant& v);
inline void VariantClear(VlVariant& v) {
  if (v.vt == VL_VT_BSTR || v.vt == VL_VT_STRING) VariantFreePayload(v);
  VariantInit(v);
}
// Deep copy: OLE strings are duplicated, single-byte texts gain a reference.
void VariantCopy(VlVariant& dst, const VlVariant& src);
// As VariantCopy, but any text (OLE or single-byte) lands as an OLE string.
void VariantCopyAsOle(VlVariant& dst, const VlVariant& src);

bool VariantIsAbsent(const VlVariant& v);  // Empty or Null
bool VariantIsText(const VlVariant& v);    // OLE or single-byte text
// The value as text: texts as they are, numbers in decimal, Booleans as
// "True"/"False", Empty and Null as "".
std::string VariantToText(const VlVariant& v);
// The value as an integer; throws PluginError when it cannot be one.
int64_t VariantToInt(const VlVariant& v);

// An owned variant for the module's own use.
class Variant {
 public:
  Variant() { VariantInit(v_); }
  ~Variant() { VariantClear(v_); }
  Variant(const Variant& o) { VariantInit(v_); VariantCopy(v_, o.v_); }
  Variant& operator=(const Variant& o) {
    if (this != &o) VariantCopy(v_, o.v_);
    return *this;
  }
  // Moves hand the payload over: no second OLE string.
  Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(o.v_); }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      VariantClear(v_);
      v_ = o.v_;
      VariantInit(o.v_);
    }
    return *this;
  }
  static Variant Null() { return Of(VL_VT_NULL); }
  static Variant Text(std::string_view ansi);
  static Variant Int(int32_t i) {
    Variant r = Of(VL_VT_I4);
    r.v_.u.lVal = i;
    return r;
  }
  static Variant Int64(int64_t i) {
    Variant r = Of(VL_VT_I8);
    r.v_.u.llVal = i;
    return r;
  }
  static Variant Double(double d) {
    Variant r = Of(VL_VT_R8);
    r.v_.u.dblVal = d;
    return r;
  }
  static Variant Bool(bool b) {
    Variant r = Of(VL_VT_BOOL);
    r.v_.u.boolVal = b ? VL_VARIANT_TRUE : VL_VARIANT_FALSE;
    return r;
  }
  static Variant Date(double d) {
    Variant r = Of(VL_VT_DATE);
    r.v_.u.date = d;
    return r;
  }
  static Variant Currency(int64_t scaled) {
    Variant r = Of(VL_VT_CY);
    r.v_.u.cyVal = scaled;
    return r;
  }

  VlVariant& get() { return v_; }
  const VlVariant& get() const { return v_; }

 private:
  static Variant Of(uint16_t vt) {
    Variant r;
    r.v_.vt = vt;
    return r;
  }
  VlVariant v_;
};

}  // namespace vorlane::sdk
