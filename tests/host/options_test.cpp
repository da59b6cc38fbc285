// --options: the module's own dialog for a settings file.  Under Wine
// (host_tests.exe) a driver thread works the dialog the run opens, as a
// user would: a changed value and OK end up in the INI file, Cancel leaves
// the file byte for byte; a screenshot of the dialog lands beside the test
// program (host_options.png).  The native build says that the dialog needs
// the Windows build.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "app/app.h"
#include "host_run.h"
#include "io/host_io.h"
#include "test_paths.h"

#ifdef _WIN32
#include <windows.h>

#include "../win32/ui_demo/capture.h"
#endif

namespace vlhost {
namespace {

std::string IniText() { return io::ReadWholeFile(hosttest::Source("examples/weather-station/weather.ini")); }

#ifdef _WIN32

// The module's control identifier of a component name (FNV-1a over the
// lower-cased name), as the dialog tests find controls.
UINT ControlId(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    h *= 16777619u;
  }
  return 1000 + h % 30000;
}

struct Search {
  UINT id;
  HWND found;
};

BOOL CALLBACK MatchId(HWND c, LPARAM p) {
  auto* search = reinterpret_cast<Search*>(p);
  if (static_cast<UINT>(GetDlgCtrlID(c)) != search->id) return TRUE;
  search->found = c;
  return FALSE;
}

HWND Control(HWND dialog, std::string_view name) {
  Search s{ControlId(name), nullptr};
  EnumChildWindows(dialog, MatchId, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

BOOL CALLBACK MatchDialog(HWND w, LPARAM p) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (pid != GetCurrentProcessId() || std::string(cls) != "VorlaneForm" || !IsWindowVisible(w)) return TRUE;
  *reinterpret_cast<HWND*>(p) = w;
  return FALSE;
}

// The dialog of this process, once it shows.
HWND FindDialog() {
  for (int i = 0; i < 300; ++i) {
    HWND found = nullptr;
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&found));
    if (found) return found;
    Sleep(50);
  }
  return nullptr;
}

// Runs the host with --options while `drive` works the dialog.
HostRunResult WithDialog(const std::string& ini, const std::function<void(HWND)>& drive, bool& seen) {
  seen = false;
  std::thread driver([&] {
    HWND dialog = FindDialog();
    if (!dialog) return;
    seen = true;
    drive(dialog);
  });
  HostRunResult r = Host({"--ini", ini, "--options"});
  driver.join();
  return r;
}

TEST(OptionsDialog, OkSavesTheChangedValueCancelLeavesTheFileAsItWas) {
  const std::string ini = hosttest::ProgramDir() + "host_test_options.ini";
  std::ofstream(ini, std::ios::binary) << IniText();
  const std::string before = io::ReadWholeFile(ini);
  bool seen = false;

  // Cancel after a change: nothing is written.
  HostRunResult cancel = WithDialog(
      ini,
      [](HWND dialog) {
        SendMessageA(Control(dialog, "EndSign"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("#0A"));
        PostMessageW(Control(dialog, "btnCancel"), BM_CLICK, 0, 0);
      },
      seen);
  ASSERT_TRUE(seen) << "no dialog showed\n" << cancel.err;
  EXPECT_EQ(cancel.code, kExitCancelled) << cancel.err;
  EXPECT_EQ(io::ReadWholeFile(ini), before);

  // A changed end sign and OK: the file holds it, the rest as it was.
  HostRunResult ok = WithDialog(
      ini,
      [](HWND dialog) {
        // The Data packet page, under the Parser header, for the screenshot.
        SendMessageW(Control(dialog, "navbarhdr1_1"), BM_CLICK, 0, 0);
        SendMessageW(Control(dialog, "navbarbtn_1_0"), BM_CLICK, 0, 0);
        HWND edit = Control(dialog, "EndSign");
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("#0A"));
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(300);
        uidemo::CaptureClient(dialog, hosttest::ProgramDir() + "host_options.png");
        PostMessageW(Control(dialog, "btnOK"), BM_CLICK, 0, 0);
      },
      seen);
  ASSERT_TRUE(seen) << "no dialog showed\n" << ok.err;
  EXPECT_EQ(ok.code, kExitOk) << ok.err;
  std::string after = io::ReadWholeFile(ini);
  EXPECT_NE(after.find("End string=#0A"), std::string::npos) << after;
  EXPECT_NE(after.find("Start string=T="), std::string::npos) << after;
  std::remove(ini.c_str());
}

// A settings file that does not exist yet: the dialog opens on the
// defaults, Cancel leaves no file, OK creates it.
TEST(OptionsDialog, ANewSettingsFileIsMadeByOkOnly) {
  const std::string ini = hosttest::ProgramDir() + "host_test_new.ini";
  std::remove(ini.c_str());
  bool seen = false;
  HostRunResult cancel = WithDialog(
      ini, [](HWND dialog) { PostMessageW(Control(dialog, "btnCancel"), BM_CLICK, 0, 0); }, seen);
  ASSERT_TRUE(seen) << "no dialog showed\n" << cancel.err;
  EXPECT_EQ(cancel.code, kExitCancelled) << cancel.err;
  EXPECT_FALSE(io::IsRegularFile(ini)) << "Cancel leaves no file";

  HostRunResult ok = WithDialog(
      ini,
      [](HWND dialog) {
        char text[32] = {};
        GetWindowTextA(Control(dialog, "EndSign"), text, sizeof text);
        // The default, shown before OK saves it.
        if (std::string(text) == "#0D") PostMessageW(Control(dialog, "btnOK"), BM_CLICK, 0, 0);
        else PostMessageW(Control(dialog, "btnCancel"), BM_CLICK, 0, 0);
      },
      seen);
  ASSERT_TRUE(seen) << "no dialog showed\n" << ok.err;
  EXPECT_EQ(ok.code, kExitOk) << ok.err;
  ASSERT_TRUE(io::IsRegularFile(ini)) << ok.err;
  EXPECT_NE(io::ReadWholeFile(ini).find("End string=#0D"), std::string::npos);
  std::remove(ini.c_str());
}

#else

TEST(OptionsDialog, TheNativeBuildSaysTheDialogNeedsTheWindowsBuild) {
  const std::string ini = hosttest::ProgramDir() + "host_test_options.ini";
  std::ofstream(ini, std::ios::binary) << IniText();
  HostRunResult r = Host({"--ini", ini, "--options"});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find("needs the Windows build"), std::string::npos) << r.err;
  EXPECT_EQ(io::ReadWholeFile(ini), IniText());
  std::remove(ini.c_str());
}

#endif

}  // namespace
}  // namespace vlhost
