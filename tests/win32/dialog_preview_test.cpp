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
        {"#1 T;21.5;3", "accepted", ""}, {"    T", "21.5", "Float"},        {"    S", "3", "Integer"},
        {"#2 ERR 7", "dropped", "filtered (rule 1)"}, {"#3 T;22.25;4", "accepted", ""},
    };
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    d.check(rows >= 5, "the list has " + std::to_string(rows) + " lines");
    for (int r = 0; r < 5 && r < rows; ++r)
      for (int c = 0; c < 3; ++c)
        d.check(cellOf(list, r, c) == expected[r][c],
                "line " + std::to_string(r) + " column " + std::to_string(c) + ": " + cellOf(list, r, c));
    d.check(textOf(status).rfind("4 packets: 3 accepted, 1 dropped;", 0) == 0, "status " + textOf(status));
    d.check(textOf(log).rfind("#4: Error occurred while parameter formatting (T: 'x'", 0) == 0,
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

// The scale example's settings and capture (examples/scale), pasted as the
// "Load capture..." button would put it into the memo: frames between STX and
// ETX checked for their length of 20, readings while the load moves ("US,")
// dropped by the filter.
class PreviewCaptureDialog : public Dialog {
 protected:
  void SetUp() override {
    Dialog::SetUp();
    std::ofstream(inst_.iniFile(), std::ios::binary)
        << "[Instance" << inst_.id() << ".Common]\r\n"
        << "Start string=#02\r\nEnd string=#03\r\nString length=20\r\nFilter=1||0||US,||0\r\n"
        << "Parser config=Stable (ST) or moving (US)|STATUS|1|String|1|2||||||%0D%0AGross (GS) or net "
           "(NT)|MODE|1|String|4|2||||||%0D%0AWeight|WEIGHT|1|Float|7|10||||||%0D%0AUnit|UNIT|1|String|17|2||||||"
           "%0D%0A\r\n";
  }
};

TEST_F(PreviewCaptureDialog, ACaptureShowsItsRowsAndWhyFramesWereDropped) {
  intptr_t result = show([](Driver& d, HWND dialog) {
    d.page(dialog, "navbarbtn_1_5");
    HWND memo = d.need(dialog, "memPreviewData", "Edit");
    HWND list = d.need(dialog, "lvPreview", "SysListView32");
    HWND status = d.need(dialog, "lblPreviewStatus", "Static");
    if (!memo || !list || !status) return;
    SendMessageA(memo, EM_SETSEL, 0, -1);
    // The whole capture and one frame that lost a byte.
    static const char kCapture[] =
        ";vorlane-capture 1\r\n+0 #02ST,GS,\r\n+2 +080605\r\n+2 .33kg#03\r\n"
        "+200 #02ST,GS,\r\n+2 +033767\r\n+2 .37kg#03\r\n+200 #02ST,GS,\r\n+2 +003365\r\n"
        "+2 .22kg#03\r\n+200 5#0A2#FF97+\r\n+2 97k#7F#02ST\r\n+2 ,NT,+00\r\n+2 4770.55\r\n"
        "+2 kg#03\r\n+200 Tg224-S\r\n+2 4#FFg#02ST,\r\n+2 GS,+034\r\n+2 051.92k\r\n"
        "+2 g#03\r\n+200 #02US,NT,\r\n+2 +089079\r\n+2 .85kg#03\r\n+200 G-670S+\r\n"
        "+2 g#7F#02US,N\r\n+2 T,+0159\r\n+2 06.59kg\r\n+2 #03\r\n+200 #02ST,GS,\r\n"
        "+2 +048722\r\n+2 .31kg#03\r\n+200 #02ST,GS,\r\n+2 +027889\r\n+2 .22kg#03\r\n"
        "+200 g#FF5g#019S\r\n+2 #01k#01#7FS#02S\r\n+2 T,GS,+0\r\n+2 02699.7\r\n+2 5kg#03\r\n"
        "+200 Gg0TG8k\r\n+2 g-#02ST,G\r\n+2 S,+0097\r\n+2 88.81kg\r\n+2 #03\r\n"
        "+200 #02ST,GS,\r\n+2 +032725\r\n+2 .82kg#03\r\n+200 #02ST,NT,\r\n+2 +005895\r\n"
        "+2 .18kg#03\r\n+200 #02ST,GS,\r\n+2 +045342\r\n+2 .38kg#03\r\n+200 #02US,GS,\r\n"
        "+2 +000682\r\n+2 .18kg#03\r\n+200 #02ST,NT,\r\n+2 +032151\r\n+2 .68kg#03\r\n"
        "+200 #02ST,GS,+00123.4kg#03\r\n";
    SendMessageA(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(kCapture));
    d.check(waitFor([&] { return textOf(status).find("packets") != std::string::npos; }),
            "the status shows the result: " + textOf(status));
    d.check(textOf(status).rfind("17 packets: 13 accepted, 4 dropped;", 0) == 0, "status " + textOf(status));
    d.check(cellOf(list, 0, 0) == "#1 ST,GS,+080605.33kg" && cellOf(list, 0, 1) == "accepted",
            "the first frame: " + cellOf(list, 0, 0) + " " + cellOf(list, 0, 1));
    d.check(cellOf(list, 3, 0) == "    WEIGHT" && cellOf(list, 3, 1) == "80605.33" && cellOf(list, 3, 2) == "Float",
            "its weight: " + cellOf(list, 3, 1));
    std::string reasons;
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r)
      if (cellOf(list, r, 1) == "dropped") reasons += cellOf(list, r, 2) + ";";
    d.check(reasons == "filtered (rule 1);filtered (rule 1);filtered (rule 1);control length;", "the drops: " + reasons);
    d.shot(dialog, "dialog_preview_capture.png");
    Driver::click(d.need(dialog, "btnCancel", "Button"));
  });
  EXPECT_EQ(result, VL_DIALOG_CANCELLED);
}

}  // namespace
