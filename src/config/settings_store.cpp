#include "config/settings_store.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "config/ini_file.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace vorlane::config {

namespace {

// --- Small helpers -------------------------------------------------------------

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return parts;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only these kinds have a stored form.
bool IsStoredKind(TypeKind k) {
  switch (k) {
    case TypeKind::Integer:
    case TypeKind::Char:
    case TypeKind::WChar:
    case TypeKind::Enumeration:
    case TypeKind::Float:
    case TypeKind::String:
    case TypeKind::LString:
    case TypeKind::WString:
    case TypeKind::Class:
    case TypeKind::Variant:
      return true;
    default:
      return false;
  }
}

constexpr std::string_view kNullText = "[[Null]]";

double VariantToDouble(const VlVariant& v) {
  switch (v.vt) {
    case VL_VT_R8:
    case VL_VT_DATE:
      return v.u.dblVal;
    case VL_VT_CY:
      return static_cast<double>(v.u.cyVal) / 10000.0;
    case VL_VT_BSTR:
    case sdk::kVarString: {
      return ParseIniFloat(sdk::VariantToText(v));
    }
    default:
      return static_cast<double>(sdk::VariantToInt(v));
  }
}

// A variant as the text the store keeps: doubles with the current decimal
// separator, like the system's conversion.
std::string VariantText(const VlVariant& v) {
  if (v.vt == VL_VT_R8) return FloatToText(v.u.dblVal, platform::DecimalSeparator());
  return sdk::VariantToText(v);
}

// --- Process-wide registrations ------------------------------------------------

std::mutex g_registrations;
std::map<std::string, std::shared_ptr<TWregCustomProp>, std::less<>>& CustomProps() {
  static std::map<std::string, std::shared_ptr<TWregCustomProp>, std::less<>> props;
  return props;
}
ApplicationForms& Forms() {
  static ApplicationForms forms;
  return forms;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// TWregComboBoxProp: a combo box's item index.
class TWregComboBoxProp final : public TWregCustomProp {
 public:
  TypeKind Kind() const override { return TypeKind::Integer; }
  bool Get(TPropertyObject& object, sdk::Variant& value) override {
    auto* holder = dynamic_cast<ItemIndexHolder*>(&object);
    if (!holder) return false;
    value = sdk::Variant::Int(holder->ItemIndex());
    return true;
  }
  bool Set(TPropertyObject& object, const sdk::Variant& value) override {
    auto* holder = dynamic_cast<ItemIndexHolder*>(&object);
    if (!holder) return false;
    holder->SetItemIndex(static_cast<int32_t>(sdk::VariantToInt(value.get())));
    return true;
  }
};

[[maybe_unused]] const bool g_comboRegistered =
    (RegisterCustomProp("ItemIndex", std::make_shared<TWregComboBoxProp>()), true);

// --- The two media ---------------------------------------------------------------

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Medium {
 public:
  virtual ~Medium() = default;
  // Opens the line's key or section; false: the line is skipped.
  virtual bool Select(const MapLine& line, bool save) = 0;
  virtual bool Exists(const std::string& name) = 0;
  // Reading a value of the wrong type throws.
  virtual int32_t ReadInteger(const std::string& name) = 0;
  virtual double ReadFloat(const std::string& name) = 0;
  virtual std::string ReadText(const std::string& name) = 0;
  // A failed write throws.
  virtual void WriteInteger(const std::string& name, int32_t v) = 0;
  virtual void WriteFloat(const std::string& name, double v) = 0;
  virtual void WriteText(const std::string& name, const std::string& v) = 0;
  virtual void Delete(const std::string& name) = 0;
  virtual bool IsRegistry() const = 0;
};

platform::RegistryHive HiveOf(TRegistryRoot root) {
  switch (root) {
    case TRegistryRoot::rrHKEY_CLASSES_ROOT: return platform::RegistryHive::ClassesRoot;
    case TRegistryRoot::rrHKEY_CURRENT_USER: return platform::RegistryHive::CurrentUser;
    case TRegistryRoot::rrHKEY_LOCAL_MACHINE: return platform::RegistryHive::LocalMachine;
    case TRegistryRoot::rrHKEY_USERS: return platform::RegistryHive::Users;
    case TRegistryRoot::rrHKEY_CURRENT_CONFIG: return platform::RegistryHive::CurrentConfig;
    case TRegistryRoot::rrNone: break;
  }
  return platform::RegistryHive::CurrentUser;  // not reached for rrNone
}

class RegistryMedium final : public Medium {
 public:
  // Chooses the hive: the first root whose key opens with full access.
  bool Open(TRegistryRoot first, TRegistryRoot second, const std::string& registryPath, bool save) {
    base_ = registryPath;
    while (!base_.empty() && base_.back() == '\\') base_.pop_back();
    for (TRegistryRoot root : {first, second}) {
      if (root == TRegistryRoot::rrNone) continue;
      auto key = platform::RegistryKey::OpenFull(HiveOf(root), base_, save);
      if (key) {
        hive_ = HiveOf(root);
        baseKey_ = std::move(key);
        return true;
      }
    }
    return false;
  }

  bool Select(const MapLine& line, bool save) override {
    if (line.subPath.empty()) {
      current_ = baseKey_.get();
      return true;
    }
    std::string lower = LowerAscii(line.subPath);
    auto it = subKeys_.find(lower);
    if (it == subKeys_.end() || (!it->second && save)) {
      auto key = platform::RegistryKey::OpenFull(hive_, base_ + "\\" + line.subPath, save);
      it = subKeys_.insert_or_assign(lower, std::move(key)).first;
    }
    current_ = it->second.get();
    return current_ != nullptr;
  }

  bool Exists(const std::string& name) override {
    platform::RegistryValue v;
    return current_->Query(name, v);
  }
  int32_t ReadInteger(const std::string& name) override {
    platform::RegistryValue v;
    uint32_t dw = 0;
    if (!current_->Query(name, v) || !v.AsDWord(dw)) throw StoreError("Invalid data type for '" + name + "'");
    return static_cast<int32_t>(dw);
  }
  double ReadFloat(const std::string& name) override {
    platform::RegistryValue v;
    if (!current_->Query(name, v) || v.type != platform::kRegBinary || v.data.size() != sizeof(double))
      throw StoreError("Invalid data type for '" + name + "'");
    double d = 0;
    std::memcpy(&d, v.data.data(), sizeof d);
    return d;
  }
  std::string ReadText(const std::string& name) override {
    platform::RegistryValue v;
    if (!current_->Query(name, v) || (v.type != platform::kRegSz && v.type != platform::kRegExpandSz))
      throw StoreError("Invalid data type for '" + name + "'");
    return v.data;
  }
  void WriteInteger(const std::string& name, int32_t v) override {
    Put(name, platform::RegistryValue::DWord(static_cast<uint32_t>(v)));
  }
  void WriteFloat(const std::string& name, double v) override {
    Put(name, platform::RegistryValue::Binary(&v, sizeof v));
  }
  void WriteText(const std::string& name, const std::string& v) override {
    Put(name, platform::RegistryValue::Text(v));
  }
  void Delete(const std::string& name) override { current_->Delete(name); }
  bool IsRegistry() const override { return true; }

 private:
  void Put(const std::string& name, const platform::RegistryValue& v) {
    if (!current_->Set(name, v)) throw StoreError("Failed to set data for '" + name + "'");
  }

  std::string base_;
  platform::RegistryHive hive_ = platform::RegistryHive::CurrentUser;
  std::unique_ptr<platform::RegistryKey> baseKey_;
  std::map<std::string, std::unique_ptr<platform::RegistryKey>> subKeys_;
  platform::RegistryKey* current_ = nullptr;
};

class IniMedium final : public Medium {
 public:
  IniMedium(std::string path, std::string prefix) : path_(std::move(path)), prefix_(std::move(prefix)) {}

  // Reads the whole file; a missing file is an empty one.
  void Open() {
    std::string text;
    if (platform::FileExists(path_)) {
      readable_ = platform::ReadWholeFile(path_, text);
    }
    ini_.Parse(text);
  }
  // Writes the file back when it changed; false with the reason otherwise.
  bool Close(std::string& error) {
    if (!ini_.Modified()) return true;
    if (!readable_) {
      error = "the existing file could not be read";
      return false;
    }
    return platform::ReplaceFileAtomically(path_, ini_.Serialize(), error);
  }

  bool Select(const MapLine& line, bool) override {
    section_ = IniSectionName(prefix_, line.subPath);
    return true;
  }
  bool Exists(const std::string& name) override { return ini_.ValueExists(section_, name); }
  int32_t ReadInteger(const std::string& name) override { return ParseIniInteger(ReadText(name)); }
  double ReadFloat(const std::string& name) override { return ParseIniFloat(ReadText(name)); }
  std::string ReadText(const std::string& name) override {
    std::string v;
    ini_.Read(section_, name, v);
    return v;
  }
  void WriteInteger(const std::string& name, int32_t v) override { ini_.Write(section_, name, std::to_string(v)); }
  void WriteFloat(const std::string& name, double v) override {
    ini_.Write(section_, name, FloatToText(v, platform::DecimalSeparator()));
  }
  void WriteText(const std::string& name, const std::string& v) override { ini_.Write(section_, name, v); }
  void Delete(const std::string& name) override { ini_.DeleteKey(section_, name); }
  bool IsRegistry() const override { return false; }

 private:
  std::string path_, prefix_, section_;
  IniFile ini_;
  bool readable_ = true;
};

std::string FailureText(int operation, const std::string& valueName, const std::string& message) {
  return "Error while accessing: " + std::to_string(operation) + "," + valueName + " [" + message + "]";
}

std::string Format2(const std::string& pattern, const std::string& a, const std::string& b) {
  std::string out;
  const std::string* args[] = {&a, &b};
  int next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next < 2) {
      out += *args[next++];
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

// --- Reading and writing one property --------------------------------------------

// The stored value of a line, typed by its kind.
sdk::Variant ReadStored(Medium& m, TypeKind kind, const std::string& name) {
  switch (kind) {
    case TypeKind::Integer:
      return sdk::Variant::Int(m.ReadInteger(name));
    case TypeKind::Float:
      return sdk::Variant::Double(m.ReadFloat(name));
    case TypeKind::Enumeration:
    case TypeKind::Variant:
      return sdk::Variant::Text(m.ReadText(name));
    case TypeKind::Class: {
      std::string text = m.ReadText(name);
      if (text == kNullText) return sdk::Variant::Null();
      return sdk::Variant::Text(DecodeSettingText(text));
    }
    default:  // the string kinds
      return sdk::Variant::Text(DecodeSettingText(m.ReadText(name)));
  }
}

void WriteStored(Medium& m, TypeKind kind, const std::string& name, const VlVariant& v) {
  switch (kind) {
    case TypeKind::Integer:
      m.WriteInteger(name, static_cast<int32_t>(sdk::VariantToInt(v)));
      break;
    case TypeKind::Float:
      m.WriteFloat(name, VariantToDouble(v));
      break;
    case TypeKind::Enumeration:
    case TypeKind::Variant:
      m.WriteText(name, VariantText(v));
      break;
    default:  // the string kinds and string lists
      m.WriteText(name, EncodeSettingText(VariantText(v)));
      break;
  }
}

// Assigns a value read from the store to the property, converting it to
// the property's own kind (BeforeProcessItem may have chosen another stored
// kind); throws when it cannot be assigned.
void Assign(const ResolvedProperty& r, const sdk::Variant& value) {
  if (r.custom) {
    if (!r.custom->Set(*r.object, value)) throw StoreError("Property " + r.name + " does not exist");
    return;
  }
  const PropertyInfo& p = *r.info;
  TPropertyObject& o = *r.object;
  const VlVariant& v = value.get();
  if (p.kind == TypeKind::Class) {
    // A class-type property is filled even without a setter: a string list
    // gets its text replaced.
    auto* list = p.getObject ? dynamic_cast<TStringList*>(p.getObject(o)) : nullptr;
    if (!list) throw StoreError("Property " + r.name + " is not a string list");
    if (sdk::VariantIsAbsent(v))
      list->Clear();  // "[[Null]]": the list is emptied
    else
      list->SetText(sdk::VariantToText(v));
    return;
  }
  if (!p.HasSetter()) return;  // read-only: not assigned
  switch (p.kind) {
    case TypeKind::Integer:
    case TypeKind::Int64:
    case TypeKind::Set:
      p.setOrdinal(o, sdk::VariantToInt(v));
      break;
    case TypeKind::Float:
      p.setFloat(o, VariantToDouble(v));
      break;
    case TypeKind::Enumeration: {
      std::string text = sdk::VariantToText(v);
      if (text.empty()) break;  // leaves the property unchanged
      for (std::size_t i = 0; i < p.enumNames.size(); ++i)
        if (SameText(p.enumNames[i], text)) {
          p.setOrdinal(o, static_cast<int64_t>(i));
          return;
        }
      throw StoreError("Invalid property element: " + text);
    }
    case TypeKind::Variant:
      p.setVariant(o, value);
      break;
    case TypeKind::Char:
    case TypeKind::WChar: {
      std::string text = sdk::VariantToText(v);
      p.setOrdinal(o, text.empty() ? 0 : static_cast<unsigned char>(text[0]));
      break;
    }
    case TypeKind::String:
    case TypeKind::LString:
    case TypeKind::WString:
      p.setString(o, sdk::VariantToText(v));
      break;
    default:
      throw StoreError("Property " + r.name + " cannot be assigned");
  }
}

// The property's value, read by its own kind; false when the property has
// nothing the store could keep (a class holding no string list, a kind
// without a form), so the line is left alone.
bool ReadProperty(const ResolvedProperty& r, sdk::Variant& out) {
  if (r.custom) return r.custom->Get(*r.object, out);
  const PropertyInfo& p = *r.info;
  const TPropertyObject& o = *r.object;
  switch (p.kind) {
    case TypeKind::Integer:
      if (p.getOrdinal) out = sdk::Variant::Int(static_cast<int32_t>(p.getOrdinal(o)));
      return true;
    case TypeKind::Float:
      if (p.getFloat) out = sdk::Variant::Double(p.getFloat(o));
      return true;
    case TypeKind::Enumeration:
      if (p.getOrdinal) {
        int64_t ord = p.getOrdinal(o);
        out = sdk::Variant::Text(ord >= 0 && static_cast<std::size_t>(ord) < p.enumNames.size()
                                        ? p.enumNames[static_cast<std::size_t>(ord)]
                                        : std::to_string(ord));
      }
      return true;
    case TypeKind::Class: {
      if (!p.getObject) return false;
      TPropertyObject* held = p.getObject(o);
      if (!held) {
        out = sdk::Variant::Null();
        return true;
      }
      auto* list = dynamic_cast<TStringList*>(held);
      if (!list) return false;
      out = sdk::Variant::Text(list->Text());
      return true;
    }
    case TypeKind::Variant:
      if (p.getVariant) out = p.getVariant(o);
      return true;
    case TypeKind::Char:
    case TypeKind::WChar:
      if (p.getOrdinal) out = sdk::Variant::Text(std::string(1, static_cast<char>(p.getOrdinal(o))));
      return true;
    case TypeKind::String:
    case TypeKind::LString:
    case TypeKind::WString:
      if (p.getString) out = sdk::Variant::Text(p.getString(o));
      return true;
    case TypeKind::Int64:
    case TypeKind::Set:
      if (p.getOrdinal) out = sdk::Variant::Int64(p.getOrdinal(o));
      return true;
    default:
      return false;
  }
}

std::string MessageOf(const std::exception& e) { return e.what(); }

}  // namespace

// --- Registrations -----------------------------------------------------------------

void RegisterCustomProp(const std::string& name, std::shared_ptr<TWregCustomProp> handler) {
  std::lock_guard<std::mutex> lock(g_registrations);
  CustomProps()[LowerAscii(name)] = std::move(handler);
}

std::shared_ptr<TWregCustomProp> FindCustomProp(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_registrations);
  auto it = CustomProps().find(LowerAscii(name));
  return it == CustomProps().end() ? nullptr : it->second;
}

void SetApplicationForms(ApplicationForms forms) {
  std::lock_guard<std::mutex> lock(g_registrations);
  Forms() = std::move(forms);
}

// --- Map lines and paths ------------------------------------------------------------

MapLine ParseMapLine(std::string_view line) {
  MapLine out;
  std::string_view t = TrimBlanks(line);
  if (t.empty() || t.front() == ';') return out;
  std::size_t comma = t.find(',');
  std::string_view path = TrimBlanks(t.substr(0, comma));
  std::string_view key = comma == std::string_view::npos ? std::string_view() : TrimBlanks(t.substr(comma + 1));
  if (path.empty()) return out;
  std::vector<std::string> pieces;
  if (!key.empty())
    for (std::string_view piece : Split(key, '\\')) {
      piece = TrimBlanks(piece);
      if (piece.empty() || pieces.size() == 255) break;
      pieces.emplace_back(piece);
    }
  out.propertyPath = std::string(path);
  if (pieces.empty()) return out;  // names no value
  out.valueName = pieces.back();
  pieces.pop_back();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out.subPath += '\\';
    out.subPath += pieces[i];
  }
  out.process = true;
  return out;
}

ResolvedProperty ResolvePropertyPath(TPropertyObject* root, std::string_view path) {
  ResolvedProperty r;
  ApplicationForms forms;
  {
    std::lock_guard<std::mutex> lock(g_registrations);
    forms = Forms();
  }
  if (!root && forms.mainForm) root = forms.mainForm();
  if (!root) return r;

  auto finish = [&r](TPropertyObject* object, std::string_view name) {
    r.object = object;
    r.name = std::string(name);
    r.info = object->FindProperty(name);
    if (r.info) {
      r.kind = r.info->kind;
    } else if (!name.empty() && name.front() == '*' && (r.custom = FindCustomProp(name.substr(1)))) {
      r.kind = r.custom->Kind();
    }
  };

  if (dynamic_cast<TProxyCodeCustomObject*>(root)) {
    std::string flat(path);
    for (char& c : flat)
      if (c == '.') c = '_';
    finish(root, flat);
    return r;
  }

  std::vector<std::string_view> parts = Split(path, '.');
  TPropertyObject* object = root;
  std::size_t at = 0;
  if (parts.size() > 2 && forms.findForm)
    if (TPropertyObject* form = forms.findForm(parts[0])) {
      object = form;
      at = 1;
    }
  if (parts.size() - at >= 2) {
    object = object->FindComponent(parts[at]);
    if (!object) return r;  // no such component: virtual
    ++at;
  }
  // Each further part names a property; class-type ones lead on.
  for (; at + 1 < parts.size(); ++at) {
    const PropertyInfo* p = object->FindProperty(parts[at]);
    if (!p || p->kind != TypeKind::Class || !p->getObject) {
      r.object = object;
      r.name = std::string(parts[at]);
      return r;  // not an object to go on with: unknown
    }
    TPropertyObject* next = p->getObject(*object);
    if (!next) return r;
    object = next;
  }
  finish(object, parts[at]);
  return r;
}

// --- Stored forms ---------------------------------------------------------------------

std::string EncodeSettingText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::size_t first = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      bool inner = first != std::string_view::npos && first < i && i < last;
      out.push_back(inner ? ' ' : '+');
    } else if (c == '%') {
      out += "%%";
    } else if (c < 32 || c == '+') {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string DecodeSettingText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else if (c == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string FloatToText(double value, char sep) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);  // d.dddddddddddddde[+-]x: 15 digits
  std::string_view s = buf;
  bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  std::size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // The conversion's own exponent counts the digits before the point.
  int pointAt = exponent + 1;
  if (pointAt > 15 || pointAt < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (pointAt <= 0) {
    out += '0';
    out += sep;
    out.append(static_cast<std::size_t>(-pointAt), '0');
    out += digits;
  } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(pointAt) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(pointAt));
    out += sep;
    out += digits.substr(static_cast<std::size_t>(pointAt));
  }
  return out;
}

double ParseIniFloat(std::string_view text) {
  std::string t(TrimBlanks(text));
  for (char& c : t)
    if (c == ',') c = '.';
  std::string_view s = t;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

int32_t ParseIniInteger(std::string_view text) {
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  if (base == 16) {
    if (v > 0xFFFFFFFFull) return 0;
    uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(negative ? 0u - u : u);
  }
  // Range first: negating a magnitude of 2^63 or more overflows.
  if (v > 0x80000000ull) return 0;
  int64_t signedV = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (signedV < INT32_MIN || signedV > INT32_MAX) return 0;
  return static_cast<int32_t>(signedV);
}

std::string IniSectionName(std::string_view prefix, std::string_view subPath) {
  std::string section = subPath.empty() ? std::string("Common") : std::string(subPath);
  if (!prefix.empty()) section = std::string(prefix) + "." + section;
  for (char& c : section)
    if (c == '\\') c = '.';
  return section;
}

std::string IniLockName(std::string_view iniFile) {
  std::string name = platform::LowerText(iniFile);
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
  return name;
}

std::vector<std::string> ShortMap(const std::vector<std::string>& map) {
  for (std::size_t i = 0; i < map.size(); ++i)
    if (SameText(map[i], ";---short---"))
      return std::vector<std::string>(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(i + 1));
  return map;
}

// --- The operation ------------------------------------------------------------------------

void CopyMappedProperties(const std::vector<std::string>& map, TPropertyObject* source,
                          TPropertyObject* target) {
  for (const std::string& text : map) {
    MapLine line = ParseMapLine(text);
    if (!line.process) continue;
    try {
      ResolvedProperty from = ResolvePropertyPath(source, line.propertyPath);
      ResolvedProperty to = ResolvePropertyPath(target, line.propertyPath);
      if (!from.object || !to.object || (!from.info && !from.custom) || (!to.info && !to.custom)) continue;
      if (!IsStoredKind(from.kind) || !IsStoredKind(to.kind)) continue;
      sdk::Variant value;
      // An absent value would delete the key, and the load keep the default.
      if (!ReadProperty(from, value) || sdk::VariantIsAbsent(value.get())) continue;
      Assign(to, value);
    } catch (const std::exception&) {
    }
  }
}

bool TWreg::ReadProperties(TPropertyObject* root) { return Run(root, false); }
bool TWreg::WriteProperties(TPropertyObject* root) { return Run(root, true); }

bool TWreg::Run(TPropertyObject* root, bool save) {
  // 1. The medium.
  bool useRegistry = INIFile.empty() || (!save && !platform::FileExists(INIFile));
  std::unique_ptr<platform::NamedLock> iniLock;
  std::unique_ptr<Medium> medium;
  IniMedium* ini = nullptr;
  if (useRegistry) {
    // 3. The hive.
    auto reg = std::make_unique<RegistryMedium>();
    if (!reg->Open(RegistryRoot, SecondRegistryRoot, RegistryPath, save)) return false;
    medium = std::move(reg);
  } else {
    // 2. The lock, held to the end; 4. the whole file.
    iniLock = std::make_unique<platform::NamedLock>(IniLockName(INIFile));
    auto file = std::make_unique<IniMedium>(INIFile, INIFileSectionPrefix);
    file->Open();
    ini = file.get();
    medium = std::move(file);
  }

  const int operation = save ? 1 : 0;
  for (std::size_t index = 0; index < Components.size(); ++index) {
    MapLine line = ParseMapLine(Components[index]);
    if (!line.process) continue;
    int i = static_cast<int>(index);
    try {
      if (!medium->Select(line, save)) continue;
      ResolvedProperty r = ResolvePropertyPath(root, line.propertyPath);
      bool isVirtual = r.object == nullptr;
      bool isRequireProcessing = r.object != nullptr;
      TypeKind kind = r.kind;
      if (BeforeProcessItem) BeforeProcessItem(*this, line.propertyPath, i, isRequireProcessing, isVirtual, kind);
      if (!isRequireProcessing || !IsStoredKind(kind)) continue;
      // A real line needs the property (or a pseudo-property) to exist.
      if (!isVirtual && !r.info && !r.custom) continue;
      const std::string& name = line.valueName;

      if (!save) {
        if (!medium->Exists(name)) continue;
        sdk::Variant value;
        try {
          value = ReadStored(*medium, kind, name);
        } catch (const std::exception&) {
          if (medium->IsRegistry()) medium->Delete(name);
          continue;
        }
        if (isVirtual) {
          if (SetValue) SetValue(*this, line.propertyPath, i, value);
          continue;
        }
        try {
          Assign(r, value);
        } catch (const std::exception&) {
          if (medium->IsRegistry()) medium->Delete(name);
        }
        continue;
      }

      sdk::Variant value;  // unassigned
      if (isVirtual) {
        if (GetValue) GetValue(*this, line.propertyPath, i, value);
      } else if (!ReadProperty(r, value)) {
        continue;
      }
      if (sdk::VariantIsAbsent(value.get())) {
        medium->Delete(name);
        continue;
      }
      try {
        WriteStored(*medium, kind, name, value.get());
      } catch (const std::exception&) {
        if (medium->IsRegistry()) {
          try {
            medium->Delete(name);
          } catch (...) {
          }
        }
      }
    } catch (const std::exception& e) {
      platform::ShowErrorMessageBox(FailureText(operation, line.valueName, MessageOf(e)));
    } catch (...) {
      platform::ShowErrorMessageBox(FailureText(operation, line.valueName, "Unknown error"));
    }
  }

  // 6. Write the file back (the lock is still held).
  if (ini) {
    std::string error;
    if (!ini->Close(error) && OnWriteFailed) {
      try {
        OnWriteFailed(Format2(MsgWriteFailed, INIFile, error));
      } catch (...) {
      }
    }
  }
  return true;
}

}  // namespace vorlane::config
