// What the options dialog needs of the module that opens it: its files and
// title, its translator and language, the dialog bounds it remembers, and
// its settings location.  The module passes an OptionsHost; the dialog knows
// nothing of the host boundary or of the concrete module.
//
//   OptionsDialog dialog(host, propertyMap, cfg);   // host: an OptionsHost
#pragma once

#include <string>
#include <vector>

#include "parser/apply_config.h"
#include "platform/platform.h"

namespace vorlane::config {
class PropertyObject;
}

namespace vorlane::ui::forms {
class Form;
class FormTranslator;
}  // namespace vorlane::ui::forms

namespace vorlane::ui::options {

class OptionsHost {
 public:
  // The library's folder in the ANSI code page, with a trailing separator,
  // and its file name without folder.
  virtual std::string ModulePath() const = 0;
  virtual std::string ModuleFileName() const = 0;
  // The dialog's caption: the module's description and version.
  virtual std::string Title() const = 0;
  // Null when the module translates nothing.
  virtual forms::FormTranslator* Translator() const = 0;
  virtual std::string Language() const = 0;
  virtual void TranslateForm(forms::Form& form) = 0;
  virtual void RememberDialogBounds(const forms::Form& form) = 0;
  virtual bool DialogBoundsChanged(const forms::Form& form) const = 0;
  virtual bool CenterOnOwner(forms::Form& form) const = 0;
  // The window the dialog belongs to, 0 when none.
  virtual platform::WindowHandle OwnerWindow() const = 0;
  // One settings store operation over `map` at the module's settings
  // location; false when the store failed.
  virtual bool LoadSettings(const std::vector<std::string>* map, config::PropertyObject* target) = 0;
  virtual bool SaveSettings(const std::vector<std::string>* map, config::PropertyObject* target) = 0;
  virtual bool SaveShortSettings(const std::vector<std::string>* map, config::PropertyObject* target) = 0;
  // The settings file in use (empty: the registry) and the section prefix;
  // presets switch them for one operation and put them back.
  virtual std::string& IniFile() = 0;
  virtual std::string& SectionPrefix() = 0;
  // The captions the module's parsing writes its log lines with.
  virtual parser::MessageCaptions ParsingCaptions() const = 0;

 protected:
  ~OptionsHost() = default;
};

}  // namespace vorlane::ui::options
