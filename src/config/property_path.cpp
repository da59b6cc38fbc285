#include "config/property_path.h"

#include <mutex>
#include <utility>

#include "base/text.h"
#include "sdk/ole.h"

namespace vorlane::config {

namespace {

// --- Process-wide registrations ------------------------------------------------

std::mutex g_registrations;
// Few handlers, looked up by name ignoring ASCII case.
std::vector<std::pair<std::string, std::shared_ptr<CustomStoredProperty>>>& CustomProps() {
  static std::vector<std::pair<std::string, std::shared_ptr<CustomStoredProperty>>> props;
  return props;
}
ApplicationForms& Forms() {
  static ApplicationForms forms;
  return forms;
}

// ComboBoxStoredProperty: a combo box's item index.
class ComboBoxStoredProperty final : public CustomStoredProperty {
 public:
  TypeKind Kind() const override { return TypeKind::Integer; }
  bool Get(PropertyObject& object, sdk::Variant& value) override {
    auto* holder = dynamic_cast<ItemIndexHolder*>(&object);
    if (!holder) return false;
    value = sdk::Variant::Int(holder->ItemIndex());
    return true;
  }
  bool Set(PropertyObject& object, const sdk::Variant& value) override {
    auto* holder = dynamic_cast<ItemIndexHolder*>(&object);
    if (!holder) return false;
    holder->SetItemIndex(static_cast<int32_t>(sdk::VariantToInt(value.get())));
    return true;
  }
};

[[maybe_unused]] const bool g_comboRegistered =
    (RegisterCustomProp("ItemIndex", std::make_shared<ComboBoxStoredProperty>()), true);

}  // namespace

// --- Registrations -----------------------------------------------------------------

void RegisterCustomProp(const std::string& name, std::shared_ptr<CustomStoredProperty> handler) {
  std::lock_guard<std::mutex> lock(g_registrations);
  for (auto& entry : CustomProps())
    if (base::SameText(entry.first, name)) {
      entry.second = std::move(handler);
      return;
    }
  CustomProps().emplace_back(name, std::move(handler));
}

std::shared_ptr<CustomStoredProperty> FindCustomProp(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_registrations);
  for (const auto& entry : CustomProps())
    if (base::SameText(entry.first, name)) return entry.second;
  return nullptr;
}

void SetApplicationForms(ApplicationForms forms) {
  std::lock_guard<std::mutex> lock(g_registrations);
  Forms() = std::move(forms);
}

// --- Map lines and paths ------------------------------------------------------------

MapLine ParseMapLine(std::string_view line) {
  MapLine out;
  std::string_view t = base::Trim(line);
  if (t.empty() || t.front() == ';') return out;
  std::size_t comma = t.find(',');
  std::string_view path = base::Trim(t.substr(0, comma));
  std::string_view key = comma == std::string_view::npos ? std::string_view() : base::Trim(t.substr(comma + 1));
  if (path.empty()) return out;
  std::vector<std::string> pieces;
  if (!key.empty())
    for (std::string_view piece : base::Split(key, '\\')) {
      piece = base::Trim(piece);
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

ResolvedProperty ResolvePropertyPath(PropertyObject* root, std::string_view path) {
  ResolvedProperty r;
  ApplicationForms forms;
  {
    std::lock_guard<std::mutex> lock(g_registrations);
    forms = Forms();
  }
  if (!root && forms.mainForm) root = forms.mainForm();
  if (!root) return r;

  auto finish = [&r](PropertyObject* object, std::string_view name) {
    r.object = object;
    r.name = std::string(name);
    r.info = object->FindProperty(name);
    if (r.info) {
      r.kind = r.info->kind;
    } else if (!name.empty() && name.front() == '*' && (r.custom = FindCustomProp(name.substr(1)))) {
      r.kind = r.custom->Kind();
    }
  };

  if (dynamic_cast<ProxyCodeCustomObject*>(root)) {
    std::string flat(path);
    for (char& c : flat)
      if (c == '.') c = '_';
    finish(root, flat);
    return r;
  }

  std::vector<std::string_view> parts = base::Split(path, '.');
  PropertyObject* object = root;
  std::size_t at = 0;
  if (parts.size() > 2 && forms.findForm)
    if (PropertyObject* form = forms.findForm(parts[0])) {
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
    PropertyObject* next = p->getObject(*object);
    if (!next) return r;
    object = next;
  }
  finish(object, parts[at]);
  return r;
}

std::vector<std::string> ShortMap(const std::vector<std::string>& map) {
  for (std::size_t i = 0; i < map.size(); ++i)
    if (base::SameText(map[i], ";---short---"))
      return std::vector<std::string>(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(i + 1));
  return map;
}

}  // namespace vorlane::config
