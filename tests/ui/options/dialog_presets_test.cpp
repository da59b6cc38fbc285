// Presets: the "Load & Save" menu lists the INI files of the module's
// folder once per dialog; a preset saved and loaded again gives back every
// mapped value of the dialog; the module's settings location is put back
// after every operation and its settings change only by OK.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ui/options/page_items.h"
#include "ui/options/page_requests.h"
#include "ui/options/presets.h"
#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

using Entries = std::vector<std::string>;
using Snapshot = std::map<std::string, ui::forms::PropertyValue>;

// Points the module at an empty preset folder in the sandbox and answers the popup menu by
// caption, so a test picks an entry without a real menu. Menu() presses the button, Values() takes
// the snapshot that tests compare, and Fill() gives a dialog values that can be told from the
// initial ones.
class PresetTest : public DialogTest {
 protected:
  PresetTest() {
    std::filesystem::create_directories(folder_);
    module_.ModulePath = folder_;
    platform::SetMenuResponder([this](const platform::MenuRequest& r) {
      // Kept before an answer is chosen, because Menu() reads the captions from here even when
      // nothing is picked.
      menus_.push_back(r);
      // The answer is the index of the first entry with the wanted caption, and -1 when there is
      // none. Picking "Load preset" from "Scale", "Load preset", "-", "Save preset" answers 1.
      for (std::size_t i = 0; i < r.entries.size(); ++i)
        if (r.entries[i].caption == choose_) return static_cast<int32_t>(i);
      return -1;
    });
  }
  // The responder captures this fixture, so it has to be taken out before the members it writes to
  // are gone.
  ~PresetTest() override { platform::SetMenuResponder(nullptr); }

  // Opens the "Load & Save" menu and picks the entry of that caption
  // (none when empty); the captions shown.
  Entries Menu(ui::options::OptionsDialog& d, const std::string& choose = {}) {
    // Must be set before the click: the responder runs inside it, and menus_.back() below relies
    // on the click having opened a menu.
    choose_ = choose;
    Click(*d.btnPreset);
    Entries shown;
    for (const auto& e : menus_.back().entries) shown.push_back(e.caption);
    return shown;
  }
  // Every mapped value of the dialog, the carriers written from their controls.
  Snapshot Values(ui::options::OptionsDialog& d) {
    // Comes before the loop because GetPath reads the properties as they stand; an edit not yet
    // carried over would be missing from the snapshot.
    d.WriteCarriers();
    Snapshot values;
    for (const std::string& line : properties_) {
      // A mapping line is a property path up to the first comma, perhaps indented; lines without a
      // comma and those starting with a semicolon are skipped. With two leading spaces before
      // "BegSign.Text," start is 2 and comma is 14, which gives the 12 characters of the path.
      std::size_t comma = line.find(',');
      std::size_t start = line.find_first_not_of(' ');
      if (comma == std::string::npos || start == std::string::npos || line[start] == ';') continue;
      const std::string path = line.substr(start, comma - start);
      values[path] = ui::forms::GetPath(d, path);
    }
    return values;
  }
  // A value other than the initial one on every page.
  static void Fill(ui::options::OptionsDialog& d) {
    d.SetBounds(30, 40, 520, 560);
    d.OpenDialog->SetFileName("in.bnd");
    d.OpenDialog->SetFilterIndex(2);
    d.SaveDialog->SetFileName("out.flt");
    d.SaveDialog->SetFilterIndex(3);
    d.Items().ItemTextToTree("Temperature|TEMP|2|Float|||;|3||||\r\n");
    // The leading 1 or 0 of a request line is its check mark, so the first row ends up checked and
    // the second not.
    ui::options::RequestTextToList("1|#01#03|EVERY-2-1,TIMEOUT-500\r\n0|#1B|ONCE\r\n", *d.RequestPage().Requests);
    ui::options::FilterTextToGrid("1||0||ERR||0\r\n", *d.Filter().Filters);
    const std::pair<const char*, ui::forms::PropertyValue> values[] = {
        {"spIntBetween.Value", 250.0}, {"BegSign.Text", std::string("#02")}, {"chkBegSignRE.Checked", true},
        {"EndSign.Text", std::string("#03")}, {"chkEndSignRE.Checked", true}, {"chkParseFull.Checked", true},
        {"LenSign.Value", 12.0}, {"spMinInt.Value", 100.0}, {"CharToDelete.Text", std::string("#0A")},
        {"LeftTrim.Checked", true}, {"RightTrim.Checked", true}, {"FmtDate.Text", std::string("YYYY-MM-DD")},
        {"FmtTime.Text", std::string("HH:NN")}, {"FmtDateTime.Text", std::string("YYYY-MM-DD HH:NN")},
        {"chkUseNowTime.Checked", true}, {"chkUseNowDate.Checked", true}, {"spLocaleID.Value", 1031.0},
        {"rbSplitTime.Checked", true}, {"spSplitTimeout.Value", 750.0}, {"spSignTimeout.Value", 3000.0},
        {"chkRestartAtSign.Checked", true}, {"spMaxLen.Value", 82.0}, {"spMinLen.Value", 6.0},
        {"comboChecksum.Text", std::string("LRC")}, {"spTrailerLen.Value", 2.0},
        {"comboChecksumPlace.Text", std::string("Trailer")},
        {"MapTransl0.Strings", ui::forms::StringList{"Y", "", "1"}}, {"MapTransl1.Strings", ui::forms::StringList{"", "Y"}},
        {"MapTransl2.Strings", ui::forms::StringList{"", "", "2", "R"}}, {"comboTransDirection.Tag", int32_t{2}},
        {"comboChar.Tag", int32_t{65}},
    };
    // A failed ASSERT leaves only Fill, not the calling test, so the path in the message is what
    // tells which value was refused.
    for (const auto& [path, value] : values) ASSERT_TRUE(ui::forms::SetPath(d, path, value)) << path;
    d.Translation().ShowRemembered();  // as a loaded dialog shows its maps
  }
  // Checks the file dialogs' filters along with the location, because a preset operation shows its
  // own filter in the same two dialogs and has to put the options filter back. The INI file is a
  // parameter since one test runs the module on the registry.
  void ExpectLocationRestored(ui::options::OptionsDialog& d, const std::string& iniFile) {
    EXPECT_EQ(module_.IniFile, iniFile);
    EXPECT_EQ(module_.INISectionPrefix, "Instance7");
    EXPECT_EQ(d.OpenDialog->Filter(), ui::options::kOptionsFileFilter);
    EXPECT_EQ(d.SaveDialog->Filter(), ui::options::kOptionsFileFilter);
  }

  // Keeps its trailing slash: the tests append file names to it directly, and the menu's hints are
  // compared with the same joined text.
  std::string folder_ = sandbox_.File("module/");
  std::string choose_;
  std::vector<platform::MenuRequest> menus_;
};

// The first opening finds no files and the second finds three, so an empty listing is not held on
// to; once entries are there, later openings reuse them.
TEST_F(PresetTest, TheMenuListsTheFoldersIniFilesSortedOncePerDialog) {
  auto d = Make();
  const Entries fixed = {"Load preset", "-", "Save preset"};
  EXPECT_EQ(Menu(*d), fixed) << "no presets yet; the filter item is never shown";
  // Of these, three count: the extension matches in either case and the sort ignores case, while
  // the dot file, the other extension and the .bak copy stay out. The directory made next has a
  // matching name and must stay out too.
  for (const char* name : {"b.ini", "A.ini", "c.INI", ".hidden.ini", "notes.txt", "b.ini.bak"}) WriteFile(folder_ + name, "");
  std::filesystem::create_directories(folder_ + "folder.ini");
  EXPECT_EQ(Menu(*d), (Entries{"A", "b", "c", "Load preset", "-", "Save preset"}));
  EXPECT_EQ(Menu(*d), (Entries{"A", "b", "c", "Load preset", "-", "Save preset"})) << "listed once";
  // Seven items against six captions shown: the extra one is the filter item, which exists only to
  // carry the file dialog's filter text in its caption.
  std::vector<ui::forms::MenuItem*> items = d->popupPreset->Items();
  ASSERT_EQ(items.size(), 7u);
  // The caption drops the extension, so the hint is what holds the full path, with the extension
  // in the file's own case.
  EXPECT_EQ(items[1]->Hint(), folder_ + "b.ini");
  EXPECT_EQ(items[2]->Hint(), folder_ + "c.INI");
  for (int i : {0, 1, 2}) EXPECT_EQ(items[i]->Tag(), ui::options::PresetMenu::kEntryTag);
  EXPECT_EQ(d->Presets().pmLoadPreset->Tag(), ui::options::PresetMenu::kLoadTag);
  EXPECT_EQ(d->Presets().pmSavePreset->Tag(), ui::options::PresetMenu::kSaveTag);
  EXPECT_EQ(d->Presets().pmPresetFilter->Caption(), "Presets (*.ini)|*.ini");

  WriteFile(folder_ + "new.ini", "");
  EXPECT_EQ(Menu(*d).size(), 6u) << "a file saved meanwhile waits for the next dialog";
  EXPECT_EQ(Menu(*Make()), (Entries{"A", "b", "c", "new", "Load preset", "-", "Save preset"}));
}

TEST_F(PresetTest, ASavedPresetLoadedAgainRestoresEveryMappedValue) {
  // Taken from a dialog of its own, so that filling the source cannot touch the values it is
  // compared with.
  const Snapshot initial = Values(*Make());
  auto source = Make();
  Fill(*source);
  const Snapshot filled = Values(*source);
  // Guards the completeness of Fill: a property added to the mapping but not filled there still
  // equals its initial value and fails here, instead of passing the round trip unnoticed.
  for (const auto& [path, value] : filled) EXPECT_NE(value, initial.at(path)) << path << " must differ to show it is carried";

  FileAnswers files;
  files.file = folder_ + "Scale.ini";
  Menu(*source, "Save preset");
  ASSERT_EQ(files.asked.size(), 1u);
  EXPECT_TRUE(files.asked[0].save);
  EXPECT_EQ(files.asked[0].filter, "Presets (*.ini)|*.ini");
  EXPECT_EQ(files.asked[0].filterIndex, 1);
  EXPECT_EQ(files.asked[0].defaultExt, "ini");
  EXPECT_EQ(files.asked[0].initialDir, folder_);
  ExpectLocationRestored(*source, ini_);
  EXPECT_FALSE(std::filesystem::exists(ini_)) << "a preset save leaves the module's settings alone";
  // The save dialog's memory goes into the preset as the save left it.
  Snapshot saved = filled;
  // Fill had set out.flt and filter 3; the save replaces them with the chosen file and filter 1,
  // while the open dialog keeps in.bnd and 2.
  saved["SaveDialog.FileName"] = files.file;
  saved["SaveDialog.FilterIndex"] = int32_t{1};
  EXPECT_EQ(Values(*source), saved);

  // The preset has no section prefix: Common and Translation only.
  config::IniFile preset;
  preset.Parse(ReadFile(files.file));
  EXPECT_EQ(preset.Sections(), (std::vector<std::string>{"Common", "Translation"}));
  std::string v;
  EXPECT_TRUE(preset.Read("Common", "Requests", v));
  // Line breaks are stored as %0D%0A, so a text of several lines fits into one INI value.
  EXPECT_EQ(v, "1|#01#03|EVERY-2-1,TIMEOUT-500%0D%0A0|#1B|ONCE%0D%0A");
  EXPECT_TRUE(preset.Read("Translation", "Map1", v));
  // Map 1 was filled with an empty line and "Y"; each line is followed by a break, which gives
  // break, Y, break.
  EXPECT_EQ(v, "%0D%0AY%0D%0A");

  // Loaded through its menu entry and through "Load preset" and the file dialog.
  for (const char* way : {"Scale", "Load preset"}) {
    SCOPED_TRACE(way);
    auto target = Make();
    // Bounds unlike the 30, 40, 520, 560 of Fill, so the comparison below shows that the load
    // moves the dialog.
    target->SetBounds(10, 10, 600, 500);
    // The answers object serves both rounds, and the count below must cover this round alone: one
    // question for "Load preset", none for the menu entry.
    files.asked.clear();
    Menu(*target, way);
    // Holds for "Load preset" as well: the loaded values replace the file name the open dialog has
    // just been given, so it reads in.bnd again.
    EXPECT_EQ(Values(*target), saved);
    EXPECT_EQ(files.asked.size(), std::string(way) == "Load preset" ? 1u : 0u);
    if (!files.asked.empty()) {
      EXPECT_FALSE(files.asked[0].save);
    }
    EXPECT_EQ(target->RequestPage().Requests->Rows(),
              (std::vector<ui::forms::ListView::Row>{{{"#01#03", "EVERY-2-1,TIMEOUT-500"}, true}, {{"#1B", "ONCE"}, false}}));
    EXPECT_EQ(target->Filter().Filters->Cell(2, 1), "ERR");
    EXPECT_EQ(target->Items().ItemCount(), 1);
    EXPECT_EQ(target->Items().ItemTextFromTree(), source->Items().ItemTextFromTree());
    EXPECT_EQ(target->Translation().comboTransDirection->ItemIndex(), 2) << "the preset's map is shown";
    EXPECT_EQ(target->Translation().comboChar->ItemIndex(), 65);
    EXPECT_EQ(target->Translation().MapShown().Name(), "MapTransl2");
    ExpectLocationRestored(*target, ini_);
  }

  // A cancelled file dialog changes nothing.
  auto untouched = Make();
  // An empty answer stands for the user cancelling the file dialog.
  files.file.clear();
  Menu(*untouched, "Load preset");
  EXPECT_EQ(Values(*untouched), initial);
  ExpectLocationRestored(*untouched, ini_);
}

TEST_F(PresetTest, LoadingAPresetLeavesAModuleOnTheRegistryThere) {
  module_.IniFile.clear();
  // The slashes at both ends are not part of the key: OK stores under the same path without them,
  // as the lookup below shows.
  module_.RegistryPath = "\\Software\\Vorlane\\Presets\\";
  const std::string presetText = "[Common]\r\nStart string=#05\r\nRequests=1|PING|PORT-OPEN%0D%0A\r\n";
  WriteFile(folder_ + "serial.ini", presetText);
  EXPECT_EQ(Run([&](ui::options::OptionsDialog& d) {
              Menu(d, "serial");
              EXPECT_EQ(d.Packet().BegSign->Text(), "#05") << "read from the preset file";
              EXPECT_EQ(d.RequestPage().Requests->Caption(0), "PING");
              ExpectLocationRestored(d, "");
              Click(*d.btnOK);
            }),
            ui::forms::mrOk);
  auto stored = RegValue(platform::RegistryHive::LocalMachine, "Software\\Vorlane\\Presets", "Start string");
  ASSERT_TRUE(stored.has_value()) << "OK saved to the registry";
  EXPECT_EQ(stored->data, "#05");
  EXPECT_EQ(ReadFile(folder_ + "serial.ini"), presetText) << "the preset file was only read";
  // The module was on the registry before the load, so OK must not bring an INI file into being
  // either.
  EXPECT_FALSE(std::filesystem::exists(ini_));
}

TEST_F(PresetTest, AMissingPresetFileLoadsNothingRatherThanTheRegistry) {
  module_.RegistryPath = "\\Software\\Vorlane\\Elsewhere\\";
  // A decoy: if the load fell back to the registry when the file is missing, this start string
  // would turn up in the dialog.
  SetRegValue(platform::RegistryHive::LocalMachine, "Software\\Vorlane\\Elsewhere", "Start string",
              platform::RegistryValue::Text("#0R"));
  WriteFile(folder_ + "gone.ini", "[Common]\r\nStart string=#05\r\n");
  Store("[Instance7.Common]\r\n");  // the module's own file is there, so the registry is not read
  auto d = Make();
  ASSERT_EQ(d->Packet().BegSign->Text(), "");
  Menu(*d);  // listed while it exists
  std::filesystem::remove(folder_ + "gone.ini");
  FileAnswers files;
  MessageAnswers answers;
  const Snapshot before = Values(*d);
  for (const char* way : {"gone", "Load preset"}) {
    SCOPED_TRACE(way);
    files.file = folder_ + "gone.ini";
    Menu(*d, way);
    // Starts from the first snapshot in each round. The menu entry goes first because "Load
    // preset" leaves its choice in the open dialog, which a later round would still see.
    Snapshot expected = before;
    if (std::string(way) == "Load preset") {  // the open dialog remembers its choice
      expected["OpenDialog.FileName"] = files.file;
      expected["OpenDialog.FilterIndex"] = int32_t{1};
    }
    EXPECT_EQ(Values(*d), expected);
    EXPECT_EQ(d->Packet().BegSign->Text(), "");
    ASSERT_FALSE(answers.asked.empty());
    // The newest message is the one of this round, as answers collects over both.
    EXPECT_EQ(answers.asked.back().text, "Cannot open file \"" + folder_ + "gone.ini\".");
    ExpectLocationRestored(*d, ini_);
  }
}

TEST_F(PresetTest, LoadAndCancelKeepTheModulesSettings) {
  Store("[Instance7.Common]\r\nStart string=#07\r\nRequests=1|A|ONCE%0D%0A\r\n");
  // The whole file can be compared only while the dialog is open; Cancel then writes the bounds,
  // so the checks after it look at single values.
  const std::string before = ReadFile(ini_);
  WriteFile(folder_ + "other.ini", "[Common]\r\nStart string=#05\r\nRequests=0|B|ONCE%0D%0A\r\nLeft=55\r\n");
  EXPECT_EQ(Run([&](ui::options::OptionsDialog& d) {
              Menu(d, "other");
              EXPECT_EQ(d.Packet().BegSign->Text(), "#05");
              EXPECT_EQ(d.Left(), 55);
              EXPECT_EQ(ReadFile(ini_), before) << "nothing is written before the dialog closes";
              Click(*d.btnCancel);
            }),
            ui::forms::mrCancel);
  EXPECT_EQ(Stored("Common", "Start string"), "#07");
  EXPECT_EQ(Stored("Common", "Requests"), "1|A|ONCE%0D%0A");
  EXPECT_EQ(Stored("Common", "Left"), "55") << "Cancel keeps the bounds shown, the preset's";
  EXPECT_EQ(Stored("Common", "Open files dir"), std::nullopt);
}

}  // namespace
}  // namespace vorlane::testing
