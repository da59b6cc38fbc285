// The module's language: the language file beside the library, the
// translation of its message texts, and the services its forms get (their
// translation, remembered bounds, centring over the host's window).
#include "plugin/plugin_base.h"

#include "platform/widgets.h"
#include "ui/forms/form.h"
#include "ui/forms/translator.h"

namespace vorlane::plugin {

namespace {

// The module's own message texts as properties of the data module, where
// the translator finds them by name.
class ModuleTexts : public ui::forms::Component {
 public:
  ModuleTexts() : Component(ui::forms::ComponentKind::DataModule, "dekPlugin") {}
  void Add(std::string_view name, const std::string& ansiText) { Declare(name, platform::AnsiToUtf8(ansiText)); }
};


}  // namespace

void TdekPlugin::UseLanguageFile(const std::string& path) {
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

void TdekPlugin::ApplyLanguageParam(VlCallRec* rec) {
  sdk::Variant v;
  ReadParam(rec, "LANGUAGE", v.get());
  if (sdk::VariantIsAbsent(v.get())) return;
  std::string lang = sdk::VariantToText(v.get());
  if (lang.empty() || Language.empty() || lang == Language) return;
  Language = lang;
  LanguageApplied = false;
  ApplyLanguage();
  try {
    if (OnChangeLanguage) OnChangeLanguage(*this);
  } catch (...) {
  }
}

void TdekPlugin::ApplyLanguage() {
  if (LanguageApplied) return;
  if (Language.empty()) Language = "NONE";
  try {
    if (Translator && !Translator->LanguageFile.empty()) {
      std::string* fields[] = {&MsgNoData, &MsgWriteComplete, &MsgWriteCompleteError, &MsgBadLen};
      if (untranslatedMessages_.empty())
        for (std::string* f : fields) untranslatedMessages_.push_back(*f);
      ModuleTexts texts;
      for (std::size_t i = 0; i < std::size(kMessageNames); ++i) texts.Add(kMessageNames[i], untranslatedMessages_[i]);
      AddTranslatedComponents(texts);
      Translator->Translate(Language, &texts, "EN");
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

void TdekPlugin::TranslateForm(ui::forms::Form& form) {
  if (!Translator || Translator->LanguageFile.empty()) return;
  Translator->Translate(Language.empty() ? "NONE" : Language, &form, "EN");
}

void TdekPlugin::RememberDialogBounds(const ui::forms::Form& form) { DialogBounds = form.Bounds(); }

bool TdekPlugin::DialogBoundsChanged(const ui::forms::Form& form) const {
  if (!OwnerForm || DialogBounds == platform::Rect{}) return false;
  return !(form.Bounds() == DialogBounds);
}

bool TdekPlugin::CenterOnOwner(ui::forms::Form& form) const {
  platform::Rect owner;
  if (!OwnerForm || !platform::WindowRect(OwnerForm, owner)) return false;
  const int32_t w = form.Width(), h = form.Height();
  form.SetBounds(owner.left + ((owner.right - owner.left) - w) / 2, owner.top + ((owner.bottom - owner.top) - h) / 2, w, h);
  return true;
}

}  // namespace vorlane::plugin
