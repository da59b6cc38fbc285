// Property map lines and where their paths lead: a line "path,key" names
// a property of the root (or of a component or form it reaches) and the
// stored value; pseudo-properties ("*Name") and the application's forms are
// registered process-wide.
//
//   MapLine l = ParseMapLine("MapTransl0.Strings,Translation\\Map0");
//   // l.propertyPath "MapTransl0.Strings", l.subPath "Translation", l.valueName "Map0"
//   ResolvedProperty r = ResolvePropertyPath(&cfg, l.propertyPath);
//   // r.object == &cfg, r.name "MapTransl0_Strings", r.kind TypeKind::Class
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/property_object.h"
#include "sdk/ole.h"

namespace vorlane::config {

// --- Pseudo-properties ----------------------------------------------------------

// A map line "*Name" whose object has no property Name is handed to the
// handler registered under Name.
class CustomStoredProperty {
 public:
  virtual ~CustomStoredProperty() = default;
  virtual TypeKind Kind() const = 0;
  // False when the object is not one the handler knows.
  virtual bool Get(PropertyObject& object, sdk::Variant& value) = 0;
  virtual bool Set(PropertyObject& object, const sdk::Variant& value) = 0;
};
void RegisterCustomProp(const std::string& name, std::shared_ptr<CustomStoredProperty> handler);
std::shared_ptr<CustomStoredProperty> FindCustomProp(std::string_view name);

// What a combo box offers to the registered handler "ItemIndex"
// (ComboBoxStoredProperty).
class ItemIndexHolder {
 public:
  virtual ~ItemIndexHolder() = default;
  virtual int32_t ItemIndex() const = 0;
  virtual void SetItemIndex(int32_t index) = 0;
};

// --- The application's forms --------------------------------------------------

// Paths of more than two parts may start with the name of a form owned by
// the application, and a missing root means the main form.  The user
// interface installs these; without them neither exists.
struct ApplicationForms {
  std::function<PropertyObject*(std::string_view name)> findForm;
  std::function<PropertyObject*()> mainForm;
};
void SetApplicationForms(ApplicationForms forms);

// One line of a property map.
struct MapLine {
  bool process = false;  // false: comment, no property path or no value name
  std::string propertyPath;
  std::string subPath;  // key pieces before the last, joined with "\"
  std::string valueName;
};
MapLine ParseMapLine(std::string_view line);

// Where a property path leads on a root.
struct ResolvedProperty {
  PropertyObject* object = nullptr;  // holder of the property; null: virtual
  std::string name;                   // the property's name
  const PropertyInfo* info = nullptr;
  std::shared_ptr<CustomStoredProperty> custom;  // a pseudo-property's handler
  TypeKind kind = TypeKind::Unknown;
};
ResolvedProperty ResolvePropertyPath(PropertyObject* root, std::string_view path);

// The map cut for SaveShortSettings: the lines up to and including the
// marker ";---short---", or the whole map without one.
std::vector<std::string> ShortMap(const std::vector<std::string>& map);

}  // namespace vorlane::config
