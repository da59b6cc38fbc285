// The Data parsing page under Wine, through the real controls: the item
// tree with its clickable values and in-place editors, the query prompt,
// and OK storing the item text exactly.  Screenshots of the page, and of
// it with each in-place editor open, go next to the test program
// (dialog_items*.png).
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "dialog_driver.h"

using namespace dialogtest;

namespace {

class DialogItems : public Dialog {};

// The inner windows of the item tree, below its own window.
constexpr int kTree = 65110, kTreeList = 65111, kTreeSpin = 65112;

HWND ownedForm(HWND owner) {
  Owned o{owner, nullptr};
  EnumWindows(matchOwned, reinterpret_cast<LPARAM>(&o));
  return o.found;
}

// The pointer goes there first: the tree asks where it is.
void clickAt(HWND to, int x, int y) {
  POINT screen{x, y};
  ClientToScreen(to, &screen);
  SetCursorPos(screen.x, screen.y);
  PostMessageW(to, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(to, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  Sleep(200);
}

HTREEITEM child(HWND tree, HTREEITEM parent, int index) {
  HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
  for (int i = 0; h && i < index; ++i)
    h = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)));
  return h;
}

std::string itemText(HWND tree, HTREEITEM item) {
  wchar_t text[256] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = text;
  it.cchTextMax = 256;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  char narrow[256] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
  return narrow;
}

TEST_F(DialogItems, AnItemAddedAndEditedInPlaceIsStoredExactly) {
  const std::string section = "Instance" + std::to_string(inst_.id()) + ".Common";
  ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), "Parser config",
                                         "Temperature|TEMP|2|Float|||;|3|NULL|||%0D%0A"
                                         "Pressure|PRESS|1|Integer|5|4||||||%0D%0A",
                                         inst_.iniFile().c_str()));
  const intptr_t result = show([](Driver& d, HWND dialog) {
    d.page(dialog, "navbarbtn_1_3");
    HWND panel = d.need(dialog, "Param", "VorlanePanel");
    HWND tree = panel ? GetDlgItem(panel, kTree) : nullptr;
    HWND list = panel ? GetDlgItem(panel, kTreeList) : nullptr;
    HWND spin = panel ? GetDlgItem(panel, kTreeSpin) : nullptr;
    d.check(tree && list && spin, "the tree and its editors");
    if (!tree || !list || !spin) return;
    d.check(IsWindowVisible(tree) != FALSE, "the tree shows on its page");
    d.check(SendMessageW(tree, TVM_GETCOUNT, 0, 0) == 1 + 2 + 6 + 6, "root, two items and their fields");
    // Every change lays the tree out afresh: handles are taken anew each time.
    auto top = [tree] { return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); };
    auto field = [&](int item, int index) { return child(tree, child(tree, top(), item), index); };
    HTREEITEM root = top();
    d.check(itemText(tree, root) == "ITEMS", "the root is " + itemText(tree, root));
    d.check(itemText(tree, child(tree, child(tree, root, 0), 4)) == "Fields delimiter : ;", "a field shows caption and value");
    HWND add = control(dialog, "btnAdd");
    d.check(textOf(add) == "Add item", "btnAdd reads " + textOf(add));

    // Add: the prompt comes up over the dialog (posted: the click runs its
    // own modal loop).
    PostMessageW(add, BM_CLICK, 0, 0);
    HWND query = nullptr;
    d.check(waitFor([&] { return (query = ownedForm(dialog)) != nullptr; }), "the query prompt appears");
    if (!query) return;
    Sleep(200);
    d.check(textOf(query) == "Input query", "the prompt's caption is " + textOf(query));
    d.check(textOf(control(query, "lblPrompt")) == "Enter item description", "the prompt line");
    HWND value = control(query, "edtValue");
    d.check(textOf(value) == "New item", "the preset text is " + textOf(value));
    SendMessageA(value, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Counter"));
    d.shot(query, "dialog_items_query.png");
    SendMessageW(control(query, "btnOK"), BM_CLICK, 0, 0);
    d.check(waitFor([&] { return !IsWindowVisible(query); }), "OK closes the prompt");
    d.check(waitFor([&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) == 15 + 5; }), "the new item and its four fields");
    d.check(itemText(tree, child(tree, top(), 2)) == "Counter", "the new item is " + itemText(tree, child(tree, top(), 2)));

    // The parser type: a click on the value opens the list; Delimited.
    HTREEITEM type = field(2, 1);
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(type));
    RECT rect{};
    std::memcpy(&rect, &type, sizeof type);
    SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
    clickAt(tree, rect.right - 4, (rect.top + rect.bottom) / 2);
    d.check(waitFor([&] { return IsWindowVisible(list) != FALSE; }), "a click on the parser type opens the list");
    HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    d.check(itemText(tree, caret) == itemText(tree, field(2, 1)), "the click selected its row, not " + itemText(tree, caret));
    RECT listRect{};
    GetWindowRect(list, &listRect);
    d.check(listRect.right - listRect.left == 100, "the list is 100 pixels wide");
    d.check(SendMessageW(list, LB_GETCOUNT, 0, 0) == 5, "five parser types");
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    d.shot(dialog, "dialog_items_list.png");
    Driver::key(list, VK_RETURN);
    d.check(waitFor([&] { return !IsWindowVisible(list); }), "Return takes the entry");
    d.check(waitFor([&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) == 20 + 2; }), "Delimited adds its two fields");

    // The ordinal number: Return on the selected field opens the spin edit.
    HTREEITEM ordinal = field(2, 5);
    d.check(itemText(tree, ordinal) == "Ordinal number : 4", "numbered after the other delimited item: " +
                                                               itemText(tree, ordinal));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(ordinal));
    SetFocus(tree);
    Driver::key(tree, VK_RETURN);
    d.check(waitFor([&] { return IsWindowVisible(spin) != FALSE; }), "Return opens the spin edit");
    SendMessageA(spin, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("7"));
    d.shot(dialog, "dialog_items_spin.png");
    Driver::key(spin, VK_RETURN);
    d.check(waitFor([&] { return !IsWindowVisible(spin); }), "Return ends the edit");
    d.check(waitFor([&] { return itemText(tree, field(2, 5)) == "Ordinal number : 7"; }), "the ordinal is 7");

    // Escape in an editor ends the edit only.
    Driver::key(tree, VK_RETURN);
    d.check(waitFor([&] { return IsWindowVisible(spin) != FALSE; }), "the spin edit again");
    SendMessageA(spin, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("9"));
    Driver::key(spin, VK_ESCAPE);
    Sleep(300);
    d.check(!IsWindowVisible(spin) && IsWindowVisible(dialog), "Escape ends the edit, the dialog stays");
    d.check(itemText(tree, field(2, 5)) == "Ordinal number : 7", "Escape takes nothing");

    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child(tree, top(), 0)));
    d.shot(dialog, "dialog_items.png");
    d.check(IsWindowEnabled(control(dialog, "btnDel")) != FALSE, "an item selected enables Delete");
    SendMessageW(control(dialog, "btnOK"), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(result, VL_DIALOG_ACCEPTED);
  EXPECT_EQ(stored("Common", "Parser config"),
               "Temperature|TEMP|2|Float|||;|3|NULL|||%0D%0APressure|PRESS|1|Integer|5|4||||||%0D%0A"
               "Counter|COUNTER|2|String|||;|7|?|||%0D%0A");
}

}  // namespace
