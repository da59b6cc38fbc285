// ExecutePluginCommand: every command of the dispatcher with its result code,
// what it writes into the host's list, and the load cycle it drives.
#include "host.h"

using namespace vlhost;

namespace {

// The instance id in the name keeps the files of different instances apart. The same call builds
// the name for the command and for the clean-up.
std::string tempFile(const Instance& inst, const char* suffix) {
  char dir[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "vorlane-wine-" + std::to_string(inst.id()) + suffix;
}

// fill is a plain function pointer, so the lambdas in the table cannot capture and get the
// instance as an argument. The label becomes part of the test name and must be unique, with
// letters, digits and underscores only.
struct CommandCase {
  const char* label;
  void (*fill)(HostList& params, const Instance& inst);
  uint8_t roles;
  int32_t expected;
};

constexpr uint8_t kParser = role(VL_MTT_DATA_PARSER);
constexpr uint8_t kQueryParser = role(VL_MTT_DATA_QUERY) | role(VL_MTT_DATA_PARSER);

// In these cases 0 means accepted, -1 that a needed parameter is absent or of the wrong type, and
// -2 that the command is not handled. EVENTS-SUPPORT is the exception: without a RESULT item it
// still answers 0, while ITEMS answers -1.
const CommandCase kCommands[] = {
    {"SetItems_empty_text", [](HostList& p, const Instance&) { p.text("COMMAND", "SET-ITEMS").text("ITEMS", ""); }, 0,
     0},
    {"SetItems_without_ITEMS", [](HostList& p, const Instance&) { p.text("COMMAND", "SET-ITEMS"); }, 0, -1},
    {"SetItems_ITEMS_not_a_text",
     [](HostList& p, const Instance&) { p.text("COMMAND", "SET-ITEMS").integer("ITEMS", 5); }, 0, -1},
    {"SetItems_ITEMS_null", [](HostList& p, const Instance&) { p.text("COMMAND", "SET-ITEMS").null("ITEMS"); }, 0,
     -1},
    {"SetState_on", [](HostList& p, const Instance&) { p.text("COMMAND", "SET-STATE").integer("RESULT", 1); },
     kQueryParser, 0},
    {"SetState_off", [](HostList& p, const Instance&) { p.text("COMMAND", "SET-STATE").integer("RESULT", 2); },
     kParser, 0},
    {"SetState_without_RESULT", [](HostList& p, const Instance&) { p.text("COMMAND", "SET-STATE"); }, kParser, -1},
    {"SetState_sources_without_RESULT",
     [](HostList& p, const Instance&) {
       // A valid list of sources does not make up for the missing RESULT, so the command still
       // fails.
       p.text("COMMAND", "SET-STATE").text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1");
     },
     kParser, -1},
    {"SetState_sources_with_bad_lines",
     [](HostList& p, const Instance&) {
       // Mixes all three kinds of line end with blank lines, a number that is no number, a
       // negative one and lines with too few fields. Bad lines must not make the whole command
       // fail.
       p.text("COMMAND", "SET-STATE")
           .text("DATA-SOURCES-IN-CFG", " 7 ; COM1 ; Port COM1\r\nx;bad\n-1;skipped;line\r;;\n\n8;COM2\r\n9")
           .integer("RESULT", 1);
     },
     kParser, 0},
    {"Items_without_RESULT", [](HostList& p, const Instance&) { p.text("COMMAND", "ITEMS"); }, 0, -1},
    {"EventsSupport_without_RESULT", [](HostList& p, const Instance&) { p.text("COMMAND", "EVENTS-SUPPORT"); }, 0,
     0},
    {"Event_port_open",
     [](HostList& p, const Instance&) { p.text("COMMAND", "EVENT").text("EVENT-TYPE", "PORT-OPEN"); }, 0, 0},
    {"Event_other_type",
     [](HostList& p, const Instance&) { p.text("COMMAND", "EVENT").text("EVENT-TYPE", "PORT-CLOSED"); }, 0, 0},
    {"Event_without_EVENT_TYPE", [](HostList& p, const Instance&) { p.text("COMMAND", "EVENT"); }, 0, -1},
    {"SaveSettingsNow_to_file",
     [](HostList& p, const Instance& inst) {
       // The file name does not matter to the result: saving answers -2 with or without it, just
       // as loading does below.
       p.text("COMMAND", "SAVE-SETTINGS-NOW").text("INI-FILE", tempFile(inst, "-saved.ini"));
     },
     0, -2},
    {"SaveSettingsNow_to_registry", [](HostList& p, const Instance&) { p.text("COMMAND", "SAVE-SETTINGS-NOW"); }, 0,
     -2},
    {"LoadSettingsNow_from_file",
     [](HostList& p, const Instance& inst) {
       p.text("COMMAND", "LOAD-SETTINGS-NOW").text("INI-FILE", inst.iniFile());
     },
     0, -2},
    {"LoadSettingsNow_from_registry", [](HostList& p, const Instance&) { p.text("COMMAND", "LOAD-SETTINGS-NOW"); },
     0, -2},
    // Names are compared exactly: anything else is a custom command, and this
    // module handles none.
    {"Unknown_command", [](HostList& p, const Instance&) { p.text("COMMAND", "FROBNICATE"); }, 0, -2},
    {"Mixed_case_Load", [](HostList& p, const Instance&) { p.text("COMMAND", "Load"); }, 0, -2},
    {"Lower_case_unload", [](HostList& p, const Instance&) { p.text("COMMAND", "unload"); }, 0, -2},
    {"Trailing_blank", [](HostList& p, const Instance&) { p.text("COMMAND", "UNLOAD "); }, 0, -2},
    {"Leading_blank",
     [](HostList& p, const Instance&) { p.text("COMMAND", " EVENTS-SUPPORT").null("RESULT"); }, 0, -2},
    {"Empty_command_text", [](HostList& p, const Instance&) { p.text("COMMAND", ""); }, 0, -2},
    {"No_COMMAND", [](HostList& p, const Instance&) { p.text("RESULT", "x"); }, 0, -1},
    {"COMMAND_null", [](HostList& p, const Instance&) { p.null("COMMAND"); }, 0, -1},
    {"COMMAND_parameter_name_in_lower_case", [](HostList& p, const Instance&) { p.text("command", "EVENTS-SUPPORT"); },
     0, 0},
};

class Command : public ::testing::TestWithParam<CommandCase> {};

// Each case runs on its own loaded instance, so a state left by one command cannot influence the
// next.
TEST_P(Command, AnswersItsCodeAndAddsNothingToTheHostList) {
  const CommandCase& c = GetParam();
  Instance inst;
  ASSERT_EQ(inst.load(), 0);
  HostList p;
  c.fill(p, inst);
  // The names are taken after fill and before the call. Comparing them afterwards shows an item
  // that was added, removed, renamed or moved.
  std::vector<std::string> before = p.names();
  EXPECT_EQ(inst.exec(p, c.roles), c.expected);
  EXPECT_EQ(p.names(), before);
  EXPECT_EQ(p.get()->Signature, VL_LIST_SIGNATURE);

  // Still loaded and answering: no command here closes the instance or
  // leaves its command lock held.
  HostList probe;
  probe.text("COMMAND", "EVENTS-SUPPORT").null("RESULT");
  EXPECT_EQ(inst.exec(probe), 0);
  EXPECT_EQ(valueText(probe.find("RESULT")->Value), "PORT-OPEN");
  EXPECT_EQ(inst.processData(), 0);
  // The result is ignored on purpose, since in most cases there is no such file to delete.
  DeleteFileA(tempFile(inst, "-saved.ini").c_str());
}

INSTANTIATE_TEST_SUITE_P(Dispatcher, Command, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& tested) { return tested.param.label; });

// EVENTS-SUPPORT and ITEMS write their answer into an existing RESULT item,
// found whatever its case and position, always as an OLE string.
TEST(ResultCommands, WriteAnOleStringIntoTheExistingResultItem) {
  const struct {
    const char* command;
    const char* resultName;
    VlVariant (*initial)();
    const char* expected;  // null: any text
  } cases[] = {
      {"EVENTS-SUPPORT", "RESULT", [] { return Variant::Null().release(); }, "PORT-OPEN"},
      {"EVENTS-SUPPORT", "result", [] { return Variant::Int(7).release(); }, "PORT-OPEN"},
      {"EVENTS-SUPPORT", "Result", [] { return textValue("old text"); }, "PORT-OPEN"},
      {"ITEMS", "RESULT", [] { return Variant::Null().release(); }, nullptr},
      {"ITEMS", "result", [] { return textValue("old text"); }, nullptr},
  };
  for (bool loaded : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.command) + " " + c.resultName + (loaded ? " loaded" : " before LOAD"));
      Instance inst;
      if (loaded) {
        ASSERT_EQ(inst.load(), 0);
      }
      HostList p;
      p.text("X-FIRST", "a").integer("X-SECOND", 2).add(c.resultName, c.initial()).text("COMMAND", c.command);
      EXPECT_EQ(inst.exec(p), 0);
      ASSERT_EQ(p.count(), 4) << "the module adds no item";
      const VlVariant& v = p.find("RESULT")->Value;
      ASSERT_EQ(v.vt, VL_VT_BSTR);
      auto b = reinterpret_cast<BSTR>(v.u.bstrVal);
      if (b) {
        EXPECT_EQ(SysStringLen(b), static_cast<UINT>(lstrlenW(b))) << "a well-formed OLE string";
      }
      if (c.expected) {
        EXPECT_EQ(valueText(v), c.expected);
      } else {
        EXPECT_NE(valueText(v), "old text");
      }
      EXPECT_EQ(valueText(p.find("X-FIRST")->Value), "a") << "other items are untouched";
      const VlVariant& second = p.find("X-SECOND")->Value;
      EXPECT_EQ(second.vt, VL_VT_I4);
      EXPECT_EQ(second.u.lVal, 2);
    }
  }
}

// LOAD accepts whatever subset of its parameters a host sends.
TEST(LoadCommand, SucceedsWithAnySubsetOfItsParameters) {
  const struct {
    const char* what;
    void (*fill)(HostList&, const Instance&);
  } cases[] = {
      {"COMMAND only", [](HostList&, const Instance&) {}},
      {"ApplicationName instead of HANDLE",
       [](HostList& p, const Instance& inst) {
         p.text("ApplicationName", hostFileName()).text("INI-FILE", inst.iniFile());
       }},
      {"ApplicationName of no loaded module", [](HostList& p, const Instance&) {
         p.text("ApplicationName", "no-such-host.exe");
       }},
      {"HANDLE of a module without send functions",
       [](HostList& p, const Instance&) {
         // The list carries the handle as a 32-bit integer, hence the casts. kernel32.dll is
         // loaded in each Windows process, so this is a real module that merely lacks the
         // functions looked for.
         p.integer("HANDLE", static_cast<int32_t>(reinterpret_cast<intptr_t>(GetModuleHandleA("kernel32.dll"))));
       }},
      {"lower-case parameter names",
       [](HostList& p, const Instance& inst) {
         p.text("registrypath", "Software\\Vorlane\\WineTests")
             .integer("handle", static_cast<int32_t>(reinterpret_cast<intptr_t>(hostModule())))
             .text("ini-file", inst.iniFile());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instance inst;
    HostList p;
    p.text("COMMAND", "LOAD");
    c.fill(p, inst);
    EXPECT_EQ(inst.exec(p), 0);
    // The return code alone would not show that loading took place. Starting from 0, a non-zero
    // value must have come from the call.
    intptr_t events = 0;
    EXPECT_EQ(inst.getEvents(events), 0);
    EXPECT_NE(events, 0) << "LOAD created the result lists";
    EXPECT_EQ(inst.unload(), 0);
  }
}

TEST(LoadCount, EachUnloadMatchesOneLoadAndOnlyTheLastCloses) {
  Instance inst;
  // Two loads bring the count to 2 and the first unload to 1, so the instance must keep working.
  // The second unload reaches 0 and closes it.
  ASSERT_EQ(inst.load(), 0);
  ASSERT_EQ(inst.load(), 0);
  ASSERT_EQ(inst.unload(), 0);
  intptr_t events = 0;
  EXPECT_EQ(inst.processData(), 0) << "one LOAD is still open";
  EXPECT_EQ(inst.getData(), 0);
  EXPECT_EQ(inst.getEvents(events), 0);
  EXPECT_NE(events, 0) << "the result lists live until the final UNLOAD";

  ASSERT_EQ(inst.unload(), 0);
  EXPECT_EQ(inst.processData(), -1) << "closing after the final UNLOAD";
  EXPECT_EQ(inst.getData(), -1);
  events = 0;
  EXPECT_EQ(inst.getEvents(events), -1);

  // The count is already 0 here and has to stay there, and the surplus call still reports success.
  EXPECT_EQ(inst.unload(), 0) << "an UNLOAD too many is not an error";
  EXPECT_EQ(inst.load(), 0) << "a new load cycle";
  // Loading again succeeds but does not reopen the instance: once closed, it goes on refusing data
  // and events with -1.
  EXPECT_EQ(inst.processData(), -1) << "the closing mark stays";
  EXPECT_EQ(inst.getData(), -1);
  EXPECT_EQ(inst.getEvents(events), -1);
}

// If the two early unloads took the count to -2, the later load would give -1 and its unload would
// not arrive at 0 from above. Held at 0, the count goes to 1 and back to 0, and the instance
// closes.
TEST(LoadCount, NeverGoesBelowZero) {
  Instance inst;
  EXPECT_EQ(inst.unload(), 0);
  EXPECT_EQ(inst.unload(), 0);
  EXPECT_EQ(inst.processData(), 0) << "nothing was loaded, so nothing closed";
  ASSERT_EQ(inst.load(), 0);
  ASSERT_EQ(inst.unload(), 0);
  EXPECT_EQ(inst.processData(), -1) << "the first UNLOAD after the LOAD is the final one";
}

}  // namespace
