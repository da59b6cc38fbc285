// The request side through the exports, configured by INI files: request
// lists from SET-STATE and reloads, the schedulers in virtual time, answers
// from parsed packets, "PORT-OPEN", hot keys and the button panel.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/config_test_support.h"
#include "module/vorlane_module.h"
#include "platform/hotkeys.h"
#include "platform/panel_window.h"
#include "platform/posix/host_window.h"
#include "support/query_support.h"
#include "support/test_support.h"

namespace vorlane::testing {
namespace {

// Drives one plugin instance through its exported calls and checks what reaches the host: sent
// bytes, log lines, the button panel and registered hot keys. A test writes the INI text with
// Configure, then Start runs LOAD and SET-STATE, after which the virtual clock, events, data
// calls, key presses or clicks make requests go out. SendRecorder collects the sends, and Sent()
// turns them into strings timed against t0_. Configure has to come before Start, since LOAD and
// SET-STATE are given the file's path and not its text.
constexpr uint8_t kParser = 1u << VL_MTT_DATA_PARSER;
constexpr uint8_t kQuery = 1u << VL_MTT_DATA_QUERY;
// Load puts this tag in the LOAD record, and Sent() expects it back in each recorded call.
constexpr uint32_t kHostTag = 0x5EED;

class QueryModuleTest : public ::testing::Test {
 protected:
  RegistrySandbox sandbox_;
  MessageBoxCapture boxes_;
  platform::posix::FakeHostWindow host_;
  AdvancingClock clock_;
  uint32_t id_ = NewInstanceId();
  // Built from sandbox_, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string ini_ = sandbox_.File("vorlane.ini");

  void SetUp() override { SendRecorder::Instance().Clear(); }
  ~QueryModuleTest() override { Release(id_); }

  // Puts common straight after the section header and more straight after that, adding no line
  // breaks: common must end its own last line, and more must bring its own section header. Within
  // a Requests value, %0D%0A separates the requests.
  void Configure(const std::string& common, const std::string& more = "") {
    WriteFile(ini_, "[Common]\r\n" + common + more);
  }
  // Gives access to the live module object behind id_, for state the exports don't show. The cast
  // is to a reference, so an object of another type throws std::bad_cast instead of yielding a
  // null pointer.
  module::VorlaneModule& Plugin() {
    VlCallRec r = Rec(id_);
    auto p = plugin::FindPlugin(&r);
    return dynamic_cast<module::VorlaneModule&>(*p);
  }
  // Runs LOAD with the fake host's window as message target. OWNERFORM is passed just for a
  // non-zero owner, which is how the centring test differs from the others. With sendFunctions
  // false both pointers become null, as for a host that exports neither.
  int32_t Load(bool sendFunctions = true, platform::WindowHandle owner = 0) {
    Params p;
    p.Text("RegistryPath", "Software\\Host\\Vorlane")
        .Text("INI-FILE", ini_)
        .Int("MessagesProcessorHandle", static_cast<int32_t>(host_.handle()));
    if (owner) p.Int("OWNERFORM", static_cast<int32_t>(owner));
    p.Text("COMMAND", "LOAD");
    VlCallRec r = Rec(id_, p.get());
    r.HostTag = kHostTag;
    int32_t result = ExecutePluginCommand(&r);
    // The host's send functions: recorders in place of the ones LOAD found.
    Plugin().SendData = sendFunctions ? &SendRecorder::Data : nullptr;
    Plugin().SendByte = sendFunctions ? &SendRecorder::Byte : nullptr;
    return result;
  }
  // Sources are "id;port;name" records separated by CR LF. The roles mask says which roles the
  // call addresses; state 1 switches them on and 2 switches them off.
  int32_t SetState(const std::string& sources = "7;COM1;Port COM1", uint8_t roles = kParser | kQuery,
                   int32_t state = 1) {
    Params p;
    p.Text("DATA-SOURCES-IN-CFG", sources).Int("RESULT", state);
    return Command(id_, p, "SET-STATE", roles);
  }
  // Reads t0_ between LOAD and SET-STATE, so a request sent during SET-STATE itself shows as @0. A
  // failing ASSERT in here returns from Start alone; the calling test still runs on.
  void Start(const std::string& sources = "7;COM1;Port COM1") {
    ASSERT_EQ(Load(), 0);
    t0_ = clock_.TickCount();
    ASSERT_EQ(SetState(sources), 0);
  }
  int32_t Reload() {
    Params p;
    p.Text("INI-FILE", ini_);
    return Command(id_, p, "LOAD-SETTINGS-NOW");
  }
  int32_t Event(const std::string& type) {
    Params p;
    p.Text("EVENT-TYPE", type);
    return Command(id_, p, "EVENT");
  }
  // Makes one data call. The record points at the caller's bytes without a copy, so they must live
  // until ProcessData returns. The roles mask decides the path: parser by default, kQuery for a
  // scheduler pass.
  int32_t Process(std::string_view bytes, uint32_t source = 7, uint8_t roles = kParser) {
    Params p;
    VlCallRec r = Rec(id_, p.get(), roles);
    r.DataSourceID = source;
    r.DataKind = VL_DATAKIND_BYTES;
    r.Data = const_cast<char*>(bytes.data());
    r.DataSize = static_cast<int32_t>(bytes.size());
    return ProcessData(&r);
  }
  // Sent(), sorted: the workers' timers of one moment fire in any order.
  std::vector<std::string> SentSorted() {
    std::vector<std::string> out = Sent();
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
      // Takes the number after the last '@', as the sent bytes may hold one too; stoul stops at
      // the blank before the source, so "ON\r@350 7" gives 350. Comparing numbers puts 350 before
      // 1050, which text order would reverse.
      auto at = [](const std::string& s) { return std::stoul(s.substr(s.rfind('@') + 1)); };
      return at(a) != at(b) ? at(a) < at(b) : a < b;
    });
    return out;
  }
  // "bytes@ms source" of every fSendData call.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    // Tag and zero field are checked for all recorded calls, but just the fSendData ones are
    // listed.
    for (const SendCall& c : SendRecorder::Instance().Calls()) {
      EXPECT_EQ(c.hostTag, kHostTag);
      EXPECT_EQ(c.zero, 0u);
      if (c.function == "fSendData")
        out.push_back(c.bytes + "@" + std::to_string(c.tick - t0_) + " " + std::to_string(c.dataSourceId));
    }
    return out;
  }
  std::vector<platform::PanelState> Panels() { return platform::Panels().Live(); }
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    // One entry per copy-data message: a message holding several lines would count as one.
    for (const auto& m : host_.CopyData()) lines.push_back(m.bytes);
    return lines;
  }

  // Tick that the "@ms" offsets count from. Tests set it again after clearing the recorder, to
  // time sends from the next action.
  uint32_t t0_ = 0;
};

TEST_F(QueryModuleTest, OnceAndEveryGoOutAfterSetState) {
  // The leading 1 or 0 switches a request on or off, so the #1B one must not appear. #01 stands
  // for the byte 0x01.
  Configure("Requests=1|#01#03|EVERY-1-1%0D%0A1|ON#0D|ONCE%0D%0A0|#1B|ONCE%0D%0A\r\n"
            "Interval between requests=300\r\n");
  Start("7;COM1;Port COM1\r\n8;COM2;Port COM2");
  // The expected times lie on a 50 ms grid, and a period must be exceeded, not just reached: the
  // 300 ms interval lets ON out at 350, and EVERY-1-1 repeats at 1050 instead of 1000. A third
  // round would fall after the 1500 ms run.
  clock_.RunFor(1500);
  // Each data source has its own worker, list and minimal interval.
  EXPECT_EQ(SentSorted(), (std::vector<std::string>{"\x01\x03@0 7", "\x01\x03@0 8", "ON\r@350 7", "ON\r@350 8",
                                                  "\x01\x03@1050 7", "\x01\x03@1050 8"}));
}

TEST_F(QueryModuleTest, AParsedPacketAnswersTheWaitingRequest) {
  Configure("Requests=1|A|ONCE,TIMEOUT-2000%0D%0A1|B|ONCE%0D%0A\r\n");
  Start();
  // A may wait 2000 ms for its answer, so B is still held back at 300 and can be released by the
  // data call alone.
  clock_.RunFor(300);
  // 13 matches the 5 characters of "reply" plus the 8 of the "<{[::]}>" that follows a packet's
  // text in the clock tests.
  EXPECT_EQ(Process("reply\r"), 13);
  // B went out during the data call itself.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A@0 7", "B@300 7"}));
}

TEST_F(QueryModuleTest, AQueryDataCallRunsAPass) {
  Configure("Requests=1|A|ONCE%0D%0A\r\n");
  Start();
  SendRecorder::Instance().Force(-1);  // the port is closed
  // A already went out in Start; the event makes the ONCE request due again. As the forced failure
  // doesn't use it up, it is there for both query passes. The clock stands still throughout, so no
  // timer adds a send and all three show @0.
  Event("PORT-OPEN");
  EXPECT_EQ(Process("", 7, kQuery), 0);
  EXPECT_EQ(Process("", 7, kQuery | kParser), 0) << "the parser role is active: parsed, no pass";
  // With the parser role inactive, the same role mask that was just parsed now leads to a query
  // pass.
  Plugin().ModuleState[VL_MTT_DATA_PARSER] = false;
  EXPECT_EQ(Process("", 7, kQuery | kParser), 0);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A@0 7", "A@0 7", "A@0 7"}))
      << "the first pass, then one per query call";
}

TEST_F(QueryModuleTest, PortOpenEvent) {
  // Q shows the difference between the two starts: after the apply a PORT-OPEN request goes out
  // only at the head of the list, while the event sends P, A and Q in list order.
  Configure("Requests=1|P|PORT-OPEN%0D%0A1|A|ONCE%0D%0A1|Q|PORT-OPEN%0D%0A\r\n");
  Start("7;COM1;Port COM1\r\n8;COM2;Port COM2");
  clock_.RunFor(500);
  // The port-open request at the head goes out right after the apply.
  EXPECT_EQ(SentSorted(), (std::vector<std::string>{"P@0 7", "P@0 8", "A@50 7", "A@50 8"}));
  SendRecorder::Instance().Clear();
  EXPECT_EQ(Event("PORT-CLOSE"), 0);
  // Event names are case-sensitive, so the lower-case form counts as another event.
  EXPECT_EQ(Event("port-open"), 0);
  clock_.RunFor(500);
  EXPECT_TRUE(Sent().empty()) << "other event names change nothing";
  t0_ = clock_.TickCount();
  EXPECT_EQ(Event("PORT-OPEN"), 0);
  clock_.RunFor(500);
  // Every worker, whichever port opened.
  EXPECT_EQ(SentSorted(),
            (std::vector<std::string>{"P@50 7", "P@50 8", "A@100 7", "A@100 8", "Q@150 7", "Q@150 8"}));
  SendRecorder::Instance().Clear();
  SetState("7;COM1;Port COM1\r\n8;COM2;Port COM2", kQuery, 2);  // query role off
  EXPECT_EQ(Event("PORT-OPEN"), 0);
  clock_.RunFor(500);
  EXPECT_TRUE(Sent().empty()) << "with the query role off";
}

TEST_F(QueryModuleTest, AHostWithoutSendFunctionsIsToldOnce) {
  // Three ways to reach the missing function: a single send, a repeated one and a button click.
  // They must share one warning, however often the 100 ms request comes due in two seconds.
  Configure("Requests=1|A|ONCE%0D%0A1|B|EVERY-100-0,DELAY-5%0D%0A1|C|ONCE,BUTTON-C;0;0;20;20%0D%0A\r\n");
  ASSERT_EQ(Load(/*sendFunctions=*/false), 0);
  ASSERT_EQ(SetState(), 0);
  clock_.RunFor(2000);
  ASSERT_EQ(Panels().size(), 1u);
  platform::Panels().Click(Panels()[0].handle, 0);
  EXPECT_TRUE(SendRecorder::Instance().Calls().empty());
  int warnings = 0;
  for (const std::string& line : LogLines())
    warnings += line.find("The host exports no fSendData: query requests are not sent") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(QueryModuleTest, HotKeysAreRegisteredOncePerModuleAndSendWithSourceZero) {
  // Ctrl+Alt+F9 = 0x4000 | 0x8000 | 0x78.
  Configure("Requests=1|HK[[H]]|HOTKEY - Ctrl%2BAlt%2BF9-C078,TIMEOUT-500%0D%0A1|E|EVERY-1-2%0D%0A\r\n");
  Start("7;COM1;Port COM1\r\n8;COM2;Port COM2\r\n9;COM3;Port COM3");
  ASSERT_EQ(platform::HotKeys().Registered().size(), 1u) << "only in the first worker visited";
  auto key = platform::HotKeys().Registered()[0];
  EXPECT_EQ(key.modifiers, platform::kModControl | platform::kModAlt);
  EXPECT_EQ(key.virtualKey, 0x78u);
  // EVERY-1-2 repeats after a minute: sends at 0 and 60050, and the next at 120100 falls just
  // outside the run.
  clock_.RunFor(120000);
  EXPECT_EQ(Sent().size(), 3u * 2) << "the every requests only (at 0 and 60050); the hot key never by the timer";
  for (const std::string& s : Sent()) EXPECT_EQ(s[0], 'E');
  SendRecorder::Instance().Clear();
  t0_ = clock_.TickCount();
  EXPECT_TRUE(platform::HotKeys().Press(platform::kModControl | platform::kModAlt, 0x78));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"HK[[H]]@0 0"})) << "at once, data source 0, macros as written";
  // A reload rebuilds the lists: still one registration, and it works.
  ASSERT_EQ(Reload(), -2);
  EXPECT_EQ(platform::HotKeys().Registered().size(), 1u);
  EXPECT_TRUE(platform::HotKeys().Press(platform::kModControl | platform::kModAlt, 0x78));
  // The recorder wasn't cleared since the first press, so one press before and one after the
  // reload make 2. Sends of E carry sources 7 to 9 and don't count.
  int fromKey = 0;
  for (const SendCall& c : SendRecorder::Instance().Calls()) fromKey += c.dataSourceId == 0;
  EXPECT_EQ(fromKey, 2);
  // Unloading frees the lists: the key goes.
  Params unload;
  unload.Text("INI-FILE", ini_);
  Command(id_, unload, "UNLOAD");
  EXPECT_TRUE(platform::HotKeys().Registered().empty());
  EXPECT_FALSE(platform::HotKeys().Press(platform::kModControl | platform::kModAlt, 0x78));
}

TEST_F(QueryModuleTest, AHotKeyHeldByAnotherProgramIsCompiledButNeverSends) {
  platform::HotKeys().SetTakenElsewhere(platform::kModControl, 'K', true);
  // 404B is 0x4000 for Ctrl plus 0x4B, the code of 'K'. The button is there to make the compiled
  // request visible, since its key can't be.
  Configure("Requests=1|K|HOTKEY-Ctrl%2BK-404B,BUTTON-K;0;0;30;20%0D%0A\r\n");
  Start();
  EXPECT_TRUE(platform::HotKeys().Registered().empty());
  EXPECT_FALSE(platform::HotKeys().Press(platform::kModControl, 'K'));
  ASSERT_EQ(Panels().size(), 1u) << "the request is still compiled";
  // The mark sits in the shared hot key service, not in the fixture, so it is taken back for later
  // tests.
  platform::HotKeys().SetTakenElsewhere(platform::kModControl, 'K', false);
}

TEST_F(QueryModuleTest, PanelFromTheFirstWorkerVisitedWithItsClientSizeAndCaption) {
  Configure("Requests=1|R1#0D|ONCE,BUTTON-Read;10;10;80;25%0D%0A"
            "1|W&[[H]]|HOTKEY-x-0,BUTTON-;100;10;80;25%0D%0A"
            "1|Z|ONCE,BUTTON-Zero;1;1;0;25%0D%0A\r\n");
  Start("1;A;Port A\r\n2;B;Port B\r\n3;C;Port C");
  auto panels = Panels();
  ASSERT_EQ(panels.size(), 1u);
  const platform::PanelState& p = panels[0];
  EXPECT_EQ(p.caption, "C, B, A");
  // The client area reaches to the furthest button edges: 100 + 80 = 180 wide and 10 + 25 = 35
  // high.
  EXPECT_EQ(p.clientWidth, 180);
  EXPECT_EQ(p.clientHeight, 35);
  EXPECT_EQ(p.borderWidth, 3);
  EXPECT_TRUE(p.visible);
  EXPECT_TRUE(p.topmost);
  ASSERT_EQ(p.buttons.size(), 2u) << "width 0: no button; the hot key's button comes from C's list only";
  EXPECT_EQ(p.buttons[0].caption, "Read");
  EXPECT_EQ(p.buttons[0].bounds, (platform::Rect{10, 10, 90, 35}));
  EXPECT_EQ(p.buttons[1].caption, "W&[[H]]") << "the request string as written, & as it is";
  EXPECT_EQ(p.bounds.left, 425);
  EXPECT_EQ(p.bounds.top, 240);
  EXPECT_EQ(Plugin().Requests.ButtonPanelHandle(), p.handle);
  SendRecorder::Instance().Clear();
  t0_ = clock_.TickCount();
  // Index 1 is the second button. Its request has key code 0 and so can be sent by the click
  // though it has no key to press.
  ASSERT_TRUE(platform::Panels().Click(p.handle, 1));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"W&[[H]]@0 0"}));
}

TEST_F(QueryModuleTest, AButtonSendsAtOnceEvenWhileItsRequestWaits) {
  Configure("Requests=1|Q?|EVERY-1-1,TIMEOUT-5000,BUTTON-Ask;0;0;40;20%0D%0A\r\n");
  Start();
  clock_.RunFor(200);
  ASSERT_EQ(Panels().size(), 1u);
  ASSERT_TRUE(platform::Panels().Click(Panels()[0].handle, 0));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"Q?@0 7", "Q?@200 0"}));
  // EVERY-1-1 alone would repeat at 1050, but the request waits up to 5000 ms for its answer and
  // the clock gets no further than 2200.
  clock_.RunFor(2000);
  EXPECT_EQ(Sent().size(), 2u) << "the click changed nothing of the scheduler's wait";
}

TEST_F(QueryModuleTest, PanelPositionIsStoredWhenAMoveEndsAndSurvivesAReapply) {
  Configure("Requests=1|G|ONCE,BUTTON-Go%0D%0A\r\n");
  Start();
  ASSERT_EQ(Panels().size(), 1u);
  ASSERT_TRUE(platform::Panels().MoveTo(Panels()[0].handle, 31, 47));
  std::string ini = ReadFile(ini_);
  EXPECT_NE(ini.find("[Panel]\r\nLeft=31\r\nTop=47"), std::string::npos) << ini;
  ASSERT_EQ(Reload(), -2);
  ASSERT_EQ(Panels().size(), 1u) << "the old panel closed, a new one made";
  EXPECT_EQ(Panels()[0].bounds.left, 31);
  EXPECT_EQ(Panels()[0].bounds.top, 47);
  // BUTTON-Go gives no rectangle, so this size comes from defaults.
  EXPECT_EQ(Panels()[0].clientWidth, 10);
  EXPECT_EQ(Panels()[0].clientHeight, 10);
}

TEST_F(QueryModuleTest, PanelIsCentredOverTheOwnerWindow) {
  Configure("Requests=1|G|ONCE,BUTTON-Go;0;0;100;50%0D%0A\r\n");
  // Left, top, right, bottom: an owner 801 wide and 600 high, the numbers used in the centring
  // below.
  host_.SetBounds({100, 100, 901, 700});
  ASSERT_EQ(Load(true, host_.handle()), 0);
  ASSERT_EQ(SetState(), 0);
  ASSERT_EQ(Panels().size(), 1u);
  platform::Rect b = Panels()[0].bounds, f = platform::PanelService::Frame(3);
  // The outer size is the client size plus the frame on both sides. If the frame added 6 in width,
  // w would be 106 and the left edge 100 + 695 / 2 = 447, rounded down.
  int32_t w = 100 + f.left + f.right, h = 50 + f.top + f.bottom;
  EXPECT_EQ(b.right - b.left, w);
  EXPECT_EQ(b.left, 100 + (801 - w) / 2);
  EXPECT_EQ(b.top, 100 + (600 - h) / 2);
  // Moved and re-applied: created at the stored place, then centred again.
  platform::Panels().MoveTo(Panels()[0].handle, 5, 5);
  Reload();
  ASSERT_EQ(Panels().size(), 1u);
  EXPECT_EQ(Panels()[0].bounds.left, 100 + (801 - w) / 2);
}

TEST_F(QueryModuleTest, AClosedPanelComesBackWithTheNextApply) {
  Configure("Requests=1|G|ONCE,BUTTON-Go%0D%0A\r\n");
  Start();
  ASSERT_EQ(Panels().size(), 1u);
  ASSERT_TRUE(platform::Panels().CloseBox(Panels()[0].handle));
  EXPECT_TRUE(Panels().empty());
  EXPECT_EQ(Plugin().Requests.ButtonPanelHandle(), 0u);
  clock_.RunFor(1000);
  EXPECT_TRUE(Panels().empty()) << "stays closed until the next set-up";
  Reload();
  EXPECT_EQ(Panels().size(), 1u);
}

TEST_F(QueryModuleTest, ButtonsOfFreedRequestsNeverSend) {
  Configure("Requests=1|G|ONCE,BUTTON-Go%0D%0A\r\n");
  Start();
  ASSERT_EQ(Panels().size(), 1u);
  platform::WindowHandle panel = Panels()[0].handle;
  // The query role off: the lists are rebuilt empty, the panel is not rebuilt.
  SetState("7;COM1;Port COM1", kQuery, 2);
  ASSERT_EQ(Panels().size(), 1u);
  SendRecorder::Instance().Clear();
  // The button is still enabled, so the click is accepted, finds its request gone, sends nothing
  // and disables the button. That is why the second click is refused.
  EXPECT_TRUE(platform::Panels().Click(panel, 0));
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(Panels()[0].buttons[0].enabled) << "greyed out";
  EXPECT_FALSE(platform::Panels().Click(panel, 0));
  // The worker removed altogether: the same.
  SetState("7;COM1;Port COM1", kQuery, 1);
  ASSERT_EQ(Panels().size(), 1u);
  // Switching the role on again rebuilds the panel, so its handle has to be read anew.
  panel = Panels()[0].handle;
  // Source 7 is missing from the new list, which removes its worker while the panel stays up.
  SetState("8;COM2;Port COM2", kParser, 1);
  SendRecorder::Instance().Clear();
  platform::Panels().Click(panel, 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(QueryModuleTest, UnloadAndReleaseClosePanelAndKeys) {
  Configure("Requests=1|G|ONCE,BUTTON-Go%0D%0A1|K|HOTKEY-K-4041%0D%0A\r\n");
  Start();
  ASSERT_EQ(Panels().size(), 1u);
  Params unload;
  unload.Text("INI-FILE", ini_);
  Command(id_, unload, "UNLOAD");
  EXPECT_TRUE(Panels().empty());
  EXPECT_TRUE(platform::HotKeys().Registered().empty());
  // A panel left at release time goes with the instance.
  uint32_t other = NewInstanceId();
  // Start, Release and the other helpers work on id_, so the swap points them at a second
  // instance. The swap at the end hands the first id back for the destructor to release.
  std::swap(other, id_);
  Start();
  ASSERT_EQ(Panels().size(), 1u);
  Release(id_);
  EXPECT_TRUE(Panels().empty());
  EXPECT_TRUE(platform::HotKeys().Registered().empty());
  std::swap(other, id_);
}

TEST_F(QueryModuleTest, InvalidTimesAreLoggedAsWarnings) {
  // Hour 25 is outside the day; the text after "TIME-" must come back unchanged in the warning.
  Configure("Requests=1|T|TIME-25:00:00%0D%0A\r\n");
  Start();
  bool found = false;
  for (const std::string& line : LogLines()) found |= line.find("Invalid time string: 25:00:00") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vorlane::testing
