#include "client/packed_rows.h"

#include <algorithm>

#include "io/host_io.h"

namespace vlhost {

namespace {

// Names seen at the positions of the rows are kept across calls; a module
// whose names never repeat would grow them without end, so past this many
// they start again.
constexpr std::size_t kMaxNames = 4096;

bool Ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void PackedRows::clear() {
  slots_.clear();
  ends_.clear();
  texts_.clear();
  if (names_.size() > kMaxNames) {
    names_.clear();
    seen_.clear();
  }
}

void PackedRows::KeepOnly(std::vector<std::string> names) {
  keep_ = std::move(names);
  seen_.clear();
}

bool PackedRows::Add(std::size_t position, std::string_view name, const VlVariant& value) {
  if (position >= seen_.size()) seen_.resize(position + 1);
  Seen& s = seen_[position];
  if (!s.known || s.name != name) {
    s.name.assign(name);
    s.known = true;
    s.keep = keep_.empty() || std::find(keep_.begin(), keep_.end(), name) != keep_.end();
    // A new entry, not a changed one: rows already read keep their names.
    s.index = static_cast<uint32_t>(names_.size());
    // Names are single-byte text of the module, as its published items
    // are; both are compared and printed as UTF-8.
    names_.push_back(Ascii(name) ? std::string(name) : Utf16ToUtf8(io::AnsiToUtf16(name)));
  }
  if (!s.keep) return false;
  Slot& slot = slots_.emplace_back();
  slot.name = s.index;
  slot.vt = value.vt;
  slot.b = 0;
  slot.textAt = static_cast<uint32_t>(texts_.size());
  slot.textLength = 0;
  // The usual kinds at once; the others as Value reads them.
  switch (value.vt) {
    case VL_VT_R8:
      slot.kind = static_cast<uint8_t>(Value::Kind::Double);
      slot.d = value.u.dblVal;
      return true;
    case VL_VT_DATE:
      slot.kind = static_cast<uint8_t>(Value::Kind::Date);
      slot.d = value.u.date;
      return true;
    case VL_VT_I4:
      slot.kind = static_cast<uint8_t>(Value::Kind::Int);
      slot.i = value.u.lVal;
      return true;
    case VL_VT_BSTR:
      slot.kind = static_cast<uint8_t>(Value::Kind::Text);
      slot.i = 0;
      if (value.u.bstrVal) {
        const uint32_t n = io::BstrLength(value.u.bstrVal);
        texts_.append(reinterpret_cast<const char16_t*>(value.u.bstrVal), n);
        slot.textLength = n;
      }
      return true;
    default: break;
  }
  VariantScalar scalar;
  slot.kind = static_cast<uint8_t>(DecodeVariant(value, scalar, texts_));
  slot.b = scalar.b;
  if (scalar.kind == Value::Kind::Double || scalar.kind == Value::Kind::Date) slot.d = scalar.d;
  else slot.i = scalar.i;
  slot.textLength = static_cast<uint32_t>(texts_.size() - slot.textAt);
  return true;
}

void PackedRows::Unpack(RowSet& rows) const {
  rows.clear();
  std::size_t row = 0;
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    while (row < ends_.size() && ends_[row] == k) {
      rows.EndRow();
      ++row;
    }
    const Slot& slot = slots_[k];
    Field& f = rows.NewField();
    const std::string& name = names_[slot.name];
    if (f.name != name) f.name = name;
    Value& v = f.value;
    v.kind = static_cast<Value::Kind>(slot.kind);
    v.vt = slot.vt;
    v.b = slot.b != 0;
    const bool real = v.kind == Value::Kind::Double || v.kind == Value::Kind::Date;
    v.d = real ? slot.d : 0;
    v.i = real ? 0 : slot.i;
    v.text.assign(texts_, slot.textAt, slot.textLength);
  }
  for (; row < ends_.size(); ++row) rows.EndRow();
}

}  // namespace vlhost
