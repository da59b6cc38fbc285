// The settings store's view of a component tree: the store addresses
// published properties of objects (config::PropertyObject), the forms hold
// components with properties by name; this view lets one walk the other, so
// a property map line "BegSign.Text,Start string" reaches the dialog's edit
// BegSign.  Text in the model is UTF-8 and in the store the bytes of the ANSI
// code page, as the configuration object holds them; the view converts.
//
//   ui::forms::StoreView view(dialog);
//   plugin.LoadSettings(&map, &view);
//   view.Commit();                 // string lists the store filled go back
//   ...
//   ui::forms::StoreView(dialog) ...      // a fresh view for each operation
//
// A view reads the components when it is made; make one per operation.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/property_object.h"
#include "ui/forms/component.h"

namespace vorlane::ui::forms {

class StoreView final : public config::PropertyObject {
 public:
  explicit StoreView(Component& component);
  ~StoreView() override;
  StoreView(const StoreView&) = delete;
  StoreView& operator=(const StoreView&) = delete;

  const std::vector<config::PropertyInfo>& Properties() const override { return properties_; }
  // The view of a component this one owns.
  config::PropertyObject* FindComponent(std::string_view name) const override;
  // Hands every string list of this view and the views below it back to its
  // component (the store replaces a list's text, never the property).
  void Commit();

 private:
  config::LineList* List(const std::string& property) const;

  Component& component_;
  std::vector<config::PropertyInfo> properties_;
  mutable std::map<std::string, std::unique_ptr<config::LineList>> lists_;
  mutable std::map<const Component*, std::unique_ptr<StoreView>> children_;
};

}  // namespace vorlane::ui::forms
