// The module's language: the language file beside the library, the
// translation of its message texts, and the services its forms get (their
// translation, remembered bounds, centring over the host's window).
#include "plugin/module_base.h"

#include "base/text.h"

#include "platform/widgets.h"
#include "ui/forms/form.h"
#include "ui/forms/translator.h"

namespace vorlane::plugin {

namespace {

// The module's own message texts as properties of a component of their own,
// where the translator finds them by name.
class ModuleTexts : public ui::forms::Component {
 public:
  ModuleTexts() : Component(ui::forms::ComponentKind::DataModule, "ModuleTexts") {}
  void Add(std::string_view name, const std::string& ansiText) { Declare(name, platform::AnsiToUtf8(ansiText)); }
};


}  // namespace

void ModuleBase::UseLanguageFile(const std::string& path) {
  perLanguageFile_ = false;
  Translator->BaseLanguage = "EN";
  Language = "EN";
  LanguageFile.clear();
  if (!path.empty() && platform::FileExists(path)) {
    LanguageFile = path;
    Translator->LanguageFile = path;
    std::vector<std::string> languages;
    std::string def = Translator->Languages(languages);
    if (!def.empty()) Language = def;
  }
  Translator->LanguageFile = LanguageFile;
}

void ModuleBase::ApplyLanguageParam(VlCallRec* rec) {
  sdk::Variant v;
  ReadParam(rec, "LANGUAGE", v.get());
  if (sdk::VariantIsAbsent(v.get())) return;
  std::string lang = sdk::VariantToText(v.get());
  if (lang.empty() || Language.empty() || lang == Language) return;
  if (!ownLanguageFile_ && !libraryStem_.empty()) {
    // Without the library's own file, a language may come in a file of its
    // own beside the library ("vorlane_de.lng"), as the module is shipped.
    const std::string own = libraryStem_ + "_" + base::LowerAscii(lang) + ".lng";
    if (platform::FileExists(own)) {
      if (own != LanguageFile) UseLanguageFile(own);
      perLanguageFile_ = true;
    } else if (perLanguageFile_) {
      UseLanguageFile({});  // the last language's file does not fit this one
    }
  }
  Language = lang;
  LanguageApplied = false;
  ApplyLanguage();
  try {
    OnChangeLanguage();
  } catch (...) {
  }
}

void ModuleBase::ApplyLanguage() {
  if (LanguageApplied) return;
  if (Language.empty()) Language = "NONE";
  try {
    const bool translate = Translator && !Translator->LanguageFile.empty();
    // Without a file the texts go back to their original wording, in case a
    // file used before translated them.
    if (translate || !untranslatedMessages_.empty()) {
      std::string* fields[] = {&MsgNoData, &MsgWriteComplete, &MsgWriteCompleteError, &MsgBadLen};
      if (untranslatedMessages_.empty())
        for (std::string* f : fields) untranslatedMessages_.push_back(*f);
      ModuleTexts texts;
      for (std::size_t i = 0; i < std::size(kMessageNames); ++i) texts.Add(kMessageNames[i], untranslatedMessages_[i]);
      AddTranslatedComponents(texts);
      if (translate) Translator->Translate(Language, &texts, "EN");
      // The host reads log lines in its ANSI code page.
      std::lock_guard<std::mutex> lock(messagesMutex_);
      for (std::size_t i = 0; i < std::size(kMessageNames); ++i)
        *fields[i] = platform::Utf8ToAnsi(texts.GetString(kMessageNames[i]));
      TakeTranslatedTexts(texts);
    }
  } catch (...) {
    // The texts stay as they were; the language counts as applied all the same.
  }
  LanguageApplied = true;
}

void ModuleBase::TranslateForm(ui::forms::Form& form) {
  if (!Translator || Translator->LanguageFile.empty()) return;
  Translator->Translate(Language.empty() ? "NONE" : Language, &form, "EN");
}

void ModuleBase::RememberDialogBounds(const ui::forms::Form& form) { DialogBounds = form.Bounds(); }

bool ModuleBase::DialogBoundsChanged(const ui::forms::Form& form) const {
  if (!OwnerForm || DialogBounds == platform::Rect{}) return false;
  return !(form.Bounds() == DialogBounds);
}

bool ModuleBase::CenterOnOwner(ui::forms::Form& form) const {
  platform::Rect owner;
  if (!OwnerForm || !platform::WindowRect(OwnerForm, owner)) return false;
  const int32_t w = form.Width(), h = form.Height();
  form.SetBounds(owner.left + ((owner.right - owner.left) - w) / 2, owner.top + ((owner.bottom - owner.top) - h) / 2, w, h);
  return true;
}

}  // namespace vorlane::plugin
