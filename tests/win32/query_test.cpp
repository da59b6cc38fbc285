// The request side under Wine, through the exports, with the test host's
// exported "fSendData" / "fSendByte" and real time (generous tolerances):
// the scheduler's timers run on this thread, which sent SET-STATE, so the
// tests pump messages while they wait.  With the virtual display: the button
// panel's window, a real click, its position across a move and a re-apply,
// a screenshot (query_panel.png in the current folder), and a hot key.
// Each panel closed costs about 2 s under Xvfb (Wine waits for a window
// manager to confirm the unmapping), so the panel test closes only two.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "ui_demo/capture.h"

using namespace vlhost;

namespace {

constexpr uint8_t kParser = role(VL_MTT_DATA_PARSER);
constexpr uint8_t kQuery = role(VL_MTT_DATA_QUERY);

// Dispatches this thread's messages for up to `ms`, or until `done` holds.
bool Pump(DWORD ms, const std::function<bool()>& done = nullptr) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done && done()) return true;
    if (GetTickCount() - start >= ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

struct Timed {
  SendCall call;
  DWORD at;  // ms after the test's start, as seen by the pump
};

class Query : public ::testing::Test {
 protected:
  Instance inst_;
  DWORD start_ = GetTickCount();

  void TearDown() override { setSendResult(std::nullopt); }

  void Configure(const std::string& common, const std::string& more = "") {
    std::ofstream(inst_.iniFile(), std::ios::binary)
        << "[Instance" << inst_.id() << ".Common]\r\n" << common << more;
  }
  void Start(const std::string& sources = "7;COM1;Port COM1", uint8_t roles = kParser | kQuery) {
    ASSERT_EQ(inst_.load(), 0);
    HostList p;
    p.text("COMMAND", "SET-STATE").text("DATA-SOURCES-IN-CFG", sources).integer("RESULT", 1);
    start_ = GetTickCount();
    ASSERT_EQ(inst_.exec(p, roles), 0);
  }
  std::vector<SendCall> Calls(const char* function = "fSendData") {
    std::vector<SendCall> out;
    for (const SendCall& c : sendCalls(inst_.hostTag()))
      if (c.function == function) out.push_back(c);
    return out;
  }
  // Pumps for `ms`, noting when each new call of `function` was seen.
  std::vector<Timed> Watch(DWORD ms, const char* function = "fSendData") {
    std::vector<Timed> seen;
    size_t known = Calls(function).size();
    Pump(ms, [&] {
      std::vector<SendCall> now = Calls(function);
      for (size_t i = known; i < now.size(); ++i) seen.push_back({now[i], GetTickCount() - start_});
      known = now.size();
      return false;
    });
    return seen;
  }
  int32_t Process(const std::string& bytes, uint32_t source = 7, uint8_t roles = kParser) {
    HostList p;
    VlCallRec r = inst_.rec(p.get(), roles);
    r.DataSourceID = source;
    r.DataKind = VL_DATAKIND_BYTES;
    r.Data = const_cast<char*>(bytes.data());
    r.DataSize = static_cast<int32_t>(bytes.size());
    return dll().ProcessData(&r);
  }
  int32_t Reload() {
    HostList p;
    p.text("COMMAND", "LOAD-SETTINGS-NOW").text("INI-FILE", inst_.iniFile());
    return inst_.exec(p);
  }
};

TEST_F(Query, OnceGoesOutWithSetState) {
  Configure("Requests=1|AT#0D|ONCE%0D%0A0|OFF|ONCE%0D%0A\r\n");
  Start();
  std::vector<SendCall> calls = Calls();
  ASSERT_EQ(calls.size(), 1u) << "sent by the restart pass of SET-STATE itself";
  EXPECT_EQ(calls[0].bytes, "AT\r");
  EXPECT_EQ(calls[0].dataSourceId, 7u);
  EXPECT_EQ(calls[0].zero, 0u);
  Pump(200);
  EXPECT_EQ(Calls().size(), 1u) << "once";
}

TEST_F(Query, EveryRepeatsAtItsPeriod) {
  Configure("Requests=1|E|EVERY-200-0%0D%0A\r\n");
  Start();
  std::vector<Timed> seen = Watch(700);
  // At 0 (with SET-STATE), then each period from the last send on the 50 ms
  // passes: about 250 and 500.
  EXPECT_GE(seen.size(), 1u);
  EXPECT_LE(seen.size(), 3u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].at - seen[i - 1].at, 150u);
}

TEST_F(Query, ATimeoutEndsWithTheAnswerPacket) {
  Configure("Requests=1|A|EVERY-10-1,TIMEOUT-3000%0D%0A1|B|ONCE%0D%0A\r\n");
  Start();
  Pump(150);
  ASSERT_EQ(Calls().size(), 1u) << "A waits for its answer";
  EXPECT_GT(Process("ok\r"), 0);
  std::vector<SendCall> calls = Calls();
  ASSERT_EQ(calls.size(), 2u) << "B went out on the answer's data call";
  EXPECT_EQ(calls[1].bytes, "B");
}

TEST_F(Query, ATimeoutEndsByTimeWithoutAnAnswer) {
  Configure("Requests=1|A|EVERY-10-1,TIMEOUT-300%0D%0A1|B|ONCE%0D%0A\r\n");
  Start();
  std::vector<Timed> seen = Watch(800);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].call.bytes, "B");
  EXPECT_GE(seen[0].at, 280u);
  EXPECT_LE(seen[0].at, 750u);
}

TEST_F(Query, DelaySendsByteByByte) {
  Configure("Requests=1|ABC|ONCE,DELAY-100%0D%0A\r\n");
  Start();
  std::vector<Timed> seen = Watch(800, "fSendByte");
  ASSERT_EQ(Calls("fSendByte").size(), 3u);
  std::string bytes;
  for (const SendCall& c : Calls("fSendByte")) {
    bytes += c.bytes;
    EXPECT_EQ(c.dataSourceId, 7u);
  }
  EXPECT_EQ(bytes, "ABC");
  EXPECT_TRUE(Calls().empty()) << "no whole-string send";
  ASSERT_EQ(seen.size(), 2u) << "the first byte went with SET-STATE";
  EXPECT_GE(seen[0].at, 70u);
  EXPECT_GE(seen[1].at - seen[0].at, 70u);
  EXPECT_LE(seen[1].at, 700u);
}

TEST_F(Query, PortOpenEventSendsEverythingAgain) {
  Configure("Requests=1|A|ONCE%0D%0A1|P|PORT-OPEN%0D%0A\r\n");
  Start();
  Pump(200);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].bytes, "A");
  HostList other;
  other.text("COMMAND", "EVENT").text("EVENT-TYPE", "PORT-CLOSE");
  EXPECT_EQ(inst_.exec(other), 0);
  HostList e;
  e.text("COMMAND", "EVENT").text("EVENT-TYPE", "PORT-OPEN");
  EXPECT_EQ(inst_.exec(e), 0);
  Pump(2000, [&] { return Calls().size() >= 3; });
  Pump(150);
  std::vector<SendCall> calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].bytes, "A");
  EXPECT_EQ(calls[2].bytes, "P");
}

TEST_F(Query, AFailingSendDataIsRetriedForOnceRequests) {
  Configure("Requests=1|R|ONCE%0D%0A\r\n");
  setSendResult(-1);
  Start();
  Pump(300);
  size_t refused = Calls().size();
  EXPECT_GE(refused, 3u) << "offered every 50 ms";
  EXPECT_LE(refused, 9u);
  setSendResult(std::nullopt);
  Pump(1000, [&] { return Calls().size() > refused; });
  Pump(200);
  EXPECT_EQ(Calls().size(), refused + 1) << "accepted once, then no more";
}

// --- The virtual display ------------------------------------------------------

HWND FindPanel() { return FindWindowW(L"VorlanePanelWindow", nullptr); }

std::string TextOf(HWND w) {
  wchar_t buf[256] = {};
  int n = GetWindowTextW(w, buf, 256);
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(buf[i]);
  return out;
}

std::vector<HWND> Buttons(HWND panel) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// A real click: the mouse moved over the button, pressed and released.
void ClickAt(HWND button) {
  RECT r;
  GetWindowRect(button, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}

TEST_F(Query, ButtonPanelOnTheVirtualDisplay) {
  Configure("Requests=1|R1#0D|ONCE,BUTTON-Read;10;10;80;25%0D%0A1|W&[[H]]|EVERY-1-3,BUTTON-;100;10;80;25%0D%0A\r\n");
  Start("7;COM1;Port COM1\r\n8;COM2;Port COM2");
  Pump(150);
  HWND panel = FindPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(IsWindowVisible(panel));
  EXPECT_EQ(TextOf(panel), "COM2, COM1");
  RECT client;
  GetClientRect(panel, &client);
  EXPECT_EQ(client.right, 180);
  EXPECT_EQ(client.bottom, 35);
  LONG_PTR ex = GetWindowLongPtrW(panel, GWL_EXSTYLE), style = GetWindowLongPtrW(panel, GWL_STYLE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME);
  std::vector<HWND> buttons = Buttons(panel);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(TextOf(buttons[0]), "Read");
  EXPECT_EQ(TextOf(buttons[1]), "W&&[[H]]") << "& doubled: shown as it is";
  RECT br;
  GetWindowRect(buttons[1], &br);
  POINT tl{br.left, br.top};
  ScreenToClient(panel, &tl);
  EXPECT_EQ(tl.x, 100);
  EXPECT_EQ(tl.y, 10);
  EXPECT_TRUE(uidemo::CaptureWindow(panel, "query_panel.png"));
  std::printf("[          ] screenshot of the panel: query_panel.png\n");
  RecordProperty("screenshot", "query_panel.png");

  // A click on the second button sends its bytes at once, data source 0,
  // the macro as written.
  size_t before = Calls().size();
  ClickAt(buttons[1]);
  bool real = Pump(1500, [&] { return Calls().size() > before; });
  if (!real) {
    std::printf("[          ] the synthetic mouse click did not arrive; clicking with BM_CLICK\n");
    SendMessageW(buttons[1], BM_CLICK, 0, 0);
    Pump(300);
  }
  RecordProperty("click", real ? "SendInput" : "BM_CLICK");
  std::vector<SendCall> calls = Calls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().bytes, "W&[[H]]");
  EXPECT_EQ(calls.back().dataSourceId, 0u);

  // The end of a move stores the position; a re-apply makes the panel anew
  // there.
  SetWindowPos(panel, nullptr, 37, 53, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SendMessageW(panel, WM_EXITSIZEMOVE, 0, 0);
  std::ifstream in(inst_.iniFile(), std::ios::binary);
  std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(ini.find("[Instance" + std::to_string(inst_.id()) + ".Panel]\r\nLeft=37\r\nTop=53"), std::string::npos)
      << ini;
  ASSERT_EQ(Reload(), -2);
  Pump(200);
  EXPECT_FALSE(IsWindow(panel)) << "the old panel was closed";
  HWND again = FindPanel();
  ASSERT_NE(again, nullptr);
  RECT wr;
  GetWindowRect(again, &wr);
  EXPECT_EQ(wr.left, 37);
  EXPECT_EQ(wr.top, 53);
  GetClientRect(again, &client);
  EXPECT_EQ(client.right, 180);
  // (Closing with the close box is tested natively: without a window
  // manager, Wine waits up to 2 s for every captioned window it unmaps.)
  ASSERT_EQ(inst_.unload(), 0);
  EXPECT_EQ(FindPanel(), nullptr) << "closed on unload";
}

TEST_F(Query, HotKeyPressSendsWithSourceZero) {
  // Ctrl+Alt+F9.
  Configure("Requests=1|HK#0D|HOTKEY - Ctrl%2BAlt%2BF9-C078%0D%0A\r\n");
  Start("7;COM1;Port COM1\r\n8;COM2;Port COM2");
  HWND key = FindWindowExW(HWND_MESSAGE, nullptr, L"VorlaneHotKeyWindow", nullptr);
  ASSERT_NE(key, nullptr) << "one hidden window";
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, key, L"VorlaneHotKeyWindow", nullptr), nullptr) << "only one";
  // Registered by the module: the same combination is taken for us.
  EXPECT_FALSE(RegisterHotKey(nullptr, 0x3FFF, MOD_CONTROL | MOD_ALT, VK_F9));
  Pump(200);
  EXPECT_TRUE(Calls().empty()) << "never by the timer";

  INPUT in[6] = {};
  WORD keys[3] = {VK_CONTROL, VK_MENU, VK_F9};
  for (int i = 0; i < 3; ++i) {
    in[i].type = in[5 - i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = in[5 - i].ki.wVk = keys[i];
    in[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  SendInput(6, in, sizeof(INPUT));
  bool pressed = Pump(1500, [&] { return !Calls().empty(); });
  if (!pressed) {
    // The virtual display delivered no hot key: WM_HOTKEY posted to the
    // component's window with its identifier (the atom named by its title).
    std::printf("[          ] the synthetic key press gave no WM_HOTKEY; posting WM_HOTKEY to the window\n");
    char title[64] = {};
    GetWindowTextA(key, title, sizeof title);
    ATOM atom = GlobalFindAtomA(title);
    ASSERT_NE(atom, 0);
    PostMessageW(key, WM_HOTKEY, atom, MAKELPARAM(MOD_CONTROL | MOD_ALT, VK_F9));
    Pump(1000, [&] { return !Calls().empty(); });
  }
  RecordProperty("hotkey", pressed ? "SendInput" : "WM_HOTKEY posted");
  std::vector<SendCall> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].bytes, "HK\r");
  EXPECT_EQ(calls[0].dataSourceId, 0u);
  ASSERT_EQ(inst_.unload(), 0);
  EXPECT_FALSE(IsWindow(key)) << "the key goes with its request";
  EXPECT_TRUE(RegisterHotKey(nullptr, 0x3FFF, MOD_CONTROL | MOD_ALT, VK_F9)) << "and is free again";
  UnregisterHotKey(nullptr, 0x3FFF);
}

}  // namespace
