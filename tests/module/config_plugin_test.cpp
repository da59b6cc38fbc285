// The module's configuration through the exports: created at LOAD, saved
// and loaded by SAVE-SETTINGS-NOW and LOAD-SETTINGS-NOW, freed at UNLOAD.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/cfg_options.h"
#include "config/ini_file.h"
#include "support/config_test_support.h"
#include "module/vorlane_module.h"
#include "platform/posix/host_window.h"
#include "support/test_support.h"

namespace vorlane::testing {
namespace {

using module::VorlaneModule;

class ConfigPluginTest : public ::testing::Test {
 protected:
  RegistrySandbox sandbox_;
  MessageBoxCapture boxes_;
  platform::posix::FakeHostWindow host_;
  uint32_t id_ = NewInstanceId();
  std::string ownIni_ = sandbox_.File("own.ini");

  ~ConfigPluginTest() override { Release(id_); }

  // With the empty prefix the sections are plain Common and Translation; Port1 makes them
  // Port1.Common and Port1.Translation.
  int32_t Load(const std::string& ini, const std::string& prefix = "") {
    Params p;
    p.Text("RegistryPath", "Software\\Host\\Vorlane")
        .Text("INISectionPrefix", prefix)
        .Text("INI-FILE", ini)
        .Int("MessagesProcessorHandle", static_cast<int32_t>(host_.handle()));
    return Command(id_, p, "LOAD");
  }
  // A null ini leaves the parameter out altogether, which is how a test asks for the registry.
  int32_t Settings(const char* command, const std::string* ini) {
    Params p;
    if (ini) p.Text("INI-FILE", *ini);
    return Command(id_, p, command);
  }
  std::shared_ptr<plugin::ModuleBase> Instance() {
    VlCallRec r = Rec(id_);
    return plugin::FindPlugin(&r);
  }
  // Hold must come first, as instance_ is empty until then. An instance of another class makes the
  // cast throw.
  VorlaneModule& Module() { return dynamic_cast<VorlaneModule&>(*instance_); }
  // Sharing ownership keeps the module object alive after the final UNLOAD, so a test can still
  // look at its members.
  void Hold() { instance_ = Instance(); }
  std::shared_ptr<plugin::ModuleBase> instance_;

  static config::IniFile Parse(const std::string& path) {
    config::IniFile f;
    f.Parse(ReadFile(path));
    return f;
  }
};

TEST_F(ConfigPluginTest, TheConfigurationLivesFromTheFirstLoadToTheFinalUnload) {
  // The instance can be had before any LOAD, but it has no Config yet.
  Hold();
  ASSERT_NE(dynamic_cast<VorlaneModule*>(instance_.get()), nullptr);
  EXPECT_EQ(Module().Config, nullptr);
  ASSERT_EQ(Load(ownIni_), 0);
  ASSERT_NE(Module().Config, nullptr);
  EXPECT_EQ(Module().Config->Owner(), instance_.get());
  EXPECT_EQ(Module().Config->EndSign_Text, "#0D");
  EXPECT_EQ(Module().Config->spSplitTimeout_Value, 500);
  // The bare pointer serves only to show that the second LOAD made no new object.
  config::DataSourceSettings* first = Module().Config.get();
  ASSERT_EQ(Load(ownIni_), 0);  // a second LOAD keeps it
  EXPECT_EQ(Module().Config.get(), first);
  // The two LOADs need two UNLOADs: the first leaves Config in place, the second frees it.
  Params u1;
  u1.Text("INI-FILE", ownIni_);
  ASSERT_EQ(Command(id_, u1, "UNLOAD"), 0);
  EXPECT_NE(Module().Config, nullptr);
  Params u2;
  u2.Text("INI-FILE", ownIni_);
  ASSERT_EQ(Command(id_, u2, "UNLOAD"), 0);
  EXPECT_EQ(Module().Config, nullptr);
  EXPECT_FALSE(std::filesystem::exists(ownIni_));  // same location: nothing saved
}

TEST_F(ConfigPluginTest, LoadReadsTheStoredSettings) {
  // The key ends at the first equals sign, so the value is A=B followed by an encoded CR LF. That
  // line end closes the line and adds no empty second one.
  WriteFile(ownIni_, "[Port1.Common]\r\nSplit timeout=250\r\nStart string=#02\r\n"
                     "[Port1.Translation]\r\nMap2=A=B%0D%0A\r\n");
  ASSERT_EQ(Load(ownIni_, "Port1"), 0);
  Hold();
  EXPECT_EQ(Module().Config->spSplitTimeout_Value, 250);
  EXPECT_EQ(Module().Config->BegSign_Text, "#02");
  EXPECT_EQ(Module().Config->MapTransl2_Strings.Lines, (std::vector<std::string>{"A=B"}));
}

TEST_F(ConfigPluginTest, SaveSettingsNowWritesTheNamedIniFileAndKeepsTheInstancesOwn) {
  ASSERT_EQ(Load(ownIni_), 0);
  Hold();
  // A line break inside a value would split the INI line, so it is stored as %0D%0A.
  Module().Config->Requests_Hint = "r1\r\nr2";
  Module().Config->MapTransl0_Strings.SetText("x");
  std::string other = sandbox_.File("other.ini");
  // The result is -2 here and also when the file cannot be written, so it does not tell success
  // from failure; the file's content has to.
  EXPECT_EQ(Settings("SAVE-SETTINGS-NOW", &other), -2);
  EXPECT_EQ(Module().IniFile, ownIni_);
  config::IniFile f = Parse(other);
  EXPECT_EQ(f.Sections(), (std::vector<std::string>{"Common", "Translation"}));
  std::string v;
  EXPECT_TRUE(f.Read("Common", "Requests", v));
  EXPECT_EQ(v, "r1%0D%0Ar2");
  EXPECT_TRUE(f.Read("Translation", "Map0", v));
  // The text was set without a line end, but a list is stored with one after each line.
  EXPECT_EQ(v, "x%0D%0A");
  EXPECT_FALSE(std::filesystem::exists(ownIni_));
  EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(ConfigPluginTest, SaveSettingsNowWithoutIniFileWritesTheRegistry) {
  ASSERT_EQ(Load(ownIni_), 0);
  Hold();
  Module().Config->Left = 77;
  // Without a file name the settings go to the RegistryPath given at LOAD, although the instance
  // has an INI file of its own.
  EXPECT_EQ(Settings("SAVE-SETTINGS-NOW", nullptr), -2);
  EXPECT_EQ(Module().IniFile, ownIni_);
  auto v = RegValue(platform::RegistryHive::LocalMachine, "Software\\Host\\Vorlane", "Left");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, platform::RegistryValue::DWord(77).data);
  v = RegValue(platform::RegistryHive::LocalMachine, "Software\\Host\\Vorlane", "Interval between requests");
  ASSERT_TRUE(v);
  // Left is stored as a DWORD, but this value is in binary form. The translation maps go to a
  // subkey.
  EXPECT_EQ(v->type, platform::kRegBinary);
  EXPECT_TRUE(RegValue(platform::RegistryHive::LocalMachine, "Software\\Host\\Vorlane\\Translation", "Map1"));
  EXPECT_FALSE(std::filesystem::exists(ownIni_));
}

TEST_F(ConfigPluginTest, LoadSettingsNowReadsTheNamedFileThenSavesToTheOwnLocation) {
  ASSERT_EQ(Load(ownIni_), 0);
  Hold();
  std::string preset = sandbox_.File("preset.ini");
  // The decimal comma in 0,5 is understood when reading; the own file below gets 0.5 with a point.
  WriteFile(preset, "[Common]\r\nLeft=5\r\nSplit by timeout=True\r\nSign timeout=0,5\r\n");
  EXPECT_EQ(Settings("LOAD-SETTINGS-NOW", &preset), -2);
  EXPECT_EQ(Module().IniFile, ownIni_);
  EXPECT_EQ(Module().Config->Left, 5);
  EXPECT_TRUE(Module().Config->rbSplitTime_Checked);
  EXPECT_EQ(Module().Config->spSignTimeout_Value, 0.5);
  // Written to the instance's own file afterwards.
  config::IniFile own = Parse(ownIni_);
  std::string v;
  EXPECT_TRUE(own.Read("Common", "Left", v));
  EXPECT_EQ(v, "5");
  EXPECT_TRUE(own.Read("Common", "Sign timeout", v));
  EXPECT_EQ(v, "0.5");
  // And it round-trips.
  Module().Config->Left = 1;
  // Left was set to 1 in memory only, so a 5 can come only from the file that the first command
  // saved.
  EXPECT_EQ(Settings("LOAD-SETTINGS-NOW", &ownIni_), -2);
  EXPECT_EQ(Module().Config->Left, 5);
}

TEST_F(ConfigPluginTest, TheFinalUnloadSavesToANewLocation) {
  ASSERT_EQ(Load(ownIni_), 0);
  Hold();
  Module().Config->Top = 9;
  std::string moved = sandbox_.File("moved.ini");
  Params u;
  u.Text("INI-FILE", moved);
  // A single LOAD came before, so this UNLOAD is the final one. It names a file other than the
  // instance's own, and that makes it save.
  ASSERT_EQ(Command(id_, u, "UNLOAD"), 0);
  std::string v;
  EXPECT_TRUE(Parse(moved).Read("Common", "Top", v));
  EXPECT_EQ(v, "9");
}

TEST_F(ConfigPluginTest, AnIniFileThatCannotBeWrittenIsLoggedAtLevelZero) {
  ASSERT_EQ(Load(ownIni_), 0);
  // Drops what LOAD has sent, so that the one message counted below is from the failed save.
  host_.ClearMessages();
  std::string bad = sandbox_.File("missing-folder/x.ini");
  EXPECT_EQ(Settings("SAVE-SETTINGS-NOW", &bad), -2);
  auto sent = host_.CopyData();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, 2u);
  ASSERT_FALSE(sent[0].bytes.empty());
  EXPECT_EQ(sent[0].bytes[0], '\x01');  // level 0
  EXPECT_NE(sent[0].bytes.find("Vorlane. The settings could not be written to " + bad), std::string::npos)
      << sent[0].bytes;
  EXPECT_TRUE(boxes_.Texts().empty());
}

// The module, with the store's question about each line watched.
class LineWatchingModule : public VorlaneModule {
 public:
  using VorlaneModule::VorlaneModule;
  // The reference parameters are left as they came, so watching does not change what the store
  // does with a line.
  void OnBeforeProcessSettingsItem(const std::string& name, int, bool&, bool&, config::TypeKind&) override {
    names.push_back(name);
  }
  std::vector<std::string> names;
};

TEST_F(ConfigPluginTest, SettingsAccessOfTheModuleBase) {
  // Has to be in place before the instance is first used, or the cast to LineWatchingModule below
  // would throw.
  ScopedPluginClass watched([](VlCallRec* r) -> plugin::ModuleBase* { return new LineWatchingModule(r); });
  ASSERT_EQ(Load(ownIni_, "P"), 0);
  Hold();
  config::DataSourceSettings cfg;
  // Without properties, loading and saving are refused with false.
  EXPECT_FALSE(Module().LoadSettings(nullptr, &cfg));
  EXPECT_FALSE(Module().SaveSettings(nullptr, &cfg));
  EXPECT_FALSE(Module().SaveShortSettings(nullptr, &cfg));
  std::string dialog = sandbox_.File("dialog.ini");
  cfg.Left = 3;
  EXPECT_TRUE(Module().SaveShortSettings(&Module().Properties, &cfg, dialog));
  // The short form holds only these four entries. Left was set above and the others are the
  // defaults of a new DataSourceSettings; the prefix P is the one given at LOAD.
  EXPECT_EQ(ReadFile(dialog), "[P.Common]\r\nLeft=3\r\nTop=277\r\nHeight=415\r\nWidth=436\r\n");
  config::DataSourceSettings back;
  EXPECT_TRUE(Module().LoadSettings(&Module().Properties, &back, dialog));
  EXPECT_EQ(back.Left, 3);
  // The module's handler hears of every line the store processes.
  auto& watching = dynamic_cast<LineWatchingModule&>(Module());
  // The calls before this one have already added names, so the list starts afresh for the exact
  // comparison.
  watching.names.clear();
  EXPECT_TRUE(Module().SaveShortSettings(&Module().Properties, &cfg, dialog));
  EXPECT_EQ(watching.names, (std::vector<std::string>{"Left", "Top", "Height", "Width"}));
}

}  // namespace
}  // namespace vorlane::testing
