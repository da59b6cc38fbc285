// The options dialog's Preview page under Wine: a host shows the dialog, the
// driver opens the page through its side-bar button, pastes sample data into
// the memo, waits for the list to show what the stored configuration does to
// it, and takes a screenshot (dialog_preview.png next to the test program).
// Cancel leaves the settings file as it was, bounds aside.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "dialog_driver.h"

using namespace dialogtest;

namespace {

std::string cellOf(HWND list, int row, int col) {
  char text[512] = {};
  LVITEMA item{};
  item.iSubItem = col;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PreviewDialog : public Dialog {
 protected:
  void SetUp() override {
    Dialog::SetUp();
    // A stored item and filter rule, so the preview has rows and a drop to
    // show; the dialog reads them when it opens.
    std::ofstream(inst_.iniFile(), std::ios::binary)
        << "[Instance" << inst_.id() << ".Common]\r\n"
        << "Parser config=Temperature|T|2|Float|||;|2||||%0D%0ASensor|S|2|Integer|||;|3||||%0D%0A\r\n"
        << "Filter=1||0||ERR||0%0D%0A\r\n";
  }
};

TEST_F(PreviewDialog, ThePageShowsPacketsDropsAndRowsOfTheSample) {
  const std::string before = readFile(inst_.iniFile());
  intptr_t result = show([](Driver& d, HWND dialog) {
    HWND button = d.need(dialog, "navbarbtn_1_5", "Button");
    if (!button) return;
    d.check(textOf(button) == "Preview", "the button's caption is " + textOf(button));
    d.page(dialog, "navbarbtn_1_5");
    d.check(textOf(d.need(dialog, "lblTitle", "Static")) == "Preview", "the title is Preview");
    HWND memo = d.need(dialog, "memPreviewData", "Edit");
    HWND list = d.need(dialog, "lvPreview", "SysListView32");
    HWND status = d.need(dialog, "lblPreviewStatus", "Static");
    HWND log = d.need(dialog, "memPreviewLog", "Edit");
    if (!memo || !list || !status || !log) return;
    // Pasted: a multi-line edit reports no change for WM_SETTEXT.
    SendMessageA(memo, EM_SETSEL, 0, -1);
    SendMessageA(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("T;21.5;3#0DERR 7#0DT;22.25;4#0DT;x;5#0D"));
    d.check(waitFor([&] { return textOf(status).find("4 packets") != std::string::npos; }),
            "the status shows the result: " + textOf(status));
    const std::string expected[][3] = {
        {"#1 T;21.5;3", "accepted", ""}, {"    T", "21.5", "Double"},        {"    S", "3", "Integer"},
        {"#2 ERR 7", "dropped", "filter rule 1"}, {"#3 T;22.25;4", "accepted", ""},
    };
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    d.check(rows >= 5, "the list has " + std::to_string(rows) + " lines");
    for (int r = 0; r < 5 && r < rows; ++r)
      for (int c = 0; c < 3; ++c)
        d.check(cellOf(list, r, c) == expected[r][c],
                "line " + std::to_string(r) + " column " + std::to_string(c) + ": " + cellOf(list, r, c));
    d.check(textOf(status).rfind("4 packets: 3 accepted, 1 dropped;", 0) == 0, "status " + textOf(status));
    d.check(textOf(log).rfind("#4: Error occurred while parameter formatting ('x'", 0) == 0,
            "the log lines: " + textOf(log));
    d.shot(dialog, "dialog_preview.png");
    Driver::click(d.need(dialog, "btnCancel", "Button"));
  });
  EXPECT_EQ(result, VL_DIALOG_CANCELLED);
  // Cancel writes the bounds only: the sample and the preview store nothing.
  const std::string after = readFile(inst_.iniFile());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.find("Preview"), std::string::npos);
}

}  // namespace
