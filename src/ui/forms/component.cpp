#include "ui/forms/component.h"

#include "base/text.h"
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vorlane::ui::forms {

namespace {

// Numbers convert between integer and float; nothing else converts.
bool ConvertTo(PropertyKind target, PropertyValue& value) {
  PropertyKind have = KindOf(value);
  if (have == target) return true;
  if (target == PropertyKind::Float && have == PropertyKind::Integer) {
    value = static_cast<double>(std::get<int32_t>(value));
    return true;
  }
  if (target == PropertyKind::Integer && have == PropertyKind::Float) {
    double d = std::trunc(std::get<double>(value));
    if (!(d >= INT32_MIN && d <= INT32_MAX)) return false;  // NaN too
    value = static_cast<int32_t>(d);
    return true;
  }
  return false;
}

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = path.find('.', start);
    parts.push_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

const char* ClassNameOf(ComponentKind kind) {
  switch (kind) {
    case ComponentKind::Form: return "TForm";
    case ComponentKind::Panel: return "TPanel";
    case ComponentKind::Label: return "TLabel";
    case ComponentKind::Button: return "TButton";
    case ComponentKind::CheckBox: return "TCheckBox";
    case ComponentKind::RadioButton: return "TRadioButton";
    case ComponentKind::GroupBox: return "TGroupBox";
    case ComponentKind::Edit: return "TEdit";
    case ComponentKind::Memo: return "TMemo";
    case ComponentKind::ComboBox: return "TComboBox";
    case ComponentKind::ListBox: return "TListBox";
    case ComponentKind::SpinEdit: return "TJvSpinEdit";
    case ComponentKind::Bevel: return "TBevel";
    case ComponentKind::Notebook: return "TNotebook";
    case ComponentKind::Page: return "TPage";
    case ComponentKind::Scroller: return "TPageScroller";
    case ComponentKind::TreeView: return "TTreeView";
    case ComponentKind::ListView: return "TListView";
    case ComponentKind::SideBar: return "TdekSideBar";
    case ComponentKind::SideBarHeaderButton: return "TdekSideBarHeaderButton";
    case ComponentKind::SideBarButton: return "TdekSideBarButton";
    case ComponentKind::MenuItem: return "TMenuItem";
    case ComponentKind::PopupMenu: return "TPopupMenu";
    case ComponentKind::OpenDialog: return "TOpenDialog";
    case ComponentKind::SaveDialog: return "TSaveDialog";
    case ComponentKind::StringHolder: return "TJvStrHolder";
    case ComponentKind::HotKey: return "TJvHotKey";
    case ComponentKind::DataModule: return "TDataModule";
  }
  return "TComponent";
}

PropertyKind KindOf(const PropertyValue& value) {
  switch (value.index()) {
    case 1: return PropertyKind::Integer;
    case 2: return PropertyKind::Float;
    case 3: return PropertyKind::Boolean;
    case 4: return PropertyKind::String;
    case 5: return PropertyKind::Strings;
    default: return PropertyKind::Unknown;
  }
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return base::LowerAscii(x) == base::LowerAscii(y); });
}

Component::Component(ComponentKind kind, std::string name) : kind_(kind), name_(std::move(name)) {
  Declare(prop::Tag, int32_t{0});
}

Component::~Component() {
  // Reverse order of creation, each removed from the list before it goes,
  // so what a destructor looks up here is still consistent.
  while (!owned_.empty()) {
    std::unique_ptr<Component> last = std::move(owned_.back());
    owned_.pop_back();
    last.reset();
  }
}

Component& Component::Adopt(std::unique_ptr<Component> component) {
  if (!component) throw std::invalid_argument("no component");
  if (!component->name_.empty() && FindComponent(component->name_))
    throw std::invalid_argument("a component named " + component->name_ + " already exists");
  component->owner_ = this;
  owned_.push_back(std::move(component));
  Component& adopted = *owned_.back();
  adopted.Adopted();
  return adopted;
}

bool Component::DestroyComponent(Component& component) {
  auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == &component; });
  if (it == owned_.end()) return false;
  std::unique_ptr<Component> doomed = std::move(*it);
  owned_.erase(it);
  doomed.reset();
  return true;
}

bool Component::MoveComponent(Component& component, std::size_t index) {
  auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == &component; });
  if (it == owned_.end()) return false;
  std::unique_ptr<Component> moved = std::move(*it);
  owned_.erase(it);
  owned_.insert(owned_.begin() + static_cast<std::ptrdiff_t>(std::min(index, owned_.size())), std::move(moved));
  return true;
}

Component* Component::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const auto& c : owned_)
    if (SameName(c->name_, name)) return c.get();
  return nullptr;
}

Component* Component::Find(std::string_view name) const {
  if (Component* c = FindComponent(name)) return c;
  for (const auto& c : owned_)
    if (Component* deeper = c->Find(name)) return deeper;
  return nullptr;
}

const Component::Property* Component::Lookup(std::string_view name) const {
  for (const auto& p : properties_)
    if (SameName(p.name, name)) return &p;
  return nullptr;
}

Component::Property* Component::Lookup(std::string_view name) {
  return const_cast<Property*>(std::as_const(*this).Lookup(name));
}

void Component::Declare(std::string_view name, PropertyValue initial) {
  if (Property* p = Lookup(name)) {
    p->value = std::move(initial);
    return;
  }
  properties_.push_back({std::string(name), std::move(initial)});
}

PropertyKind Component::PropertyKindOf(std::string_view name) const {
  const Property* p = Lookup(name);
  return p ? KindOf(p->value) : PropertyKind::Unknown;
}

std::vector<std::string> Component::PropertyNames() const {
  std::vector<std::string> names;
  for (const auto& p : properties_) names.push_back(p.name);
  return names;
}

PropertyValue Component::Get(std::string_view name) const {
  const Property* p = Lookup(name);
  return p ? p->value : PropertyValue{};
}

bool Component::Set(std::string_view name, PropertyValue value) {
  Property* p = Lookup(name);
  if (!p || !ConvertTo(KindOf(p->value), value)) return false;
  value = Coerce(p->name, std::move(value));
  if (value == p->value) return true;
  p->value = std::move(value);
  std::string canonical = p->name;  // the declared spelling; p may move in a handler
  PropertyChanged(canonical);
  if (IsValueProperty(canonical) && OnChange) OnChange(*this);
  return true;
}

void Component::Store(std::string_view name, PropertyValue value) {
  if (Property* p = Lookup(name)) p->value = std::move(value);
}

std::string Component::GetString(std::string_view name) const {
  const Property* p = Lookup(name);
  return p && std::holds_alternative<std::string>(p->value) ? std::get<std::string>(p->value) : std::string();
}

int32_t Component::GetInt(std::string_view name) const {
  const Property* p = Lookup(name);
  return p && std::holds_alternative<int32_t>(p->value) ? std::get<int32_t>(p->value) : 0;
}

double Component::GetFloat(std::string_view name) const {
  const Property* p = Lookup(name);
  return p && std::holds_alternative<double>(p->value) ? std::get<double>(p->value) : 0.0;
}

bool Component::GetBool(std::string_view name) const {
  const Property* p = Lookup(name);
  return p && std::holds_alternative<bool>(p->value) && std::get<bool>(p->value);
}

StringList Component::GetStrings(std::string_view name) const {
  const Property* p = Lookup(name);
  return p && std::holds_alternative<StringList>(p->value) ? std::get<StringList>(p->value) : StringList();
}

void Component::Click() {
  if (OnClick) OnClick(*this);
}

PropertyPath ResolvePath(Component& root, std::string_view path) {
  std::vector<std::string_view> parts = SplitPath(path);
  Component* object = &root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    object = object->FindComponent(parts[i]);
    if (!object) return {nullptr, std::string(parts.back()), PropertyKind::Unknown};
  }
  PropertyPath r;
  r.object = object;
  r.property = std::string(parts.back());
  r.kind = object->PropertyKindOf(r.property);
  return r;
}

PropertyValue GetPath(Component& root, std::string_view path) {
  PropertyPath p = ResolvePath(root, path);
  return p.object ? p.object->Get(p.property) : PropertyValue{};
}

bool SetPath(Component& root, std::string_view path, PropertyValue value) {
  PropertyPath p = ResolvePath(root, path);
  return p.object && p.object->Set(p.property, std::move(value));
}

uint16_t ControlIdOf(std::string_view name) {
  uint32_t h = 2166136261u;  // FNV-1a over the lower-cased name
  for (char c : name) {
    h ^= static_cast<unsigned char>(base::LowerAscii(c));
    h *= 16777619u;
  }
  return static_cast<uint16_t>(1000 + h % 30000);
}

}  // namespace vorlane::ui::forms
