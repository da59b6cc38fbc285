// The Data parsing page under Wine, through the real controls: the item
// tree with its clickable values and in-place editors, the query prompt,
// and OK storing the item text exactly; long values wrapping onto further
// lines.  Screenshots of the page, and of it with each in-place editor open
// or with wrapped values, go next to the test program (dialog_items*.png).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_driver.h"

using namespace dialogtest;

namespace {

class DialogItems : public Dialog {};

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

// An item's whole row (not only its text) in the tree's client area.
RECT rowRect(HWND tree, HTREEITEM item, BOOL textOnly = FALSE) {
  RECT r{};
  std::memcpy(&r, &item, sizeof item);
  SendMessageW(tree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r));
  return r;
}

// What a window shows, as 0x00RRGGBB pixels, row by row.
std::vector<uint32_t> pixels(HWND window, int& w, int& h) {
  RECT r{};
  GetClientRect(window, &r);
  w = r.right;
  h = r.bottom;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  SelectObject(mem, old);
  GetDIBits(mem, bmp, 0, static_cast<UINT>(h), out.data(), &bi, DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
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
    d.check(itemText(tree, child(tree, child(tree, root, 0), 4)) == "Fields delimiter: ;", "a field shows caption and value");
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
    d.check(itemText(tree, ordinal) == "Ordinal number: 4", "numbered after the other delimited item: " +
                                                               itemText(tree, ordinal));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(ordinal));
    SetFocus(tree);
    Driver::key(tree, VK_RETURN);
    d.check(waitFor([&] { return IsWindowVisible(spin) != FALSE; }), "Return opens the spin edit");
    SendMessageA(spin, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("7"));
    d.shot(dialog, "dialog_items_spin.png");
    Driver::key(spin, VK_RETURN);
    d.check(waitFor([&] { return !IsWindowVisible(spin); }), "Return ends the edit");
    d.check(waitFor([&] { return itemText(tree, field(2, 5)) == "Ordinal number: 7"; }), "the ordinal is 7");

    // Escape in an editor ends the edit only.
    Driver::key(tree, VK_RETURN);
    d.check(waitFor([&] { return IsWindowVisible(spin) != FALSE; }), "the spin edit again");
    SendMessageA(spin, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("9"));
    Driver::key(spin, VK_ESCAPE);
    Sleep(300);
    d.check(!IsWindowVisible(spin) && IsWindowVisible(dialog), "Escape ends the edit, the dialog stays");
    d.check(itemText(tree, field(2, 5)) == "Ordinal number: 7", "Escape takes nothing");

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

// A regular expression longer than the tree is wide, with spaces and
// without, wraps: its row grows by whole item heights, follows the width,
// and the values are hit where they are drawn, on any of their lines.
TEST_F(DialogItems, LongValuesWrapAndAreHitWhereDrawn) {
  const std::string spaced =
      "^\\s*FLOW reading of the main line\\s*=\\s*([-]?[0-9]{1,}\\.[0-9]{1,}) litres per minute at the inlet of pump\\s*$";
  const std::string solid = "^(?:[A-Z]{2,8}:)?([0-9]{1,}(?:\\.[0-9]{1,})?)(?:;[A-Za-z_]{1,}=[^;]*)*;CRC=[0-9A-F]{4}[\\r\\n]*$";
  const std::string section = "Instance" + std::to_string(inst_.id()) + ".Common";
  const std::string items = "Flow|FLOW|4|Float|||||NULL|" + spaced + "|2|%0D%0A" + "Frame|FRAME|4|String|||||?|" +
                            solid + "|1|%0D%0A";
  ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), "Parser config", items.c_str(), inst_.iniFile().c_str()));
  show([&](Driver& d, HWND dialog) {
    d.page(dialog, "navbarbtn_1_3");
    HWND panel = d.need(dialog, "Param", "VorlanePanel");
    HWND tree = panel ? GetDlgItem(panel, kTree) : nullptr;
    HWND spin = panel ? GetDlgItem(panel, kTreeSpin) : nullptr;
    d.check(tree && spin, "the tree and its spin edit");
    if (!tree || !spin) return;
    auto field = [tree](int item, int index) {
      HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
      HTREEITEM h = child(tree, child(tree, root, item), index);
      SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(h));
      return h;
    };
    const std::string values[] = {spaced, solid};
    for (int item = 0; item < 2; ++item) {
      const std::string which = item ? "the regular expression without spaces" : "the regular expression with spaces";
      // Measured to the next row: the bottom of a row is its last pixel under Wine.
      HTREEITEM regexp = field(item, 4), position = field(item, 5);
      SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(regexp));
      const RECT row = rowRect(tree, regexp);
      const int height = rowRect(tree, position).top - row.top;
      d.check(height > 16 && height % 16 == 0, which + " takes whole further rows: " + std::to_string(height));

      // The value's second line opens its prompt with the whole value.
      const RECT text = rowRect(tree, regexp, TRUE);
      clickAt(tree, text.left + 8, row.top + 16 + 8);
      HWND query = nullptr;
      d.check(waitFor([&] { return (query = ownedForm(dialog)) != nullptr; }), which + ": its second line opens the prompt");
      if (!query) break;
      Sleep(200);
      d.check(textOf(control(query, "edtValue")) == values[item], which + " in the prompt: " + textOf(control(query, "edtValue")));
      if (item == 0) d.shot(query, "dialog_items_wrap_query.png");
      SendMessageW(control(query, "btnCancel"), BM_CLICK, 0, 0);
      d.check(waitFor([&] { return !IsWindowVisible(query); }), "Cancel closes the prompt");

      // The value below it is still where it is drawn.
      const RECT next = rowRect(tree, position, TRUE);
      clickAt(tree, next.right - 4, (next.top + next.bottom) / 2);
      d.check(waitFor([&] { return IsWindowVisible(spin) != FALSE; }), which + ": the entrance position opens its spin edit");
      Driver::key(spin, VK_ESCAPE);
      d.check(waitFor([&] { return !IsWindowVisible(spin); }), "Escape ends the edit");
    }
    d.shot(dialog, "dialog_items_wrap.png");

    // The underline of a value is just as wide as its text: the longest run
    // of the link colour in the row is the line, the bluish pixels above it
    // the text.
    const RECT name = rowRect(tree, field(0, 0), TRUE);
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Sleep(250);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = pixels(tree, w, h);
    int lineY = -1, lineLeft = 0, lineRight = -1, textLeft = w;
    for (int y = std::max<int>(0, name.top); y < std::min<int>(h, name.bottom); ++y)
      for (int x = std::max<int>(0, name.left), start = -1; x <= w; ++x) {
        const bool link = x < w && px[static_cast<size_t>(y) * w + x] == 0x0000C0;
        if (link && start < 0) start = x;
        if (!link && start >= 0) {
          if (x - start > lineRight - lineLeft + 1) lineY = y, lineLeft = start, lineRight = x - 1;
          start = -1;
        }
      }
    for (int y = std::max<int>(0, name.top); y < lineY; ++y)
      for (int x = std::max<int>(0, name.left); x < w; ++x) {
        const uint32_t p = px[static_cast<size_t>(y) * w + x];
        if ((p & 0xFF) >= 0x80 && (p >> 16) < 0x80 && ((p >> 8) & 0xFF) < 0x80) textLeft = std::min(textLeft, x);
      }
    SIZE extent{};
    HDC dc = GetDC(tree);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(tree, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, L"FLOW", 4, &extent);
    SelectObject(dc, old);
    ReleaseDC(tree, dc);
    d.check(lineY >= 0 && textLeft < w, "the name's value is drawn underlined");
    d.check(lineRight - lineLeft + 1 == extent.cx && std::abs(lineLeft - textLeft) <= 1,
            "the underline spans " + std::to_string(lineLeft) + ".." + std::to_string(lineRight) + ", the text from " +
                std::to_string(textLeft) + ", " + std::to_string(extent.cx) + " pixels wide");

    // Narrower, the long value takes more lines; as wide again, as many as before.
    RECT panelRect{};
    GetWindowRect(panel, &panelRect);
    MapWindowPoints(nullptr, GetParent(panel), reinterpret_cast<POINT*>(&panelRect), 2);
    const int width = panelRect.right - panelRect.left, tall = panelRect.bottom - panelRect.top;
    RECT before = rowRect(tree, field(0, 4));
    SetWindowPos(panel, nullptr, 0, 0, width * 2 / 3, tall, SWP_NOMOVE | SWP_NOZORDER);
    RECT narrow = rowRect(tree, field(0, 4));
    d.check(narrow.bottom - narrow.top > before.bottom - before.top, "a narrower tree wraps the value onto more lines");
    SetWindowPos(panel, nullptr, 0, 0, width, tall, SWP_NOMOVE | SWP_NOZORDER);
    RECT again = rowRect(tree, field(0, 4));
    d.check(again.bottom - again.top == before.bottom - before.top, "as wide again, as many lines as before");
    SendMessageW(control(dialog, "btnCancel"), BM_CLICK, 0, 0);
  });
}

}  // namespace
