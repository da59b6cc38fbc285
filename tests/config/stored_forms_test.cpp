// The stored forms of the data-source configuration, byte for byte: a save
// of the defaults and a save of every property moved off its default, to
// INI files and to the file-backed registry, against golden files.  The
// INI keys and registry values are what installed hosts already hold, so
// any change to a key, a kind, a default or a text form shows here.
//
// To regenerate the goldens after a deliberate change of a stored form:
//   VORLANE_UPDATE_GOLDEN=1 build/native/tests/vorlane_config_tests --gtest_filter='StoredForms*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/cfg_options.h"
#include "config/settings_store.h"
#include "support/config_test_support.h"

namespace vorlane::testing {
namespace {

using namespace config;

const std::string kGoldenDir = std::string(VORLANE_SOURCE_DIR) + "/tests/config/golden/";

// Each property gets a value unlike its default that exercises its stored
// form: blanks at the ends, "%" and "+", control characters, line breaks,
// fractions, exponents, negative numbers.
void MoveEveryPropertyOffItsDefault(DataSourceSettings& c) {
  c.Left = -12;
  c.Top = 2147483647;
  c.Height = 0;
  c.Width = 1024;
  c.OpenDialog_FileName = "C:\\Data\\In put\\weather.bnd";
  c.OpenDialog_FilterIndex = 2;
  c.SaveDialog_FileName = "  two leading, one trailing ";
  c.SaveDialog_FilterIndex = -3;
  c.Param_Hint = "TEMP|1|;|1\r\nHUM|2|;|1\r\nTIME|3|;|7\r\n";
  c.spIntBetween_Value = 250.5;
  c.Requests_Hint = "1|0|1000|#02Q%+#03\r\n2|1|0|\t tab\r\n";
  c.BegSign_Text = "#02";
  c.chkBegSignRE_Checked = true;
  c.EndSign_Text = "\\r\\n$";
  c.chkEndSignRE_Checked = true;
  c.chkParseFull_Checked = true;
  c.LenSign_Value = 12;
  c.spMinInt_Value = 0.000125;
  c.CharToDelete_Text = "%+ ";
  c.LeftTrim_Checked = true;
  c.RightTrim_Checked = true;
  c.FmtDate_Text = "YYYY-MM-DD";
  c.FmtTime_Text = "HH:NN";
  c.FmtDateTime_Text = "";
  c.chkUseNowTime_Checked = true;
  c.chkUseNowDate_Checked = true;
  c.spLocaleID_Value = 1031;
  c.Filters_Hint = "TEMP|>|-40\r\nHUM|<=|100\r\n";
  c.rbSplitSignCharacters_Checked = false;
  c.rbSplitTime_Checked = true;
  c.spSplitTimeout_Value = 1e20;
  c.spSignTimeout_Value = -0.5;
  c.chkRestartAtSign_Checked = true;
  c.spMaxLen_Value = 82;
  c.spMinLen_Value = 6.25;
  c.comboChecksum_Text = config::PacketChecksum::CRC16CCITT;
  c.spTrailerLen_Value = 2.5;
  c.comboChecksumPlace_Text = config::ChecksumPlace::Trailer;
  c.MapTransl0_Strings.SetText("#0D=#0A\r\nA=B");
  c.MapTransl1_Strings.SetText(" x \r\n\r\n%%");
  c.MapTransl2_Strings.SetText("+");
  c.comboTransDirection_Tag = 2;
  c.comboChar_Tag = 13;
}

// Fails naming every stored property left at its default, so a property
// added later cannot slip past the goldens.
void ExpectEveryPropertyMoved(const DataSourceSettings& moved) {
  DataSourceSettings fresh;
  for (const PropertyInfo& p : moved.Properties()) {
    if (p.name == "Name" || p.name == "Tag") continue;  // published, never stored
    bool same = false;
    switch (p.kind) {
      case TypeKind::Integer:
      case TypeKind::Enumeration:
        same = p.getOrdinal(moved) == p.getOrdinal(fresh);
        break;
      case TypeKind::Float:
        same = p.getFloat(moved) == p.getFloat(fresh);
        break;
      case TypeKind::Class:
        same = dynamic_cast<LineList*>(p.getObject(moved))->Lines ==
               dynamic_cast<LineList*>(p.getObject(fresh))->Lines;
        break;
      default:
        same = p.getString(moved) == p.getString(fresh);
    }
    EXPECT_FALSE(same) << p.name << " is still at its default";
  }
}

// The file-backed registry as one text: every key's values file, in path
// order, after a line naming it (the hives' lock files are no stored form).
std::string DumpTree(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() == ".values") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::string out;
  for (const auto& f : files) {
    out += "== " + std::filesystem::relative(f, dir).generic_string() + "\n";
    out += ReadFile(f.string());
  }
  return out;
}

void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = kGoldenDir + name;
  if (std::getenv("VORLANE_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(kGoldenDir);
    WriteFile(path, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(actual, ReadFile(path)) << "stored form differs from " << path;
}

SettingsStore Store(const std::string& ini, const std::string& prefix) {
  SettingsStore reg;
  reg.RegistryPath = "\\Software\\Vorlane\\Golden\\";
  reg.INIFile = ini;
  reg.INIFileSectionPrefix = prefix;
  reg.Components = DataSourcePropertyMap();
  return reg;
}

struct Case {
  const char* golden;  // file name stem
  bool moved;          // every property off its default, or the defaults
  const char* prefix;  // INI section prefix
  const char* separator;
};

class StoredForms : public ::testing::TestWithParam<Case> {};

TEST_P(StoredForms, IniFileAndRegistryMatchTheirGoldens) {
  const Case& c = GetParam();
  RegistrySandbox sandbox;
  MessageBoxCapture boxes;
  ScopedEnv separator("VORLANE_DECIMAL_SEPARATOR", std::string(c.separator));
  DataSourceSettings cfg;
  if (c.moved) {
    MoveEveryPropertyOffItsDefault(cfg);
    ExpectEveryPropertyMoved(cfg);
  }

  std::string ini = sandbox.File("settings.ini");
  ASSERT_TRUE(Store(ini, c.prefix).WriteProperties(&cfg));
  ExpectGolden(std::string(c.golden) + ".ini", ReadFile(ini));

  ASSERT_TRUE(Store("", c.prefix).WriteProperties(&cfg));
  ExpectGolden(std::string(c.golden) + ".reg", DumpTree(sandbox.File("registry")));
  EXPECT_TRUE(boxes.Texts().empty());

  // What was stored loads back to the same configuration.
  DataSourceSettings fromIni, fromRegistry;
  ASSERT_TRUE(Store(ini, c.prefix).ReadProperties(&fromIni));
  std::filesystem::remove(ini);
  ASSERT_TRUE(Store(ini, c.prefix).ReadProperties(&fromRegistry));
  for (const DataSourceSettings* back : {&fromIni, &fromRegistry}) {
    EXPECT_EQ(back->Top, cfg.Top);
    EXPECT_EQ(back->spSplitTimeout_Value, cfg.spSplitTimeout_Value);
    EXPECT_EQ(back->SaveDialog_FileName, cfg.SaveDialog_FileName);
    EXPECT_EQ(back->Requests_Hint, cfg.Requests_Hint);
    EXPECT_EQ(back->MapTransl1_Strings.Lines, cfg.MapTransl1_Strings.Lines);
    EXPECT_EQ(back->rbSplitTime_Checked, cfg.rbSplitTime_Checked);
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, StoredForms,
                         ::testing::Values(Case{"defaults", false, "", "."},
                                           Case{"every_property", true, "", "."},
                                           Case{"every_property_prefixed_comma", true, "Port1", ","}),
                         [](const ::testing::TestParamInfo<Case>& saved) { return std::string(saved.param.golden); });

}  // namespace
}  // namespace vorlane::testing
