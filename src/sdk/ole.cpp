#include "sdk/ole.h"

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "sdk/system.h"
#include "base/errors.h"

namespace vorlane::sdk {

namespace {

VlTextHeader* HeaderOf(const char* t) {
  return reinterpret_cast<VlTextHeader*>(const_cast<char*>(t) - sizeof(VlTextHeader));
}

bool ParseInteger(std::string_view s, int64_t& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.empty()) return false;
  bool neg = false;
  if (s.front() == '-' || s.front() == '+') {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  // A decimal beyond Int64 is no integer; hexadecimal takes all 64 bits.
  // Negated unsigned, so the most negative value needs no positive twin.
  if (base == 10 && v > (neg ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)) return false;
  out = static_cast<int64_t>(neg ? 0 - v : v);
  return true;
}

// Widens ASCII text into `out`, eight bytes at a time; false (with `out`
// partly written) when a byte has its high bit set.
bool WidenAscii(std::string_view s, uint16_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  for (; n >= 8; p += 8, out += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & 0x8080808080808080ull) return false;
    if constexpr (std::endian::native == std::endian::little) {
      // Each half's four bytes spread to four 16-bit units.
      uint64_t units[2];
      for (int h = 0; h < 2; ++h) {
        uint64_t x = h ? w >> 32 : w & 0xFFFFFFFFull;
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
        units[h] = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
      }
      std::memcpy(out, units, 16);
    } else {
      for (int k = 0; k < 8; ++k) out[k] = p[k];
    }
  }
  unsigned bits = 0;
  for (; n > 0; --n) {
    bits |= *p;
    *out++ = *p++;
  }
  return (bits & 0x80) == 0;
}

}  // namespace

VlText NewText(std::string_view s) {
  if (s.empty()) return nullptr;
  auto* block = static_cast<char*>(HeapAllocate(sizeof(VlTextHeader) + s.size() + 1));
  if (!block) throw std::bad_alloc();
  auto* h = reinterpret_cast<VlTextHeader*>(block);
  h->codePage = 0;
  h->elementSize = 1;
  h->refCount = 1;
  h->length = static_cast<int32_t>(s.size());
  char* t = block + sizeof(VlTextHeader);
  std::memcpy(t, s.data(), s.size());
  t[s.size()] = '\0';
  return t;
}

void ReleaseText(VlText& t) {
  if (!t) return;
  VlTextHeader* h = HeaderOf(t);
  t = nullptr;
  std::atomic_ref<int32_t> count(h->refCount);
  if (count.load() < 0) return;  // constant
  if (count.fetch_sub(1) == 1) HeapRelease(h);
}

std::string_view TextView(const char* t) {
  if (!t) return {};
  int32_t len = HeaderOf(t)->length;
  return len > 0 ? std::string_view(t, static_cast<std::size_t>(len)) : std::string_view();
}

VlBstr NewBstr(std::string_view ansi) {
  // ASCII reads the same in every ANSI code page: widened straight into the
  // string, checked on the way, without a conversion buffer.
  VlBstr b = BstrAllocate(nullptr, static_cast<uint32_t>(ansi.size()));
  if (!b) throw std::bad_alloc();
  if (WidenAscii(ansi, b)) return b;
  BstrFree(b);
  std::u16string w = AnsiToUtf16(ansi);
  b = BstrAllocate(reinterpret_cast<const uint16_t*>(w.data()), static_cast<uint32_t>(w.size()));
  if (!b) throw std::bad_alloc();
  return b;
}

std::string BstrToAnsi(const uint16_t* bstr) {
  if (!bstr) return {};
  uint32_t n = BstrLength(bstr);
  return Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(bstr), n));
}

void VariantFreePayload(VlVariant& v) {
  if (v.vt == VL_VT_BSTR) {
    BstrFree(v.u.bstrVal);
  } else if (v.vt == VL_VT_STRING) {
    auto t = reinterpret_cast<VlText>(v.u.record.pvRecord);
    ReleaseText(t);
  }
  VariantInit(v);
}

void VariantCopy(VlVariant& dst, const VlVariant& src) {
  if (&dst == &src) return;
  VlVariant tmp = src;
  if (src.vt == VL_VT_BSTR && src.u.bstrVal) {
    tmp.u.bstrVal = BstrAllocate(src.u.bstrVal, BstrLength(src.u.bstrVal));
    if (!tmp.u.bstrVal) throw std::bad_alloc();
  } else if (src.vt == VL_VT_STRING && src.u.record.pvRecord) {
    auto* h = HeaderOf(static_cast<const char*>(src.u.record.pvRecord));
    std::atomic_ref<int32_t> count(h->refCount);
    if (count.load() >= 0) count.fetch_add(1);
  }
  VariantClear(dst);
  dst = tmp;
}

void VariantCopyAsOle(VlVariant& dst, const VlVariant& src) {
  if (src.vt == VL_VT_STRING) {
    VlVariant tmp;
    VariantInit(tmp);
    tmp.vt = VL_VT_BSTR;
    tmp.u.bstrVal = NewBstr(TextView(static_cast<const char*>(src.u.record.pvRecord)));
    VariantClear(dst);
    dst = tmp;
    return;
  }
  VariantCopy(dst, src);
}

bool VariantIsAbsent(const VlVariant& v) { return v.vt == VL_VT_EMPTY || v.vt == VL_VT_NULL; }

bool VariantIsText(const VlVariant& v) { return v.vt == VL_VT_BSTR || v.vt == VL_VT_STRING; }

std::string VariantToText(const VlVariant& v) {
  char buf[64];
  switch (v.vt) {
    case VL_VT_EMPTY:
    case VL_VT_NULL: return {};
    case VL_VT_BSTR: return BstrToAnsi(v.u.bstrVal);
    case VL_VT_STRING: return std::string(TextView(static_cast<const char*>(v.u.record.pvRecord)));
    case VL_VT_I4: return std::to_string(v.u.lVal);
    case VL_VT_I8: return std::to_string(v.u.llVal);
    case VL_VT_BOOL: return v.u.boolVal ? "True" : "False";
    case VL_VT_R8:
    case VL_VT_DATE: std::snprintf(buf, sizeof buf, "%.15g", v.u.dblVal); return buf;
    case VL_VT_CY: std::snprintf(buf, sizeof buf, "%.15g", static_cast<double>(v.u.cyVal) / 10000.0); return buf;
    default: throw base::PluginError("Invalid variant type");
  }
}

int64_t VariantToInt(const VlVariant& v) {
  switch (v.vt) {
    case VL_VT_I4: return v.u.lVal;
    case VL_VT_I8: return v.u.llVal;
    case VL_VT_BOOL: return v.u.boolVal ? -1 : 0;
    case VL_VT_R8:
    case VL_VT_DATE:
      if (!std::isfinite(v.u.dblVal) || std::fabs(v.u.dblVal) > 9.2e18) break;
      return static_cast<int64_t>(std::nearbyint(v.u.dblVal));
    case VL_VT_CY: return static_cast<int64_t>(std::nearbyint(static_cast<double>(v.u.cyVal) / 10000.0));
    case VL_VT_BSTR:
    case VL_VT_STRING: {
      int64_t out;
      if (ParseInteger(VariantToText(v), out)) return out;
      break;
    }
    default: break;
  }
  throw base::PluginError("Could not convert variant to an integer");
}

Variant Variant::Text(std::string_view ansi) {
  Variant r;
  r.v_.u.bstrVal = NewBstr(ansi);
  r.v_.vt = VL_VT_BSTR;
  return r;
}

}  // namespace vorlane::sdk
