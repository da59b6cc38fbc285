// The module as the lower layers reach it: the request side through
// query::QueryHost, the options dialog through ui::options::OptionsHost.
// Each adapter forwards to the module base and owns nothing.
//
//   module::PluginQueryHost host(plugin);
//   query::SendFromUser(host, "#01", warning);
#pragma once

#include <string>
#include <vector>

#include "parser/apply_config.h"
#include "plugin/module_base.h"
#include "query/request_queue.h"
#include "ui/options/options_host.h"

namespace vorlane::module {

// Each answer is read from the module at the moment of the call and nothing is cached, so a
// changed role, send function or tag shows on the next call. Only a reference is held: the module
// must outlive the adapter.
class PluginQueryHost : public query::QueryHost {
 public:
  explicit PluginQueryHost(plugin::ModuleBase& module) : module_(module) {}
  virtual ~PluginQueryHost() = default;

  bool QueryRoleActive() const override { return module_.IsRoleActive(VL_MTT_DATA_QUERY); }
  void LogLine(int level, const std::string& line) override { module_.Log(level, line); }
  VlSendDataFn SendDataFunction() const override { return module_.SendData; }
  VlSendByteFn SendByteFunction() const override { return module_.SendByte; }
  uint32_t SendTag() const override { return module_.HostTag; }
  bool LoadPanelSettings(const std::vector<std::string>* map, config::PropertyObject* target) override {
    return module_.LoadSettings(map, target);
  }
  bool SavePanelSettings(const std::vector<std::string>* map, config::PropertyObject* target) override {
    return module_.SaveSettings(map, target);
  }
  platform::WindowHandle OwnerWindow() const override { return module_.OwnerForm; }
  // The const covers the adapter, not the module: the caller of a const host still gets a module
  // it can change.
  plugin::ModuleBase& Module() const { return module_; }

 private:
  plugin::ModuleBase& module_;
};

// Works as PluginQueryHost does, except that the settings file and prefix are handed out as
// writable references and the captions come from the creator, not from the module.
class PluginOptionsHost final : public ui::options::OptionsHost {
 public:
  // `captions`, when given, must outlive the adapter.
  explicit PluginOptionsHost(plugin::ModuleBase& module, const parser::MessageCaptions* captions = nullptr)
      : module_(module), captions_(captions) {}

  std::string ModulePath() const override { return module_.ModulePath; }
  std::string ModuleFileName() const override { return module_.ModuleFileName; }
  std::string Title() const override { return module_.Description + " " + module_.VersionText; }
  // The module keeps ownership: callers get a bare pointer, null when the module holds no
  // translator, and must not delete it.
  ui::forms::FormTranslator* Translator() const override { return module_.Translator.get(); }
  std::string Language() const override { return module_.Language; }
  void TranslateForm(ui::forms::Form& form) override { module_.TranslateForm(form); }
  void RememberDialogBounds(const ui::forms::Form& form) override { module_.RememberDialogBounds(form); }
  bool DialogBoundsChanged(const ui::forms::Form& form) const override { return module_.DialogBoundsChanged(form); }
  bool CenterOnOwner(ui::forms::Form& form) const override { return module_.CenterOnOwner(form); }
  platform::WindowHandle OwnerWindow() const override { return module_.OwnerForm; }
  bool LoadSettings(const std::vector<std::string>* map, config::PropertyObject* target) override {
    return module_.LoadSettings(map, target);
  }
  bool SaveSettings(const std::vector<std::string>* map, config::PropertyObject* target) override {
    return module_.SaveSettings(map, target);
  }
  bool SaveShortSettings(const std::vector<std::string>* map, config::PropertyObject* target) override {
    return module_.SaveShortSettings(map, target);
  }
  // This is a reference to the module's own string, so assigning to it changes the module at once.
  // The same holds for SectionPrefix.
  std::string& IniFile() override { return module_.IniFile; }
  std::string& SectionPrefix() override { return module_.INISectionPrefix; }
  // Returns a copy. Without a captions pointer the caller gets a default-constructed set, so it
  // needs no null test of its own.
  parser::MessageCaptions ParsingCaptions() const override { return captions_ ? *captions_ : parser::MessageCaptions{}; }

 private:
  plugin::ModuleBase& module_;
  // Not owned. Null is a valid state and selects the default captions.
  const parser::MessageCaptions* captions_;
};

}  // namespace vorlane::module
