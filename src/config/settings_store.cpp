#include "config/settings_store.h"
#include "base/text.h"

#include <memory>
#include <stdexcept>

#include "config/settings_media.h"
#include "platform/platform.h"

namespace vorlane::config {

namespace {

// Only these kinds have a stored form.
bool IsStoredKind(TypeKind k) {
  // Int64 and Set are refused here although ReadProperty and Assign handle them: a
  // BeforeProcessItem handler can choose a stored kind for such a property, and Run tests the kind
  // after that call.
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

// Stored in place of a list's text. ReadStored turns it into a null variant, on which Assign
// clears the list.
constexpr std::string_view kNullText = "[[Null]]";

double VariantToDouble(const VlVariant& v) {
  switch (v.vt) {
    case VL_VT_R8:
    case VL_VT_DATE:
      return v.u.dblVal;
    case VL_VT_CY:
      return static_cast<double>(v.u.cyVal) / 10000.0;
    case VL_VT_BSTR:
    case VL_VT_STRING: {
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

// The operation is 0 for a load and 1 for a save, so a failed save of Left starts "Error while
// accessing: 1,Left".
std::string FailureText(int operation, const std::string& valueName, const std::string& message) {
  return "Error while accessing: " + std::to_string(operation) + "," + valueName + " [" + message + "]";
}

// Fills the first two "%s" from left to right. Inserted text is not scanned again, so a "%s"
// inside a file path stays as it is; a third one in the pattern is copied.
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
  PropertyObject& o = *r.object;
  const VlVariant& v = value.get();
  if (p.kind == TypeKind::Class) {
    // A class-type property is filled even without a setter: a string list
    // gets its text replaced.
    auto* list = p.getObject ? dynamic_cast<LineList*>(p.getObject(o)) : nullptr;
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
        if (base::SameText(p.enumNames[i], text)) {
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
  const PropertyObject& o = *r.object;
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
      PropertyObject* held = p.getObject(o);
      if (!held) {
        out = sdk::Variant::Null();
        return true;
      }
      auto* list = dynamic_cast<LineList*>(held);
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

// --- The operation ------------------------------------------------------------------------

void CopyMappedProperties(const std::vector<std::string>& map, PropertyObject* source,
                          PropertyObject* target) {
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

bool SettingsStore::ReadProperties(PropertyObject* root) { return Run(root, false); }
bool SettingsStore::WriteProperties(PropertyObject* root) { return Run(root, true); }

bool SettingsStore::Run(PropertyObject* root, bool save) {
  // A load from an INI file that does not exist reads the registry instead.
  bool useRegistry = INIFile.empty() || (!save && !platform::FileExists(INIFile));
  std::unique_ptr<platform::NamedLock> iniLock;
  std::unique_ptr<Medium> medium;
  IniMedium* ini = nullptr;
  if (useRegistry) {
    auto reg = std::make_unique<RegistryMedium>();
    if (!reg->Open(RegistryRoot, SecondRegistryRoot, RegistryPath, save)) return false;
    medium = std::move(reg);
  } else {
    // The file's lock is held to the end, so another process's save of the
    // same file cannot interleave with this read-modify-write.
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

  // Write the file back while the lock is still held.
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
