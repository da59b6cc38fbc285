// The language translator: the file format and its settings, the look-up
// order, collecting untranslated texts, the release timer, and the walk over
// a form's components as the module's dialogs are built.
#include "ui/forms/translator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/config_test_support.h"
#include "module/vorlane_module.h"
#include "platform/posix/headless_widgets.h"
#include "platform/posix/host_window.h"
#include "platform/text_codec.h"
#include "platform/timer.h"
#include "support/test_support.h"
#include "ui/forms/controls.h"
#include "ui/forms/form.h"

namespace vorlane::ui::forms {
namespace {

using testing::TempDir;

// Binary mode keeps CR LF pairs as they are, which the comparisons of written files depend on. A
// file that cannot be opened gives an empty string, because the stream iterator is then at its end
// at once.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream closes at the end of the statement, so the bytes are in the file before the
// next line runs. Truncation lets a test replace a language file with a shorter one.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A language file in a folder of its own, and a translator reading it.
class TranslatorTest : public ::testing::Test {
 protected:
  // Writes the file and names it to the translator without loading anything. Tables already loaded
  // for the same language pair stay in use, so a test that changes the file in mid-course has to
  // release them first or let the release timer run out.
  void Use(const std::string& text) {
    WriteFile(file_, text);
    tr_->LanguageFile = file_;
  }
  // Names the target language alone. The source is English by default, which is why the loaded key
  // reads "ENDE" after a call.
  std::string De(const std::string& text) { return tr_->TranslateString("DE", text); }

  // The order of these members matters: the path is built from the folder, and the translator,
  // declared last, is destroyed first. A collecting translator writes its file when it goes, so
  // the folder has to outlive it.
  TempDir dir_;
  std::string file_ = dir_ / "app.lng";
  std::unique_ptr<ui::forms::FormTranslator> tr_ = std::make_unique<ui::forms::FormTranslator>();
};

// One file holds a block for each rule of the format, and the table below asks for its texts. A
// block counts once an empty line ends it, so the last one, which ends with the file, yields no
// entry.
TEST_F(TranslatorTest, LookUpOrderAndTheFormatOfBlocks) {
  Use("[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n"
      "EN:>Cancel\nDE:>Abbrechen\n\n"
      "EN:>ok\nDE:>in Ordnung\n\n"
      "// a comment line inside a block is skipped\n"
      "EN:>Save\n//DE:>Nicht das\nDE:>Sichern\n\n"
      "EN:>Open\nDE:>Erst\nDE:>Offnen\n\n"             // the last matching line counts
      "EN:>Empty\nDE:>\n\n"                            // no translation: no entry
      "EN:>Line1%0D%0ALine2\nDE:>Zeile1%0D%0AZeile2\n\n"
      "EN:>Percent\nDE:>100%41\n\n"
      "  EN:>Indented  \r\n  DE:>Eingerueckt  \r\n   \r\n"  // blanks around lines, CR LF
      "EN:>Last\nDE:>Letzte\n");                       // no empty line follows: not taken
  struct Case {
    const char* text;
    const char* expected;
  };
  // The look-up goes from the exact text to looser forms. "CANCEL" misses the exact table and is
  // found as "cancel" in the lower-case one. "OK" fails there, since a source that is lower case
  // already is kept in the exact table alone. A text with a line break is encoded as
  // "Line1%0D%0ALine2" before the search, and its translation is decoded on the way back.
  const Case cases[] = {
      {"Cancel", "Abbrechen"},
      {"  Cancel \t", "Abbrechen"},          // trimmed for the look-up, replaced whole
      {"CANCEL", "Abbrechen"},               // the lower-case table
      {"&Cancel", "Abbrechen"},              // without "&"
      {"OK", "OK"},                          // "ok" is all lower case: not in that table
      {"ok", "in Ordnung"},
      {"Save", "Sichern"},
      {"Open", "Offnen"},
      {"Empty", "Empty"},
      {"Line1\r\nLine2", "Zeile1\r\nZeile2"},  // found encoded, decoded back
      {"Percent", "100%41"},                 // no control characters: "%41" stays
      {"Indented", "Eingerueckt"},
      {"Last", "Last"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(De(c.text), c.expected) << '"' << c.text << '"';
  // Nine text blocks give seven entries: Cancel, ok, Save, Open, Line1, Percent and Indented.
  // Empty has no translation and Last is not closed by an empty line.
  EXPECT_EQ(tr_->EntryCount(), 7u);
  // The key is the source code followed by the target code. It tells for which pair the tables
  // were loaded, and a look-up for a different pair replaces them.
  EXPECT_EQ(tr_->LoadedKey(), "ENDE");
  EXPECT_EQ(tr_->TranslateString("FR", "Cancel"), "Cancel") << "another pair loads again: no FR lines";
  EXPECT_EQ(tr_->LoadedKey(), "ENFR");
}

// An apostrophe written doubled, as older files carry it, finds the entry
// for the text with one; a file with the single form is found directly.
TEST_F(TranslatorTest, ApostrophesDoubledOrSingleFindTheEntry) {
  // The sources are written doubled in two blocks and single in the third. A text with one
  // apostrophe that is not found directly is searched again with the apostrophe doubled.
  Use("EN:>Parser''s type\nDE:>Auswerteart\n\n"
      "EN:>Item''s unit\nDE:>Einheit des ''Elements''\n\n"
      "EN:>Don't\nDE:>Nicht\n\n");
  EXPECT_EQ(De("Parser's type"), "Auswerteart");
  // The doubling is undone in the translation too: ''Elements'' in the file arrives as 'Elements'.
  EXPECT_EQ(De("Item's unit"), "Einheit des 'Elements'");
  EXPECT_EQ(De("Don't"), "Nicht");
  EXPECT_EQ(De("Parser''s type"), "Auswerteart") << "the doubled form itself is still the entry's source";
  // Leaving the apostrophe out is no variant of the text, so this one finds nothing and comes back
  // unchanged.
  EXPECT_EQ(De("Parsers type"), "Parsers type");
}

TEST_F(TranslatorTest, EncodingAndCharacterSetSettings) {
  struct Case {
    const char* name;
    std::string file;
    std::string expected;  // the translation of "Cancel", UTF-8
    // The values stand in the order UTF-8 flag, reading direction, locale, character set, code
    // page. An empty pair of braces means the defaults, which are character set 1 and zero for the
    // rest.
    TranslLanguageSettings settings;
  };
  const std::string entry = "EN:>Cancel\nDE:>";
  // Translations come out as UTF-8 whatever the file uses. The bytes C4 E0 under windows-1251
  // become D0 94 D0 B0, and a lone FC read as ANSI becomes C3 BC. A character set name fills two
  // settings at once, as 204 and 1251 here. A value that is not recognised leaves its setting at
  // the default.
  const Case cases[] = {
      {"ANSI by default", entry + "F\xFCr\n\n", "F\xC3\xBCr", {}},
      {"UTF-8", "//x\nEncoding= UTF-8 \n" + entry + "F\xC3\xBCr\n\n", "F\xC3\xBCr", {true, 0, 0, 1, 0}},
      {"utf-16 reads as ANSI", "Encoding=utf-16\n" + entry + "F\xFCr\n\n", "F\xC3\xBCr", {}},
      {"windows-1251", "Charset=Windows-1251\n" + entry + "\xC4\xE0\n\n", "\xD0\x94\xD0\xB0", {false, 0, 0, 204, 1251}},
      {"right to left, locale in hex", "BiDiMode=RightToLeft\nLocale=0x40D\nCharset=windows-1255\n" + entry + "x\n\n",
       "x", {false, 1, 0x40D, 177, 1255}},
      {"reading only, decimal locale", "BiDiMode=righttoleftreadingonly\nLocale=1025\n" + entry + "x\n\n", "x",
       {false, 3, 1025, 1, 0}},
      {"unknown values", "BiDiMode=sideways\nCharset=klingon\nLocale=abc\n" + entry + "x\n\n", "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new translator for each case keeps the tables and settings of the case before out of this
    // one. It has to come before Use, which sets the file name on the current translator.
    tr_ = std::make_unique<ui::forms::FormTranslator>();
    Use(c.file);
    // This look-up makes the translator read the file, so the settings can be compared only after
    // it.
    EXPECT_EQ(De("Cancel"), c.expected);
    EXPECT_EQ(tr_->Settings(), c.settings);
  }
}

TEST_F(TranslatorTest, LocaleBecomesTheThreadLocaleUntilAFileWithoutOne) {
  // Taken before the first look-up, while the thread still has the locale it began with. The
  // locale belongs to the thread and not to the translator, so it would otherwise carry over into
  // later tests.
  const uint32_t start = platform::ThreadLocaleId();
  Use("Locale=1049\nEN:>Cancel\nDE:>Otmena\n\n");
  // The result is of no interest here; the call is made because loading the file is what sets the
  // thread's locale.
  De("Cancel");
  EXPECT_EQ(platform::ThreadLocaleId(), 1049u);
  Use("EN:>Cancel\nDE:>Abbrechen\n\n");
  // Without this the tables for "ENDE" would still count as loaded, the second file would not be
  // read, and locale 1049 would stay.
  tr_->Release();
  EXPECT_EQ(De("Cancel"), "Abbrechen");
  EXPECT_EQ(platform::ThreadLocaleId(), start) << "the locale the translator started with is set again";
}

TEST_F(TranslatorTest, SettingsCountOnlyInTheFirstNineteenLines) {
  std::string head;
  for (int i = 0; i < 18; ++i) head += "// line " + std::to_string(i + 1) + "\n";
  Use(head + "//saveuntr\nEncoding=utf-8\nEN:>Cancel\nDE:>Abbrechen\n\n");  // lines 19 and 20
  // The file has an entry for this text, so getting the English back shows that collecting is on
  // and not that the look-up failed.
  EXPECT_EQ(De("Cancel"), "Cancel") << "line 19 still sets collect mode 1";
  EXPECT_EQ(tr_->CollectMode(), TranslCollectMode::Untranslated);
  EXPECT_FALSE(tr_->Settings().utf8) << "line 20 is too late";
}

TEST_F(TranslatorTest, MissingFileTranslatesNothingAndLanguagesListsTheSection) {
  tr_->LanguageFile = dir_ / "absent.lng";
  // A file that is not there is no error: the tables stay empty and texts come back as they were
  // given.
  EXPECT_EQ(De("Cancel"), "Cancel");
  EXPECT_EQ(tr_->EntryCount(), 0u);
  std::vector<std::string> list;
  // The return value is the code of the default language, empty when there is none. The list is
  // filled through the parameter.
  EXPECT_EQ(tr_->Languages(list), "");
  EXPECT_TRUE(list.empty());

  // The section ends at the next heading, so $IT is not listed, and the Default line supplies the
  // returned code without becoming an item. Each item joins code and name with a comma.
  Use("Encoding=utf-8\n[Languages]\n$EN = English\n$DE = Deutsch\n$FR =\nDefault = DE\n[Other]\n$IT = Italiano\n");
  EXPECT_EQ(tr_->Languages(list), "DE");
  EXPECT_EQ(list, (std::vector<std::string>{"EN,English", "DE,Deutsch"})) << "no value, no entry; other sections not";
}

TEST_F(TranslatorTest, HandlerCanKeepOrReplaceATranslation) {
  Use("EN:>Cancel\nDE:>Abbrechen\n\n");
  std::vector<std::string> seen;
  // The handler is called whether or not an entry was found, and both outcomes are used here.
  // Clearing doDefault drops the translation found for "Cancel". Writing to now supplies one for
  // "Help", which the file does not have.
  tr_->OnPropertyTranslate = [&](ui::forms::FormTranslator&, Component*, std::string_view, const std::string& old, std::string& now,
                                 bool found, bool& doDefault) {
    seen.push_back(old + (found ? "+" : "-"));
    if (old == "Cancel") doDefault = false;
    if (old == "Help") now = "Hilfe";
  };
  EXPECT_EQ(De("Cancel"), "Cancel");
  EXPECT_EQ(De("Help"), "Hilfe");
  // One call for each look-up, in order; the sign records whether the file had an entry.
  EXPECT_EQ(seen, (std::vector<std::string>{"Cancel+", "Help-"}));
}

// The texts a form shows, after the translator has walked it.
struct TestForm {
  // Most controls here stand for one rule of the walk: a tag, a help context, a name or a kind of
  // component that changes what is translated. Many carry the word "Cancel", which the language
  // files have, so a text left in English shows that the rule held it back.
  TestForm() {
    form.SetCaption("Request options");
    auto& group = form.Create<GroupBox>("gbMode", &form);
    group.SetCaption("Request mode");
    group.SetHint("Cancel");
    auto& label = form.Create<Label>("lblTitle", &group);
    label.SetCaption("Cancel");
    label.SetHelpContext(-1);  // not windowed: help context does not matter
    auto& edit = form.Create<Edit>("edtRequest", &group);
    edit.SetText("Cancel");
    edit.SetHint("Cancel");
    auto& list = form.Create<ComboBox>("comboUnit", &group, ComboStyle::DropDownList);
    list.SetItems({"Millisecond", "Second"});
    // The second item is chosen so that a walk that rebuilds the items and loses the choice, or
    // falls back to the first, is noticed.
    list.SetItemIndex(1);
    auto& dropDown = form.Create<ComboBox>("comboFree", &group, ComboStyle::DropDown);
    dropDown.SetItems({"Second"});
    dropDown.SetText("Second");
    form.Create<Button>("btnSkipped", &group).SetCaption("Cancel");
    // Three reserved tags follow. 9999 leaves the component alone altogether, 9998 skips its own
    // properties, and 9997 leaves just the custom event.
    form.FindComponent("btnSkipped")->SetTag(9999);
    form.Create<Button>("btnOwnedOnly", &group).SetCaption("Cancel");
    form.FindComponent("btnOwnedOnly")->SetTag(9998);
    form.Create<Button>("btnCustom", &group).SetCaption("Cancel");
    form.FindComponent("btnCustom")->SetTag(9997);
    form.Create<ListBox>("lbChars", &group).SetHint("Cancel");
    // A list box has a window of its own, so here the help context takes effect, unlike the one on
    // the label above.
    form.FindComponent("lbChars")->SetHelpContext(9999);
    form.Create<Button>("__hidden", &group).SetCaption("Cancel");
    auto& view = form.Create<ListView>("Filters", &group);
    view.Set(prop::Columns, ui::forms::StringList{"Second", "Cancel"});
    auto& menu = form.Create<PopupMenu>("PopupMenu2");
    menu.Create<MenuItem>("MsgAttention", "Attention");
    auto& privateMenu = form.Create<PopupMenu>("_private");
    privateMenu.Create<MenuItem>("mnuInner", "Attention");
    auto& bold = form.Create<Label>("lblBold", &form);
    bold.SetCaption("Cancel");
    // A font set on the label itself, with character set 1. The test checks that the file's
    // character set still replaces that one while the bold style survives.
    bold.SetFont(platform::FontSpec{"Tahoma", -11, true, 1});
  }
  // The name has to exist in the form, since the result is used without a check. The search also
  // reaches items owned by a menu, such as MsgAttention.
  std::string Caption(const char* name) { return form.Find(name)->GetString(prop::Caption); }
  // The form's name is part of the expected output when texts are collected with their objects, as
  // in "frmRequest.Caption=Request options".
  Form form{"frmRequest"};
};

TEST_F(TranslatorTest, WalkingAFormFollowsTagsHelpContextsAndNames) {
  Use("Charset=windows-1251\nBiDiMode=righttoleft\n\n"
      "EN:>Cancel\nDE:>Abbrechen\n\nEN:>Second\nDE:>Sekunde\n\nEN:>Millisecond\nDE:>Millisekunde\n\n"
      "EN:>Attention\nDE:>Achtung\n\nEN:>Request options\nDE:>Anfrageoptionen\n\n"
      "EN:>Request mode\nDE:>Anfragemodus\n\n");
  TestForm f;
  // The windows are made before the translation, so the checks at the end show that a change
  // reaches windows that exist already and not merely the stored properties.
  f.form.CreateHandle();
  std::vector<std::string> custom;
  // Records which components raise the custom event. That tells tags 9997 and 9998 apart, since
  // both leave the caption in English.
  tr_->OnCustomTranslate = [&](ui::forms::FormTranslator&, Component& c, TranslatorLanguages&) { custom.push_back(c.Name()); };
  // Columns is not among the properties translated by default. It has to be added before the walk,
  // or the list view keeps its headers.
  tr_->ComponentProperties.push_back("Columns");
  tr_->Translate("DE", &f.form);

  EXPECT_EQ(f.Caption("gbMode"), "Anfragemodus");
  EXPECT_EQ(f.form.Caption(), "Anfrageoptionen");
  EXPECT_EQ(f.form.Find("gbMode")->GetString(prop::Hint), "Abbrechen");
  EXPECT_EQ(f.Caption("lblTitle"), "Abbrechen");
  EXPECT_EQ(f.form.Find("edtRequest")->GetString(prop::Text), "Cancel") << "an edit keeps the person's text";
  EXPECT_EQ(f.form.Find("edtRequest")->GetString(prop::Hint), "Abbrechen");
  auto* unit = f.form.Find<ComboBox>("comboUnit");
  EXPECT_EQ(unit->Items(), (ui::forms::StringList{"Millisekunde", "Sekunde"}));
  // The items were replaced one by one in their places, so the index still points at the same
  // choice although both wordings changed.
  EXPECT_EQ(unit->ItemIndex(), 1);
  EXPECT_EQ(unit->Text(), "Sekunde") << "a drop-down list shows its item in the new wording";
  auto* free = f.form.Find<ComboBox>("comboFree");
  EXPECT_EQ(free->Text(), "Second") << "a combo box with an edit part keeps its text";
  EXPECT_EQ(free->Items(), (ui::forms::StringList{"Sekunde"}));
  EXPECT_EQ(f.Caption("btnSkipped"), "Cancel");
  EXPECT_EQ(f.Caption("btnOwnedOnly"), "Cancel");
  EXPECT_EQ(f.Caption("btnCustom"), "Cancel");
  EXPECT_EQ(f.form.Find("lbChars")->GetString(prop::Hint), "Cancel") << "help context 9999";
  EXPECT_EQ(f.Caption("__hidden"), "Cancel");
  EXPECT_EQ(f.form.Find("Filters")->GetStrings(prop::Columns), (ui::forms::StringList{"Sekunde", "Abbrechen"}));
  EXPECT_EQ(f.Caption("MsgAttention"), "Achtung");
  EXPECT_EQ(f.form.Find("_private")->FindComponent("mnuInner")->GetString(prop::Caption), "Attention")
      << "a name beginning with \"_\" keeps what it owns from the walk";
  // Searches the names recorded during the walk, so it is meaningful only after Translate has
  // returned.
  auto raised = [&](const char* name) { return std::find(custom.begin(), custom.end(), name) != custom.end(); };
  EXPECT_TRUE(raised("btnCustom")) << "9997: only the custom event";
  EXPECT_TRUE(raised("edtRequest"));
  EXPECT_FALSE(raised("btnOwnedOnly")) << "9998: its properties are not looked at";
  EXPECT_FALSE(raised("btnSkipped"));

  // The file's look: the form's character set reaches the controls that use
  // its font, right to left everywhere, and both reach the windows.
  EXPECT_EQ(f.form.Font().charset, 204);
  auto* edit = f.form.Find<ui::forms::Control>("edtRequest");
  EXPECT_EQ(edit->Font().charset, 204);
  EXPECT_EQ(edit->BiDiMode(), 1);
  EXPECT_EQ(f.form.Find<ui::forms::Control>("lblBold")->Font().charset, 204);
  EXPECT_TRUE(f.form.Find<ui::forms::Control>("lblBold")->Font().bold);
  // The window behind the edit is examined directly. Its character set and direction have changed,
  // while its text is still what was typed.
  const auto* window = platform::posix::HeadlessWidget(edit->Handle());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->font.charset, 204);
  EXPECT_EQ(window->biDiMode, 1);
  EXPECT_EQ(window->text, "Cancel");
  EXPECT_EQ(platform::posix::HeadlessWidget(f.form.Find<ui::forms::Control>("gbMode")->Handle())->text, "Anfragemodus");
}

TEST_F(TranslatorTest, WithoutColumnsInThePropertyListAListViewKeepsItsHeaders) {
  // The file does have an entry for "Second", so the headers stay English because Columns is
  // missing from the list and for no other reason.
  Use("EN:>Second\nDE:>Sekunde\n\n");
  TestForm f;
  tr_->Translate("DE", &f.form);
  EXPECT_EQ(f.form.Find("Filters")->GetStrings(prop::Columns), (ui::forms::StringList{"Second", "Cancel"}));
}

// A list whose entries stand for stored names: the shown words are
// translated, the name its Text holds is not, and the entry stays chosen.
TEST_F(TranslatorTest, AListOfValuesTranslatesItsWordsAndKeepsItsValue) {
  // The literal is split after \xBC because a hexadecimal escape takes every hex digit that
  // follows, and the f of "fsumme" is one. The entry for "None" is there on purpose: it would
  // change the stored value if Text were translated.
  Use("Encoding=utf-8\nEN:>None\nDE:>Unver\xC3\xA4ndert\n\nEN:>No checksum\nDE:>Keine Pr\xC3\xBC" "fsumme\n\n");
  Form form("f");
  auto& box = form.Create<ComboBox>("comboChecksum", &form);
  box.SetItems({"No checksum", "NMEA"});
  // Values and items run in parallel: "None" is the value behind "No checksum". Setting the text
  // to "None" therefore chooses index 0.
  box.SetItemValues({"None", "NMEA"});
  box.SetText("None");
  tr_->Translate("DE", &form);
  EXPECT_EQ(box.Items(), (StringList{"Keine Pr\xC3\xBC" "fsumme", "NMEA"}));
  EXPECT_EQ(box.Text(), "None");
  EXPECT_EQ(box.ItemIndex(), 0);
}

TEST_F(TranslatorTest, NamedClassTranslatorRunsAfterTheProperties) {
  struct Upper : CustomClassTranslator {
    void Translate(ui::forms::FormTranslator& t, Component& c, const std::string& name) override {
      // The caption is read at the moment of the call. Finding "Abbrechen" in it proves that the
      // ordinary properties were done before the class translator ran.
      calls.push_back(c.Name() + ":" + name + ":" + c.GetString(prop::Caption));
      // The class translator has to store the result itself. It passes the component and property
      // name along with the text.
      c.Set(name, t.TranslateText(c.GetString(name), &c, name));
    }
    std::vector<std::string> calls;
  };
  auto upper = std::make_shared<Upper>();
  // The registration is tied to a class name and a property name, and both reach the translator:
  // the class selects the components, the property arrives as an argument.
  tr_->RegisterClassTranslator("TButton", "Hint", upper);
  Use("EN:>Cancel\nDE:>Abbrechen\n\nEN:>Close\nDE:>Schliessen\n\n");
  Form form("frm");
  auto& button = form.Create<Button>("btn", &form);
  button.SetCaption("Cancel");
  // With the caption as the single listed property, the hint can change through the class
  // translator alone, and the label's hint shows what happens without one.
  tr_->ComponentProperties = {"Caption"};
  button.SetHint("Close");
  form.Create<Label>("lbl", &form).SetHint("Close");
  tr_->Translate("DE", &form);
  EXPECT_EQ(upper->calls, (std::vector<std::string>{"btn:Hint:Abbrechen"}));
  EXPECT_EQ(button.Hint(), "Schliessen");
  EXPECT_EQ(form.Find("lbl")->GetString(prop::Hint), "Close") << "only buttons have the class translator";
}

TEST_F(TranslatorTest, NestedTranslationsFromTheEventsRaiseNoEventsOfTheirOwn) {
  Use("EN:>None\nDE:>Keiner\n\nEN:>Delimited\nDE:>Getrennt\n\n");
  std::vector<std::string> typeList{"None", "Delimited"};
  int after = 0, watched = 0;
  // The handler translates a list of its own with the translator that raised the event. If those
  // inner calls raised the event again it would call itself without end; the count of 1 shows they
  // do not.
  tr_->OnAfterTranslate = [&](ui::forms::FormTranslator& t, TranslatorLanguages&) {
    ++after;
    for (std::string& s : typeList) s = t.TranslateString("DE", s);
  };
  // The watch lasts as long as this token is held. Dropping the return value would end it at once.
  auto token = tr_->WatchAfterTranslate([&](ui::forms::FormTranslator&) { ++watched; });
  Form form("frm");
  tr_->Translate("DE", &form);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(watched, 1);
  EXPECT_EQ(typeList, (std::vector<std::string>{"Keiner", "Getrennt"}));
  token.reset();
  tr_->Translate("DE", &form);
  EXPECT_EQ(after, 2);
  EXPECT_EQ(watched, 1) << "the watch ends with its token";
}

TEST_F(TranslatorTest, WithNeitherComponentNorStringEveryFormButTag9999IsTranslated) {
  Use("EN:>Cancel\nDE:>Abbrechen\n\n");
  Form shown("frmA"), hidden("frmB"), ownedOnly("frmC");
  for (Form* f : {&shown, &hidden, &ownedOnly}) {
    f->SetCaption("Cancel");
    f->Create<Button>("btn", f).SetCaption("Cancel");
  }
  hidden.SetTag(9999);
  ownedOnly.SetTag(9998);
  // The callback refers to forms that live in this test, so it may be called only while the test
  // body runs.
  tr_->ApplicationForms = [&] { return std::vector<Form*>{&shown, &hidden, &ownedOnly}; };
  tr_->TranslateApplication("DE");
  EXPECT_EQ(shown.Caption(), "Abbrechen");
  EXPECT_EQ(shown.Find("btn")->GetString(prop::Caption), "Abbrechen");
  EXPECT_EQ(hidden.Caption(), "Cancel");
  EXPECT_EQ(hidden.Find("btn")->GetString(prop::Caption), "Cancel");
  EXPECT_EQ(ownedOnly.Caption(), "Cancel") << "9998: only what it owns";
  // Tag 9998 on a form stops at the form's own caption: the walk still enters it and translates
  // the button. Tag 9999 above shuts out both.
  EXPECT_EQ(ownedOnly.Find("btn")->GetString(prop::Caption), "Abbrechen");
  EXPECT_EQ(tr_->CurrentLanguage(), "DE");
}

TEST_F(TranslatorTest, ReleaseTimerDropsTheTablesSoTheFileIsReadAgain) {
  testing::VirtualClock clock;
  // The translator is made again now that the virtual clock is in place. The timer starts with the
  // first look-up that loads tables, not with the translator.
  tr_ = std::make_unique<ui::forms::FormTranslator>();
  Use("EN:>Cancel\nDE:>Abbrechen\n\n");
  EXPECT_FALSE(tr_->ReleaseTimerRunning());
  EXPECT_EQ(De("Cancel"), "Abbrechen");
  EXPECT_TRUE(tr_->ReleaseTimerRunning());
  // The file changes while the old tables are loaded, so the wording returned later tells which
  // version was read.
  WriteFile(file_, "EN:>Cancel\nDE:>Stornieren\n\n");
  // One millisecond short of the period nothing is due. The look-up that follows starts the period
  // afresh, so a full period has to pass again before the tables go.
  clock.Advance(FormTranslator::kReleaseMs - 1);
  platform::Timers().FireDue();
  EXPECT_EQ(tr_->LoadedKey(), "ENDE");
  EXPECT_EQ(De("Cancel"), "Abbrechen") << "still the tables loaded before";
  clock.Advance(FormTranslator::kReleaseMs);  // each pass restarts the period
  platform::Timers().FireDue();
  EXPECT_EQ(tr_->LoadedKey(), "");
  EXPECT_EQ(tr_->EntryCount(), 0u);
  EXPECT_FALSE(tr_->ReleaseTimerRunning()) << "it stops itself";
  EXPECT_EQ(De("Cancel"), "Stornieren");
}

// --- Collecting ---------------------------------------------------------------

struct CollectCase {
  const char* name;
  // Directives look like comment lines and are placed first in the file, because settings are
  // searched for near its beginning only.
  const char* directives;
  const char* existing;  // a collected-text file present before, or null
  const char* writtenFile;
  std::string expected;
};

// Found by the test library through its argument type. Without it a failing case would be printed
// as raw bytes instead of its name.
void PrintTo(const CollectCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from the library's Test class, so the parameter interface is added
// beside it. The leading colons matter: inside this project a plain testing means the project's
// own namespace.
class TranslatorCollectTest : public TranslatorTest, public ::testing::WithParamInterface<CollectCase> {};

// What a newly made collection file begins with. Lines end in CR LF although the language file
// read by the test uses LF, and #1 and #2 stand in the file literally.
const std::string kNewHeader = "[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n";

TEST_P(TranslatorCollectTest, TextsAreCollectedAndWrittenWhenTheTranslatorGoes) {
  const CollectCase& c = GetParam();
  // Has to be there before the translator goes, since its presence decides between a new name,
  // rewriting and appending.
  if (c.existing) WriteFile(dir_ / "app.lng.new", c.existing);
  // Nothing in the test asks for the text "Unused". It is therefore the one entry left over when
  // unused entries are collected, while "Cancel" counts as used.
  Use(std::string(c.directives) + "\nEN:>Cancel\nDE:>Abbrechen\n\nEN:>Unused\nDE:>Unbenutzt\n\n");
  TestForm f;
  tr_->Translate("DE", &f.form);
  EXPECT_EQ(f.Caption("lblTitle"), "Cancel") << "while collecting nothing is translated";
  // This text has no translation either, yet it appears in none of the expected files. The
  // two-line text after it does, with its line break written as %0D%0A.
  EXPECT_EQ(De("#1: 10%"), "#1: 10%");
  EXPECT_EQ(De("Line\r\nTwo"), "Line\r\nTwo");
  // The collected texts are written by the destructor, so there is no file to compare before this
  // step.
  tr_.reset();
  EXPECT_EQ(ReadFile(dir_ / c.writtenFile), c.expected);
  // Applies to the case that picks the next free name: the earlier file must keep its content
  // while the texts go to "app.lng.1.new".
  if (c.existing && std::string(c.writtenFile) != "app.lng.new") {
    EXPECT_EQ(ReadFile(dir_ / "app.lng.new"), c.existing) << "the file there stays";
  }
}

// A collected text as a block of the language file with the translation left open. The empty line
// at the end is what closes a block when such a file is read.
std::string Block(const std::string& text) { return "EN:>" + text + "\r\nDE:>\r\n\r\n"; }

// What the test form offers without a translation, sorted.
const std::string kUntranslated = Block("Attention") + Block("Line%0D%0ATwo") + Block("Millisecond") +
                                  Block("Request mode") + Block("Request options") + Block("Second");

// "Second" occurs in several controls but is written once in the plain mode. With object names
// each place counts for itself, and a text translated outside a form stands without a name. The
// sorting goes by bytes, so MsgAttention comes before comboFree. Appending adds no header, because
// the file there is expected to have one.
INSTANTIATE_TEST_SUITE_P(
    Modes, TranslatorCollectTest,
    ::testing::Values(
        CollectCase{"saveuntr", "//saveuntr", nullptr, "app.lng.new", kNewHeader + kUntranslated + "\r\n"},
        CollectCase{"filenew takes the next free name", "//saveuntr\n//filenew", "old", "app.lng.1.new",
                    kNewHeader + kUntranslated + "\r\n"},
        CollectCase{"filerewrite", "//filerewrite\n//saveuntr", "old", "app.lng.new",
                    kNewHeader + kUntranslated + "\r\n"},
        CollectCase{"fileappend", "//fileappend\n//saveuntr", "old\r\n", "app.lng.new",
                    "old\r\n" + kUntranslated + "\r\n"},
        CollectCase{"saveuntrobj", "//saveuntrobj", nullptr, "app.lng.new",
                    kNewHeader + Block("Line%0D%0ATwo") + Block("MsgAttention.Caption=Attention") +
                        Block("comboFree.Items=Second") + Block("comboUnit.Items=Millisecond") +
                        Block("comboUnit.Items=Second") + Block("comboUnit.Text=Second") +
                        Block("frmRequest.Caption=Request options") + Block("gbMode.Caption=Request mode") + "\r\n"},
        CollectCase{"saveunused", "//saveunused", nullptr, "app.lng.unused",
                    "[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n" + Block("Unused") +
                        "\r\n"}),
    [](const ::testing::TestParamInfo<CollectCase>& param) {
      std::string n = param.param.name;
      // The library accepts only letters, digits and underscores in a test name, so the spaces of
      // "filenew takes the next free name" become underscores. The cast is needed because isalnum
      // is undefined for negative values.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(TranslatorTest, SaveAllTranslatesNothingAndWritesNothing) {
  // The text has an entry, and even so it comes back in English, as in the other collecting modes.
  // What differs is that nothing is written when the translator goes.
  Use("//saveall\nEN:>Cancel\nDE:>Abbrechen\n\n");
  EXPECT_EQ(De("Cancel"), "Cancel");
  EXPECT_EQ(De("Other"), "Other");
  tr_.reset();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "app.lng.new"));
}

// --- The module's use of it -----------------------------------------------------

// Instances of the module that use the language file of the test.
std::string g_languageFile;
// The plug-in class takes a plain function, which cannot carry a path of its own. The path
// therefore travels through the global above, which must be set before the first command creates
// the instance.
plugin::ModuleBase* CreateTranslatedModule(VlCallRec* rec) {
  auto* p = new module::VorlaneModule(rec);
  p->UseLanguageFile(g_languageFile);
  return p;
}

class TranslatorModuleTest : public ::testing::Test {
 protected:
  // The members are complete before this body runs, so the path is ready to be handed on.
  TranslatorModuleTest() { g_languageFile = lng_; }
  // The instance is released while the path is still set. The reference kept by the fixture goes
  // afterwards, before the folder, since it is declared last.
  ~TranslatorModuleTest() override {
    testing::Release(id_);
    g_languageFile.clear();
  }
  // The language is left out of the parameters when none is given, which lets the file's default
  // decide.
  int32_t Load(const std::string& language = {}) {
    testing::Params p;
    p.Text("RegistryPath", "Software\\Host\\Vorlane")
        .Text("INI-FILE", ini_)
        .Int("MessagesProcessorHandle", static_cast<int32_t>(host_.handle()));
    if (!language.empty()) p.Text("LANGUAGE", language);
    return testing::Command(id_, p, "LOAD");
  }
  int32_t Language(const std::string& language) {
    testing::Params p;
    p.Text("LANGUAGE", language);
    return testing::Command(id_, p, "EVENTS-SUPPORT");
  }
  // The shared pointer is stored so that the returned reference stays valid after the call. It
  // also keeps the module alive past Release, so a test that waits for its destruction has to
  // reset the pointer first.
  module::VorlaneModule& Module() {
    VlCallRec r = testing::Rec(id_);
    instance_ = plugin::FindPlugin(&r);
    return dynamic_cast<module::VorlaneModule&>(*instance_);
  }
  // The log lines a data call for the export role without data writes.
  std::vector<std::string> LogOfAnEmptyExport() {
    // Drops what loading and earlier calls sent, so that the lines returned come from this call
    // alone.
    host_.ClearMessages();
    testing::Params p;
    VlCallRec r = testing::Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_EXPORT));
    // A call without data is reported in the log and still returns 0.
    EXPECT_EQ(ProcessData(&r), 0);
    std::vector<std::string> lines;
    for (const auto& m : host_.CopyData()) lines.push_back(m.bytes);
    return lines;
  }

  testing::RegistrySandbox sandbox_;
  platform::posix::FakeHostWindow host_;
  TempDir dir_;
  std::string lng_ = dir_ / "vorlane.lng";
  std::string ini_ = sandbox_.File("vorlane.ini");
  testing::ScopedPluginClass class_{&CreateTranslatedModule};
  uint32_t id_ = testing::NewInstanceId();
  std::shared_ptr<plugin::ModuleBase> instance_;
};

// Just one text has a French line, so the other entries show what happens when a language is known
// but a translation is missing. The literals are split where a letter after a hexadecimal escape,
// such as the a of "ais", would be read as one of its digits.
const char* const kGerman =
    "Encoding=utf-8\n[Languages]\n$EN = English\n$DE = Deutsch\n$FR = Fran\xC3\xA7" "ais\nDefault = DE\n\n"
    "EN:>No data for processing\nDE:>Keine Daten f\xC3\xBCr die Verarbeitung\nFR:>Pas de donn\xC3\xA9" "es\n\n"
    "EN:>Error occurred while parameter formatting (%s)\nDE:>Fehler beim Formatieren (%s)\n\n"
    "EN:>Cancel\nDE:>Abbrechen\n\n";

TEST_F(TranslatorModuleTest, MessagesOfTheModuleAndOfTheParsingSideArriveTranslated) {
  // Both files have to exist before the load: the default language comes from the first and the
  // parser's configuration from the second.
  WriteFile(lng_, kGerman);
  WriteFile(ini_, "[Common]\r\nParser config=N|N|1|Integer|1|3||||||%0D%0A\r\n");
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(Module().Language, "DE") << "the file's default language";
  EXPECT_TRUE(Module().LanguageApplied);
  EXPECT_EQ(Module().MsgBadLen, "Data array has an invalid number of columns %d (%d)") << "no entry: as built";
  EXPECT_EQ(LogOfAnEmptyExport(), (std::vector<std::string>{"\x02Vorlane. Keine Daten f\xFCr die Verarbeitung"}))
      << "translated, in the host's ANSI code page";

  testing::Params s;
  s.Text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1").Int("RESULT", 1);
  ASSERT_EQ(testing::Command(id_, s, "SET-STATE", plugin::RoleBit(VL_MTT_DATA_PARSER)), 0);
  host_.ClearMessages();
  testing::Params p;
  VlCallRec r = testing::Rec(id_, p.get(), plugin::RoleBit(VL_MTT_DATA_PARSER));
  // The same number as in the data source announced by the SET-STATE command before.
  r.DataSourceID = 7;
  char bytes[] = "abc\r";
  r.DataKind = VL_DATAKIND_BYTES;
  r.Data = bytes;
  // Three letters and the carriage return; the terminating zero of the array is not part of the
  // data.
  r.DataSize = 4;
  ProcessData(&r);
  auto sent = host_.CopyData();
  ASSERT_FALSE(sent.empty());
  // The translated pattern is filled in after the look-up. The detail put in place of %s has no
  // entry and stays English inside the German sentence.
  EXPECT_EQ(sent[0].bytes, "\x01Vorlane. Fehler beim Formatieren (N: 'abc' is not a valid integer value)");
}

TEST_F(TranslatorModuleTest, AnotherLanguageStartsFromTheOriginalWording) {
  WriteFile(lng_, kGerman);
  ASSERT_EQ(Load("DE"), 0);
  // A look-up that began with the German wording would find nothing, since entries are keyed by
  // the English text, and the German message would stay. The French result shows that the module
  // goes back to its built-in texts first.
  Language("FR");
  EXPECT_EQ(Module().MsgNoData, "Pas de donn\xE9" "es");
  Language("EN");
  EXPECT_EQ(Module().MsgNoData, "No data for processing");
  Language("DE");
  EXPECT_EQ(LogOfAnEmptyExport(), (std::vector<std::string>{"\x02Vorlane. Keine Daten f\xFCr die Verarbeitung"}));
}

TEST_F(TranslatorModuleTest, FormsAreTranslatedIntoTheCurrentLanguage) {
  WriteFile(lng_, kGerman);
  ASSERT_EQ(Load(), 0);
  Form form("frmRequest");
  auto& cancel = form.Create<Button>("btnCancel", &form);
  cancel.SetCaption("Cancel");
  Module().TranslateForm(form);
  EXPECT_EQ(cancel.Caption(), "Abbrechen");
  Language("FR");
  // A new form is needed because the caption of the first is German by now. With no French line
  // for "Cancel" the English stays, and the German of the earlier language does not come through.
  Form later("frmRequest");
  later.Create<Button>("btnCancel", &later).SetCaption("Cancel");
  Module().TranslateForm(later);
  EXPECT_EQ(later.Find("btnCancel")->GetString(prop::Caption), "Cancel") << "no French entry";
}

TEST_F(TranslatorModuleTest, WithoutALanguageFileNothingIsTranslated) {
  // The file was not written in this test, although its path was handed to the module. The
  // requested language is kept all the same, with an empty file name.
  ASSERT_EQ(Load("DE"), 0);
  EXPECT_EQ(Module().LanguageFile, "");
  EXPECT_EQ(Module().Language, "DE");
  Form form("frm");
  form.Create<Button>("btnCancel", &form).SetCaption("Cancel");
  Module().TranslateForm(form);
  EXPECT_EQ(form.Find("btnCancel")->GetString(prop::Caption), "Cancel");
  EXPECT_EQ(Module().MsgNoData, "No data for processing");
  // The timer starts when tables are loaded, and here there was nothing to load.
  EXPECT_FALSE(Module().Translator->ReleaseTimerRunning());
}

TEST_F(TranslatorModuleTest, SaveUntrWritesTheModulesTextsToTheNewFileWhenTheModuleGoes) {
  // The directive goes in front because it has to be among the first lines, where settings are
  // looked for.
  WriteFile(lng_, std::string("//saveuntr\n") + kGerman);
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(LogOfAnEmptyExport(), (std::vector<std::string>{"\x02Vorlane. No data for processing"}));
  Form form("frm");
  form.Create<Button>("btnHelp", &form).SetCaption("Help");
  Module().TranslateForm(form);
  // This reference would keep the module alive past Release, and the file is written only when the
  // module and its translator are destroyed.
  instance_.reset();
  testing::Release(id_);
  auto block = [](const std::string& text) { return "EN:>" + text + "\r\nDE:>\r\n\r\n"; };
  // The module's messages and the form's button end up in one sorted file. "No data for
  // processing" and the formatting error are absent, because the language file has entries for
  // them.
  EXPECT_EQ(ReadFile(lng_ + ".new"),
            "[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n" +
                block("An invalid regular expression %s [%s]. Please, use valid regexp syntax.") +
                block("Data array has an invalid number of columns %d (%d)") +
                block("Data have been processed successful") + block("Data have been processed with errors") +
                block("Error occurred while changing the configuration (%s)") +
                block("Error occurred while converting date/time string value '%s' with the template %s (%s)") +
                block("Help") + "\r\n")
      << "texts with a translation are not collected";
}

}  // namespace
}  // namespace vorlane::ui::forms
