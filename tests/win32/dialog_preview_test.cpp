// The options dialog's Preview page under Wine: a host shows the dialog, a
// driver thread opens the page through its side-bar button, types sample
// data into the memo, waits for the list to show what the stored
// configuration does to it, and takes a screenshot (dialog_preview.png next
// to the test program).  Cancel leaves the settings file as it was, bounds
// aside.
#include <windows.h>
#include <commctrl.h>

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
// the lower-cased name).
uint16_t controlIdOf(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
    h *= 16777619u;
  }
  return static_cast<uint16_t>(1000 + h % 30000);
}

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

std::string textOf(HWND h) {
  char text[512] = {};
  GetWindowTextA(h, text, sizeof text);
  return text;
}

std::string cellOf(HWND list, int row, int col) {
  char text[512] = {};
  LVITEMA item{};
  item.iSubItem = col;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

std::string exeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of("\\/") + 1);
}

// The dialog's client area as PNG (without a window manager Wine leaves the
// frame unpainted).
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

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

LRESULT CALLBACK ownerProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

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

class PreviewDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stored item and filter rule, so the preview has rows and a drop to show.
    std::ofstream(inst_.iniFile(), std::ios::binary)
        << "[Instance" << inst_.id() << ".Common]\r\n"
        << "Parser config=Temperature|T|2|Float|||;|2||||%0D%0ASensor|S|2|Integer|||;|3||||%0D%0A\r\n"
        << "Filter=1||0||ERR||0%0D%0A\r\n";
    ASSERT_EQ(inst_.load(), 0);
    HostList p;
    p.text("COMMAND", "SET-STATE").text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1").integer("RESULT", 1);
    ASSERT_EQ(inst_.exec(p, kParser), 0);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ownerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = L"VorlanePreviewTestHost";
    RegisterClassExW(&wc);
    owner_ = CreateWindowExW(0, wc.lpszClassName, L"Host application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                             900, 700, nullptr, nullptr, wc.hInstance, nullptr);
    pump();
  }
  void TearDown() override {
    if (owner_) DestroyWindow(owner_);
    pump();
  }
  void check(bool ok, const std::string& what) {
    std::lock_guard<std::mutex> g(lock_);
    if (!ok) failures_.push_back(what);
  }

  Instance inst_;
  HWND owner_ = nullptr;
  std::mutex lock_;
  std::vector<std::string> failures_;
};

TEST_F(PreviewDialog, ThePageShowsPacketsDropsAndRowsOfTheSample) {
  const std::string before = readFile(inst_.iniFile());
  std::thread driver([&] {
    HWND dialog = nullptr;
    if (!waitFor([&] {
          Owned o{owner_, nullptr};
          EnumWindows(matchOwned, reinterpret_cast<LPARAM>(&o));
          return (dialog = o.found) != nullptr;
        })) {
      check(false, "no dialog owned by the host's window appeared");
      return;
    }
    Sleep(300);
    HWND button = control(dialog, "navbarbtn_1_5");
    check(button && IsWindowVisible(button), "the Preview button shows under Parser");
    if (!button) return;
    check(textOf(button) == "Preview", "the button's caption is " + textOf(button));
    SendMessageW(button, BM_CLICK, 0, 0);
    check(textOf(control(dialog, "lblTitle")) == "Preview", "the title is " + textOf(control(dialog, "lblTitle")));
    HWND memo = control(dialog, "memPreviewData");
    HWND list = control(dialog, "lvPreview");
    HWND status = control(dialog, "lblPreviewStatus");
    check(memo && list && status, "the memo, the list and the status line");
    if (!memo || !list || !status) return;
    // Pasted: a multi-line edit reports no change for WM_SETTEXT.
    SendMessageA(memo, EM_SETSEL, 0, -1);
    SendMessageA(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("T;21.5;3#0DERR 7#0DT;22.25;4#0DT;x;5#0D"));
    check(waitFor([&] { return textOf(status).find("4 packets") != std::string::npos; }),
          "the status shows the result: " + textOf(status));
    const std::string expected[][3] = {
        {"#1 T;21.5;3", "accepted", ""}, {"    T", "21.5", "Double"},        {"    S", "3", "Integer"},
        {"#2 ERR 7", "dropped", "filter rule 1"}, {"#3 T;22.25;4", "accepted", ""},
    };
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    check(rows >= 5, "the list has " + std::to_string(rows) + " lines");
    for (int r = 0; r < 5 && r < rows; ++r)
      for (int c = 0; c < 3; ++c)
        check(cellOf(list, r, c) == expected[r][c],
              "line " + std::to_string(r) + " column " + std::to_string(c) + ": " + cellOf(list, r, c));
    check(textOf(status).rfind("4 packets: 3 accepted, 1 dropped;", 0) == 0, "status " + textOf(status));
    const std::string log = textOf(control(dialog, "memPreviewLog"));
    check(log.rfind("#4: Error occurred while parameter formatting ('x'", 0) == 0, "the log lines: " + log);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(250);
    check(captureClient(dialog, exeFolder() + "dialog_preview.png"), "screenshot dialog_preview.png");
    SendMessageW(control(dialog, "btnCancel"), BM_CLICK, 0, 0);
  });
  HostList p;
  p.text("INI-FILE", inst_.iniFile()).integer("OWNERFORM", static_cast<int32_t>(reinterpret_cast<intptr_t>(owner_)));
  VlCallRec r = inst_.rec(p.get(), kParser);
  dll().ShowOptionsDialog(&r);
  driver.join();
  for (const auto& f : failures_) ADD_FAILURE() << f;
  EXPECT_EQ(r.ResultValue, VL_DIALOG_CANCELLED);
  // Cancel writes the bounds only: the sample and the preview store nothing.
  std::string after = readFile(inst_.iniFile());
  EXPECT_NE(after.find("Parser config=Temperature"), std::string::npos);
  EXPECT_EQ(after.find("Preview"), std::string::npos);
  EXPECT_EQ(after.find("memPreviewData"), std::string::npos);
  EXPECT_GE(after.size(), before.size());
}

}  // namespace
