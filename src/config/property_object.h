// Published properties without language reflection: an object that the
// settings store reads and writes names its properties in an
// explicit table of name, type kind, getter and setter.
//
//   class Panel : public PropertyObject {
//    public:
//     int32_t Left = 0;
//     const std::vector<PropertyInfo>& Properties() const override {
//       static const std::vector<PropertyInfo> table = {IntegerProperty("Left", &Panel::Left)};
//       return table;
//     }
//   };
//
// Names are looked up ignoring ASCII case, as run-time type information is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/ole.h"

namespace vorlane::config {

// Kinds of a published property: the settings store reads and writes a
// value as its kind says.
enum class TypeKind : uint8_t {
  Unknown,
  Integer,
  Char,
  Enumeration,
  Float,
  String,
  Set,
  Class,
  Method,
  WChar,
  LString,
  WString,
  Variant,
  Array,
  Record,
  Interface,
  Int64,
  DynArray,
};

class PropertyObject;

// One published property.  Only the accessors of its kind are set; a
// property without a setter is read-only.
struct PropertyInfo {
  std::string name;
  TypeKind kind = TypeKind::Unknown;
  // Enumeration: the value names by ordinal ("False", "True" for Booleans).
  std::vector<std::string> enumNames;
  // Integer, Char, WChar, Enumeration, Set, Int64.
  std::function<int64_t(const PropertyObject&)> getOrdinal;
  std::function<void(PropertyObject&, int64_t)> setOrdinal;
  // Float.
  std::function<double(const PropertyObject&)> getFloat;
  std::function<void(PropertyObject&, double)> setFloat;
  // String, LString, WString.
  std::function<std::string(const PropertyObject&)> getString;
  std::function<void(PropertyObject&, const std::string&)> setString;
  // Class: the object the property holds (may be null).
  std::function<PropertyObject*(const PropertyObject&)> getObject;
  std::function<void(PropertyObject&, PropertyObject*)> setObject;
  // sdk::Variant.
  std::function<sdk::Variant(const PropertyObject&)> getVariant;
  std::function<void(PropertyObject&, const sdk::Variant&)> setVariant;

  bool HasSetter() const {
    return setOrdinal || setFloat || setString || setObject || setVariant;
  }
};

// An object with published properties.
class PropertyObject {
 public:
  virtual ~PropertyObject() = default;
  // The published properties, inherited ones first, in declaration order.
  virtual const std::vector<PropertyInfo>& Properties() const = 0;
  // A property by name ignoring ASCII case; null when there is none.
  const PropertyInfo* FindProperty(std::string_view name) const;
  // A component owned by this object, by name ignoring ASCII case; null when
  // there is none.
  virtual PropertyObject* FindComponent(std::string_view name) const {
    (void)name;
    return nullptr;
  }
};

// A list of text lines.  Its text is every line followed by CR LF;
// assigning a text splits it at CR, LF or CR LF.
class LineList : public PropertyObject {
 public:
  std::vector<std::string> Lines;

  std::string Text() const;
  void SetText(std::string_view text);
  int Count() const { return static_cast<int>(Lines.size()); }
  void Clear() { Lines.clear(); }
  const std::vector<PropertyInfo>& Properties() const override;
};

// A component whose published properties the settings store addresses by
// flattened names: the map's path "spIntBetween.Value" is its property
// spIntBetween_Value.  It adds no members beyond the component's Name and
// Tag, which are published but not persisted.
class ProxyCodeCustomObject : public PropertyObject {
 public:
  std::string Name;
  int32_t Tag = 0;
  const std::vector<PropertyInfo>& Properties() const override;

 protected:
  // This class's table followed by `own`, for derived classes.
  static std::vector<PropertyInfo> WithBaseProperties(std::vector<PropertyInfo> own);
};


// --- Table builders ---------------------------------------------------------

template <class T>
PropertyInfo IntegerProperty(std::string name, int32_t T::*field) {
  PropertyInfo p;
  p.name = std::move(name);
  p.kind = TypeKind::Integer;
  p.getOrdinal = [field](const PropertyObject& o) -> int64_t { return static_cast<const T&>(o).*field; };
  p.setOrdinal = [field](PropertyObject& o, int64_t v) { static_cast<T&>(o).*field = static_cast<int32_t>(v); };
  return p;
}

template <class T>
PropertyInfo FloatProperty(std::string name, double T::*field) {
  PropertyInfo p;
  p.name = std::move(name);
  p.kind = TypeKind::Float;
  p.getFloat = [field](const PropertyObject& o) { return static_cast<const T&>(o).*field; };
  p.setFloat = [field](PropertyObject& o, double v) { static_cast<T&>(o).*field = v; };
  return p;
}

template <class T>
PropertyInfo BooleanProperty(std::string name, bool T::*field) {
  PropertyInfo p;
  p.name = std::move(name);
  p.kind = TypeKind::Enumeration;
  p.enumNames = {"False", "True"};
  p.getOrdinal = [field](const PropertyObject& o) -> int64_t { return (static_cast<const T&>(o).*field) ? 1 : 0; };
  p.setOrdinal = [field](PropertyObject& o, int64_t v) { static_cast<T&>(o).*field = v != 0; };
  return p;
}

template <class T, class E>
PropertyInfo EnumProperty(std::string name, E T::*field, std::vector<std::string> names) {
  PropertyInfo p;
  p.name = std::move(name);
  p.kind = TypeKind::Enumeration;
  p.enumNames = std::move(names);
  p.getOrdinal = [field](const PropertyObject& o) -> int64_t {
    return static_cast<int64_t>(static_cast<const T&>(o).*field);
  };
  p.setOrdinal = [field](PropertyObject& o, int64_t v) { static_cast<T&>(o).*field = static_cast<E>(v); };
  return p;
}

template <class T>
PropertyInfo StringProperty(std::string name, std::string T::*field) {
  PropertyInfo p;
  p.name = std::move(name);
  p.kind = TypeKind::LString;
  p.getString = [field](const PropertyObject& o) { return static_cast<const T&>(o).*field; };
  p.setString = [field](PropertyObject& o, const std::string& v) { static_cast<T&>(o).*field = v; };
  return p;
}

// A read-only class-type property holding a string list owned by the object:
// the store replaces the list's text, never the list.
template <class T>
PropertyInfo StringListProperty(std::string name, LineList T::*field) {
  PropertyInfo p;
  p.name = std::move(name);
  p.kind = TypeKind::Class;
  p.getObject = [field](const PropertyObject& o) -> PropertyObject* {
    return const_cast<LineList*>(&(static_cast<const T&>(o).*field));
  };
  return p;
}

}  // namespace vorlane::config
