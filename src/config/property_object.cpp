#include "config/property_object.h"

#include "base/text.h"
#include "base/thread_lists.h"

namespace vorlane::config {

const PropertyInfo* PropertyObject::FindProperty(std::string_view name) const {
  for (const PropertyInfo& p : Properties())
    if (base::SameText(p.name, name)) return &p;
  return nullptr;
}

std::string LineList::Text() const { return base::JoinLines(Lines); }

void LineList::SetText(std::string_view text) { Lines = base::SplitLines(text); }

const std::vector<PropertyInfo>& LineList::Properties() const {
  static const std::vector<PropertyInfo> table;
  return table;
}

const std::vector<PropertyInfo>& ProxyCodeCustomObject::Properties() const {
  static const std::vector<PropertyInfo> table = WithBaseProperties({});
  return table;
}

std::vector<PropertyInfo> ProxyCodeCustomObject::WithBaseProperties(std::vector<PropertyInfo> own) {
  std::vector<PropertyInfo> table = {
      StringProperty("Name", &ProxyCodeCustomObject::Name),
      IntegerProperty("Tag", &ProxyCodeCustomObject::Tag),
  };
  for (PropertyInfo& p : own) table.push_back(std::move(p));
  return table;
}

}  // namespace vorlane::config
