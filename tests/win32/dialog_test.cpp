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

#include <functional>
#include <string>
#include <utility>

#include "dialog_driver.h"

using namespace dialogtest;

namespace {

TEST_F(Dialog, OkStoresTheEditsAndTheModuleParsesWithThem) {
  EXPECT_EQ(packets("\x02" "A1\r", 1), "\x02" "A1<{[::]}>") << "before: no start sign";
  intptr_t result = show([](Driver& d, HWND dialog) {
    d.check(textOf(dialog).rfind("Vorlane ", 0) == 0, "the caption is " + textOf(dialog));
    HICON hostIcon = LoadIconA(GetModuleHandleW(nullptr), "MAINICON");
    d.check(hostIcon && reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0)) == hostIcon,
            "the dialog shows the host's icon");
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
    // The packet checks: a restart at a further start sign, a maximum length
    // and the SUM8 checksum.
    Driver::click(d.need(dialog, "chkRestartAtSign", "Button"));
    Driver::type(d.need(dialog, "spMaxLen", "Edit"), "40");
    Driver::pick(d.need(dialog, "comboChecksum", "ComboBox"), 6);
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
  EXPECT_EQ(stored("Common", "Restart at start sign"), "True");
  EXPECT_EQ(stored("Common", "Maximum length"), "40");
  EXPECT_EQ(stored("Common", "Checksum"), "SUM8");
  EXPECT_EQ(stored("Common", "Minimum length"), "0");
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

  // Each packet ends in its SUM8 byte, taken over the body once X is removed.
  EXPECT_EQ(packets("noise\x02" "AXB\x83\r", 2), "AB\x83<{[::]}>") << "start sign, and X removed";
  EXPECT_EQ(packets("\x02" "ERR 5>\r\x02" "OK\x9a\r", 3), "OK\x9a<{[::]}>") << "the rule ignores ERR";
  EXPECT_EQ(packets("\x02" "OK\x9b\r", 4), "") << "a wrong checksum";
  EXPECT_EQ(packets("\x02" "O\x02" "OK\x9a\r", 5), "OK\x9a<{[::]}>") << "restarted at the second start sign";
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
