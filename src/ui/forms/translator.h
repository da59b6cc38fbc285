// FormTranslator: puts the captions, hints and other texts of components, or single
// strings, from a base language into a target language, from a language
// file.  The module owns one; it translates the module's message texts and
// every dialog it creates.
//
//   ui::forms::FormTranslator tr;
//   tr.LanguageFile = modulePath + "vorlane.lng";
//   tr.BaseLanguage = "EN";
//   tr.Translate("DE", &form);                         // the form and all it owns
//   std::string s = tr.TranslateString("DE", "Cancel");
//
// The language file (text, LF or CR LF, each line trimmed):
//
//   //saveuntr                  settings, honoured in the first 19 lines only
//   Encoding=utf-8
//   [Languages]
//   $EN = English
//   $DE = Deutsch
//   Default = DE
//                               an empty line ends every block
//   EN:>Cancel                  base code ":>" source
//   DE:>Abbrechen               target code ":>" translation
//
// Characters below 32 are written "%XX".  A block that no empty line follows
// is not taken.  Look-up of a trimmed text: exactly, then with its control
// characters encoded, then also without "&", then lower-cased in the table of
// lower-cased sources (sources already all lower case are not there, so "ok"
// never answers "OK"), last with every apostrophe doubled (the form older
// files write, "Parser''s type"; the translation found so has its doubled
// apostrophes made single).  A translation replaces the whole text.
//
// Walking a component: tag 9999 skips a component with all it owns, so does
// a windowed control with help context -1 or 9999 and a name beginning with
// "__"; tag 9998 translates only what it owns; tag 9997 raises only
// OnCustomTranslate; a name beginning with "_" keeps what it owns from being
// walked.  Combo boxes also get their "Items" translated.  Texts of edit
// controls, of combo boxes that are not drop-down lists and of those whose
// entries stand for values, stay.
//
// Collect modes ("//saveuntr" and friends) gather texts into a sorted list
// that the destructor writes beside the language file (".new", ".unused"),
// for translators to fill in; while collecting nothing is translated.
//
// Threads: one lock guards loading, translating and releasing; a pass holds
// it throughout.  The tables are dropped by a 20 s release timer that runs on
// the thread that created the translator, so the next pass reads the file
// again.  Translate may be called again from inside its events (the options
// dialog translates its parser type list from OnAfterTranslate); such nested
// calls raise no OnBeforeTranslate / OnAfterTranslate of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/forms/component.h"

namespace vorlane::platform {
class Timer;
}

namespace vorlane::ui::forms {

class Form;
class FormTranslator;

// The two tables of the loaded language pair: source to translation exactly,
// and lower-cased source to translation for every source not already all
// lower case.  Texts are UTF-8; control characters stay encoded as "%XX".
class TranslatorLanguages {
 public:
  struct Hit {
    const std::string* translation = nullptr;
    const std::string* source = nullptr;  // the entry's own source text
  };
  void Clear();
  // A later entry with the same source does not replace the first.
  void Add(const std::string& source, const std::string& translation);
  Hit FindExact(const std::string& text) const;
  Hit FindLower(const std::string& lowered) const;
  std::size_t Count() const { return exact_.size(); }

 private:
  std::unordered_map<std::string, std::string> exact_;
  std::unordered_map<std::string, std::pair<std::string, std::string>> lower_;  // translation, source
};

// A translator for components of one class, registered under a name; runs
// after the component's properties.  Call translator.TranslateText for each
// text, so look-up and collecting work as for the properties.
class CustomClassTranslator {
 public:
  virtual ~CustomClassTranslator() = default;
  virtual void Translate(FormTranslator& translator, Component& component, const std::string& name) = 0;
};

enum class TranslCollectMode : int32_t {
  None = 0,
  Untranslated = 1,             // "//saveuntr"
  LeaveAll = 2,                 // "//saveall": nothing translated, nothing collected
  Unused = 3,                   // "//saveunused"
  UntranslatedWithPlace = 4,    // "//saveuntrobj"
};
enum class TranslSaveMode { FileNew, FileRewrite, FileAppend };

// What the language file's settings lines say.
struct TranslLanguageSettings {
  bool utf8 = false;
  int32_t biDiMode = 0;    // as platform::Widget::SetBiDiMode
  uint32_t locale = 0;     // 0: none given
  uint8_t charset = 1;     // font character set
  uint32_t codePage = 0;   // 0: the system's ANSI code page
  bool operator==(const TranslLanguageSettings&) const = default;
};

class FormTranslator {
 public:
  FormTranslator();
  // Writes the collected texts, if any (errors ignored).
  ~FormTranslator();
  FormTranslator(const FormTranslator&) = delete;
  FormTranslator& operator=(const FormTranslator&) = delete;

  static constexpr uint32_t kReleaseMs = 20000;
  static constexpr int32_t kTagSkip = 9999, kTagOwnedOnly = 9998, kTagCustomOnly = 9997;

  // Property names translated, compared ignoring case.
  std::vector<std::string> ComponentProperties{"CAPTION", "HINT", "TEXT", "TITLE", "CAPTIONS"};
  std::string LanguageFile = "app.lng";
  std::string BaseLanguage = "EN";

  std::function<void(FormTranslator& sender, TranslatorLanguages& resources)> OnBeforeTranslate, OnAfterTranslate;
  std::function<void(FormTranslator& sender, Component& comp, TranslatorLanguages& resources, bool& allow)>
      OnBeforeTranslateComponent;
  // obj is null for a single string.
  std::function<void(FormTranslator& sender, Component* obj, std::string_view property, const std::string& oldValue,
                     std::string& newValue, bool found, bool& doDefault)>
      OnPropertyTranslate;
  std::function<void(FormTranslator& sender, Component& comp, TranslatorLanguages& resources)> OnCustomTranslate;

  // Runs after every outer pass while the returned token lives, after
  // OnAfterTranslate (for a dialog that lives shorter than the translator).
  [[nodiscard]] std::shared_ptr<void> WatchAfterTranslate(std::function<void(FormTranslator&)> handler);

  // Translates `component` and everything it owns.  `base` empty: BaseLanguage.
  void Translate(const std::string& target, Component* component, const std::string& base = {});
  std::string TranslateString(const std::string& target, const std::string& text, const std::string& base = {});
  // Neither component nor string: every form ApplicationForms lists whose
  // tag is not 9999, letting pending messages through after each one.
  void TranslateApplication(const std::string& target, const std::string& base = {});
  std::function<std::vector<Form*>()> ApplicationForms;

  // The "[Languages]" section: the default language, and "code,name" for
  // each "$code" key with a value.
  std::string Languages(std::vector<std::string>& list) const;

  void RegisterClassTranslator(std::string className, std::string name, std::shared_ptr<CustomClassTranslator> t);

  // One text inside a pass (for class translators and event handlers):
  // looked up, raised through OnPropertyTranslate, collected.
  std::string TranslateText(const std::string& text, Component* object, std::string_view property);

  // --- State ---------------------------------------------------------------
  std::string CurrentLanguage() const;
  std::string LoadedKey() const;  // base followed by target; empty when released
  std::size_t EntryCount() const;
  TranslLanguageSettings Settings() const;
  TranslCollectMode CollectMode() const;
  TranslSaveMode SaveMode() const;
  std::vector<std::string> Collected() const;
  bool ReleaseTimerRunning() const;
  // What the release timer does: drops the tables and the loaded key.
  void Release();

 private:
  class Pass;
  void Load(const std::string& base, const std::string& target);
  // What every translation call does first: the tables of base → target
  // loaded unless they are, and OnBeforeTranslate on the outer pass.
  void BeginTranslation(const std::string& target, const std::string& base, bool outer);
  void TranslateProperties(Component& c);
  void TranslateProperty(Component& c, const std::string& name);
  void TranslateOwned(Component& root);
  void TranslateComboItems(Component& combo);
  void Record(const std::string& trimmed, const std::string& encoded, bool found, const std::string& source,
              Component* object, std::string_view property);
  void ApplyLook(Component& c) const;
  void WriteCollected() const;
  void RaiseAfter();
  std::string DecodeFileText(std::string_view bytes) const;

  struct Listeners;
  struct ClassTranslator {
    std::string className, name;
    std::shared_ptr<CustomClassTranslator> translator;
  };

  mutable std::recursive_mutex lock_;
  TranslatorLanguages tables_;
  std::string loadedKey_, currentLanguage_, lastBase_, lastTarget_;
  std::size_t entryCount_ = 0;
  TranslLanguageSettings settings_;
  TranslCollectMode collectMode_ = TranslCollectMode::None;
  TranslSaveMode saveMode_ = TranslSaveMode::FileNew;
  std::set<std::string> collected_;
  // Collect mode 3: sources met already, so a reload does not list them again.
  std::set<std::string> used_;
  uint32_t startLocale_ = 0;
  int depth_ = 0;
  std::vector<ClassTranslator> classTranslators_;
  std::shared_ptr<Listeners> listeners_;
  std::unique_ptr<platform::Timer> releaseTimer_;
};

// "%XX" for every character below 32, and back.
std::string EncodeControlChars(std::string_view text);
std::string DecodeControlChars(std::string_view text);

}  // namespace vorlane::ui::forms
