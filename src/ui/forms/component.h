// The component model of the module's forms: named components with an
// owner, a kind, a tag, a help context and properties addressed by name, so
// that the settings store and the language translator can reach any value of
// a dialog by a "component.property" path without knowing its class.
//
//   ui::forms::Form form("frmOption");
//   auto& edit = form.Create<ui::forms::Edit>("BegSign", &form);
//   ui::forms::PropertyPath p = ui::ResolvePath(form, "BegSign.Text");
//   p.object->Set(p.property, std::string("#02"));      // edit.Text() == "#02"
//   ui::GetPath(form, "Left");                            // the form's own Left
//
// Ownership and naming: a component owns the components created through it
// (Create) and destroys them with itself, in reverse order of creation.
// Names are unique among the components of one owner, compared ignoring
// ASCII case; the empty name may repeat.  Visual containment (the parent of a
// control) is separate from ownership, as in the forms this model follows:
// a form owns every control of its pages while each control's parent is the
// panel or page it sits on.
//
// Property names are compared ignoring ASCII case.  Each kind declares the
// properties it holds; Set refuses a property the component does not hold
// and a value of another kind, except that numbers convert between integer
// and float (truncated toward zero).  Text is UTF-8 throughout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vorlane::ui::forms {

enum class ComponentKind {
  Form, Panel, Label, Button, CheckBox, RadioButton, GroupBox, Edit, Memo, ComboBox, ListBox,
  SpinEdit, Bevel, Notebook, Page, Scroller, TreeView, ListView, SideBar, SideBarHeaderButton,
  SideBarButton, MenuItem, PopupMenu, OpenDialog, SaveDialog, StringHolder, HotKey, DataModule
};
// The class name a kind stands for ("TEdit", "TdekSideBar", ...).
const char* ClassNameOf(ComponentKind kind);

// The type kind of a property, as the settings store distinguishes them.
enum class PropertyKind { Unknown, Integer, Float, Boolean, String, Strings };

using StringList = std::vector<std::string>;
using PropertyValue = std::variant<std::monostate, int32_t, double, bool, std::string, StringList>;
PropertyKind KindOf(const PropertyValue& value);

// The property names the model uses.
namespace prop {
inline constexpr std::string_view Caption = "Caption", Hint = "Hint", Text = "Text",
                                  Checked = "Checked", Value = "Value", Tag = "Tag",
                                  Strings = "Strings", Items = "Items", Columns = "Columns",
                                  Left = "Left", Top = "Top", Width = "Width", Height = "Height",
                                  FileName = "FileName", FilterIndex = "FilterIndex",
                                  Enabled = "Enabled", Visible = "Visible",
                                  ItemIndex = "ItemIndex", ActivePage = "ActivePage",
                                  PageIndex = "PageIndex", Title = "Title", Filter = "Filter",
                                  InitialDir = "InitialDir", DefaultExt = "DefaultExt";
}  // namespace prop

bool SameName(std::string_view a, std::string_view b);  // ASCII case ignored

class Component {
 public:
  using Event = std::function<void(Component& sender)>;

  explicit Component(ui::forms::ComponentKind kind, std::string name = {});
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& Name() const { return name_; }
  ui::forms::ComponentKind Kind() const { return kind_; }
  const char* ClassName() const { return ClassNameOf(kind_); }
  Component* Owner() const { return owner_; }
  int32_t Tag() const { return GetInt(prop::Tag); }
  void SetTag(int32_t tag) { Set(prop::Tag, tag); }
  int32_t HelpContext() const { return helpContext_; }
  void SetHelpContext(int32_t context) { helpContext_ = context; }

  // --- Owned components ------------------------------------------------------
  // Constructs a T from the arguments and makes this component its owner.
  // Throws std::invalid_argument when the name is already taken here.
  template <typename T, typename... Args>
  T& Create(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto made = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *made;
    Adopt(std::move(made));
    return ref;
  }
  Component& Adopt(std::unique_ptr<Component> component);
  // Destroys a component this one owns; false when it is not owned here.
  bool DestroyComponent(Component& component);
  // Moves a component this one owns to position `index` of Components()
  // (the end when past it); false when it is not owned here.
  bool MoveComponent(Component& component, std::size_t index);
  const std::vector<std::unique_ptr<Component>>& Components() const { return owned_; }
  // A component owned directly by this one.
  Component* FindComponent(std::string_view name) const;
  // A component owned by this one or, depth first, by what it owns.
  Component* Find(std::string_view name) const;
  template <typename T>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(Find(name));
  }

  // --- Properties --------------------------------------------------------------
  PropertyKind PropertyKindOf(std::string_view name) const;
  bool HasProperty(std::string_view name) const { return PropertyKindOf(name) != PropertyKind::Unknown; }
  std::vector<std::string> PropertyNames() const;
  // The value; monostate when the component has no such property.
  PropertyValue Get(std::string_view name) const;
  bool Set(std::string_view name, PropertyValue value);
  // Typed reads; the kind's zero value when absent or of another kind.
  std::string GetString(std::string_view name) const;
  int32_t GetInt(std::string_view name) const;
  double GetFloat(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  StringList GetStrings(std::string_view name) const;

  // Raised by a click (of the person, or Click()).
  Event OnClick;
  // Raised when the value the person edits (Text, Checked, Value,
  // ItemIndex) changes, whoever changed it.
  Event OnChange;
  // What a click does: raise OnClick.  Controls add their own effect first.
  virtual void Click();

 protected:
  // Adds a property with its initial value (its kind fixes the property's kind).
  void Declare(std::string_view name, PropertyValue initial);
  // Lets a kind adjust a value before it is stored (clamping, say).
  virtual PropertyValue Coerce(std::string_view name, PropertyValue value) const {
    (void)name;
    return value;
  }
  // After a stored value changed.
  virtual void PropertyChanged(std::string_view name) { (void)name; }
  // Whether a change of this property raises OnChange.
  virtual bool IsValueProperty(std::string_view name) const { (void)name; return false; }
  // Stores without notification; for values a kind keeps in step itself.
  void Store(std::string_view name, PropertyValue value);
  // Runs once the component has its owner (Create, Adopt): construction is
  // complete, so virtual behaviour is the final class's.
  virtual void Adopted() {}

 private:
  struct Property {
    std::string name;
    PropertyValue value;
  };
  const Property* Lookup(std::string_view name) const;
  Property* Lookup(std::string_view name);

  ui::forms::ComponentKind kind_;
  std::string name_;
  Component* owner_ = nullptr;
  int32_t helpContext_ = 0;
  std::vector<Property> properties_;
  std::vector<std::unique_ptr<Component>> owned_;
};

// Where a property path leads: the object that holds the property, the
// property's name and its kind.  Object null: a component on the way was not
// found (the store calls such a line virtual).  Kind Unknown with an object:
// that object has no such property.
struct PropertyPath {
  Component* object = nullptr;
  std::string property;
  PropertyKind kind = PropertyKind::Unknown;
};
// "Prop" is the root's own property; "A.Prop" the property of the component
// A owned by the root; "A.B.Prop" that of B owned by A, and so on.
PropertyPath ResolvePath(Component& root, std::string_view path);
PropertyValue GetPath(Component& root, std::string_view path);
bool SetPath(Component& root, std::string_view path, PropertyValue value);

// The stable control identifier of a component name: the same name gives the
// same identifier in every run, so a test driver outside the module can find
// a control.  In 1000..30999; a form resolves the rare collision by taking
// the next free number.
uint16_t ControlIdOf(std::string_view name);

}  // namespace vorlane::ui::forms
