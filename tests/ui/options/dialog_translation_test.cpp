// The Characters translation page: a character's mode written into the map
// at once, the whole-range settings, the list of current translations, and
// reading maps back from the store.
#include <gtest/gtest.h>

#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

enum Mode { kKeep, kRemove, kReplaceChar, kReplaceString };

class TranslationPageTest : public DialogTest {
 protected:
  // page_ points at the dialog's own page, so the dialog is made first and page_ may be used only
  // while dialog_ lives.
  void SetUp() override {
    dialog_ = Make(11);
    page_ = &dialog_->Translation();
  }
  ui::forms::StringList Map(int i = 0) const { return page_->MapTransl[i]->Strings(); }
  // A line past the end reads as "<missing>", so a test can tell an absent line from one that is
  // there but empty.
  std::string MapLine(std::size_t n, int map = 0) const {
    ui::forms::StringList m = Map(map);
    return n < m.size() ? m[n] : "<missing>";
  }
  ui::forms::StringList Listed() const { return page_->lbTranslations->Items(); }
  // The character box's entries follow the codes from 0, so the code itself is the index to pick.
  void Select(int32_t code) { Pick(*page_->comboChar, code); }
  void Mode(int32_t mode) { Click(*page_->rgTransMode->Buttons().at(mode)); }

  std::unique_ptr<ui::options::OptionsDialog> dialog_;
  ui::options::TranslationPage* page_ = nullptr;
};

TEST_F(TranslationPageTest, ReplaceWithCharacterWithoutAChoiceTakesTheBlank) {
  Select(65);
  Mode(kReplaceChar);
  EXPECT_EQ(MapLine(68), "C32");
  EXPECT_EQ(Map().size(), 69u) << "padded with empty lines up to line 68";
  EXPECT_EQ(MapLine(3), "");
  EXPECT_EQ(page_->comboTransChar->ItemIndex(), 32);
  EXPECT_TRUE(page_->comboTransChar->Visible());
  EXPECT_FALSE(page_->edtTransStr->Visible());
  EXPECT_EQ(Listed(), (ui::forms::StringList{"ASCII 65 -> ASCII 32"}));
  Pick(*page_->comboTransChar, 97);
  EXPECT_EQ(MapLine(68), "C97");
  EXPECT_EQ(Listed(), (ui::forms::StringList{"ASCII 65 -> ASCII 97"}));
}

TEST_F(TranslationPageTest, EachModeWritesItsLine) {
  Select(9);
  Mode(kRemove);
  EXPECT_EQ(MapLine(12), "R");
  Mode(kReplaceString);
  EXPECT_TRUE(page_->edtTransStr->Visible());
  EXPECT_FALSE(page_->comboTransChar->Visible());
  EXPECT_EQ(page_->edtTransStr->Left(), page_->comboTransChar->Left()) << "at the character list's place";
  EXPECT_EQ(MapLine(12), "S");
  Type(*page_->edtTransStr, "#20#20");
  // Each edit rewrites the line as "S" plus the text as typed; "#20" is not turned into a blank.
  EXPECT_EQ(MapLine(12), "S#20#20");
  EXPECT_EQ(Listed(), (ui::forms::StringList{"ASCII 9 -> #20#20"}));
  Mode(kKeep);
  // Keep empties the line but leaves it in place, otherwise MapLine would give "<missing>".
  EXPECT_EQ(MapLine(12), "");
  EXPECT_TRUE(Listed().empty());
}

TEST_F(TranslationPageTest, RangeSettingsHideTheTranslationsTheyCover) {
  Select(9);
  Mode(kRemove);
  Select(200);
  Mode(kRemove);
  Select(65);
  Mode(kRemove);
  Click(*page_->chkRemoveBelow32);
  EXPECT_EQ(MapLine(0), "Y");
  // The characters were set in the order 9, 200, 65, yet they are listed by code, after the range
  // entries. Code 9 is below 32 and drops out.
  EXPECT_EQ(Listed(), (ui::forms::StringList{"Remove all below ASCII 32", "ASCII 65 -> Remove character",
                                      "ASCII 200 -> Remove character"}));
  Click(*page_->chkRemoveAbove127);
  Click(*page_->rgCharReg->Buttons().at(1));
  EXPECT_EQ(MapLine(1), "Y");
  EXPECT_EQ(MapLine(2), "1");
  // Code 200 is above 127 and goes too, while 65 lies in neither range. The case setting hides no
  // character.
  EXPECT_EQ(Listed(), (ui::forms::StringList{"Remove all below ASCII 32", "Remove all above ASCII 127",
                                      "Convert all characters: Uppercase", "ASCII 65 -> Remove character"}));
  EXPECT_EQ(MapLine(12), "R") << "the covered lines stay in the map";
  EXPECT_EQ(MapLine(203), "R");
  Click(*page_->chkRemoveBelow32);
  EXPECT_EQ(MapLine(0), "N");
  EXPECT_EQ(Listed(), (ui::forms::StringList{"Remove all above ASCII 127", "Convert all characters: Uppercase",
                                      "ASCII 9 -> Remove character", "ASCII 65 -> Remove character"}));
}

TEST_F(TranslationPageTest, ARangeSettingOnAnEmptyMapPadsOnlyToItsLine) {
  Pick(*page_->comboTransDirection, 1);
  EXPECT_EQ(Map(1).size(), 4u) << "showing character 0 pads to its line";
  Click(*page_->btnClearTransl);
  EXPECT_TRUE(Map(1).empty());
  Click(*page_->rgCharReg->Buttons().at(2));
  EXPECT_EQ(Map(1), (ui::forms::StringList{"", "", "2"}));
  EXPECT_TRUE(Map(0).size() <= 4u) << "the other maps are untouched";
}

TEST_F(TranslationPageTest, ClickingAListedCharacterSelectsIt) {
  for (int32_t code : {9, 200}) {
    Select(code);
    Mode(kRemove);
  }
  // Moving to 65 makes sure the picks below really have to change the selection; 200 would still
  // be selected otherwise.
  Select(65);
  for (int32_t code : {9, 200}) {
    ui::forms::StringList items = Listed();
    auto it = std::find(items.begin(), items.end(), "ASCII " + std::to_string(code) + " -> Remove character");
    ASSERT_NE(it, items.end());
    Pick(*page_->lbTranslations, static_cast<int32_t>(it - items.begin()));
    EXPECT_EQ(page_->comboChar->ItemIndex(), code);
    EXPECT_EQ(page_->rgTransMode->ItemIndex(), kRemove);
  }
  Click(*page_->chkRemoveBelow32);
  Pick(*page_->lbTranslations, 0);  // "Remove all below ASCII 32" names no character
  // 200 is left from the loop's last pass, so the range entry changed nothing.
  EXPECT_EQ(page_->comboChar->ItemIndex(), 200);
}

TEST_F(TranslationPageTest, EachMapKeepsItsOwnLinesAndTheChoiceIsRemembered) {
  Select(66);
  Mode(kRemove);
  Pick(*page_->comboTransDirection, 2);
  EXPECT_EQ(page_->comboTransDirection->Tag(), 2);
  EXPECT_EQ(page_->comboChar->Tag(), 66);
  EXPECT_EQ(page_->rgTransMode->ItemIndex(), kKeep) << "map 2 has no line for code 66";
  EXPECT_EQ(MapLine(69, 0), "R");
  EXPECT_EQ(MapLine(69, 2), "");
  Pick(*page_->comboTransDirection, 0);
  EXPECT_EQ(page_->rgTransMode->ItemIndex(), kRemove);
}

TEST(TranslationMapLines, ShownAsTheirMode) {
  struct Case {
    const char* line;
    int32_t mode;
    int32_t replacement;  // comboTransChar's selection
    const char* text;     // edtTransStr
    const char* listed;   // the entry of code 65, "" for none
  };
  // A "C" line without a number selects nothing and is not listed, while "C300" is listed although
  // no entry gets selected for it. "S" alone still counts as a replacement, by an empty text. "R"
  // must be the whole line: "RR" is read as keep.
  const Case cases[] = {
      {"R", kRemove, -1, "", "ASCII 65 -> Remove character"},
      {"C66", kReplaceChar, 66, "", "ASCII 65 -> ASCII 66"},
      {"Cxy", kReplaceChar, -1, "", ""},
      {"C300", kReplaceChar, -1, "", "ASCII 65 -> ASCII 300"},
      {"S#0Dab", kReplaceString, -1, "#0Dab", "ASCII 65 -> #0Dab"},
      {"S", kReplaceString, -1, "", "ASCII 65 -> "},
      {"RR", kKeep, -1, "", ""},
      {"x", kKeep, -1, "", ""},
      {"", kKeep, -1, "", ""},
  };
  for (const Case& c : cases) {
    RegistrySandbox sandbox;
    VlCallRec rec = Rec(NewInstanceId());
    plugin::ModuleBase module(&rec);
    module.IniFile = sandbox.File("t.ini");
    std::string map = "%0D%0A%0D%0A%0D%0A";
    for (int i = 3; i < 68; ++i) map += "%0D%0A";
    WriteFile(module.IniFile, "[Translation]\r\nCharacter=65\r\nMap0=" + map + std::string(c.line) + "%0D%0A\r\n");
    vorlane::module::PluginOptionsHost host(module);
    ui::options::OptionsDialog d(host, config::DataSourcePropertyMap(), vorlane::module::BuildCharCaptions(), 11);
    ui::options::TranslationPage& p = d.Translation();
    EXPECT_EQ(p.comboChar->ItemIndex(), 65) << c.line;
    EXPECT_EQ(p.rgTransMode->ItemIndex(), c.mode) << c.line;
    EXPECT_EQ(p.comboTransChar->ItemIndex(), c.replacement) << c.line;
    EXPECT_EQ(p.edtTransStr->Text(), c.text) << c.line;
    ui::forms::StringList listed = p.lbTranslations->Items();
    // The range lines are empty and only code 65 has a text, so its entry, if there is one, comes
    // first.
    EXPECT_EQ(listed.empty() ? "" : listed[0], c.listed) << c.line;
    EXPECT_EQ(p.MapTransl[0]->Strings().at(68), c.line) << "showing a line does not rewrite it";
  }
}

TEST(TranslationMapLines, CaseConversionLine) {
  // A line that is not wholly a number gives 0, as "1x" shows. 7 is held to the last button, 2,
  // but -1 comes through as it is.
  const std::pair<const char*, int32_t> cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"2", 2},
                                                   {"7", 2}, {"-1", -1}, {"abc", 0}, {"1x", 0}};
  for (const auto& [line, index] : cases) {
    RegistrySandbox sandbox;
    VlCallRec rec = Rec(NewInstanceId());
    plugin::ModuleBase module(&rec);
    module.IniFile = sandbox.File("t.ini");
    WriteFile(module.IniFile, std::string("[Translation]\r\nMap0=N%0D%0AN%0D%0A") + line + "%0D%0A\r\n");
    vorlane::module::PluginOptionsHost host(module);
    ui::options::OptionsDialog d(host, config::DataSourcePropertyMap(), vorlane::module::BuildCharCaptions(), 11);
    EXPECT_EQ(d.Translation().rgCharReg->ItemIndex(), index) << line;
  }
}

TEST_F(DialogTest, MapsAndChoicesGoThroughTheStore) {
  Run([](ui::options::OptionsDialog& d) {
    ui::options::TranslationPage& p = d.Translation();
    Pick(*p.comboTransDirection, 2);
    Pick(*p.comboChar, 1);
    Click(*p.rgTransMode->Buttons().at(kReplaceString));
    Type(*p.edtTransStr, " a+b ");
    Click(*d.btnOK);
  });
  EXPECT_EQ(Stored("Translation", "Type"), "2");
  EXPECT_EQ(Stored("Translation", "Character"), "1");
  EXPECT_EQ(Stored("Translation", "Map2"), "%0D%0A%0D%0A%0D%0A%0D%0AS a%2Bb %0D%0A");
  auto d = Make(11);
  ui::options::TranslationPage& p = d->Translation();
  EXPECT_EQ(p.comboTransDirection->ItemIndex(), 2);
  EXPECT_EQ(p.comboChar->ItemIndex(), 1);
  EXPECT_EQ(p.rgTransMode->ItemIndex(), kReplaceString);
  EXPECT_EQ(p.edtTransStr->Text(), " a+b ");
  config::DataSourceSettings cfg;
  module_.LoadSettings(&properties_, &cfg);
  // The settings loader must decode the stored text to the same five lines that the dialog wrote.
  EXPECT_EQ(cfg.MapTransl2_Strings.Lines, (std::vector<std::string>{"", "", "", "", "S a+b "}));
}

}  // namespace
}  // namespace vorlane::testing
