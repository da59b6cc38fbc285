// The shipped language files against the texts the module shows: every
// translatable text of the module (its log lines, the options dialog with
// every page, the request dialog, the query prompt and Suggest's question) is gathered by the
// translator's own collect modes, reading a copy of each shipped file:
// "//saveuntr" leaves the texts the file has no translation for,
// "//saveunused" the entries nothing asked for.  Both must be empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "config/cfg_options.h"
#include "support/config_test_support.h"
#include "module/module_hosts.h"
#include "module/vorlane_module.h"
#include "ui/forms/translator.h"
#include "ui/forms/column_grid.h"
#include "ui/options/options_dialog.h"
#include "ui/options/page_filter.h"
#include "ui/options/proposal_dialog.h"
#include "ui/options/query_dialog.h"
#include "ui/options/request_dialog.h"

namespace vorlane::ui::options {
namespace {

namespace fs = std::filesystem;

struct Shipped {
  const char* file;
  const char* language;  // its default language
  uint8_t charset;       // the font character set its settings give
};
const Shipped kShipped[] = {
    {"vorlane_de.lng", "DE", 1},
    {"vorlane_fr.lng", "FR", 1},
    {"vorlane_ru.lng", "RU", 204},
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The module with `lng` as its language file, its texts translated, then
// every form it shows built and translated as the module builds them.
// Returns what the translator collected.
std::vector<std::string> WalkTheModule(const std::string& lng, const std::string& ini, ui::forms::TranslLanguageSettings* settings = nullptr) {
  VlCallRec rec;
  std::memset(&rec, 0, sizeof rec);
  rec.RecSize = sizeof rec;
  rec.InstanceID = 0x7A22;
  module::VorlaneModule module(&rec);
  module.IniFile = ini;
  module.UseLanguageFile(lng);
  module.ApplyLanguage();
  {
    module::PluginOptionsHost host(module);
    const std::vector<std::string> properties = config::DataSourcePropertyMap();
    const std::vector<std::string> captions = module::BuildCharCaptions();
    OptionsDialog dialog(host, properties, captions, 10);
    auto request = PrepareRequestDialog(dialog, [&](Form& f) { module.TranslateForm(f); });
    QueryDialog query;
    module.TranslateForm(query);
    ProposalDialog proposal;
    module.TranslateForm(proposal);
  }
  if (settings) *settings = module.Translator->Settings();
  std::vector<std::string> collected = module.Translator->Collected();
  // The dialog's caption is the module's name and version, no wording.
  std::erase(collected, module::PluginOptionsHost(module).Title());
  return collected;
}

std::string Listed(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += "\n    \"" + t + "\"";
  return out;
}

// The directive goes in front; the file's own settings stay within the
// first nineteen lines.
std::vector<std::string> Collect(const Shipped& s, const char* directive, ui::forms::TranslLanguageSettings* settings = nullptr) {
  testing::TempDir scratch;
  const fs::path copy = scratch / "vorlane.lng";
  std::ofstream(copy, std::ios::binary) << directive << "\r\n" << ReadAll(fs::path(VORLANE_SOURCE_DIR) / "lang" / s.file);
  return WalkTheModule(copy.string(), scratch / "vorlane.ini", settings);
}

TEST(ShippedLanguageFiles, TranslateEveryTextTheModuleShowsAndNothingElse) {
  for (const Shipped& s : kShipped) {
    ASSERT_TRUE(fs::exists(fs::path(VORLANE_SOURCE_DIR) / "lang" / s.file)) << s.file;
    ui::forms::TranslLanguageSettings settings;
    const std::vector<std::string> missing = Collect(s, "//saveuntr", &settings);
    EXPECT_TRUE(missing.empty()) << s.file << " has no translation for:" << Listed(missing);
    const std::vector<std::string> unused = Collect(s, "//saveunused");
    EXPECT_TRUE(unused.empty()) << s.file << " holds entries nothing uses:" << Listed(unused);
    EXPECT_TRUE(settings.utf8) << s.file;
    EXPECT_EQ(settings.charset, s.charset) << s.file;
  }
}

// The same empty file in each collect mode gives every text the module
// shows; a walk that missed a form would show here by a text it must hold.
TEST(ShippedLanguageFiles, TheWalkReachesEveryForm) {
  testing::TempDir scratch;
  const fs::path lng = scratch / "vorlane.lng";
  std::ofstream(lng, std::ios::binary) << "//saveuntr\r\n[Languages]\r\n$EN = English\r\n$XX = X\r\nDefault = XX\r\n\r\n";
  const std::vector<std::string> all = WalkTheModule(lng.string(), scratch / "vorlane.ini");
  for (const char* text : {"No data for processing",  // the module's log lines
                           "Requests", "Data packet", "Delete request", "Load && Save",  // frame, side bar, pages
                           "None|Fixed position|Delimited|Default value|Regular expression",  // the parser types
                           "No checksum", "CRC-16 Modbus",  // the checksum box's entries
                           "Settings proposed for the sample", "every frame ends with ETX",  // Suggest's question
                           "%s % of the packets begin with %s", "Yes", "No",
                           "Request options", "Input query"})  // the request dialog, the query prompt
    EXPECT_NE(std::find(all.begin(), all.end(), text), all.end()) << text;
}

// What the module fills into a translated text must survive the translation:
// the same printf fields in the same order, the same number of "|"-separated
// entries (the parser types are read by position).
TEST(ShippedLanguageFiles, TranslationsKeepFieldsAndListEntries) {
  static const std::regex kField("%-?[0-9.]*[sdufxX]");
  for (const Shipped& s : kShipped) {
    const std::string text = ReadAll(fs::path(VORLANE_SOURCE_DIR) / "lang" / s.file);
    std::string source;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("EN:>", 0) == 0) source = line.substr(4);
      if (line.rfind(std::string(s.language) + ":>", 0) != 0) continue;
      const std::string target = line.substr(4);
      auto fields = [](const std::string& t) {
        std::vector<std::string> out;
        for (std::sregex_iterator i(t.begin(), t.end(), kField), e; i != e; ++i) out.push_back(i->str());
        return out;
      };
      EXPECT_EQ(fields(target), fields(source)) << s.file << ": " << source << " -> " << target;
      EXPECT_EQ(std::count(target.begin(), target.end(), '|'), std::count(source.begin(), source.end(), '|'))
          << s.file << ": " << source << " -> " << target;
    }
  }
}

// The filter grid's drop-down entries are translated like captions; the
// stored rules name an entry by its position, so they read back the same,
// and a cell showing an entry before the translation shows its new wording.
TEST(ShippedLanguageFiles, FilterEntriesTranslatedKeepTheirPositions) {
  testing::TempDir scratch;
  VlCallRec rec;
  std::memset(&rec, 0, sizeof rec);
  rec.RecSize = sizeof rec;
  rec.InstanceID = 0x7A23;
  module::VorlaneModule module(&rec);
  module.IniFile = scratch / "vorlane.ini";
  module.UseLanguageFile((fs::path(VORLANE_SOURCE_DIR) / "lang" / "vorlane_de.lng").string());
  module::PluginOptionsHost host(module);
  const std::vector<std::string> properties = config::DataSourcePropertyMap();
  const std::vector<std::string> captions = module::BuildCharCaptions();
  OptionsDialog dialog(host, properties, captions, 10);
  ColumnGrid& grid = *dialog.Filter().Filters;
  FilterTextToGrid("1||1||T=||1\r\n2||0||E||0\r\n", grid);
  EXPECT_EQ(grid.Cell(0, 1), "Enth\xC3\xA4lt");
  EXPECT_EQ(grid.Cell(1, 1), "Reg. Ausdr.");
  EXPECT_EQ(grid.Cell(3, 1), "Auswerten");
  EXPECT_EQ(grid.Cell(0, 2), "Enth\xC3\xA4lt nicht");
  EXPECT_EQ(FilterTextFromGrid(grid), "1||1||T=||1\r\n2||0||E||0\r\n");

  ColumnGrid& shown = dialog.Create<ColumnGrid>("gridShown", dialog.Find<Page>("p_1_2"));
  shown.SetGridColumns({{"Action", 60, ColumnGrid::Editor::ComboList, {"Ignore", "Parse"}}});
  shown.AddRow();
  shown.SetCell(0, 1, "Parse");
  module.TranslateForm(dialog);
  EXPECT_EQ(shown.Cell(0, 0), "Aktion");
  EXPECT_EQ(shown.Cell(0, 1), "Auswerten");
  EXPECT_EQ(shown.ComboItems(0), (StringList{"Ignorieren", "Auswerten"}));
}

}  // namespace
}  // namespace vorlane::ui::options
