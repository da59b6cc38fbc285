// The settings store over the file-backed registry and INI files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "base/text.h"
#include "config/cfg_options.h"
#include "config/ini_file.h"
#include "config/settings_store.h"
#include "support/config_test_support.h"

namespace vorlane::testing {
namespace {

using namespace config;
using platform::RegistryHive;
using platform::RegistryValue;

// Nothing in this test program may reach the user's own registry folder:
// until a test chooses its own, every test uses this one.
const bool g_privateRegistry = [] {
  // A folder already named in the environment is kept; the temporary one is made when the variable
  // is absent.
  if (std::getenv("VORLANE_REGISTRY_DIR")) return true;
  // Static, so the folder outlives the lambda: a plain local would be removed on return while the
  // variable still named it.
  static TempDir dir;  // removed at exit
  ::setenv("VORLANE_REGISTRY_DIR", dir.path().c_str(), 1);
  return true;
}();

// Without outer backslashes, as the direct registry helpers take it. Store() adds one at each end,
// so both spellings must lead to the same key.
constexpr const char* kPath = "Software\\Vorlane\\Tests";

// gtest builds a new fixture for each test, so registry contents and captured boxes do not carry
// over. Tests write with one store and read with another, or look at the raw registry value or INI
// text in between, so what they compare has really passed through storage.
class StoreTest : public ::testing::Test {
 protected:
  RegistrySandbox sandbox_;
  MessageBoxCapture boxes_;

  // With an empty ini the store works on the registry, otherwise on that INI file. Each call
  // returns a new store, so a handler or root set on one is not seen by the next; tests that need
  // those keep the store in a variable.
  SettingsStore Store(const std::string& ini = {}, const std::string& prefix = {}) {
    (void)g_privateRegistry;
    SettingsStore reg;
    reg.RegistryPath = std::string("\\") + kPath + "\\";  // leading and trailing "\" as hosts pass them
    reg.INIFile = ini;
    reg.INIFileSectionPrefix = prefix;
    // Each map line pairs a property with its stored name. "Left,Left" goes to the key itself or
    // the INI section "Common"; a name with a backslash, such as "Translation\Map0", goes to that
    // sub-key or section.
    reg.Components = DataSourcePropertyMap();
    return reg;
  }
  // Fills the configuration with values that are hard to store, so that a round trip shows losses
  // which plain numbers and words would hide.
  static void SetEveryProperty(DataSourceSettings& c) {
    c.Left = 10;
    // Negative on purpose: the registry holds integers as unsigned DWORDs, so the sign has to
    // survive that form.
    c.Top = -20;
    c.Height = 300;
    c.Width = 400;
    c.OpenDialog_FileName = "C:\\In put\\a.bnd";
    c.OpenDialog_FilterIndex = 2;
    // Blanks at both ends would be lost if a stored text were trimmed when it is read.
    c.SaveDialog_FileName = " lead and trail ";
    c.SaveDialog_FilterIndex = 3;
    c.Param_Hint = "Item1|1|1|5\r\nItem2|2|;|3\r\n";
    c.spIntBetween_Value = 250.5;
    c.Requests_Hint = "1|0|1000|#02Q#03";
    c.BegSign_Text = "#02";
    c.chkBegSignRE_Checked = true;
    c.EndSign_Text = "\\r\\n$";
    c.chkEndSignRE_Checked = true;
    c.chkParseFull_Checked = true;
    c.LenSign_Value = 12;
    c.spMinInt_Value = 0.25;
    // Holds the escape characters themselves: "%" starts a code such as %0D, and "+" stands for a
    // blank at the end of a text. They must not be taken for codes when read back.
    c.CharToDelete_Text = "%+ ";
    c.LeftTrim_Checked = true;
    c.RightTrim_Checked = true;
    c.FmtDate_Text = "YYYY-MM-DD";
    c.FmtTime_Text = "HH:NN";
    c.FmtDateTime_Text = "";
    c.chkUseNowTime_Checked = true;
    c.chkUseNowDate_Checked = true;
    c.spLocaleID_Value = 1031;
    c.Filters_Hint = "f1\r\n";
    c.rbSplitSignCharacters_Checked = false;
    c.rbSplitTime_Checked = true;
    // Differs from the default 500 by its fraction too, so a store that cut floats to whole
    // numbers would fail the comparison.
    c.spSplitTimeout_Value = 500.9;
    // Zero is a real setting here, not a missing one: it must replace the default 5000 on load.
    c.spSignTimeout_Value = 0;
    c.chkRestartAtSign_Checked = true;
    c.spMaxLen_Value = 82;
    c.spMinLen_Value = 6.5;
    c.comboChecksum_Text = config::PacketChecksum::CRC16CCITT;
    // The text has "=" inside, the same character that parts key and value in an INI line.
    c.MapTransl0_Strings.SetText("#0D=#0A\r\nA=B");
    c.MapTransl1_Strings.SetText(" x ");
    c.MapTransl2_Strings.SetText("");
    c.comboTransDirection_Tag = 2;
    c.comboChar_Tag = 13;
  }
  // Walks the property table of the first object and reads both objects through the same
  // accessors, so a property added to the table is compared with no change here. The expectations
  // do not stop at the first difference; each one is reported with its property name.
  static void ExpectSame(const DataSourceSettings& a, const DataSourceSettings& b) {
    for (const PropertyInfo& p : a.Properties()) {
      switch (p.kind) {
        case TypeKind::Integer:
        case TypeKind::Enumeration:
          EXPECT_EQ(p.getOrdinal(a), p.getOrdinal(b)) << p.name;
          break;
        case TypeKind::Float:
          // Exact comparison, with no tolerance: a stored float has to come back as the very same
          // number.
          EXPECT_EQ(p.getFloat(a), p.getFloat(b)) << p.name;
          break;
        case TypeKind::Class:
          // Relies on properties of kind Class holding a LineList; for another class the cast
          // gives null, so this case would need a branch of its own.
          EXPECT_EQ(dynamic_cast<LineList*>(p.getObject(a))->Lines,
                    dynamic_cast<LineList*>(p.getObject(b))->Lines)
              << p.name;
          break;
        default:
          EXPECT_EQ(p.getString(a), p.getString(b)) << p.name;
      }
    }
  }
  static void ExpectDefaults(const DataSourceSettings& c) {
    DataSourceSettings fresh;
    ExpectSame(c, fresh);
  }
};

// --- Defaults and round trips -----------------------------------------------------------

TEST_F(StoreTest, AStoreWithNoValuesYieldsTheDefaults) {
  DataSourceSettings c;
  EXPECT_FALSE(Store().ReadProperties(&c));  // no key in either hive
  ExpectDefaults(c);
  // An empty key in the registry: true, and still the defaults.
  ASSERT_TRUE(platform::RegistryKey::OpenFull(RegistryHive::CurrentUser, kPath, true));
  // The key was made under the current user, so this load also shows the step from the first root,
  // the local machine, to the second.
  EXPECT_TRUE(Store().ReadProperties(&c));
  ExpectDefaults(c);
  // An empty INI file.
  std::string ini = sandbox_.File("empty.ini");
  // The file has to exist, even with nothing in it: a missing INI file would send the load to the
  // registry.
  WriteFile(ini, "");
  EXPECT_TRUE(Store(ini).ReadProperties(&c));
  ExpectDefaults(c);
  EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(StoreTest, RegistryRoundTripOfEveryProperty) {
  DataSourceSettings a, b;
  SetEveryProperty(a);
  ASSERT_TRUE(Store().WriteProperties(&a));
  // b starts from the defaults, so a property that was not stored or not loaded differs from a in
  // the comparison below.
  ASSERT_TRUE(Store().ReadProperties(&b));
  ExpectSame(a, b);
  EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(StoreTest, IniRoundTripOfEveryPropertyWithAndWithoutPrefix) {
  for (const char* prefix : {"", "Port1"}) {
    DataSourceSettings a, b;
    SetEveryProperty(a);
    // One file for each prefix, rt.ini and rtPort1.ini, so the second pass cannot find values left
    // by the first.
    std::string ini = sandbox_.File(std::string("rt") + prefix + ".ini");
    ASSERT_TRUE(Store(ini, prefix).WriteProperties(&a));
    ASSERT_TRUE(Store(ini, prefix).ReadProperties(&b));
    ExpectSame(a, b);
  }
}

// The packet checks: stored under their keys in their forms, and a
// configuration written before they existed loads with them off.
TEST_F(StoreTest, PacketChecksAreStoredByNameAndOlderConfigurationsLoadThemOff) {
  std::string ini = sandbox_.File("checks.ini");
  DataSourceSettings a;
  a.chkRestartAtSign_Checked = true;
  a.spMaxLen_Value = 82;
  a.spMinLen_Value = 6;
  a.comboChecksum_Text = config::PacketChecksum::NMEA;
  ASSERT_TRUE(Store(ini).WriteProperties(&a));
  IniFile f;
  f.Parse(ReadFile(ini));
  // The raw texts are checked, not just the round trip: a flag is stored as the word "True", and a
  // float without a fraction has no decimal point, 6 giving "6".
  for (const auto& [key, stored] : {std::pair<const char*, const char*>{"Restart at start sign", "True"},
                                    {"Maximum length", "82"}, {"Minimum length", "6"}, {"Checksum", "NMEA"}}) {
    std::string v;
    EXPECT_TRUE(f.Read("Common", key, v)) << key;
    EXPECT_EQ(v, stored) << key;
  }
  // The same configuration again, now without an INI file, so it goes to the first registry root,
  // the local machine.
  ASSERT_TRUE(Store().WriteProperties(&a));
  auto v = RegValue(RegistryHive::LocalMachine, kPath, "Checksum");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, platform::kRegSz);
  EXPECT_EQ(v->data, "NMEA");

  // A configuration saved before: the scale example's settings.
  DataSourceSettings b;
  // Replaces the whole file, so the four keys of the packet checks are gone and b can only keep
  // its defaults for them.
  WriteFile(ini, "[Common]\r\nStart string=#02\r\nEnd string=#03\r\nString length=20\r\n");
  ASSERT_TRUE(Store(ini).ReadProperties(&b));
  EXPECT_EQ(b.BegSign_Text, "#02");
  EXPECT_FALSE(b.chkRestartAtSign_Checked);
  EXPECT_EQ(b.spMaxLen_Value, 0);
  EXPECT_EQ(b.spMinLen_Value, 0);
  EXPECT_EQ(b.comboChecksum_Text, config::PacketChecksum::None);
  // A kind the module does not know keeps the default.
  WriteFile(ini, "[Common]\r\nChecksum=CRC32\r\n");
  DataSourceSettings c;
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  EXPECT_EQ(c.comboChecksum_Text, config::PacketChecksum::None);
  // The name is matched without regard to case. c still holds None from the load before, so the
  // new value must come from this file.
  WriteFile(ini, "[Common]\r\nChecksum=crc16modbus\r\n");
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  EXPECT_EQ(c.comboChecksum_Text, config::PacketChecksum::CRC16Modbus);
}

// --- The registry -------------------------------------------------------------------------

TEST_F(StoreTest, RegistryValuesHaveTheirStoredTypes) {
  DataSourceSettings c;
  c.Requests_Hint = "a\r\nb";
  ASSERT_TRUE(Store().WriteProperties(&c));
  auto v = RegValue(RegistryHive::LocalMachine, kPath, "Interval between requests");
  ASSERT_TRUE(v);
  // A float is stored as the eight raw bytes of a double, not as text, so no decimal separator
  // plays a part in the registry.
  EXPECT_EQ(v->type, platform::kRegBinary);
  ASSERT_EQ(v->data.size(), 8u);
  // Starts at 1 so that the expected 0.0 can come from nothing but the copied bytes.
  double d = 1;
  std::memcpy(&d, v->data.data(), 8);
  EXPECT_EQ(d, 0.0);
  v = RegValue(RegistryHive::LocalMachine, kPath, "Requests");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, platform::kRegSz);
  // Carriage return and line feed become %0D and %0A, which keeps a text of several lines on one
  // line.
  EXPECT_EQ(v->data, "a%0D%0Ab");
  v = RegValue(RegistryHive::LocalMachine, kPath, "Left");
  uint32_t dw = 0;
  ASSERT_TRUE(v && v->AsDWord(dw));
  // 465 is the default of Left: a save writes values that are still at their defaults as well.
  EXPECT_EQ(dw, 465u);
  v = RegValue(RegistryHive::LocalMachine, kPath, "Split by sign characters");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, platform::kRegSz);
  EXPECT_EQ(v->data, "True");
  v = RegValue(RegistryHive::LocalMachine, kPath, "Time format");
  ASSERT_TRUE(v);
  // The stored text is HH":"NN":"SS; its quotes are kept as they are and not escaped.
  EXPECT_EQ(v->data, "HH\":\"NN\":\"SS");
  // "MapTransl0.Strings,Translation\Map0": the value Map0 under the sub-key.
  v = RegValue(RegistryHive::LocalMachine, std::string(kPath) + "\\Translation", "Map0");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, platform::kRegSz);
  EXPECT_EQ(v->data, "");
  // Asks for the sub-key in lower case although it was written as "Translation": key names ignore
  // case.
  v = RegValue(RegistryHive::LocalMachine, std::string(kPath) + "\\translation", "Type");
  ASSERT_TRUE(v && v->AsDWord(dw));
  EXPECT_FALSE(RegValue(RegistryHive::LocalMachine, kPath, "Map0"));
  // The second root is left alone when the first one accepts the save.
  EXPECT_FALSE(RegValue(RegistryHive::CurrentUser, kPath, "Left"));
}

TEST_F(StoreTest, AReadOnlyLocalMachineFallsBackToTheCurrentUser) {
  // HKLM holds settings a normal user may only read.
  DataSourceSettings machine;
  machine.Left = 1;
  // Has to come before the read-only setting below, or these values would land under the current
  // user instead.
  ASSERT_TRUE(Store().WriteProperties(&machine));
  ScopedEnv readOnly("VORLANE_REGISTRY_READONLY", std::string("HKEY_LOCAL_MACHINE"));
  DataSourceSettings user;
  user.Left = 2;
  ASSERT_TRUE(Store().WriteProperties(&user));
  auto v = RegValue(RegistryHive::CurrentUser, kPath, "Left");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, RegistryValue::DWord(2).data);
  // A load also asks for full access: it passes over HKLM's values.
  DataSourceSettings loaded;
  // Left is 1 under the local machine and 2 under the current user. Reading 2 proves that the
  // first root was passed over, not merged with the second.
  ASSERT_TRUE(Store().ReadProperties(&loaded));
  EXPECT_EQ(loaded.Left, 2);
}

TEST_F(StoreTest, NeitherHiveUsableChangesNothing) {
  ScopedEnv readOnly("VORLANE_REGISTRY_READONLY", std::string("HKEY_LOCAL_MACHINE,HKEY_CURRENT_USER"));
  DataSourceSettings c;
  c.Left = 1;
  EXPECT_FALSE(Store().WriteProperties(&c));
  EXPECT_FALSE(Store().ReadProperties(&c));
  // Still 1 and not the default 465: a load that finds no store does not reset the object.
  EXPECT_EQ(c.Left, 1);
  // The failed attempts must not even create the folder that backs the registry.
  EXPECT_FALSE(std::filesystem::exists(sandbox_.dir() / "registry"));
  // NoHive names no hive at all.
  ScopedEnv writable("VORLANE_REGISTRY_READONLY", std::string("none"));
  // Both hives can be written again from here, so the next failure comes from the roots chosen and
  // not from missing access.
  SettingsStore reg = Store();
  reg.RegistryRoot = StoreHive::NoHive;
  reg.SecondRegistryRoot = StoreHive::NoHive;
  EXPECT_FALSE(reg.WriteProperties(&c));
  // The first root still names no hive, so the save passes on to the second.
  reg.SecondRegistryRoot = StoreHive::Users;
  EXPECT_TRUE(reg.WriteProperties(&c));
  EXPECT_TRUE(RegValue(RegistryHive::Users, kPath, "Left"));
}

// One value for each way a stored form can be wrong. An integer wants a DWORD, a float eight
// binary bytes, a text or a flag a string. Nothing is converted: the text "12" does not become
// Left = 12 but is deleted, and Left keeps 465.
TEST_F(StoreTest, AWrongTypedRegistryValueIsDeletedOnLoadAndTheDefaultKept) {
  SetRegValue(RegistryHive::LocalMachine, kPath, "Left", RegistryValue::Text("12"));
  SetRegValue(RegistryHive::LocalMachine, kPath, "Split timeout", RegistryValue::DWord(7));
  // The right type but the wrong size: four bytes cannot be a double.
  SetRegValue(RegistryHive::LocalMachine, kPath, "Sign timeout", RegistryValue::Binary("1234", 4));
  SetRegValue(RegistryHive::LocalMachine, kPath, "Requests", RegistryValue::DWord(1));
  // A string as it should be, but no flag name, so it is treated like a wrong type.
  SetRegValue(RegistryHive::LocalMachine, kPath, "Left trim", RegistryValue::Text("Maybe"));
  SetRegValue(RegistryHive::LocalMachine, kPath, "Right trim", RegistryValue::Text(""));
  SetRegValue(RegistryHive::LocalMachine, kPath, "Top", RegistryValue::DWord(99));
  DataSourceSettings c;
  // Set away from its default, false, so that "unchanged" can be told from "reset to the default".
  c.RightTrim_Checked = true;
  ASSERT_TRUE(Store().ReadProperties(&c));
  EXPECT_EQ(c.Left, 465);
  EXPECT_EQ(c.spSplitTimeout_Value, 500);
  EXPECT_EQ(c.spSignTimeout_Value, 5000);
  EXPECT_EQ(c.Requests_Hint, "");
  EXPECT_FALSE(c.LeftTrim_Checked);
  EXPECT_TRUE(c.RightTrim_Checked);  // an empty name leaves the property unchanged
  EXPECT_EQ(c.Top, 99);
  for (const char* gone : {"Left", "Split timeout", "Sign timeout", "Requests", "Left trim"})
    EXPECT_FALSE(RegValue(RegistryHive::LocalMachine, kPath, gone)) << gone;
  EXPECT_TRUE(RegValue(RegistryHive::LocalMachine, kPath, "Right trim"));
  // Top was stored in its proper form and shows that the load deletes just the values it cannot
  // use.
  EXPECT_TRUE(RegValue(RegistryHive::LocalMachine, kPath, "Top"));
  EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(StoreTest, RegistryNamesIgnoreCase) {
  SetRegValue(RegistryHive::LocalMachine, "SOFTWARE\\vorlane\\TESTS\\TRANSLATION", "map1",
              RegistryValue::Text("a%0D%0Ab%0D%0A"));
  SetRegValue(RegistryHive::LocalMachine, kPath, "LEFT", RegistryValue::DWord(3));
  DataSourceSettings c;
  ASSERT_TRUE(Store().ReadProperties(&c));
  EXPECT_EQ(c.Left, 3);
  // Two lines, not three: the line break at the end of the stored text closes "b" and does not
  // start an empty line.
  EXPECT_EQ(c.MapTransl1_Strings.Lines, (std::vector<std::string>{"a", "b"}));
}

// --- INI files ---------------------------------------------------------------------------------

TEST_F(StoreTest, IniSectionsWithoutPrefix) {
  DataSourceSettings c;
  c.MapTransl1_Strings.SetText("x\r\ny");
  std::string ini = sandbox_.File("plain.ini");
  ASSERT_TRUE(Store(ini).WriteProperties(&c));
  IniFile f;
  f.Parse(ReadFile(ini));
  // Lines of the map without a sub-key go to "Common". The sections stand in the order in which
  // the map first uses them.
  EXPECT_EQ(f.Sections(), (std::vector<std::string>{"Common", "Translation"}));
  std::string v;
  EXPECT_TRUE(f.Read("Common", "Left", v));
  EXPECT_EQ(v, "465");
  EXPECT_TRUE(f.Read("Translation", "Map1", v));
  // Each line of a list is stored with a break after it, so "y" gets one although the text set
  // above ended without.
  EXPECT_EQ(v, "x%0D%0Ay%0D%0A");
  EXPECT_TRUE(f.Read("Common", "Interval between requests", v));
  EXPECT_EQ(v, "0");
  EXPECT_TRUE(f.Read("Common", "Start string RE", v));
  EXPECT_EQ(v, "False");
  EXPECT_EQ(f.Keys("Translation"), (std::vector<std::string>{"Map0", "Map1", "Map2", "Type", "Character"}));
  // With the five keys of "Translation" this makes 43, the number of map lines that the event test
  // below counts.
  EXPECT_EQ(f.Keys("Common").size(), 38u);
  // The section line and the Left line are ten bytes each with their CR LF, which gives the 20
  // compared here.
  EXPECT_EQ(ReadFile(ini).substr(0, 20), "[Common]\r\nLeft=465\r\n");
}

TEST_F(StoreTest, IniSectionsWithPrefix) {
  DataSourceSettings c;
  std::string ini = sandbox_.File("prefixed.ini");
  ASSERT_TRUE(Store(ini, "Port1").WriteProperties(&c));
  // The second save goes into the same file under another prefix and must leave the sections of
  // the first in place.
  ASSERT_TRUE(Store(ini, "Port2").WriteProperties(&c));
  IniFile f;
  f.Parse(ReadFile(ini));
  EXPECT_EQ(f.Sections(),
            (std::vector<std::string>{"Port1.Common", "Port1.Translation", "Port2.Common", "Port2.Translation"}));
  EXPECT_TRUE(f.ValueExists("Port1.Translation", "Map0"));
  EXPECT_TRUE(f.ValueExists("Port2.Common", "Left"));
}

TEST_F(StoreTest, IniHexIntegersAndUnreadableNumbers) {
  std::string ini = sandbox_.File("hex.ini");
  WriteFile(ini,
            "[Common]\r\nLeft=0x20\r\nTop=0X1F\r\nHeight=junk\r\nSplit timeout=x\r\n"
            "[Translation]\r\nType=$A\r\n");
  DataSourceSettings c;
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  // Both "0x" and "$" mark a hexadecimal number, in either case: 0x20 is 32, 0X1F is 31 and $A is
  // 10.
  EXPECT_EQ(c.Left, 32);
  EXPECT_EQ(c.Top, 31);
  // Unlike a wrong-typed registry value, an unreadable number in an INI file gives 0 and not the
  // default, which is 415 for Height and 500 for the split timeout.
  EXPECT_EQ(c.Height, 0);
  EXPECT_EQ(c.spSplitTimeout_Value, 0);
  EXPECT_EQ(c.comboTransDirection_Tag, 10);
}

TEST_F(StoreTest, IniFloatsWithCommaReadOnAPointSystem) {
  std::string ini = sandbox_.File("float.ini");
  {
    // Holds until the end of the block, so the file is written with a comma and read further down
    // with the separator set back.
    ScopedEnv comma("VORLANE_DECIMAL_SEPARATOR", std::string(","));
    DataSourceSettings c;
    c.spSplitTimeout_Value = 0.5;
    c.spIntBetween_Value = 1234.25;
    ASSERT_TRUE(Store(ini).WriteProperties(&c));
  }
  IniFile f;
  f.Parse(ReadFile(ini));
  std::string v;
  ASSERT_TRUE(f.Read("Common", "Split timeout", v));
  // The file keeps the writer's separator, so the reader has to accept both forms whatever its own
  // system uses.
  EXPECT_EQ(v, "0,5");
  DataSourceSettings point;
  ASSERT_TRUE(Store(ini).ReadProperties(&point));
  EXPECT_EQ(point.spSplitTimeout_Value, 0.5);
  EXPECT_EQ(point.spIntBetween_Value, 1234.25);
  // And a point read on a comma system.
  WriteFile(ini, "[Common]\r\nSplit timeout=0.5\r\n");
  ScopedEnv comma("VORLANE_DECIMAL_SEPARATOR", std::string(","));
  DataSourceSettings c;
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  EXPECT_EQ(c.spSplitTimeout_Value, 0.5);
}

TEST_F(StoreTest, AMissingIniFileOnLoadReadsTheRegistryAndASaveCreatesIt) {
  SetRegValue(RegistryHive::LocalMachine, kPath, "Left", RegistryValue::DWord(10));
  std::string ini = sandbox_.File("later.ini");
  DataSourceSettings c;
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  EXPECT_EQ(c.Left, 10);
  // The load took its values from the registry and must not leave a file behind, since an existing
  // file would be preferred next time.
  EXPECT_FALSE(std::filesystem::exists(ini));
  ASSERT_TRUE(Store(ini).WriteProperties(&c));
  EXPECT_TRUE(std::filesystem::exists(ini));
  // From now on the file is read, not the registry.
  SetRegValue(RegistryHive::LocalMachine, kPath, "Left", RegistryValue::DWord(11));
  DataSourceSettings again;
  ASSERT_TRUE(Store(ini).ReadProperties(&again));
  EXPECT_EQ(again.Left, 10);
}

TEST_F(StoreTest, OtherSectionsAndCommentsSurviveASave) {
  std::string ini = sandbox_.File("shared.ini");
  // Spaces around "=", a line with no "=" and a blank line: forms the store does not write for its
  // own values, so a save that rebuilt the file from parsed keys would change them.
  const std::string host =
      "; the host's own settings\r\n"
      "[Host]\r\n"
      "Window = 10, 20\r\n"
      "flag\r\n"
      "\r\n";
  WriteFile(ini, host + "[Common]\r\n; keep me\r\nLeft=1\r\n");
  DataSourceSettings c;
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  EXPECT_EQ(c.Left, 1);
  c.Left = 2;
  ASSERT_TRUE(Store(ini).WriteProperties(&c));
  std::string text = ReadFile(ini);
  EXPECT_EQ(text.substr(0, host.size()), host);
  // The changed value replaces its old line in place, below the comment; it is not added at the
  // end of the section.
  EXPECT_NE(text.find("[Common]\r\n; keep me\r\nLeft=2\r\n"), std::string::npos);
}

// A byte-order mark says UTF-8: names read in the module's ANSI code page
// (Windows-1252 here), a save writes UTF-8 again and keeps the lines it did
// not change byte for byte, even characters ANSI has not.  Without a mark
// the bytes are ANSI, as always.
TEST_F(StoreTest, AnIniFileMarkedAsUtf8IsReadAndWrittenAsUtf8) {
  std::string ini = sandbox_.File("utf8.ini");
  const std::string comment = "; \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n";  // Cyrillic
  // The capital E with acute is C3 89 in UTF-8 and C9 in Windows-1252, so the loaded text is one
  // byte shorter than the stored one.
  WriteFile(ini, "\xEF\xBB\xBF" + comment + "[Common]\r\nParser config=T|TEMP\xC3\x89|2|Float|||;|1||||\r\nLeft=1\r\n");
  DataSourceSettings c;
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  EXPECT_EQ(c.Param_Hint, "T|TEMP\xC9|2|Float|||;|1||||");
  c.Left = 2;
  c.FmtDate_Text = "DD.MM.YYYY \xE9t\xE9";
  ASSERT_TRUE(Store(ini).WriteProperties(&c));
  std::string text = ReadFile(ini);
  // The 3 is the length of the byte-order mark, which must still stand first, followed by the
  // untouched comment line.
  EXPECT_EQ(text.substr(0, 3 + comment.size()), "\xEF\xBB\xBF" + comment);
  EXPECT_NE(text.find("TEMP\xC3\x89|"), std::string::npos) << text;
  EXPECT_NE(text.find("DD.MM.YYYY \xC3\xA9t\xC3\xA9\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Left=2\r\n"), std::string::npos);
  DataSourceSettings back;
  ASSERT_TRUE(Store(ini).ReadProperties(&back));
  EXPECT_EQ(back.FmtDate_Text, c.FmtDate_Text);

  // The same bytes without the mark: C3 and 89 now count as two characters and both reach the
  // property.
  WriteFile(ini, "[Common]\r\nParser config=T|TEMP\xC3\x89|2|Float|||;|1||||\r\n");
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  EXPECT_EQ(c.Param_Hint, "T|TEMP\xC3\x89|2|Float|||;|1||||") << "unmarked: the bytes as they are";
}

TEST_F(StoreTest, ALoadNeverWritesTheFile) {
  std::string ini = sandbox_.File("ro.ini");
  // Bare line feeds, while a save ends its own lines with CR LF, so a rewrite by the load could be
  // seen in the bytes.
  WriteFile(ini, "[Common]\nLeft=5\n");
  auto before = std::filesystem::last_write_time(ini);
  DataSourceSettings c;
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  EXPECT_EQ(ReadFile(ini), "[Common]\nLeft=5\n");
  // The time catches what the text cannot: a rewrite with the same content.
  EXPECT_EQ(std::filesystem::last_write_time(ini), before);
}

TEST_F(StoreTest, ASaveReplacesTheFileAtomicallyAndLeavesNoTemporaryFile) {
  std::string ini = sandbox_.File("atomic.ini");
  WriteFile(ini, "[Common]\r\nLeft=1\r\n");
  // A file put in the place of another would normally get the default permissions, so an unusual
  // mode shows whether the old ones are carried over.
  std::filesystem::permissions(ini, std::filesystem::perms(0640));
  DataSourceSettings c;
  ASSERT_TRUE(Store(ini).WriteProperties(&c));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(sandbox_.dir().path()))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order; sorting keeps the comparison and its failure message
  // stable.
  std::sort(names.begin(), names.end());
  // The named lock's file goes with the lock, so only the INI is left.
  EXPECT_EQ(names, std::vector<std::string>{"atomic.ini"});
  EXPECT_EQ(std::filesystem::status(ini).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
}

TEST_F(StoreTest, AFailedWriteIsReportedAndLosesNothingElse) {
  // The folder does not exist, so the file cannot be created there.
  std::string ini = sandbox_.File("no-such-folder/x.ini");
  std::vector<std::string> reported;
  SettingsStore reg = Store(ini);
  reg.OnWriteFailed = [&](const std::string& m) { reported.push_back(m); };
  DataSourceSettings c;
  // The result is still true although nothing reached the disk. A caller that must know about a
  // failed write has to set OnWriteFailed.
  EXPECT_TRUE(reg.WriteProperties(&c));
  ASSERT_EQ(reported.size(), 1u);
  // rfind with position 0 tests for a beginning; the reason in brackets is left out because its
  // wording depends on the system.
  EXPECT_EQ(reported[0].rfind("The settings could not be written to " + ini + " (", 0), 0u) << reported[0];
  EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(StoreTest, StringListNullTextEmptiesTheList) {
  std::string ini = sandbox_.File("null.ini");
  // An unescaped [[Null]] is the mark for an empty list. A list that really holds this text has
  // its brackets escaped as %5B, so Map1 loads as one line reading [[Null]].
  WriteFile(ini, "[Translation]\r\nMap0=[[Null]]\r\nMap1=%5B%5BNull]]\r\n");
  DataSourceSettings c;
  // Filled beforehand, so that an emptied list can be told from one the load never touched.
  c.MapTransl0_Strings.SetText("a");
  ASSERT_TRUE(Store(ini).ReadProperties(&c));
  EXPECT_EQ(c.MapTransl0_Strings.Count(), 0);
  EXPECT_EQ(c.MapTransl1_Strings.Lines, (std::vector<std::string>{"[[Null]]"}));
}

// --- Map handling, events and failures ----------------------------------------------------------

TEST_F(StoreTest, SaveShortSettingsWritesOnlyTheFourBounds) {
  DataSourceSettings c;
  std::string ini = sandbox_.File("short.ini");
  SettingsStore reg = Store(ini);
  reg.Components = ShortMap(DataSourcePropertyMap());
  ASSERT_TRUE(reg.WriteProperties(&c));
  EXPECT_EQ(ReadFile(ini), "[Common]\r\nLeft=465\r\nTop=277\r\nHeight=415\r\nWidth=436\r\n");
  SettingsStore regRegistry = Store();
  regRegistry.Components = ShortMap(DataSourcePropertyMap());
  ASSERT_TRUE(regRegistry.WriteProperties(&c));
  EXPECT_TRUE(RegValue(RegistryHive::LocalMachine, kPath, "Width"));
  EXPECT_FALSE(RegValue(RegistryHive::LocalMachine, kPath, "Open files dir"));
  // Opened without creating it: the short map names nothing under "Translation", so a save with it
  // must not make that sub-key.
  EXPECT_FALSE(platform::RegistryKey::OpenFull(RegistryHive::LocalMachine, std::string(kPath) + "\\Translation",
                                               false));
}

TEST_F(StoreTest, BeforeProcessItemSeesEveryLineAndCanVetoOrRetype) {
  std::string ini = sandbox_.File("events.ini");
  SettingsStore reg = Store(ini);
  std::vector<std::pair<std::string, int>> seen;
  // Called for each line before it is handled. The last three arguments are references, so the
  // handler can drop the line, treat it as virtual or change its kind.
  reg.BeforeProcessItem = [&](SettingsStore&, const std::string& name, int index, bool& require, bool& isVirtual,
                              TypeKind& kind) {
    seen.emplace_back(name, index);
    EXPECT_TRUE(require);
    EXPECT_FALSE(isVirtual);
    if (name == "Top") require = false;                        // vetoed
    if (name == "spIntBetween.Value") kind = TypeKind::Int64;  // a kind without a stored form
    if (name == "Width") kind = TypeKind::LString;             // stored as text instead
  };
  DataSourceSettings c;
  ASSERT_TRUE(reg.WriteProperties(&c));
  // Vetoed lines are counted too, as the veto is given within the call.
  ASSERT_EQ(seen.size(), 43u);
  EXPECT_EQ(seen[0], (std::pair<std::string, int>{"Left", 0}));
  // The index is the line's place in the map, not the number of the call: the fifth call has index
  // 5 and the last, the 43rd, has 44, so two entries of the map raise no event.
  EXPECT_EQ(seen[4], (std::pair<std::string, int>{"OpenDialog.FileName", 5}));
  EXPECT_EQ(seen[42], (std::pair<std::string, int>{"comboChar.Tag", 44}));
  IniFile f;
  f.Parse(ReadFile(ini));
  EXPECT_FALSE(f.ValueExists("Common", "Top"));
  EXPECT_FALSE(f.ValueExists("Common", "Interval between requests"));
  std::string v;
  EXPECT_TRUE(f.Read("Common", "Width", v));
  EXPECT_EQ(v, "436");
  // Read back as text, assigned to the integer property.
  WriteFile(ini, "[Common]\r\nWidth=12\r\n");
  // The handler is still attached, so Width is read as text again, and "12" has to be converted
  // for the integer property.
  ASSERT_TRUE(reg.ReadProperties(&c));
  EXPECT_EQ(c.Width, 12);
}

TEST_F(StoreTest, VirtualLinesGoToTheEvents) {
  std::string ini = sandbox_.File("virtual.ini");
  SettingsStore reg = Store(ini);
  reg.Components = {"Extra.Value,Extra", "Gone.Value,Gone", "Other.Value,Sub\\Other"};
  // An old value to be removed, which shows that an unassigned variant deletes the key and does
  // not just skip it.
  WriteFile(ini, "[Common]\r\nGone=old\r\n");
  reg.BeforeProcessItem = [](SettingsStore&, const std::string&, int, bool& require, bool& isVirtual, TypeKind& kind) {
    EXPECT_TRUE(isVirtual);
    // A virtual line starts as not required, so it is skipped unless the handler asks for it. It
    // also has no property to take a kind from, which is why the handler sets one.
    EXPECT_FALSE(require);
    require = true;
    kind = TypeKind::LString;
  };
  reg.GetValue = [](SettingsStore&, const std::string& name, int index, sdk::Variant& value) {
    if (name == "Extra.Value") value = sdk::Variant::Text("x y ");
    if (name == "Other.Value") value = sdk::Variant::Int(index);
    // "Gone.Value" stays unassigned: its value is deleted.
  };
  ASSERT_TRUE(reg.WriteProperties(nullptr));  // no root: every line is virtual
  // The blank at the end of "x y " is stored as "+", "Gone" has disappeared, and "Other" holds its
  // own map index, 2, in the section named by its sub-key.
  EXPECT_EQ(ReadFile(ini), "[Common]\r\nExtra=x y+\r\n\r\n[Sub]\r\nOther=2\r\n");
  std::vector<std::string> got;
  reg.SetValue = [&](SettingsStore&, const std::string& name, int index, const sdk::Variant& value) {
    got.push_back(name + "#" + std::to_string(index) + "=" + sdk::VariantToText(value.get()));
  };
  ASSERT_TRUE(reg.ReadProperties(nullptr));
  // "Gone" has no stored value any more, so SetValue is not called for it.
  EXPECT_EQ(got, (std::vector<std::string>{"Extra.Value#0=x y ", "Other.Value#2=2"}));
}

TEST_F(StoreTest, VirtualLinesWithoutEventsAreSkipped) {
  std::string ini = sandbox_.File("skip.ini");
  SettingsStore reg = Store(ini);
  reg.Components = {"Extra.Value,Extra", "Left,Left"};
  ProxyCodeObject root;
  // Without a root even "Left" is a virtual line, and with no handlers set both lines are skipped.
  // The save still counts as successful.
  ASSERT_TRUE(reg.WriteProperties(nullptr));
  EXPECT_FALSE(std::filesystem::exists(ini));  // nothing changed, nothing written
  ASSERT_TRUE(reg.WriteProperties(&root));
  EXPECT_EQ(ReadFile(ini), "[Common]\r\nLeft=465\r\n");
}

TEST_F(StoreTest, AFailingLineIsReportedInAMessageBoxAndTheOthersStillRun) {
  std::string ini = sandbox_.File("boom.ini");
  // Needed for the load, which comes first: with neither this file nor a registry key it would
  // return false.
  WriteFile(ini, "");
  for (bool save : {false, true}) {
    SettingsStore reg = Store(ini);
    reg.BeforeProcessItem = [](SettingsStore&, const std::string& name, int, bool&, bool&, TypeKind&) {
      // The exception ends the work on this one line; the lines after it, such as Width, are still
      // handled.
      if (name == "Top") throw std::runtime_error("boom");
    };
    DataSourceSettings c;
    if (save)
      ASSERT_TRUE(reg.WriteProperties(&c));
    else
      ASSERT_TRUE(reg.ReadProperties(&c));
  }
  // The number tells the direction, 0 for the load and 1 for the save, and the message names the
  // property and the exception's text.
  EXPECT_EQ(boxes_.Texts(),
            (std::vector<std::string>{"Error while accessing: 0,Top [boom]", "Error while accessing: 1,Top [boom]"}));
  IniFile f;
  f.Parse(ReadFile(ini));
  EXPECT_TRUE(f.ValueExists("Common", "Left"));
  EXPECT_FALSE(f.ValueExists("Common", "Top"));
  EXPECT_TRUE(f.ValueExists("Common", "Width"));
}

TEST_F(StoreTest, PseudoPropertyItemIndex) {
  // Its property table is empty, so the index can be reached through the ItemIndexHolder interface
  // and in no other way.
  class Combo : public PropertyObject, public ItemIndexHolder {
   public:
    int32_t index = 3;
    const std::vector<PropertyInfo>& Properties() const override {
      static const std::vector<PropertyInfo> t;
      return t;
    }
    int32_t ItemIndex() const override { return index; }
    void SetItemIndex(int32_t i) override { index = i; }
  };
  class Dialog : public PropertyObject {
   public:
    Combo comboType;
    const std::vector<PropertyInfo>& Properties() const override {
      static const std::vector<PropertyInfo> t;
      return t;
    }
    // The lookup is const but hands out a pointer for writing, hence the cast. That is valid
    // because the dialog is not a const object; an unknown name gives null.
    PropertyObject* FindComponent(std::string_view name) const override {
      return base::SameText(name, "comboType") ? const_cast<Combo*>(&comboType) : nullptr;
    }
  } dialog;
  std::string ini = sandbox_.File("pseudo.ini");
  SettingsStore reg = Store(ini);
  reg.Components = {"comboType.*ItemIndex,Type index"};
  ASSERT_TRUE(reg.WriteProperties(&dialog));
  EXPECT_EQ(ReadFile(ini), "[Common]\r\nType index=3\r\n");
  // Changed after the save, so that the 3 expected below must have come from the file.
  dialog.comboType.index = 0;
  ASSERT_TRUE(reg.ReadProperties(&dialog));
  EXPECT_EQ(dialog.comboType.index, 3);
}

TEST_F(StoreTest, TheDefaultsOfANewStore) {
  SettingsStore reg;
  EXPECT_EQ(reg.RegistryRoot, StoreHive::LocalMachine);
  EXPECT_EQ(reg.SecondRegistryRoot, StoreHive::CurrentUser);
  EXPECT_EQ(reg.RegistryPath, "\\Software\\Company name\\App name");
  EXPECT_EQ(reg.INIFile, "");
  EXPECT_EQ(reg.INIFileSectionPrefix, "");
  EXPECT_TRUE(reg.Components.empty());
  // Fixes the number behind the name, so a hive added or moved ahead of it in the enumeration is
  // noticed here.
  EXPECT_EQ(static_cast<int>(StoreHive::NoHive), 5);
}

}  // namespace
}  // namespace vorlane::testing
