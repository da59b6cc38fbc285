// The options dialog under Wine, as a host shows it: ShowOptionsDialog with
// the host's window as owner, while a driver thread finds the dialog and its
// controls by their stable identifiers and works them as a person would
// (clicks, typed text, picked entries, keys).  OK must leave exactly the
// values changed in the INI file and the next ProcessData parsing with
// them; Escape and the close button cancel; the host's window is enabled
// again after every way out.  Screenshots of every page go next to the test
// program (dialog_*.png).
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host.h"
#include "ui_demo/capture.h"

using namespace vlhost;

namespace {

constexpr uint8_t kParser = role(VL_MTT_DATA_PARSER);

// The module's stable control identifier of a component name (FNV-1a over
// the lower-cased name); the native tests check the dialog needs no other.
uint16_t controlIdOf(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
    h *= 16777619u;
  }
  return static_cast<uint16_t>(1000 + h % 30000);
}
// The inner windows of the filter grid, below the grid's own window.
constexpr int kGridList = 65101, kGridCombo = 65102, kGridEdit = 65103;

struct Search {
  UINT id;
  HWND found;
};

BOOL CALLBACK matchId(HWND c, LPARAM p) {
  auto* search = reinterpret_cast<Search*>(p);
  if (static_cast<UINT>(GetDlgCtrlID(c)) != search->id) return TRUE;
  search->found = c;
  return FALSE;
}

HWND control(HWND dialog, std::string_view name) {
  Search s{controlIdOf(name), nullptr};
  EnumChildWindows(dialog, matchId, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::string classOf(HWND h) {
  char name[64] = {};
  GetClassNameA(h, name, sizeof name);
  return name;
}

std::string textOf(HWND h) {
  char text[512] = {};
  GetWindowTextA(h, text, sizeof text);
  return text;
}

std::string exeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of("\\/") + 1);
}

bool captureClient(HWND window, const std::string& path) {
  RECT r;
  if (!GetClientRect(window, &r)) return false;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const int w = r.right, h = r.bottom;
  if (w <= 0 || h <= 0) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  const auto* px = static_cast<const uint32_t*>(bits);
  for (size_t i = 0; px && i < static_cast<size_t>(w) * h; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(px[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(px[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(px[i]);
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return px && uidemo::WritePng(path, w, h, rgb);
}

std::string profileString(const std::string& file, const std::string& section, const char* key) {
  char buf[4096] = {};
  GetPrivateProfileStringA(section.c_str(), key, "<missing>", buf, sizeof buf, file.c_str());
  return buf;
}

LRESULT CALLBACK ownerProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The host's main window, the dialog's owner.
class OwnerWindow {
 public:
  OwnerWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ownerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = L"VorlaneDialogTestHost";
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"Host application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 900,
                            700, nullptr, nullptr, wc.hInstance, nullptr);
    pump();
  }
  ~OwnerWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
    pump();
  }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND hwnd() const { return hwnd_; }
  static void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }

 private:
  HWND hwnd_ = nullptr;
};

// Waits up to 10 s for `done`.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

struct Owned {
  HWND owner;
  HWND found;
};

BOOL CALLBACK matchOwned(HWND w, LPARAM p) {
  auto* owned = reinterpret_cast<Owned*>(p);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) != "VorlaneForm" || GetWindow(w, GW_OWNER) != owned->owner || !IsWindowVisible(w)) return TRUE;
  owned->found = w;
  return FALSE;
}

// The driver: a thread that waits for the dialog owned by the host's window
// and works it; what goes wrong is collected for the test's thread.
class Driver {
 public:
  Driver(HWND owner, std::function<void(Driver&, HWND dialog)> drive)
      : owner_(owner), thread_([this, drive = std::move(drive)] {
          HWND dialog = nullptr;
          if (!waitFor([&] { return (dialog = findDialog()) != nullptr; })) {
            fail("no dialog owned by the host's window appeared");
            return;
          }
          ownerEnabledWhileOpen = IsWindowEnabled(owner_) != FALSE;
          Sleep(300);  // shown and painted
          drive(*this, dialog);
        }) {}
  ~Driver() { join(); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  void fail(const std::string& what) {
    std::lock_guard<std::mutex> g(lock_);
    failures.push_back(what);
  }
  void check(bool ok, const std::string& what) {
    if (!ok) fail(what);
  }
  HWND need(HWND dialog, std::string_view name, const char* cls) {
    HWND h = control(dialog, name);
    check(h != nullptr, "no control " + std::string(name));
    if (h) check(classOf(h) == cls, std::string(name) + " is a " + classOf(h) + ", not a " + cls);
    return h;
  }
  static void click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }
  static void type(HWND edit, const char* text) { SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }
  static void pick(HWND combo, int index) {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
  }
  static void key(HWND to, UINT vk) {
    PostMessageW(to, WM_KEYDOWN, vk, 0x00000001);
    PostMessageW(to, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001));
    Sleep(150);
  }
  // Shows a page by its side-bar button "navbarbtn_<h>_<b>", opening its
  // header "navbarhdr1_<h>" first when the button is out of sight.
  void page(HWND dialog, const char* button) {
    HWND b = need(dialog, button, "Button");
    if (!b) return;
    if (!IsWindowVisible(b)) {
      const std::string header = "navbarhdr1_" + std::string(button).substr(10, 1);
      if (HWND h = need(dialog, header, "Button")) click(h);
      check(IsWindowVisible(b) != FALSE, std::string(button) + " shows once its header is open");
    }
    click(b);
  }
  // What the dialog's client area shows, as PNG next to the test program
  // (without a window manager, Wine leaves the frame unpainted).
  void shot(HWND dialog, const char* file) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(250);
    check(captureClient(dialog, exeFolder() + file), std::string("screenshot ") + file);
  }

  std::vector<std::string> failures;
  bool ownerEnabledWhileOpen = true;

 private:
  HWND findDialog() const {
    Owned o{owner_, nullptr};
    EnumWindows(matchOwned, reinterpret_cast<LPARAM>(&o));
    return o.found;
  }

  HWND owner_;
  std::mutex lock_;
  std::thread thread_;
};

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings file exists from the start, so nothing is read from the
    // registry that other tests share.
    std::ofstream(inst_.iniFile(), std::ios::binary) << "[Instance" << inst_.id() << ".Common]\r\n";
    ASSERT_EQ(inst_.load(), 0);
    HostList p;
    p.text("COMMAND", "SET-STATE").text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1").integer("RESULT", 1);
    ASSERT_EQ(inst_.exec(p, kParser), 0);
  }
  // ShowOptionsDialog as a host calls it, with the driver working the dialog.
  intptr_t show(const std::function<void(Driver&, HWND)>& drive) {
    HostList p;
    p.text("INI-FILE", inst_.iniFile())
        .integer("OWNERFORM", static_cast<int32_t>(reinterpret_cast<intptr_t>(owner_.hwnd())));
    VlCallRec r = inst_.rec(p.get(), kParser);
    Driver driver(owner_.hwnd(), drive);
    dll().ShowOptionsDialog(&r);
    driver.join();
    for (const auto& f : driver.failures) ADD_FAILURE() << f;
    EXPECT_TRUE(driver.ownerEnabledWhileOpen == false) << "the host's window is disabled while the dialog is open";
    EXPECT_NE(IsWindowEnabled(owner_.hwnd()), FALSE) << "the host's window is enabled again";
    OwnerWindow::pump();
    return r.ResultValue;
  }
  std::string packets(const std::string& bytes, uint32_t client) {
    HostList p;
    VlCallRec r = inst_.rec(p.get(), kParser);
    r.DataSourceID = 7;
    r.ClientID = client;
    r.DataKind = VL_DATAKIND_BYTES;
    r.Data = const_cast<char*>(bytes.data());
    r.DataSize = static_cast<int32_t>(bytes.size());
    int32_t n = dll().ProcessData(&r);
    return n > 0 && r.Data ? std::string(static_cast<const char*>(r.Data), static_cast<size_t>(n)) : std::string();
  }
  std::string stored(const char* section, const char* key) {
    return profileString(inst_.iniFile(), "Instance" + std::to_string(inst_.id()) + "." + section, key);
  }

  Instance inst_;
  OwnerWindow owner_;
};

TEST_F(Dialog, OkStoresTheEditsAndTheModuleParsesWithThem) {
  EXPECT_EQ(packets("\x02" "A1\r", 1), "\x02" "A1<{[::]}>") << "before: no start sign";
  intptr_t result = show([](Driver& d, HWND dialog) {
    d.check(textOf(dialog).rfind("Vorlane ", 0) == 0, "the caption is " + textOf(dialog));
    d.check(textOf(d.need(dialog, "lblTitle", "Static")) == "Data packet", "opens on the Data packet page");
    d.page(dialog, "navbarbtn_0_0");
    d.shot(dialog, "dialog_requests.png");
    d.page(dialog, "navbarbtn_1_3");
    d.shot(dialog, "dialog_parsing.png");
    d.page(dialog, "navbarbtn_1_4");
    d.shot(dialog, "dialog_format.png");

    d.page(dialog, "navbarbtn_1_0");
    HWND begSign = d.need(dialog, "BegSign", "Edit");
    HWND signTimeout = d.need(dialog, "spSignTimeout", "Edit");
    d.check(!IsWindowEnabled(signTimeout), "no start sign: the sign timeout is disabled");
    Driver::type(begSign, "#02");
    d.check(IsWindowEnabled(signTimeout) != FALSE, "a start sign enables the sign timeout");
    HWND split = d.need(dialog, "spSplitTimeout", "Edit");
    d.check(textOf(split) == "500", "split timeout shows " + textOf(split));
    Driver::type(split, "750");
    d.shot(dialog, "dialog_packet.png");

    // Character 88 ("X") removed from data packets.
    d.page(dialog, "navbarbtn_1_1");
    HWND chars = d.need(dialog, "comboChar", "ComboBox");
    Driver::pick(chars, 88);
    Driver::click(d.need(dialog, "rgTransMode_1", "Button"));
    HWND list = d.need(dialog, "lbTranslations", "ListBox");
    d.check(SendMessageW(list, LB_GETCOUNT, 0, 0) == 1, "one translation listed");
    d.shot(dialog, "dialog_translation.png");

    // A rule that ignores packets containing ERR, cell by cell with the keyboard.
    d.page(dialog, "navbarbtn_1_2");
    Driver::click(d.need(dialog, "btnAddFilter", "Button"));
    HWND grid = d.need(dialog, "Filters", "VorlanePanel");
    HWND rows = grid ? GetDlgItem(grid, kGridList) : nullptr;
    HWND combo = grid ? GetDlgItem(grid, kGridCombo) : nullptr;
    HWND edit = grid ? GetDlgItem(grid, kGridEdit) : nullptr;
    d.check(rows && combo && edit, "the grid's list and editors");
    if (!rows || !combo || !edit) return;
    d.check(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0) == 1, "one rule row");
    const std::pair<int, const char*> cells[] = {{1, nullptr}, {0, nullptr}, {-1, "ERR"}, {0, nullptr}};
    for (std::size_t c = 0; c < 4; ++c) {
      if (c > 0) Driver::key(rows, VK_RIGHT);
      Driver::key(rows, VK_F2);
      HWND editor = cells[c].second ? edit : combo;
      d.check(waitFor([&] { return IsWindowVisible(editor) != FALSE; }), "the editor of column " + std::to_string(c));
      if (cells[c].second)
        Driver::type(edit, cells[c].second);
      else
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(cells[c].first), 0);
      Driver::key(editor, VK_RETURN);
      d.check(waitFor([&] { return !IsWindowVisible(editor); }), "Return ends the edit of column " + std::to_string(c));
    }
    wchar_t cell[64] = {};
    LVITEMW item{};
    item.iSubItem = 2;
    item.pszText = cell;
    item.cchTextMax = 64;
    SendMessageW(rows, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    d.check(std::wstring(cell) == L"ERR", "the expression cell shows ERR");
    HWND save = d.need(dialog, "btnFilterSave", "Button");
    d.check(IsWindowEnabled(save) != FALSE, "a rule row enables Save");
    d.shot(dialog, "dialog_filter.png");

    Driver::click(d.need(dialog, "btnOK", "Button"));
  });
  EXPECT_EQ(result, VL_DIALOG_ACCEPTED);

  EXPECT_EQ(stored("Common", "Start string"), "#02");
  EXPECT_EQ(stored("Common", "Split timeout"), "750");
  EXPECT_EQ(stored("Common", "Filter"), "1||0||ERR||0%0D%0A");
  std::string map0 = stored("Translation", "Map0");
  std::string expected;
  for (int line = 0; line < 3 + 88; ++line) expected += "%0D%0A";
  EXPECT_EQ(map0, expected + "R%0D%0A") << "line 3 + 88 removes X, the lines before it are empty";
  EXPECT_EQ(stored("Translation", "Character"), "88");
  // Nothing else changed: what was not edited holds its initial value.
  EXPECT_EQ(stored("Common", "End string"), "#0D");
  EXPECT_EQ(stored("Common", "Sign timeout"), "5000");
  EXPECT_EQ(stored("Common", "Split by sign characters"), "True");
  EXPECT_EQ(stored("Common", "Split by timeout"), "False");
  EXPECT_EQ(stored("Common", "Min interval"), "0");
  EXPECT_EQ(stored("Common", "Locale ID"), "1033");
  EXPECT_EQ(stored("Common", "Date format"), "DD.MM.YYYY");
  EXPECT_EQ(stored("Translation", "Type"), "0");

  EXPECT_EQ(packets("noise\x02" "AXB\r", 2), "AB<{[::]}>") << "start sign, and X removed";
  EXPECT_EQ(packets("\x02" "ERR 5\r\x02" "OK\r", 3), "OK<{[::]}>") << "the rule ignores ERR";
}

// Whether loaded or not, with or without a parameter list (then without an
// owner), an instance shows the dialog; Cancel reports 0.
TEST(DialogStatus, EveryInstanceShowsItsDialog) {
  const struct {
    const char* what;
    bool loaded, params;
  } cases[] = {{"fresh instance", false, true}, {"loaded instance, no parameter list", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instance inst;
    if (c.loaded) {
      ASSERT_EQ(inst.load(), 0);
    }
    HostList p;
    p.text("INI-FILE", inst.iniFile()).text("LANGUAGE", "EN").integer("OWNERFORM", 0);
    VlCallRec r = inst.rec(c.params ? p.get() : nullptr);
    r.ResultValue = 77;
    Driver driver(nullptr, [](Driver& d, HWND dialog) { Driver::click(d.need(dialog, "btnCancel", "Button")); });
    dll().ShowOptionsDialog(&r);
    driver.join();
    for (const auto& f : driver.failures) ADD_FAILURE() << f;
    EXPECT_EQ(r.ResultKind, VL_RESULTKIND_INT);
    EXPECT_EQ(r.ResultSize, 4);
    EXPECT_EQ(r.ResultValue, VL_DIALOG_CANCELLED);
    const std::string section = c.loaded ? "Instance" + std::to_string(inst.id()) + ".Common" : "Common";
    EXPECT_NE(profileString(inst.iniFile(), section, "Width"), "<missing>") << "the short list went to the instance's file";
  }
}

TEST_F(Dialog, EscapeAndTheCloseButtonCancel) {
  const std::pair<const char*, std::function<void(HWND)>> ways[] = {
      {"Escape", [](HWND dialog) { Driver::key(dialog, VK_ESCAPE); }},
      {"close button", [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& [name, way] : ways) {
    intptr_t result = show([&](Driver& d, HWND dialog) {
      HWND endSign = d.need(dialog, "EndSign", "Edit");
      Driver::type(endSign, "#03");
      Driver::key(endSign, VK_F1);  // no help file beside the module: nothing opens
      d.check(GetForegroundWindow() == dialog, "F1 without a help file leaves the dialog in front");
      SetWindowPos(dialog, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      Sleep(100);
      way(dialog);
    });
    EXPECT_EQ(result, VL_DIALOG_CANCELLED) << name;
    EXPECT_EQ(stored("Common", "End string"), "<missing>") << name;
    EXPECT_EQ(stored("Common", "Left"), "40") << name << ": the bounds are kept";
    EXPECT_EQ(packets("A1\r", 1), "A1<{[::]}>") << name << ": the configuration is unchanged";
  }
}

}  // namespace
