/*
 * Presents a component's named properties as the property objects the settings store walks. The
 * constructor turns each known property into a descriptor whose functions read and write the
 * component directly. String lists go through a working copy instead, made by List on first use
 * and written back by Commit. FindComponent makes views of owned components on demand, and Commit
 * descends into those.
 */
#include "ui/forms/store_view.h"

#include "platform/widgets.h"

namespace vorlane::ui::forms {

namespace {

const StoreView& ViewOf(const config::PropertyObject& o) { return static_cast<const StoreView&>(o); }

}  // namespace

StoreView::StoreView(Component& component) : component_(component) {
  // The functions below hold this pointer and a copy of the name, so the component must outlive
  // every use of the descriptors.
  Component* c = &component_;
  for (const std::string& name : component_.PropertyNames()) {
    config::PropertyInfo p;
    p.name = name;
    switch (component_.PropertyKindOf(name)) {
      case PropertyKind::Integer:
        p.kind = config::TypeKind::Integer;
        p.getOrdinal = [c, name](const config::PropertyObject&) -> int64_t { return c->GetInt(name); };
        p.setOrdinal = [c, name](config::PropertyObject&, int64_t v) { c->Set(name, static_cast<int32_t>(v)); };
        break;
      case PropertyKind::Float:
        p.kind = config::TypeKind::Float;
        p.getFloat = [c, name](const config::PropertyObject&) { return c->GetFloat(name); };
        p.setFloat = [c, name](config::PropertyObject&, double v) { c->Set(name, v); };
        break;
      case PropertyKind::Boolean:
        // A flag appears as an enumeration of two names, False at 0 and True at 1; writing any
        // ordinal but 0 sets it.
        p.kind = config::TypeKind::Enumeration;
        p.enumNames = {"False", "True"};
        p.getOrdinal = [c, name](const config::PropertyObject&) -> int64_t { return c->GetBool(name) ? 1 : 0; };
        p.setOrdinal = [c, name](config::PropertyObject&, int64_t v) { c->Set(name, v != 0); };
        break;
      case PropertyKind::String:
        p.kind = config::TypeKind::LString;
        p.getString = [c, name](const config::PropertyObject&) { return platform::Utf8ToAnsi(c->GetString(name)); };
        p.setString = [c, name](config::PropertyObject&, const std::string& v) {
          c->Set(name, platform::AnsiToUtf8(v));
        };
        break;
      case PropertyKind::Strings:
        // A list object of the view's own, as the store expects of a
        // class-type property; Commit gives its lines to the component.
        p.kind = config::TypeKind::Class;
        p.getObject = [name](const config::PropertyObject& o) -> config::PropertyObject* {
          return ViewOf(o).List(name);
        };
        break;
      case PropertyKind::Unknown:
        continue;
    }
    properties_.push_back(std::move(p));
  }
}

StoreView::~StoreView() = default;

config::LineList* StoreView::List(const std::string& property) const {
  // The filled slot stays in the map, so later calls return the same list with the store's
  // changes, not a fresh copy.
  auto& slot = lists_[property];
  if (!slot) {
    slot = std::make_unique<config::LineList>();
    for (const std::string& line : component_.GetStrings(property)) slot->Lines.push_back(platform::Utf8ToAnsi(line));
  }
  return slot.get();
}

config::PropertyObject* StoreView::FindComponent(std::string_view name) const {
  Component* found = component_.FindComponent(name);
  if (!found) return nullptr;
  auto& slot = children_[found];
  if (!slot) slot = std::make_unique<StoreView>(*found);
  return slot.get();
}

// Writes only lists and child views that were asked for; the others have no entry in the maps.
void StoreView::Commit() {
  for (const auto& [property, list] : lists_) {
    StringList lines;
    for (const std::string& line : list->Lines) lines.push_back(platform::AnsiToUtf8(line));
    component_.Set(property, std::move(lines));
  }
  for (const auto& [component, view] : children_) view->Commit();
}

}  // namespace vorlane::ui::forms
