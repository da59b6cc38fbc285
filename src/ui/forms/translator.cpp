/*
 * Looks up interface texts in a language file's tables and writes the translations into component
 * trees or returns them as strings. Translate, TranslateString and TranslateApplication open a
 * Pass, which takes the lock; BeginTranslation then loads the tables if the language pair changed,
 * and the walk sends texts through TranslateText. The collecting modes use the same path, but
 * Record gathers the texts and the originals stay. A timer drops the tables some time after the
 * last outer pass, and the destructor writes out what was collected.
 */
#include "ui/forms/translator.h"

#include "base/text.h"
#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "config/ini_file.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "platform/timer.h"
#include "platform/widgets.h"
#include "base/thread_lists.h"
#include "ui/forms/controls.h"
#include "ui/forms/form.h"

namespace vorlane::ui::forms {

namespace {

constexpr std::size_t kSettingsLines = 19;

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ReadWholeFile(const std::string& path, std::string& out) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  // Left in, these three bytes would keep a directive on the first line from matching.
  if (StartsWith(out, "\xEF\xBB\xBF")) out.erase(0, 3);  // editors put it there; it is not text
  return true;
}

// The value after the first "=": at most 255 characters, trimmed, lower case.
std::string SettingValue(std::string_view line) {
  // The callers come here only after finding a key that ends in "=", so there is one. "Encoding=
  // UTF-8 " gives "utf-8".
  std::size_t eq = line.find('=');
  return base::LowerAscii(base::Trim(line.substr(eq + 1).substr(0, 255)));
}

struct CharsetEntry {
  const char* name;
  uint8_t charset;
  uint32_t codePage;
};
// SettingValue lowers the value before it is compared, so the names here must be lower case.
constexpr CharsetEntry kCharsets[] = {
    {"windows-1250", 238, 1250}, {"windows-1251", 204, 1251}, {"windows-1252", 0, 1252},
    {"windows-1253", 161, 1253}, {"windows-1254", 162, 1254}, {"windows-1255", 177, 1255},
    {"windows-1256", 178, 1256}, {"windows-1257", 186, 1257}, {"windows-1258", 163, 1258},
    {"windows-874", 222, 874},   {"shift-jis", 128, 932},     {"hangeul", 129, 949},
    {"johab", 130, 1361},        {"gb2312", 134, 936},        {"chinesebig5", 136, 950},
};

// These and the collect directives are compared whole and with case, so "//saveuntr" does not also
// answer for "//saveuntrobj".
constexpr std::pair<std::string_view, TranslSaveMode> kSaveDirectives[] = {
    {"//filenew", TranslSaveMode::FileNew},
    {"//filerewrite", TranslSaveMode::FileRewrite},
    {"//fileappend", TranslSaveMode::FileAppend},
};
constexpr std::pair<std::string_view, TranslCollectMode> kCollectDirectives[] = {
    {"//saveuntr", TranslCollectMode::Untranslated},
    {"//saveuntrobj", TranslCollectMode::UntranslatedWithPlace},
    {"//saveunused", TranslCollectMode::Unused},
    {"//saveall", TranslCollectMode::LeaveAll},
};

// The two flags tell a file that names no mode from one that names the default; Load keeps the
// current mode in the first case.
struct FileDirectives {
  TranslLanguageSettings settings;
  bool collectSet = false, saveSet = false;
  TranslCollectMode collect = TranslCollectMode::None;
  TranslSaveMode save = TranslSaveMode::FileNew;
};

// Keys are searched for anywhere in a line, so "//Encoding=utf-8" counts too. When a setting
// occurs twice, the later line wins.
FileDirectives ReadDirectives(const std::vector<std::string_view>& lines) {
  FileDirectives d;
  for (std::size_t i = 0; i < lines.size() && i < kSettingsLines; ++i) {
    std::string_view line = base::Trim(lines[i]);
    // The cut comes before the trim, so a directive followed by blanks up to column 50 still
    // matches, whatever stands after that.
    std::string_view head = base::Trim(lines[i].substr(0, 50));
    for (const auto& [directive, mode] : kSaveDirectives)
      if (head == directive) d.saveSet = true, d.save = mode;
    for (const auto& [directive, mode] : kCollectDirectives)
      if (head == directive) d.collectSet = true, d.collect = mode;
    if (line.find("Encoding=") != std::string_view::npos)
      d.settings.utf8 = SettingValue(line) == "utf-8";  // "utf-16", "unicode": read as ANSI all the same
    if (line.find("BiDiMode=") != std::string_view::npos) {
      std::string v = SettingValue(line);
      // An unknown word falls through to 0, which also undoes an earlier BiDiMode line.
      d.settings.biDiMode = v == "righttoleft" ? 1 : v == "righttoleftnoalign" ? 2 : v == "righttoleftreadingonly" ? 3 : 0;
    }
    if (line.find("Locale=") != std::string_view::npos) {
      std::string v = SettingValue(line);
      int base = 10;
      std::string_view digits = v;
      if (StartsWith(digits, "0x")) digits.remove_prefix(2), base = 16;
      uint32_t n = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
      // The number must fill the whole value. "0x407" loses its prefix and is read in base 16 as
      // 1031, the same as "1031"; "1031 x" leaves characters over and gives 0, meaning no locale.
      d.settings.locale = ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() ? n : 0;
    }
    if (line.find("Charset=") != std::string_view::npos) {
      std::string v = SettingValue(line);
      // Reset first, so an unlisted name gives the default character set and code page 0.
      // "Charset=Windows-1251" is lowered, matches its entry and gives 204 and 1251.
      d.settings.charset = platform::kDefaultCharset;
      d.settings.codePage = 0;
      for (const auto& c : kCharsets)
        if (v == c.name) d.settings.charset = c.charset, d.settings.codePage = c.codePage;
    }
  }
  return d;
}

std::string DecodeWith(const TranslLanguageSettings& s, std::string_view bytes) {
  if (s.utf8) return platform::Utf16ToUtf8(platform::Utf8ToUtf16(bytes));  // bad bytes become U+FFFD
  return platform::CodePageToUtf8(bytes, s.codePage);
}

// The reverse of DecodeWith: texts are UTF-8 in memory and go back to the encoding the language
// file declares.
std::string EncodeForFile(const TranslLanguageSettings& s, std::string_view text) {
  return s.utf8 ? std::string(text) : platform::Utf8ToCodePage(text, s.codePage);
}


std::string DoubledApostrophes(std::string_view s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += c;
  }
  return out;
}

// Takes apostrophes in pairs from the left: two become one, and three become two because the third
// has no partner.
std::string SingleApostrophes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') ++i;
  }
  return out;
}

// The cast matters where char is signed: bytes of UTF-8 sequences would be negative there and
// count as control characters.
bool HasControlChars(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// A letter, or anything above 127: worth a translator's time.
bool HasWordCharacter(std::string_view s) {
  // Works on bytes, so any character outside ASCII counts through its UTF-8 bytes. "5 km" passes,
  // "100 %" does not.
  return std::any_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c > 127;
  });
}

bool IsWindowed(const Component& c) {
  return dynamic_cast<const Control*>(&c) && c.Kind() != ComponentKind::Label && c.Kind() != ComponentKind::Bevel;
}

// Edit controls keep the person's text; so do combo boxes with an edit part.
bool KeepsText(const Component& c) {
  switch (c.Kind()) {
    case ComponentKind::Edit:
    case ComponentKind::Memo:
    case ComponentKind::SpinEdit: return true;
    case ComponentKind::ComboBox: {
      // A list's Text is its entry's wording, unless the entry stands for a
      // value: that is data.
      auto* combo = dynamic_cast<const ComboBox*>(&c);
      return combo && (combo->Style() != ComboStyle::DropDownList || !combo->ItemValues().empty());
    }
    default: return false;
  }
}

// The property's own spelling on the component; empty when it has none.
std::string DeclaredName(const Component& c, std::string_view name) {
  // Lets ComponentProperties say "CAPTION" while the component is read and written under its own
  // spelling, such as "Caption".
  for (const std::string& n : c.PropertyNames())
    if (SameName(n, name)) return n;
  return {};
}

}  // namespace

// A tab becomes "%09". A percent sign in the text is copied unchanged, not escaped.
std::string EncodeControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 32) {
      base::AppendHexByte(out, '%', c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string DecodeControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters after the percent sign, and -1 stands for no hex digit.
    // "a%09b" gives a tab between the letters, while "50%" and "%zz" stay as they are.
    int hi = i + 2 < text.size() && text[i] == '%' ? base::HexDigit(text[i + 1]) : -1;
    int lo = hi >= 0 ? base::HexDigit(text[i + 2]) : -1;
    if (hi >= 0 && lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// --- Tables ---------------------------------------------------------------------

void TranslatorLanguages::Clear() {
  exact_.clear();
  lower_.clear();
}

void TranslatorLanguages::Add(const std::string& source, const std::string& translation) {
  exact_.emplace(source, translation);
  // Of sources that differ only in case, such as "Open" and "OPEN", the first added holds the
  // lower-case slot. The original source is stored beside the translation so that a hit can name
  // the entry it came from.
  std::string lowered = platform::LowerUtf8(source);
  if (lowered != source) lower_.emplace(std::move(lowered), std::make_pair(translation, source));
}

// The pointers in a hit lead into the table and are valid only until it is cleared, which a reload
// or a release does.
TranslatorLanguages::Hit TranslatorLanguages::FindExact(const std::string& text) const {
  auto it = exact_.find(text);
  if (it == exact_.end()) return {};
  return {&it->second, &it->first};
}

TranslatorLanguages::Hit TranslatorLanguages::FindLower(const std::string& lowered) const {
  auto it = lower_.find(lowered);
  if (it == lower_.end()) return {};
  return {&it->second.first, &it->second.second};
}

// --- The translator ---------------------------------------------------------------

struct FormTranslator::Listeners {
  // A lock of its own, apart from the translator's, so that dropping a watch token need not wait
  // for a running pass.
  std::mutex lock;
  uint64_t next = 1;
  std::vector<std::pair<uint64_t, std::function<void(FormTranslator&)>>> handlers;
};

// One translation call: holds the lock; the outermost also stops the
// release timer, raises the before/after events and starts the timer again.
class FormTranslator::Pass {
 public:
  // The guard is a member initialised before this body, so depth_ is touched only under the lock.
  // Only the pass that finds depth_ at 0 is the outer one.
  explicit Pass(FormTranslator& t) : t_(t), guard_(t.lock_) {
    outer_ = t_.depth_++ == 0;
    // The lock is recursive and would not hold off a release on this same thread, for example
    // while TranslateApplication lets messages through; stopping the timer does.
    if (outer_) t_.releaseTimer_->SetEnabled(false);
  }
  ~Pass() {
    // The guard is released after this body, so the count and the timer change while the lock is
    // still held.
    --t_.depth_;
    if (outer_) t_.releaseTimer_->SetEnabled(true);
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;
  bool Outer() const { return outer_; }

 private:
  FormTranslator& t_;
  std::lock_guard<std::recursive_mutex> guard_;
  bool outer_ = false;
};

FormTranslator::FormTranslator() : listeners_(std::make_shared<Listeners>()) {
  // Remembered so that Load can go back to it before applying another file's locale.
  startLocale_ = platform::ThreadLocaleId();
  releaseTimer_ = std::make_unique<platform::Timer>(kReleaseMs, false, [this] {
    // Switched off at once, so the tables are released once per idle spell; the next outer pass
    // switches it on again.
    releaseTimer_->SetEnabled(false);
    Release();
  });
}

FormTranslator::~FormTranslator() {
  // The timer's function uses this object, so it goes before anything else is taken down.
  releaseTimer_.reset();  // no release runs from here on
  try {
    WriteCollected();
  } catch (...) {
    // A collected-text file that cannot be written is not worth failing for.
  }
}

std::shared_ptr<void> FormTranslator::WatchAfterTranslate(std::function<void(FormTranslator&)> handler) {
  // The token holds the list weakly: it may outlive the translator, and then letting it go does
  // nothing.
  std::weak_ptr<Listeners> weak = listeners_;
  uint64_t id;
  {
    std::lock_guard<std::mutex> g(listeners_->lock);
    id = listeners_->next++;
    listeners_->handlers.emplace_back(id, std::move(handler));
  }
  // A shared pointer runs its deleter even for a null pointer, when the last copy goes; that
  // removes the handler by its id.
  return std::shared_ptr<void>(nullptr, [weak, id](void*) {
    if (auto l = weak.lock()) {
      std::lock_guard<std::mutex> g(l->lock);
      std::erase_if(l->handlers, [id](const auto& h) { return h.first == id; });
    }
  });
}

void FormTranslator::RegisterClassTranslator(std::string className, std::string name,
                                       std::shared_ptr<CustomClassTranslator> t) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  classTranslators_.push_back({std::move(className), std::move(name), std::move(t)});
}

std::string FormTranslator::DecodeFileText(std::string_view bytes) const { return DecodeWith(settings_, bytes); }

// Fills the tables for one language pair. The settings must be taken over before the entries are
// read, because DecodeFileText uses them. An unreadable file leaves the tables empty and the
// earlier settings in force.
void FormTranslator::Load(const std::string& base, const std::string& target) {
  tables_.Clear();
  std::string text;
  if (!ReadWholeFile(LanguageFile, text)) return;
  // Undoes the locale of a file loaded before, in case this one names none.
  platform::SetThreadLocaleId(startLocale_);
  std::vector<std::string_view> lines = base::SplitLineViews(text);
  FileDirectives d = ReadDirectives(lines);
  settings_ = d.settings;
  if (d.collectSet) collectMode_ = d.collect;
  if (d.saveSet) saveMode_ = d.save;
  if (settings_.locale > 0) platform::SetThreadLocaleId(settings_.locale);

  const std::string sourceTag = base + ":>", targetTag = target + ":>";
  // These are views into text, still in the file's encoding; they are decoded only when the block
  // is complete.
  std::string_view source, translation;
  for (std::string_view raw : lines) {
    std::string_view line = base::Trim(raw);
    if (line.empty()) {
      // Both halves are needed: a block with an empty translation, as WriteCollected produces, is
      // no entry.
      if (!source.empty() && !translation.empty()) {
        std::string s = DecodeFileText(source);
        tables_.Add(s, DecodeFileText(translation));
        // In this mode the list starts with every source in the file, and Record strikes out those
        // that are met.
        if (collectMode_ == TranslCollectMode::Unused && !used_.count(s)) collected_.insert(s);
      }
      source = translation = {};
      continue;
    }
    // A comment line does not end a block, so one may stand between source and translation.
    if (StartsWith(line, "//")) continue;
    if (StartsWith(line, sourceTag)) source = line.substr(sourceTag.size());
    if (StartsWith(line, targetTag)) translation = line.substr(targetTag.size());
  }
  // The block still open at the end is not an entry: no empty line ended it.
}

void FormTranslator::BeginTranslation(const std::string& target, const std::string& base, bool outer) {
  const std::string from = base.empty() ? BaseLanguage : base;
  // Kept for WriteCollected, which heads its file and tags its entries with the languages of the
  // latest call.
  lastBase_ = from;
  lastTarget_ = target;
  // The key is stored whatever Load achieved, so a missing file is not tried again for the same
  // pair until Release clears the key.
  if (from + target != loadedKey_) {
    Load(from, target);
    loadedKey_ = from + target;
    entryCount_ = tables_.Count();
  }
  if (outer && OnBeforeTranslate) OnBeforeTranslate(*this, tables_);
}

void FormTranslator::Translate(const std::string& target, Component* component, const std::string& base) {
  Pass pass(*this);
  BeginTranslation(target, base, pass.Outer());
  // With no entries and no collecting the walk could change nothing and is skipped, but the events
  // are still raised. A null component also raises only the events.
  if (component && (collectMode_ != TranslCollectMode::None || entryCount_ > 0)) {
    // Of the special tags only 9998 is asked of the root; TranslateOwned checks the others on what
    // the root owns.
    if (component->Tag() != kTagOwnedOnly) TranslateProperties(*component);
    TranslateOwned(*component);
  }
  if (pass.Outer()) RaiseAfter();
}

std::string FormTranslator::TranslateString(const std::string& target, const std::string& text, const std::string& base) {
  Pass pass(*this);
  // The answer when there is nothing to look up in.
  std::string result = text;
  BeginTranslation(target, base, pass.Outer());
  if (collectMode_ != TranslCollectMode::None || entryCount_ > 0) result = TranslateText(text, nullptr, {});
  if (pass.Outer()) RaiseAfter();
  return result;
}

void FormTranslator::TranslateApplication(const std::string& target, const std::string& base) {
  Pass pass(*this);
  BeginTranslation(target, base, pass.Outer());
  if (collectMode_ != TranslCollectMode::None || entryCount_ > 0) {
    std::vector<Form*> forms = ApplicationForms ? ApplicationForms() : std::vector<Form*>{};
    for (Form* form : forms) {
      if (!form || form->Tag() == kTagSkip) continue;
      if (form->Tag() != kTagOwnedOnly) TranslateProperties(*form);
      TranslateOwned(*form);
      // The lock is still held here, so code run by these messages on this thread can enter the
      // translator again as a nested pass.
      platform::ProcessPendingMessages();
    }
    // Set only by an application-wide pass that had entries or was collecting; translating one
    // component or string leaves it.
    currentLanguage_ = target;
  }
  if (pass.Outer()) RaiseAfter();
}

void FormTranslator::RaiseAfter() {
  if (OnAfterTranslate) OnAfterTranslate(*this, tables_);
  // Copied so that the handlers run without the list's lock: a handler may drop its token or add
  // another watch without blocking itself. One added now waits for the next outer pass.
  std::vector<std::function<void(FormTranslator&)>> handlers;
  {
    std::lock_guard<std::mutex> g(listeners_->lock);
    for (const auto& h : listeners_->handlers) handlers.push_back(h.second);
  }
  for (const auto& h : handlers) h(*this);
}

std::string FormTranslator::TranslateText(const std::string& text, Component* object, std::string_view property) {
  // Public, so it takes the lock itself; inside a pass the recursive lock simply nests.
  std::lock_guard<std::recursive_mutex> g(lock_);
  const std::string trimmed(base::Trim(text));
  if (trimmed.empty()) return text;
  // File entries keep control characters as "%XX", so a text with a line break is found in this
  // form.
  const std::string encoded = EncodeControlChars(trimmed);
  std::string withoutAmp = encoded;
  // Lets "&Open" find an entry for "Open" when the file has none with the ampersand.
  std::erase(withoutAmp, '&');
  TranslatorLanguages::Hit hit = tables_.FindExact(trimmed);
  if (!hit.translation) hit = tables_.FindExact(encoded);
  if (!hit.translation) hit = tables_.FindExact(withoutAmp);
  if (!hit.translation) hit = tables_.FindLower(platform::LowerUtf8(trimmed));
  // Older files write an apostrophe doubled, as the notation of their
  // sources escaped it; such an entry and its translation mean one.
  bool doubled = false;
  if (!hit.translation && trimmed.find('\'') != std::string::npos) {
    hit = tables_.FindExact(DoubledApostrophes(encoded));
    doubled = hit.translation != nullptr;
  }
  const bool found = hit.translation != nullptr;
  // Copied: a handler below may translate again and reload the tables.
  const std::string source = found ? *hit.source : std::string();
  std::string newValue = text;
  // Escapes are decoded only if the text itself had control characters; for a plain text a
  // translation containing "%09" is used as written.
  if (found) newValue = HasControlChars(trimmed) ? DecodeControlChars(*hit.translation) : *hit.translation;
  if (doubled) newValue = SingleApostrophes(newValue);
  bool doDefault = true;
  // The handler runs for texts without a translation too. It may replace newValue, or clear
  // doDefault to keep the original text.
  if (OnPropertyTranslate) OnPropertyTranslate(*this, object, property, text, newValue, found, doDefault);
  if (collectMode_ != TranslCollectMode::None) {
    Record(trimmed, encoded, found, source, object, property);
    // While collecting, the original is returned even if a handler chose another value.
    doDefault = false;
  }
  return doDefault ? newValue : text;
}

void FormTranslator::Record(const std::string& trimmed, const std::string& encoded, bool found, const std::string& source,
                      Component* object, std::string_view property) {
  // Bare numbers and punctuation are not listed for translation, nor do they mark an entry as
  // used.
  if (!HasWordCharacter(trimmed)) return;
  switch (collectMode_) {
    case TranslCollectMode::Untranslated:
      if (!found) collected_.insert(encoded);
      break;
    case TranslCollectMode::UntranslatedWithPlace:
      if (found) break;
      if (!object) {
        collected_.insert(encoded);
        break;
      }
      // Gives lines such as "Button1.Caption=Cancel", with the class name in place of an empty
      // component name.
      collected_.insert((object->Name().empty() ? std::string(object->ClassName()) : object->Name()) + "." +
                        std::string(property) + "=" + encoded);
      break;
    case TranslCollectMode::Unused:
      if (found) {
        // Recorded under the entry's own source, not the text met, since the list was filled with
        // the entries' sources. used_ keeps it off the list when Load runs again.
        used_.insert(source);
        collected_.erase(source);
      }
      break;
    case TranslCollectMode::None:
    case TranslCollectMode::LeaveAll: break;
  }
}

void FormTranslator::ApplyLook(Component& c) const {
  auto* control = dynamic_cast<Control*>(&c);
  if (!control) return;
  if (control->BiDiMode() != settings_.biDiMode) control->SetBiDiMode(settings_.biDiMode);
  // A control that takes its parent's font is left alone; giving it one of its own is not needed
  // for the character set.
  if (!control->ParentFont() && control->Font().charset != settings_.charset) {
    platform::FontSpec font = control->Font();
    font.charset = settings_.charset;
    control->SetFont(font);
  }
}

// Refusal by the event skips everything here, OnCustomTranslate included, but not what the
// component owns: TranslateOwned still walks that.
void FormTranslator::TranslateProperties(Component& c) {
  bool allow = true;
  if (OnBeforeTranslateComponent) OnBeforeTranslateComponent(*this, c, tables_, allow);
  if (!allow) return;
  ApplyLook(c);
  auto* combo = dynamic_cast<ComboBox*>(&c);
  // Taken before any text changes, so that the selection can be put back below if a translation
  // moved it.
  const int32_t index = combo ? combo->ItemIndex() : -1;
  std::vector<std::string> done;
  for (const std::string& name : ComponentProperties) {
    // The list is open to callers and may name a property twice in different case; a second round
    // would look up the text already translated.
    if (std::any_of(done.begin(), done.end(), [&](const std::string& d) { return SameName(d, name); })) continue;
    done.push_back(name);
    if (SameName(name, prop::Text) && KeepsText(c)) continue;
    try {
      TranslateProperty(c, name);
    } catch (...) {
      // One property that cannot take its translation leaves the others.
    }
  }
  for (const ClassTranslator& t : classTranslators_) {
    // The class name must match exactly here, case included. Several translators may serve one
    // class and run in the order they were registered.
    if (!t.translator || t.name.empty() || t.className != c.ClassName()) continue;
    try {
      t.translator->Translate(*this, c, t.name);
    } catch (...) {
    }
  }
  if (combo && combo->ItemIndex() != index) combo->SetItemIndex(index);
  if (OnCustomTranslate) OnCustomTranslate(*this, c, tables_);
}

void FormTranslator::TranslateProperty(Component& c, const std::string& name) {
  const std::string declared = DeclaredName(c, name);
  if (declared.empty()) return;
  switch (c.PropertyKindOf(declared)) {
    case PropertyKind::String: {
      std::string old = c.GetString(declared);
      std::string now = TranslateText(old, &c, declared);
      // Written only on a real change, so a component without a translation is not set again.
      if (now != old) c.Set(declared, now);
      break;
    }
    case PropertyKind::Strings: {
      StringList lines = c.GetStrings(declared);
      bool changed = false;
      // Each line is looked up by itself, and the whole list is then written once if any line
      // differed.
      for (std::string& line : lines) {
        std::string now = TranslateText(line, &c, declared);
        changed |= now != line;
        line = std::move(now);
      }
      if (changed) c.Set(declared, lines);
      break;
    }
    default: break;  // numbers and flags are not texts
  }
}

void FormTranslator::TranslateComboItems(Component& c) {
  auto* combo = dynamic_cast<ComboBox*>(&c);
  if (!combo) return;
  // Goes to the property directly, as "Items" is not among the default ComponentProperties.
  TranslateProperty(*combo, std::string(prop::Items));
  // A drop-down list shows its selected item: it follows the item's new
  // wording (unless its Text is the entry's value, which stays).
  int32_t i = combo->ItemIndex();
  // Read after the translation. If "Left" has become "Links", the box still showing "Left" is set
  // to "Links".
  StringList items = combo->Items();
  if (combo->Style() == ComboStyle::DropDownList && combo->ItemValues().empty() && i >= 0 &&
      i < static_cast<int32_t>(items.size()) && combo->Text() != items[i])
    combo->SetText(items[i]);
}

void FormTranslator::TranslateOwned(Component& root) {
  // A form tagged 9998 never reaches TranslateProperties, so its reading direction and character
  // set are applied here.
  if (dynamic_cast<Form*>(&root)) ApplyLook(root);
  // Collected first, so components added to the root by event handlers do not disturb the loop.
  std::vector<Component*> owned;
  for (const auto& c : root.Components()) owned.push_back(c.get());
  for (Component* c : owned) {
    const int32_t tag = c->Tag();
    if (tag == kTagSkip || StartsWith(c->Name(), "__")) continue;
    if (IsWindowed(*c) && (c->HelpContext() == -1 || c->HelpContext() == kTagSkip)) continue;
    if (tag == kTagCustomOnly) {
      if (OnCustomTranslate) OnCustomTranslate(*this, *c, tables_);
    } else if (tag != kTagOwnedOnly) {
      TranslateProperties(*c);
    }
    // This leaves before the combo box step too, so a combo box named so keeps its items
    // untranslated.
    if (StartsWith(c->Name(), "_")) continue;
    TranslateOwned(*c);
    // A combo box tagged 9998 keeps its own properties but still has its items translated; one
    // tagged 9997 is left to the event.
    if (tag != kTagCustomOnly) {
      try {
        TranslateComboItems(*c);
      } catch (...) {
      }
    }
  }
}

// Reads the file afresh and leaves the loaded tables alone. Names are added to the end of list,
// and an unreadable file gives an empty string and adds nothing.
std::string FormTranslator::Languages(std::vector<std::string>& list) const {
  std::string text;
  if (!ReadWholeFile(LanguageFile, text)) return {};
  TranslLanguageSettings s = ReadDirectives(base::SplitLineViews(text)).settings;
  config::IniFile ini;
  ini.Parse(text);
  std::string def;
  ini.Read("Languages", "Default", def);
  for (const std::string& key : ini.Keys("Languages")) {
    if (!StartsWith(key, "$")) continue;
    std::string value;
    // "$DE = Deutsch" becomes "DE,Deutsch". The section is parsed as raw bytes, and only the
    // values are decoded.
    if (ini.Read("Languages", key, value) && !value.empty()) list.push_back(key.substr(1) + "," + DecodeWith(s, value));
  }
  return DecodeWith(s, def);
}

void FormTranslator::Release() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  tables_.Clear();
  // Clearing the key is what makes the next pass load again. Settings, modes and collected texts
  // survive a release.
  loadedKey_.clear();
  entryCount_ = 0;
}

void FormTranslator::WriteCollected() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (collectMode_ == TranslCollectMode::None || collected_.empty()) return;
  const std::string ext = collectMode_ == TranslCollectMode::Unused ? ".unused" : ".new";
  std::string path = LanguageFile + ext;
  bool append = false;
  if (saveMode_ == TranslSaveMode::FileNew) {
    // For "app.lng" this tries "app.lng.new", then "app.lng.1.new", "app.lng.2.new" and so on
    // until a name is free.
    for (int n = 1; platform::FileExists(path); ++n) path = LanguageFile + "." + std::to_string(n) + ext;
  } else if (saveMode_ == TranslSaveMode::FileAppend) {
    append = platform::FileExists(path);
  }
  std::ostringstream out;
  const char* eol = "\r\n";
  // A file being appended to is taken to have its heading already.
  if (!append)
    out << "[Languages]" << eol << "$" << lastBase_ << " = #1" << eol << "$" << lastTarget_ << " = #2 (Default)" << eol
        << "Default = " << lastTarget_ << eol << eol;
  // Each text becomes a block in the language file's own format, with the target line left empty
  // to be filled in.
  for (const std::string& text : collected_)
    out << lastBase_ << ":>" << EncodeForFile(settings_, text) << eol << lastTarget_ << ":>" << eol << eol;
  out << eol;
  // Binary mode keeps the CR LF pairs written above as they are.
  std::ofstream file(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  file << out.str();
}

// This and the following getters return copies made under the lock, so a pass on another thread
// has to end first.
std::string FormTranslator::CurrentLanguage() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return currentLanguage_;
}
std::string FormTranslator::LoadedKey() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return loadedKey_;
}
std::size_t FormTranslator::EntryCount() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return entryCount_;
}
TranslLanguageSettings FormTranslator::Settings() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return settings_;
}
TranslCollectMode FormTranslator::CollectMode() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return collectMode_;
}
TranslSaveMode FormTranslator::SaveMode() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return saveMode_;
}
std::vector<std::string> FormTranslator::Collected() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return {collected_.begin(), collected_.end()};
}
bool FormTranslator::ReleaseTimerRunning() const { return releaseTimer_ && releaseTimer_->Enabled(); }

}  // namespace vorlane::ui::forms
