// The options dialog under Wine, as a host shows it, worked by a driver
// thread that finds the dialog and its controls by their stable identifiers
// and works them as a person would.  Shared by the dialog tests.
//
//   TEST_F(Dialog, Something) {
//     show([](Driver& d, HWND dialog) { Driver::click(d.need(dialog, "btnOK", "Button")); });
//   }
#pragma once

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

namespace dialogtest {

using namespace vlhost;

inline constexpr uint8_t kParser = role(VL_MTT_DATA_PARSER);

// The module's stable control identifier of a component name (FNV-1a over
// the lower-cased name); the native tests check the dialog needs no other.
inline uint16_t controlIdOf(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
    h *= 16777619u;
  }
  return static_cast<uint16_t>(1000 + h % 30000);
}
// The inner windows of the filter grid, below the grid's own window, and
// of the item tree, below its panel.
inline constexpr int kGridList = 65101, kGridCombo = 65102, kGridEdit = 65103;
inline constexpr int kTree = 65110, kTreeList = 65111, kTreeSpin = 65112;

struct Search {
  UINT id;
  HWND found;
};

inline BOOL CALLBACK matchId(HWND c, LPARAM p) {
  auto* search = reinterpret_cast<Search*>(p);
  if (static_cast<UINT>(GetDlgCtrlID(c)) != search->id) return TRUE;
  search->found = c;
  return FALSE;
}

inline HWND control(HWND dialog, std::string_view name) {
  Search s{controlIdOf(name), nullptr};
  EnumChildWindows(dialog, matchId, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

inline std::string classOf(HWND h) {
  char name[64] = {};
  GetClassNameA(h, name, sizeof name);
  return name;
}

inline std::string textOf(HWND h) {
  char text[512] = {};
  GetWindowTextA(h, text, sizeof text);
  return text;
}

inline std::string exeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of("\\/") + 1);
}

inline std::string profileString(const std::string& file, const std::string& section, const char* key) {
  char buf[4096] = {};
  GetPrivateProfileStringA(section.c_str(), key, "<missing>", buf, sizeof buf, file.c_str());
  return buf;
}

inline LRESULT CALLBACK ownerProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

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
inline bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

struct FindOwned {
  HWND owner;
  const char* cls;
  HWND found;
};

inline BOOL CALLBACK matchOwnedClass(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<FindOwned*>(p);
  if (classOf(w) != f->cls || GetWindow(w, GW_OWNER) != f->owner || !IsWindowVisible(w)) return TRUE;
  f->found = w;
  return FALSE;
}

// A visible top-level window of that class owned by `owner`, within 10 s.
inline HWND ownedWindow(HWND owner, const char* cls) {
  FindOwned find{owner, cls, nullptr};
  waitFor([&] {
    EnumWindows(matchOwnedClass, reinterpret_cast<LPARAM>(&find));
    return find.found != nullptr;
  });
  return find.found;
}

struct Owned {
  HWND owner;
  HWND found;
};

inline BOOL CALLBACK matchOwned(HWND w, LPARAM p) {
  auto* owned = reinterpret_cast<Owned*>(p);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) != "VorlaneForm" || GetWindow(w, GW_OWNER) != owned->owner || !IsWindowVisible(w)) return TRUE;
  owned->found = w;
  return FALSE;
}

inline BOOL CALLBACK closeIfOpen(HWND w, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (pid == GetCurrentProcessId() && std::string(cls) == "VorlaneForm" && IsWindowVisible(w) && IsWindowEnabled(w))
    PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;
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
          if (!failures.empty()) closeWhatIsOpen(dialog);
        }) {}
  ~Driver() { join(); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  // After a failed check a dialog may still be open, and the test's thread
  // would wait in its modal loop until the run's time limit: the forms of
  // this process still showing are asked to close, innermost (the enabled
  // one) first, so the test ends with its failures instead.
  static void closeWhatIsOpen(HWND dialog) {
    for (int i = 0; i < 100 && IsWindow(dialog) && IsWindowVisible(dialog); ++i) {
      EnumWindows(closeIfOpen, 0);
      Sleep(100);
    }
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
    check(uidemo::CaptureClient(dialog, exeFolder() + file), std::string("screenshot ") + file);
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

// UTF-8 text as the wide text a window holds.
inline std::wstring wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// A window's text as it holds it (up to 1023 units).
inline std::wstring wideTextOf(HWND h) {
  wchar_t text[1024] = {};
  GetWindowTextW(h, text, 1024);
  return text;
}

// The module copied as "vorlane_<code>.dll" into a folder of its own, beside
// its language file "vorlane_<code>.lng" (which `writeLanguage` writes, false
// when it could not) and a settings file holding `iniText`, and loaded with
// LoadLibrary; released and removed again at the end.
class ModuleCopy {
 public:
  ModuleCopy(const std::string& code, const std::function<bool(const std::string& lng)>& writeLanguage,
             const std::string& iniText = {}) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "vorlane-lang-" + std::to_string(GetCurrentProcessId()) + "-" + code;
    CreateDirectoryA(dir_.c_str(), nullptr);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(moduleHandle(), self, MAX_PATH);
    dll_ = dir_ + "\\vorlane_" + code + ".dll";
    lng_ = dir_ + "\\vorlane_" + code + ".lng";
    written_ = writeLanguage(lng_);
    if (!iniText.empty()) std::ofstream(ini(), std::ios::binary) << iniText;
    if (written_ && CopyFileA(self, dll_.c_str(), FALSE)) module_ = LoadLibraryA(dll_.c_str());
    if (!module_) return;
    exec_ = as<Exports::RecFn>(GetProcAddress(module_, "ExecutePluginCommand"));
    show_ = as<void(VL_STDCALL*)(VlCallRec*)>(GetProcAddress(module_, "ShowOptionsDialog"));
  }
  ~ModuleCopy() {
    if (module_) {
      VlCallRec r = callRec(id_, nullptr);
      r.ReleaseFlag = VL_RELEASE_FLAG;
      if (exec_) exec_(&r);
      FreeLibrary(module_);
    }
    for (const std::string& f : {dll_, lng_, ini()}) DeleteFileA(f.c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;

  bool LanguageWritten() const { return written_; }
  bool Loaded() const { return module_ && exec_ && show_; }
  const std::string& lng() const { return lng_; }
  std::string ini() const { return dir_ + "\\settings.ini"; }
  // LOAD with the settings file; with `roles`, then SET-STATE for data
  // source 7 in those roles.
  int32_t Load(uint8_t roles = 0) {
    HostList p;
    p.text("COMMAND", "LOAD")
        .text("INI-FILE", ini())
        .integer("HANDLE", static_cast<int32_t>(reinterpret_cast<intptr_t>(hostModule())))
        .integer("MessagesProcessorHandle", static_cast<int32_t>(reinterpret_cast<intptr_t>(hostWindow().hwnd())));
    VlCallRec r = callRec(id_, p.get());
    if (int32_t rc = exec_(&r); rc != 0 || roles == 0) return rc;
    HostList s;
    s.text("COMMAND", "SET-STATE").text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1").integer("RESULT", 1);
    VlCallRec q = callRec(id_, s.get(), roles);
    return exec_(&q);
  }
  intptr_t Show(HWND owner, uint8_t roles = 0) {
    HostList p;
    p.text("INI-FILE", ini()).integer("OWNERFORM", static_cast<int32_t>(reinterpret_cast<intptr_t>(owner)));
    VlCallRec r = callRec(id_, p.get(), roles);
    show_(&r);
    return r.ResultValue;
  }

 private:
  uint32_t id_ = freshInstanceId();
  std::string dir_, dll_, lng_;
  bool written_ = false;
  HMODULE module_ = nullptr;
  Exports::RecFn exec_ = nullptr;
  void(VL_STDCALL* show_)(VlCallRec*) = nullptr;
};

}  // namespace dialogtest
