// The Requests page and presets under Wine, through the real controls:
// requests added in the request dialog and a box cleared in the list view
// give exactly the request text the INI file holds after OK; a preset saved
// through the "Load & Save" menu and the system's file dialog, then loaded
// again after edits, shows every page as it was saved, the item page too.  A screenshot of the
// page with its rows goes next to the test program (dialog_requests_rows.png).
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "dialog_driver.h"

using namespace dialogtest;

namespace {

class DialogRequests : public Dialog {};

// The item tree's own window, below the item page's panel.
constexpr int kItemTree = 65110;

bool gone(HWND w) {
  return waitFor([&] { return !IsWindow(w) || !IsWindowVisible(w); });
}

std::wstring cellText(HWND list, int row, int col) {
  wchar_t text[256] = {};
  LVITEMW item{};
  item.iSubItem = col;
  item.pszText = text;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

bool rowChecked(HWND list, int row) {
  return ((SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >>
          12) == 2;
}

// The person's click on a row's box (or selection): the list's own state,
// which notifies the dialog.
void setState(HWND list, int row, UINT mask, UINT state) {
  LVITEMW item{};
  item.stateMask = mask;
  item.state = state;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// A request added through the request dialog: its string, a mode button and
// what else `more` sets there.
void addRequest(Driver& d, HWND dialog, const char* request, const char* mode,
                const std::function<void(HWND)>& more = nullptr) {
  // Posted: the click runs the request dialog's modal loop.
  PostMessageW(d.need(dialog, "btnAddReq", "Button"), BM_CLICK, 0, 0);
  HWND form = ownedWindow(dialog, "VorlaneForm");
  d.check(form != nullptr, std::string("the request dialog for ") + request);
  if (!form) return;
  d.check(textOf(form) == "Request options", "the request dialog's caption is " + textOf(form));
  Driver::type(d.need(form, "edtRequest", "Edit"), request);
  Driver::click(d.need(form, mode, "Button"));
  if (more) more(form);
  Driver::click(d.need(form, "btnOK", "Button"));
  d.check(gone(form), "OK closes the request dialog");
}

// Opens the "Load & Save" menu and takes the entry `upFromBottom` places up
// from its last one (1: "Save preset", 2: "Load preset"), then names `file`
// in the file dialog that follows.
void presetThroughMenu(Driver& d, HWND dialog, int upFromBottom, const std::string& file) {
  PostMessageW(d.need(dialog, "btnPreset", "Button"), BM_CLICK, 0, 0);
  HWND menu = nullptr;
  d.check(waitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menu); }), "the preset menu");
  if (!menu) return;
  for (int i = 0; i < upFromBottom; ++i) Driver::key(menu, VK_UP);
  Driver::key(menu, VK_RETURN);
  HWND files = ownedWindow(dialog, "#32770");
  d.check(files != nullptr, "the file dialog of the preset menu");
  if (!files) return;
  HWND name = GetDlgItem(files, 0x47c);  // the file name box
  if (!name) name = GetDlgItem(files, 0x480);
  d.check(name != nullptr, "the file name box");
  SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
  Driver::click(GetDlgItem(files, IDOK));
  d.check(gone(files), "OK closes the file dialog");
  Sleep(300);  // the load or save that follows
}

TEST_F(DialogRequests, RequestsAddedAndUncheckedThroughTheControlsGiveTheExactText) {
  intptr_t result = show([](Driver& d, HWND dialog) {
    d.page(dialog, "navbarbtn_0_0");
    HWND list = d.need(dialog, "Requests", "SysListView32");
    if (!list) return;
    const auto ex = SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    d.check((ex & LVS_EX_CHECKBOXES) && (ex & LVS_EX_FULLROWSELECT), "a check box and full-row list");
    const auto style = GetWindowLongW(list, GWL_STYLE);
    d.check((style & LVS_NOSORTHEADER) && (style & LVS_SHOWSELALWAYS), "fixed headers, selection always shown");
    HWND save = d.need(dialog, "btnSaveReq", "Button");
    HWND del = d.need(dialog, "btnDelReq", "Button");
    d.check(!IsWindowEnabled(save) && !IsWindowEnabled(del), "an empty list: no Save, no Delete");

    addRequest(d, dialog, "#01#03", "rbEvery", [&](HWND form) {
      Driver::type(d.need(form, "spEvery", "Edit"), "2");
      Driver::pick(d.need(form, "comboUnit", "ComboBox"), 1);
      d.shot(form, "dialog_request_options.png");
    });
    addRequest(d, dialog, "STATUS?#0D", "rbPortOpen",
               [&](HWND form) { Driver::click(d.need(form, "chkWaitResponse", "Button")); });
    addRequest(d, dialog, "#1B", "rbOnce");
    d.check(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 3, "three rows");
    d.check(cellText(list, 0, 0) == L"#01#03" && cellText(list, 0, 1) == L"EVERY-2-1,TIMEOUT-500",
            "the first row shows its request and mode text");
    d.check(rowChecked(list, 0) && rowChecked(list, 1) && rowChecked(list, 2), "added requests are enabled");
    d.check(IsWindowEnabled(save) != FALSE, "rows enable Save");

    setState(list, 1, LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));  // the second box cleared
    setState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    d.check(IsWindowEnabled(del) != FALSE, "a selected row enables Delete");
    d.shot(dialog, "dialog_requests_rows.png");

    // The list's context menu, and "Change request" from it opens the row.
    RECT r;
    GetWindowRect(list, &r);
    PostMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(r.left + 20, r.top + 30));
    HWND menu = nullptr;
    d.check(waitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menu); }),
            "the list's context menu");
    if (!menu) return;
    HMENU items = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
    d.check(GetMenuItemCount(items) == 6, "six entries in the context menu");
    wchar_t caption[64] = {};
    GetMenuStringW(items, 1, caption, 64, MF_BYPOSITION);
    d.check(std::wstring(caption) == L"Change request", "the second entry changes a request");
    d.check(!(GetMenuState(items, 1, MF_BYPOSITION) & MF_GRAYED), "a selected row can be changed");
    Driver::key(menu, VK_DOWN);
    Driver::key(menu, VK_DOWN);
    Driver::key(menu, VK_RETURN);
    HWND change = ownedWindow(dialog, "VorlaneForm");
    d.check(change != nullptr, "the request dialog for the change");
    if (!change) return;
    d.check(textOf(d.need(change, "edtRequest", "Edit")) == "#01#03", "the change shows the row's request");
    d.check(SendMessageW(d.need(change, "rbEvery", "Button"), BM_GETCHECK, 0, 0) == BST_CHECKED, "and its mode");
    Driver::click(d.need(change, "btnCancel", "Button"));
    d.check(gone(change), "Cancel closes the request dialog");
    Driver::click(d.need(dialog, "btnOK", "Button"));
  });
  EXPECT_EQ(result, VL_DIALOG_ACCEPTED);
  EXPECT_EQ(stored("Common", "Requests"),
            "1|#01#03|EVERY-2-1,TIMEOUT-500%0D%0A0|STATUS?#0D|PORT-OPEN%0D%0A1|#1B|ONCE,TIMEOUT-500%0D%0A");
}

TEST_F(DialogRequests, APresetSavedAndLoadedAgainRestoresEveryPage) {
  const std::string preset = exeFolder() + "wine_preset_" + std::to_string(GetCurrentProcessId()) + ".ini";
  DeleteFileA(preset.c_str());
  const char* item = "Temperature|TEMP|2|Float|||;|3|NULL|||%0D%0A";
  const std::string section = "Instance" + std::to_string(inst_.id()) + ".Common";
  ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), "Parser config", item, inst_.iniFile().c_str()));
  intptr_t result = show([&](Driver& d, HWND dialog) {
    // A value on every page.
    d.page(dialog, "navbarbtn_0_0");
    addRequest(d, dialog, "#05", "rbOnce");
    HWND between = d.need(dialog, "spIntBetween", "Edit");
    Driver::type(between, "250");
    d.page(dialog, "navbarbtn_1_0");
    HWND begSign = d.need(dialog, "BegSign", "Edit");
    Driver::type(begSign, "#02");
    d.page(dialog, "navbarbtn_1_1");
    Driver::pick(d.need(dialog, "comboChar", "ComboBox"), 88);
    Driver::click(d.need(dialog, "rgTransMode_1", "Button"));
    HWND translations = d.need(dialog, "lbTranslations", "ListBox");
    d.page(dialog, "navbarbtn_1_2");
    Driver::click(d.need(dialog, "btnAddFilter", "Button"));
    HWND minInt = d.need(dialog, "spMinInt", "Edit");
    Driver::type(minInt, "100");
    d.page(dialog, "navbarbtn_1_4");
    HWND fmtDate = d.need(dialog, "FmtDate", "Edit");
    Driver::type(fmtDate, "YYYY-MM-DD");
    HWND leftTrim = d.need(dialog, "LeftTrim", "Button");
    Driver::click(leftTrim);

    presetThroughMenu(d, dialog, 1, preset);  // "Save preset"
    d.check(GetFileAttributesA(preset.c_str()) != INVALID_FILE_ATTRIBUTES, "the preset file was written");

    // Everything edited again, then the preset loaded.
    Driver::type(fmtDate, "DD");
    Driver::click(leftTrim);
    Driver::type(begSign, "#09");
    Driver::type(between, "5");
    Driver::type(minInt, "7");
    d.page(dialog, "navbarbtn_1_1");
    Driver::click(d.need(dialog, "btnClearTransl", "Button"));
    d.check(SendMessageW(translations, LB_GETCOUNT, 0, 0) == 0, "the map is empty before the load");
    d.page(dialog, "navbarbtn_1_2");
    Driver::click(d.need(dialog, "btnDelFilter", "Button"));
    // The item deleted, its question answered Yes.
    d.page(dialog, "navbarbtn_1_3");
    HWND items = d.need(dialog, "Param", "VorlanePanel");
    HWND tree = items ? GetDlgItem(items, kItemTree) : nullptr;
    d.check(tree && SendMessageW(tree, TVM_GETCOUNT, 0, 0) == 1 + 1 + 6, "the stored item with its fields");
    if (!tree) return;
    auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    auto first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(first));
    PostMessageW(d.need(dialog, "btnDel", "Button"), BM_CLICK, 0, 0);
    HWND question = ownedWindow(dialog, "#32770");
    d.check(question != nullptr, "Delete asks first");
    if (question) Driver::click(GetDlgItem(question, IDYES));
    d.check(waitFor([&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) == 1; }), "only the root is left");

    presetThroughMenu(d, dialog, 2, preset);  // "Load preset"
    d.check(SendMessageW(tree, TVM_GETCOUNT, 0, 0) == 1 + 1 + 6, "the item page again");
    d.check(textOf(fmtDate) == "YYYY-MM-DD", "the format page: " + textOf(fmtDate));
    d.check(SendMessageW(leftTrim, BM_GETCHECK, 0, 0) == BST_CHECKED, "the trim box again");
    d.check(textOf(begSign) == "#02", "the packet page: " + textOf(begSign));
    d.check(textOf(between) == "250", "the request interval: " + textOf(between));
    d.check(textOf(minInt) == "100", "the filter interval: " + textOf(minInt));
    d.check(SendMessageW(translations, LB_GETCOUNT, 0, 0) == 1, "the translation list again");
    HWND grid = d.need(dialog, "Filters", "VorlanePanel");
    HWND rules = grid ? GetDlgItem(grid, kGridList) : nullptr;
    d.check(rules && SendMessageW(rules, LVM_GETITEMCOUNT, 0, 0) == 1, "the filter rule again");
    HWND list = d.need(dialog, "Requests", "SysListView32");
    d.check(list && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1 && cellText(list, 0, 0) == L"#05",
            "the request list again");
    Driver::click(d.need(dialog, "btnOK", "Button"));
  });
  EXPECT_EQ(result, VL_DIALOG_ACCEPTED);
  EXPECT_EQ(profileString(preset, "Common", "Start string"), "#02") << "the preset has no section prefix";
  EXPECT_EQ(profileString(preset, "Common", "Requests"), "1|#05|ONCE,TIMEOUT-500%0D%0A");
  // OK stored the loaded values in the module's own file.
  EXPECT_EQ(stored("Common", "Start string"), "#02");
  EXPECT_EQ(stored("Common", "Requests"), "1|#05|ONCE,TIMEOUT-500%0D%0A");
  EXPECT_EQ(stored("Common", "Interval between requests"), "250");
  EXPECT_EQ(stored("Common", "Min interval"), "100");
  EXPECT_EQ(stored("Common", "Date format"), "YYYY-MM-DD");
  EXPECT_EQ(stored("Common", "Left trim"), "True");
  EXPECT_EQ(stored("Common", "Filter"), "-1||-1||||-1%0D%0A");
  EXPECT_EQ(stored("Translation", "Character"), "88");
  EXPECT_EQ(stored("Common", "Parser config"), item);
  EXPECT_EQ(profileString(inst_.iniFile(), "Common", "Start string"), "<missing>")
      << "the module's file keeps its section prefix";
  DeleteFileA(preset.c_str());
}

}  // namespace
