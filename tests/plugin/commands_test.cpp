// The command dispatcher, driven through ExecutePluginCommand.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/posix/host_window.h"
#include "support/config_test_support.h"
#include "support/test_support.h"

extern "C" {
// The host's send functions, exported from the test program as a host does.
__attribute__((visibility("default"))) int32_t fSendData(uint32_t, uint32_t, uint32_t, const void*,
                                                         int32_t count) {
  return count;
}
// C linkage keeps the names unmangled, so they can be looked up as plain text. No fSendString is
// defined beside them, which LoadTakesTheHostConnection relies on.
__attribute__((visibility("default"))) int32_t fSendByte(uint32_t, uint32_t, uint32_t, uint32_t) {
  return 1;
}
}

namespace vorlane::testing {
namespace {

class CommandsTest : public ::testing::Test {
 protected:
  // Stays in place until after Release(id_), since members are destroyed after the destructor body
  // has run.
  ScopedPluginClass probeClass_{&ProbePlugin::Create};
  uint32_t id_ = NewInstanceId();
  ~CommandsTest() override { Release(id_); }
  // The list stays with the caller, so a test can read what the command wrote into it. The types
  // value is a mask of role bits, as SET-STATE uses it.
  int32_t Run(std::string_view command, Params& p, uint8_t types = 0) {
    return Command(id_, p, command, types);
  }
  // For calls where only the result code matters: the list is gone when this returns.
  int32_t Run(std::string_view command) {
    Params p;
    return Run(command, p);
  }
  ProbePlugin& probe() { return *Probe(id_); }
};

// Across these tests 0 means done, -1 a missing or unusable item, -2 not handled, and -3 an
// exception or an invalid list.
TEST_F(CommandsTest, ResultCodesOfTheTable) {
  struct Case {
    const char* command;
    int32_t result;
  } cases[] = {
      {"SET-ITEMS", -1},          // no ITEMS
      {"SET-STATE", -1},          // no RESULT
      {"ITEMS", -1},              // no RESULT item to fill
      {"EVENTS-SUPPORT", 0},      // nothing to fill, still fine
      {"EVENT", -1},              // no EVENT-TYPE
      {"SAVE-SETTINGS-NOW", -2},  // always "not handled"
      {"LOAD-SETTINGS-NOW", -2},
      {"Load", -2},               // names compare exactly: a custom command
      {"LOAD ", -2},
      {"NO-SUCH-COMMAND", -2},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.command), c.result) << c.command;
}

TEST_F(CommandsTest, MissingCommandAndBadListsAtTheEntry) {
  Params p;
  VlCallRec r = Rec(id_, p.get());
  EXPECT_EQ(ExecutePluginCommand(&r), -1) << "no COMMAND";
  p.Null("COMMAND");
  EXPECT_EQ(ExecutePluginCommand(&r), -1) << "Null COMMAND is absent";
  Params q;
  // A complete LOAD, so the broken list header is the only reason for refusal, and the load count
  // at the end shows that the command was not run.
  q.Text("COMMAND", "LOAD");
  r.Params = q.get();
  q.get()->Signature = 0x12345678;
  EXPECT_EQ(ExecutePluginCommand(&r), -3) << "wrong signature";
  q.get()->Signature = VL_LIST_SIGNATURE;
  q.get()->Count = -1;
  EXPECT_EQ(ExecutePluginCommand(&r), -3) << "impossible count";
  // Puts back the one item the list really holds before q goes out of scope.
  q.get()->Count = 1;
  EXPECT_EQ(probe().loads, 0);
}

TEST_F(CommandsTest, LoadCountsAndOnlyTheFinalUnloadUnloads) {
  Run("LOAD");
  // Raises the count to 2 without running the load handler a second time, so two UNLOADs are
  // needed to close.
  Run("LOAD");
  EXPECT_EQ(probe().loads, 1);
  EXPECT_EQ(Run("UNLOAD"), 0);
  EXPECT_EQ(probe().unloads, 0);
  EXPECT_EQ(probe().LoadCount.load(), 1);
  EXPECT_FALSE(probe().Closing.load());
  // Brings the count from 1 to 0: now the unload handler runs, the instance is marked as closing
  // and its rows are freed.
  EXPECT_EQ(Run("UNLOAD"), 0);
  EXPECT_EQ(probe().unloads, 1);
  EXPECT_TRUE(probe().Closing.load());
  EXPECT_EQ(probe().DataRows.Mine(), nullptr);
  // One UNLOAD too many still succeeds, but the count stays at 0 instead of going negative and the
  // handler does not run again.
  EXPECT_EQ(Run("UNLOAD"), 0);
  EXPECT_EQ(probe().LoadCount.load(), 0);
  EXPECT_EQ(probe().unloads, 1);
}

TEST_F(CommandsTest, LoadTakesTheHostConnection) {
  Params p;
  // A null name gives a handle for the running program itself, through which the send functions
  // defined above can be found.
  void* self = dlopen(nullptr, RTLD_LAZY);
  p.Text("RegistryPath", "Software\\Host\\Vorlane")
      .Text("INISectionPrefix", "Port1")
      .Text("INI-FILE", "/tmp/host.ini");
  // Passed as a 64-bit item because the handle is a pointer and would not fit 32 bits.
  sdk::Add(p.get(), "HANDLE", sdk::Variant::Int64(reinterpret_cast<intptr_t>(self)).get());
  VlCallRec r = Rec(id_, p.get());
  r.HostTag = 0xABCD;
  // Added after the record was made: the record holds the list's address, so later items are seen
  // too.
  p.Text("COMMAND", "LOAD");
  ASSERT_EQ(ExecutePluginCommand(&r), 0);
  ProbePlugin& pl = probe();
  EXPECT_EQ(pl.HostTag, 0xABCDu);
  EXPECT_EQ(pl.RegistryPath, "Software\\Host\\Vorlane");
  EXPECT_EQ(pl.INISectionPrefix, "Port1");
  EXPECT_EQ(pl.IniFile, "/tmp/host.ini");
  EXPECT_EQ(reinterpret_cast<void*>(pl.SendData), reinterpret_cast<void*>(&fSendData));
  EXPECT_EQ(reinterpret_cast<void*>(pl.SendByte), reinterpret_cast<void*>(&fSendByte));
  // An export the host lacks leaves its pointer null and does not make LOAD fail.
  EXPECT_EQ(pl.SendString, nullptr) << "this host exports no fSendString";
  ASSERT_NE(pl.DataRows.Mine(), nullptr);
  EXPECT_TRUE(sdk::IsRowsList(pl.DataRows.Mine()));
  ASSERT_NE(pl.EventRows, nullptr);
}

TEST_F(CommandsTest, LoadFindsTheHostModuleByApplicationName) {
  Params p;
  // The C library is already loaded in this process, so the name gives a module, but one without
  // the send functions.
  p.Text("ApplicationName", "libc.so.6");
  Run("LOAD", p);
  EXPECT_NE(probe().HostModule, 0u);
  EXPECT_EQ(probe().SendData, nullptr);
  Params q;
  q.Text("ApplicationName", "no-such-module.so");
  // A second instance, so that the module found by the first LOAD cannot be mistaken for a result
  // of this one.
  uint32_t other = NewInstanceId();
  Command(other, q, "LOAD");
  EXPECT_EQ(Probe(other)->HostModule, 0u);
  // The fixture releases only id_, so this instance has to be released here.
  Release(other);
}

TEST_F(CommandsTest, SetStateSwitchesOnlyTheAddressedRoles) {
  Params on;
  on.Int("RESULT", 1);
  EXPECT_EQ(Run("SET-STATE", on, plugin::RoleBit(VL_MTT_DATA_PARSER)), 0);
  EXPECT_TRUE(probe().IsRoleActive(VL_MTT_DATA_PARSER));
  EXPECT_FALSE(probe().IsRoleActive(VL_MTT_DATA_QUERY));
  Params both;
  both.Int("RESULT", 1);
  // The parser role is already on; the call adds the query role and leaves the parser role active.
  Run("SET-STATE", both, plugin::RoleBit(VL_MTT_DATA_QUERY) | plugin::RoleBit(VL_MTT_DATA_PARSER));
  Params off;
  // RESULT 2 switches off, and only for the roles in the mask, so the query role stays on.
  off.Int("RESULT", 2);
  Run("SET-STATE", off, plugin::RoleBit(VL_MTT_DATA_PARSER));
  EXPECT_FALSE(probe().IsRoleActive(VL_MTT_DATA_PARSER));
  EXPECT_TRUE(probe().IsRoleActive(VL_MTT_DATA_QUERY));
  // One entry for each SET-STATE call, holding the roles that call addressed.
  EXPECT_EQ(probe().stateChanges.size(), 3u);
  EXPECT_EQ(probe().stateChanges.back(), plugin::RoleBit(VL_MTT_DATA_PARSER));
}

TEST_F(CommandsTest, SetStateReadsDataSources) {
  Params p;
  // Entries end at CR, LF or both, and fields are trimmed. "x" is no number and -1 is negative, so
  // both entries are dropped; "$10" is hexadecimal and gives 16; a bare "12" is accepted with
  // empty names. That leaves the IDs 7, 16 and 12.
  p.Text("DATA-SOURCES-IN-CFG", " 7 ; COM1 ; Port COM1\r\nx;bad;line\n-1;skipped;too\n$10;hex\r12");
  EXPECT_EQ(Run("SET-STATE", p), -1) << "no RESULT, but the sources are taken";
  const auto& ds = probe().DataSources;
  ASSERT_EQ(ds.size(), 3u);
  EXPECT_EQ(ds[0].ID, 7);
  EXPECT_EQ(ds[0].Name, "COM1");
  EXPECT_EQ(ds[0].FullName, "Port COM1");
  EXPECT_EQ(ds[1].ID, 16);
  EXPECT_EQ(ds[1].Name, "hex");
  EXPECT_EQ(ds[1].FullName, "");
  EXPECT_EQ(ds[2].ID, 12);
  Params replace;
  // An empty text is still a list of sources, so it clears the old ones; leaving the item out
  // would be another matter.
  replace.Text("DATA-SOURCES-IN-CFG", "").Int("RESULT", 0);
  EXPECT_EQ(Run("SET-STATE", replace), 0);
  EXPECT_TRUE(probe().DataSources.empty());
}

TEST_F(CommandsTest, ItemsRoundTripThroughTheHostLists) {
  Params set;
  // The entry without bars is dropped, "float" comes back as "Float", and "Pressure|P" is filled
  // up to four fields, "Pressure|P||".
  set.Text("ITEMS", "Temperature|TEMP|float|0\r\nno bars\r\nPressure|P");
  EXPECT_EQ(Run("SET-ITEMS", set), 0);
  Params notText;
  // The item is present but not text. The refusal leaves the earlier items alone, as the ITEMS
  // answer below shows.
  notText.Int("ITEMS", 5);
  EXPECT_EQ(Run("SET-ITEMS", notText), -1);
  Params get;
  // A Null item is the slot the command fills in; without a RESULT item ITEMS answers -1.
  get.Null("RESULT");
  EXPECT_EQ(Run("ITEMS", get), 0);
  VlParamsListItem* result = sdk::Find(get.get(), "RESULT");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Value.vt, VL_VT_BSTR);
  EXPECT_EQ(sdk::VariantToText(result->Value), "Temperature|TEMP|Float|0\r\nPressure|P||");
  EXPECT_EQ(probe().ItemsText, "Temperature|TEMP|Float|0\r\nPressure|P||");
}

TEST_F(CommandsTest, EventsSupportFillsOnlyAnExistingResult) {
  Params with;
  with.Null("RESULT");
  EXPECT_EQ(Run("EVENTS-SUPPORT", with), 0);
  EXPECT_EQ(with.TextOf("RESULT"), "");  // the probe supports no events
  // The same list is used again, so this also shows that an earlier answer in RESULT is
  // overwritten.
  probe().EventsSupported = "PORT-OPEN";
  EXPECT_EQ(Run("EVENTS-SUPPORT", with), 0);
  EXPECT_EQ(with.TextOf("RESULT"), "PORT-OPEN");
  Params without;
  EXPECT_EQ(Run("EVENTS-SUPPORT", without), 0);
  EXPECT_EQ(sdk::Find(without.get(), "RESULT"), nullptr);
}

TEST_F(CommandsTest, EventAndCustomCommandHandlers) {
  Params p;
  p.Text("EVENT-TYPE", "PORT-OPEN");
  EXPECT_EQ(Run("EVENT", p), 0) << "no handler";
  std::string seen;
  probe().onEvent = [&](const std::string& type, VlCallRec*) {
    seen = type;
    return 42;
  };
  // What the handler returns goes back to the host unchanged.
  EXPECT_EQ(Run("EVENT", p), 42);
  EXPECT_EQ(seen, "PORT-OPEN");
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit the handler. The exception must end in the dispatcher as -3 and not cross into
  // the host.
  probe().onEvent = [](const std::string&, VlCallRec*) -> int { throw std::runtime_error("boom"); };
  EXPECT_EQ(Run("EVENT", p), -3);
  EXPECT_EQ(Run("Load"), -2) << "no handler";
  // A handler that returns -2 itself gives the same answer as having no handler, so it can decline
  // names it does not know.
  probe().onCommand = [&](const std::string& command, VlCallRec*) { return command == "Load" ? 7 : -2; };
  EXPECT_EQ(Run("Load"), 7);
  probe().onCommand = [](const std::string&, VlCallRec*) -> int { throw std::runtime_error("boom"); };
  EXPECT_EQ(Run("Anything"), -3);
  probe().onLoad = [](VlCallRec*) { throw std::runtime_error("boom"); };
  EXPECT_EQ(Run("LOAD"), -3);
  // The command lock was released on the error: another command runs.
  EXPECT_EQ(Run("SAVE-SETTINGS-NOW"), -2);
}

TEST_F(CommandsTest, SettingsCommandsUseTheNamedFileAndRestoreTheOwn) {
  Params load;
  load.Text("INI-FILE", "/own.ini");
  Run("LOAD", load);
  Params save;
  // The -2 does not mean that nothing happened: the settings are saved all the same, as savedTo
  // shows below.
  EXPECT_EQ(Run("SAVE-SETTINGS-NOW", save), -2);
  Params from;
  from.Text("INI-FILE", "/other.ini");
  EXPECT_EQ(Run("LOAD-SETTINGS-NOW", from), -2);
  ProbePlugin& pl = probe();
  // Saved to the registry (empty name), then loaded from the other file and
  // written back to the instance's own file.
  EXPECT_EQ(pl.savedTo, (std::vector<std::string>{"", "/own.ini"}));
  EXPECT_EQ(pl.loadedFrom, (std::vector<std::string>{"/other.ini"}));
  // The file named in the command counts for that command only.
  EXPECT_EQ(pl.IniFile, "/own.ini");
}

TEST_F(CommandsTest, UnloadSavesOnlyToANewLocation) {
  Params load;
  load.Text("INI-FILE", "/own.ini");
  Run("LOAD", load);
  Params same;
  same.Text("INI-FILE", "/own.ini");
  // The path matches the one given at LOAD, so there is no new place to write to.
  Run("UNLOAD", same);
  EXPECT_TRUE(probe().savedTo.empty());
  // The UNLOAD above brought the count to 0, so this opens the same instance again for the second
  // half.
  Run("LOAD", load);
  Params moved;
  moved.Text("INI-FILE", "/new.ini");
  Run("UNLOAD", moved);
  EXPECT_EQ(probe().savedTo, (std::vector<std::string>{"/new.ini"}));
}

TEST_F(CommandsTest, LanguageAndHostWindowComeWithAnyCommand) {
  Params p;
  p.Text("LANGUAGE", "DE").Int("MessagesProcessorHandle", 0x1234).Int("OWNERFORM", 0x99);
  // EVENTS-SUPPORT serves only as a carrier here: it succeeds without a RESULT, so what changes
  // comes from the common items.
  Run("EVENTS-SUPPORT", p);
  EXPECT_EQ(probe().Language, "DE");
  EXPECT_TRUE(probe().LanguageApplied);
  EXPECT_EQ(probe().languageChanges, 1);
  EXPECT_EQ(probe().HostWindow.load(), 0x1234u);
  EXPECT_EQ(probe().OwnerForm, 0x99u);
  Params again;
  again.Text("LANGUAGE", "DE");
  Run("EVENTS-SUPPORT", again);
  Params empty;
  empty.Text("LANGUAGE", "");
  Run("EVENTS-SUPPORT", empty);
  // Naming the current language again, or an empty one, is not a change, so the count stays at 1.
  EXPECT_EQ(probe().languageChanges, 1);
  EXPECT_EQ(probe().Language, "DE");
}

}  // namespace
}  // namespace vorlane::testing

namespace vorlane::testing {
namespace {

// Without the library's own language file, a language the host names brings
// its own file beside the library, as the module is shipped (vorlane_de.lng).
TEST_F(CommandsTest, ALanguageTheHostNamesBringsItsOwnFile) {
  plugin::ModuleBase& p = probe();
  ASSERT_TRUE(p.LanguageFile.empty()) << "the test binary has no language file of its own";
  std::string stem = p.ModulePath + p.ModuleFileName;
  // Cuts the extension only if the last dot comes after the last slash: "/a/mod.so" gives
  // "/a/mod", while "/a.b/mod" stays whole. With no dot at all, npos compares greater than the
  // slash position and substr keeps the full text.
  stem = stem.substr(0, stem.find_last_of('.') > stem.find_last_of('/') ? stem.find_last_of('.') : stem.size());
  const std::string german = stem + "_de.lng";
  // The English text is the key: a message is looked up by its EN line and answered with the DE
  // line below it.
  WriteFile(german, "Encoding=utf-8\r\n[Languages]\r\n$EN = English\r\n$DE = Deutsch\r\nDefault = DE\r\n\r\n"
                    "EN:>No data for processing\r\nDE:>Keine Daten zur Verarbeitung\r\n\r\n");
  // Deletes the file in its destructor, however the test body is left, since a leftover could be
  // found by a later test that names DE.
  struct Remove {
    std::string path;
    ~Remove() { std::remove(path.c_str()); }
  } removeAfter{german};

  Params de;
  de.Text("LANGUAGE", "DE");
  Run("EVENTS-SUPPORT", de);
  EXPECT_EQ(p.LanguageFile, german);
  EXPECT_EQ(p.Language, "DE");
  EXPECT_EQ(p.MessageText(&plugin::ModuleBase::MsgNoData), "Keine Daten zur Verarbeitung");

  Params fr;
  // The stem has no "_fr.lng" beside it, so the messages must fall back to the built-in English.
  fr.Text("LANGUAGE", "FR");
  Run("EVENTS-SUPPORT", fr);
  EXPECT_TRUE(p.LanguageFile.empty()) << "no French file: the German one no longer applies";
  EXPECT_EQ(p.MessageText(&plugin::ModuleBase::MsgNoData), "No data for processing");
}

}  // namespace
}  // namespace vorlane::testing
