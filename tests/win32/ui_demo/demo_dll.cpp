// The user interface in a DLL of its own, as it lives in the module: the
// component model, the Win32 widgets and the module's manifest resource.
// UiDemoRun shows a dialog laid out like the options dialog, with the side
// bar, above the host's window, drives it through its real windows, checks
// what only real windows can show, and writes screenshots.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "platform/widgets.h"
#include "ui/forms/controls.h"
#include "ui/forms/form.h"
#include "ui/forms/pictures.h"
#include "ui/forms/side_bar.h"

namespace {

using namespace vorlane;

// Counts failed checks for the run in progress. UiDemoRun sets it to zero on entry and hands it
// back as its result, so helpers report through Check instead of returning a status.
int g_failures = 0;

// The flush pushes each line out at once, so the results printed so far survive if a later step
// hangs or crashes the process.
void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

// Finds the DLL's own handle by asking which module contains this function's address. A plain
// GetModuleHandle(nullptr) would give the host program instead, and the class lookup in UiDemoRun
// needs the library. The reference count is left alone, so the handle must not be freed.
HMODULE ThisModule() {
  HMODULE h = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &h);
  return h;
}

HWND Hwnd(const ui::forms::Control& c) { return reinterpret_cast<HWND>(c.Handle()); }

// Text longer than 255 characters is cut. A window without text gives an empty string, because the
// buffer starts out zeroed.
std::string TextOf(HWND h) {
  char text[256] = {};
  GetWindowTextA(h, text, sizeof text);
  return text;
}

// The file of the module whose code runs a window.
std::string ProcModule(HWND h) {
  auto proc = GetWindowLongPtrW(h, GWLP_WNDPROC);
  HMODULE m = nullptr;
  // If the address lies in no loaded module, m ends up null, and GetModuleFileNameA then gives the
  // path of the host program.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(proc), &m);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(m, path, MAX_PATH);
  return path;
}

// Lets every pending message and repaint through before a screenshot.
void Settle(HWND dialog) {
  // Handling messages can cause fresh painting, so the repaint and the message pump are repeated.
  // The three pauses alone add up to about 180 ms, long enough for thread timers to fire in the
  // meantime.
  for (int round = 0; round < 3; ++round) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    MSG m;
    // The null window filter takes messages for all windows of this thread, not just the dialog,
    // and thread timers too. A timer callback can therefore run from inside this loop.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // IsDialogMessageW has already dispatched a message when it returns true. Dispatching it
      // again here would process it twice.
      if (!IsDialogMessageW(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    // GDI may hold drawing calls back in a batch. Flushing sends them on before the wait.
    GdiFlush();
    Sleep(60);
  }
}

// A capture that fails counts as a failed check but does not stop the run. The separator is added
// here, so dir comes without one at its end.
void Shot(HWND window, const std::string& dir, const char* name) {
  std::string path = dir + "\\" + name;
  Check(uidemo::CaptureWindow(window, path), std::string("screenshot ") + name);
}

// Entries are separated by carriage returns. One without a leading space is a header, and the ones
// with a space are pages under it. The bar numbers a page as header * 10 + page, both from zero:
// "Filter" is the third page of the second header, so it is 12, and its notebook page is p_1_2.
// The number after the semicolon is a different one; for "Filter" it is 3.
constexpr const char* kDefinition =
    "Query\r Requests;0\rParser\r Data packet;1\r Characters translation;2\r Filter;3\r Data parsing;4\r"
    " Data format;5\r Preview;6";

// A dialog laid out as the options dialog is: bottom panel with three
// buttons, title, separator, notebook and the side bar in list mode.
struct Dialog {
  // Builds the whole control tree before anything is shown. Two handlers set here capture this, so
  // a Dialog must stay where it was constructed and must not be copied or moved.
  explicit Dialog(HWND owner) {
    form.SetOwnerWindow(reinterpret_cast<platform::WindowHandle>(owner));
    form.SetCaption("Data block parser 1.0.0");
    form.SetHelpButton(true);
    form.SetBounds(0, 0, 344, 419);
    // 344 is the width without the side bar and 120 is what the bar adds. The first scenario in
    // UiDemoRun checks for the sum, 464.
    form.SetMinSize(344 + 120, 419);

    auto& bottom = form.Create<ui::forms::Panel>("pBot", &form);
    bottom.SetDock(ui::forms::Dock::Bottom);
    bottom.SetBounds(0, 0, 0, 46);
    auto& line = form.Create<ui::forms::Bevel>("bvlBot", &bottom);
    line.SetBounds(0, 0, 0, 2);
    line.SetDock(ui::forms::Dock::Top);
    // In a Win32 button caption a doubled ampersand draws one ampersand; a single one would mark
    // an access key.
    preset = &MakeButton("btnPreset", "Load && Save", 107, bottom);
    ok = &MakeButton("btnOK", "OK", 75, bottom);
    ok->SetModalResult(ui::forms::mrOk);
    cancel = &MakeButton("btnCancel", "Cancel", 75, bottom);
    cancel->SetModalResult(ui::forms::mrCancel);
    // Cancel, not OK, is the default button. The checks for the opening focus and for Return in an
    // edit both depend on this.
    cancel->SetDefault(true);
    // Centres OK and puts the other two 4 pixels to either side. For a client width of 464, 232 -
    // 37.5 = 194.5 rounds to the even 194, so Cancel starts at 194 + 75 + 4 = 273 and Load & Save
    // at 194 - 107 - 4 = 83. The handler is set only after all three button pointers, because it
    // dereferences them.
    bottom.OnResize = [this](ui::forms::Component& c) {
      auto& p = static_cast<ui::forms::Control&>(c);
      int left = static_cast<int>(std::nearbyint(p.ClientWidth() / 2.0 - ok->Width() / 2.0));
      ok->SetBounds(left, 16, ok->Width(), 25);
      cancel->SetBounds(ok->Left() + ok->Width() + 4, 16, cancel->Width(), 25);
      preset->SetBounds(ok->Left() - preset->Width() - 4, 16, preset->Width(), 25);
    };

    auto& settings = form.Create<ui::forms::Panel>("panSettings", &form);
    settings.SetDock(ui::forms::Dock::Fill);
    settings.SetBorderWidth(4);
    title = &form.Create<ui::forms::Label>("lblTitle", &settings);
    title->SetBounds(0, 0, 0, 28);
    title->SetDock(ui::forms::Dock::Top);
    title->SetCenterVertically(true);
    title->SetFont(platform::FontSpec{"Arial", -19, false, 0});
    auto& sep = form.Create<ui::forms::Bevel>("bvlTitle", &settings);
    sep.SetBounds(0, 0, 0, 2);
    sep.SetDock(ui::forms::Dock::Top);
    nb = &form.Create<ui::forms::Notebook>("nb", &settings);
    nb->SetDock(ui::forms::Dock::Fill);
    BuildPages();

    // The bar comes after the title, the notebook and its pages because it is given the first two
    // by pointer and switches between the pages.
    bar = &form.Create<ui::forms::SideBar>(form, true, title, nb, &images, kDefinition);
    // Records each reported change for the order check in UiDemoRun. Being attached after
    // construction, it cannot see a page selected while the bar was being built.
    bar->OnNavBarPageChange = [this](ui::forms::SideBar&, int32_t oldPage, int32_t newPage) {
      reports.emplace_back(oldPage, newPage);
    };
    // Centring comes last so that it works with the size the form has once the side bar exists.
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    form.SetBounds((work.right - form.Width()) / 2, (work.bottom - form.Height()) / 2, form.Width(), form.Height());
  }

  // The left position of 0 is provisional; the bottom panel's OnResize handler sets the real one.
  ui::forms::Button& MakeButton(const char* name, const char* caption, int width, ui::forms::Control& parent) {
    auto& b = form.Create<ui::forms::Button>(name, &parent);
    b.SetCaption(caption);
    b.SetBounds(0, 16, width, 25);
    return b;
  }
  // Creates a control under parent and places it in that parent's coordinates. A null caption
  // leaves the caption untouched, which suits edits and lists that get their content through other
  // setters.
  template <typename T>
  T& Put(const char* name, ui::forms::Control& parent, int x, int y, int w, int h, const char* caption = nullptr) {
    auto& c = form.Create<T>(name, &parent);
    c.SetBounds(x, y, w, h);
    if (caption) c.SetCaption(caption);
    return c;
  }

  // The names follow the bar's numbering, p_header_page. UiDemoRun finds p_0_0, p_1_2 and BegSign
  // by name and dereferences the result directly, so renaming one means changing the lookup as
  // well.
  void BuildPages() {
    auto& requests = form.Create<ui::forms::Page>("p_0_0", nb);
    Put<ui::forms::Label>("lblRequests", requests, 4, 6, 200, 14, "Requests:");
    auto& list = Put<ui::forms::ListView>("lvRequests", requests, 4, 22, 300, 250);
    list.Set(ui::forms::prop::Columns, ui::forms::StringList{"Mode", "Request"});
    // Each string is one row, with a tab between its cells: "ONCE" goes under Mode and the rest
    // under Request.
    list.Set(ui::forms::prop::Items, ui::forms::StringList{"ONCE\t#1B@", "EVERY-2-1,TIMEOUT-500\tSTATUS?#0D", "PORT-OPEN\tHELLO#0D"});
    Put<ui::forms::Label>("lblIntBetween", requests, 4, 284, 200, 14, "Minimal interval between requests, ms:");
    auto& between = Put<ui::forms::SpinEdit>("spIntBetween", requests, 214, 280, 90, 21);
    between.SetRange(0, 60000);

    auto& packet = form.Create<ui::forms::Page>("p_1_0", nb);
    auto& boundaries = Put<ui::forms::GroupBox>("gbBoundaries", packet, 4, 2, 300, 150, "Packet boundaries");
    auto& bySign = Put<ui::forms::RadioButton>("rbSplitSignCharacters", boundaries, 8, 18, 280, 17, "Split by sign characters");
    bySign.SetChecked(true);
    Put<ui::forms::Label>("lblBegSign", boundaries, 24, 42, 70, 14, "Start string:");
    Put<ui::forms::Edit>("BegSign", boundaries, 100, 38, 90, 21);
    Put<ui::forms::CheckBox>("chkBegSignRE", boundaries, 198, 40, 96, 17, "Regular expr.");
    Put<ui::forms::Label>("lblEndSign", boundaries, 24, 68, 70, 14, "End string:");
    Put<ui::forms::Edit>("EndSign", boundaries, 100, 64, 90, 21).SetText("#0D");
    Put<ui::forms::CheckBox>("chkEndSignRE", boundaries, 198, 66, 96, 17, "Regular expr.");
    Put<ui::forms::RadioButton>("rbSplitTime", boundaries, 8, 94, 280, 17, "Split by timeout");
    Put<ui::forms::Label>("lblSplitTimeout", boundaries, 24, 122, 70, 14, "Timeout, ms:");
    timeout = &Put<ui::forms::SpinEdit>("spSplitTimeout", boundaries, 100, 118, 90, 21);
    // The 750 that the first scenario types into this field must stay inside this range.
    timeout->SetRange(10, 65535);
    timeout->SetValue(500);
    parseFull = &Put<ui::forms::CheckBox>("chkParseFull", packet, 8, 162, 290, 17, "Parse full packet");
    Put<ui::forms::Label>("lblCharToDelete", packet, 8, 190, 120, 14, "Characters to delete:");
    Put<ui::forms::Edit>("CharToDelete", packet, 140, 186, 164, 21);
    Put<ui::forms::Label>("lblLenSign", packet, 8, 218, 120, 14, "Packet length (0 - any):");
    Put<ui::forms::SpinEdit>("LenSign", packet, 140, 214, 90, 21);

    auto& translation = form.Create<ui::forms::Page>("p_1_1", nb);
    auto& direction = Put<ui::forms::ComboBox>("comboTransDirection", translation, 4, 4, 300, 21);
    direction.SetItems({"Data packets", "String variables", "Raw data"});
    direction.SetItemIndex(0);
    auto& chars = Put<ui::forms::ListBox>("lbTranslations", translation, 4, 32, 300, 260);
    chars.SetItems({"#00 NUL -> #20", "#09 TAB -> #20", "#7C | -> [7C]"});

    auto& filter = form.Create<ui::forms::Page>("p_1_2", nb);
    auto& grid = Put<ui::forms::ListView>("Filters", filter, 4, 4, 300, 250);
    grid.Set(ui::forms::prop::Columns, ui::forms::StringList{"Position", "Condition", "Text"});
    Put<ui::forms::Label>("lblMinInt", filter, 4, 266, 180, 14, "Minimal interval between packets, ms:");
    Put<ui::forms::SpinEdit>("spMinInt", filter, 214, 262, 90, 21);

    auto& parsing = form.Create<ui::forms::Page>("p_1_3", nb);
    auto& tree = Put<ui::forms::TreeView>("Param", parsing, 4, 4, 300, 290);
    tree.Set(ui::forms::prop::Items, ui::forms::StringList{"TEMP_SENSOR_1", "ITEM0"});

    auto& format = form.Create<ui::forms::Page>("p_1_4", nb);
    auto& text = Put<ui::forms::GroupBox>("gbText", format, 4, 2, 300, 64, "Text items format");
    Put<ui::forms::CheckBox>("LeftTrim", text, 10, 18, 280, 17, "Trim spaces from left");
    Put<ui::forms::CheckBox>("RightTrim", text, 10, 40, 280, 17, "Trim spaces from right");
    auto& dates = Put<ui::forms::GroupBox>("gbDates", format, 4, 72, 300, 120, "Date and time format");
    Put<ui::forms::Label>("lblFmtDate", dates, 10, 22, 90, 14, "Date items");
    Put<ui::forms::Edit>("FmtDate", dates, 110, 18, 180, 21).SetText("DD.MM.YYYY");
    Put<ui::forms::Label>("lblFmtTime", dates, 10, 48, 90, 14, "Time items");
    Put<ui::forms::Edit>("FmtTime", dates, 110, 44, 180, 21).SetText("HH\":\"NN\":\"SS");
    Put<ui::forms::Label>("lblFmtDateTime", dates, 10, 74, 90, 14, "DateTime items");
    Put<ui::forms::Edit>("FmtDateTime", dates, 110, 70, 180, 21).SetText("DD.MM.YYYY HH\":\"NN\":\"SS");
    Put<ui::forms::Label>("lblLocale", format, 8, 204, 120, 14, "Locale/language ID");
    auto& locale = Put<ui::forms::SpinEdit>("spLocaleID", format, 140, 200, 90, 21);
    locale.SetRange(1, 30000);
    locale.SetHexadecimal(true);
    // The value is given in decimal; 1033 is 409 in hexadecimal.
    locale.SetValue(1033);

    auto& preview = form.Create<ui::forms::Page>("p_1_5", nb);
    Put<ui::forms::Memo>("memoSample", preview, 4, 4, 300, 120).SetText("#02TEMP=21.5#03");
  }

  ui::forms::Form form{"frmOption"};
  ui::forms::ImageList images = ui::forms::NavBarPictures();
  // These point to controls made through form.Create. Nothing here deletes them, and they are
  // usable only as long as the form is.
  ui::forms::Label* title = nullptr;
  ui::forms::Notebook* nb = nullptr;
  ui::forms::SideBar* bar = nullptr;
  ui::forms::Button *ok = nullptr, *cancel = nullptr, *preset = nullptr;
  ui::forms::SpinEdit* timeout = nullptr;
  ui::forms::CheckBox* parseFull = nullptr;
  std::vector<std::pair<int32_t, int32_t>> reports;
};

// Runs a dialog with a hook; the hook is removed on every way out.
int Show(ui::forms::Form& form, std::function<void(HWND)> drive) {
  // The hook gets the dialog's window while ShowModal is still running, so drive works on live
  // windows and has to bring about the closing itself. Otherwise ShowModal would keep waiting.
  platform::SetModalHook([drive = std::move(drive)](platform::WindowHandle h) { drive(reinterpret_cast<HWND>(h)); });
  struct Unhook {
    // The hooks capture the callers' local variables by reference. One left installed after an
    // exception would be called for the next dialog with references to variables that are gone.
    ~Unhook() { platform::SetModalHook(nullptr); }
  } unhook;
  return form.ShowModal();
}

// The keys are posted, not sent, so they pass through the modal loop, where key preview and
// default button handling can see them. The last argument holds a repeat count of 1; for the
// release, the top two bits say that the key was down and is now going up.
void PostKey(HWND to, UINT vk) {
  PostMessageW(to, WM_KEYDOWN, vk, 0x00000001);
  PostMessageW(to, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001));
}

// The message box asked for below, answered Yes by a timer.
HWND g_dialog = nullptr;
// A timer callback receives no pointer from its caller, so the dialog and the folder reach
// AnswerBox through globals and its findings come back the same way.
std::string g_dir;
bool g_boxOwned = false, g_boxFound = false;

BOOL CALLBACK FindBox(HWND h, LPARAM p) {
  char cls[32] = {};
  GetClassNameA(h, cls, sizeof cls);
  // #32770 is the class of all system dialogs, so the caption is needed to single out the message
  // box. TRUE continues the enumeration; FALSE stops it at the match.
  if (std::string(cls) != "#32770" || TextOf(h) != "Attention") return TRUE;
  *reinterpret_cast<HWND*>(p) = h;
  return FALSE;
}

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  // The box may not be up yet when the timer first fires. Returning without killing the timer
  // makes it try again 200 ms later.
  if (!box) return;
  // The timer has to go before Settle, which pumps messages for long enough that another tick
  // could enter this function a second time.
  KillTimer(nullptr, timer);
  g_boxFound = true;
  g_boxOwned = GetWindow(box, GW_OWNER) == g_dialog;
  Settle(box);
  Shot(box, g_dir, "ui_demo_message.png");
  // This is the command the Yes button itself would give. Posting it lets this callback return
  // before the box closes.
  PostMessageW(box, WM_COMMAND, IDYES, 0);
}

}  // namespace

// Runs the scenarios one after another, each with a newly built form, and returns the number of
// failed checks, 0 meaning that all passed. Standard exceptions are caught inside, so they do not
// cross the C interface.
extern "C" __declspec(dllexport) int UiDemoRun(HWND owner, const char* outDir) {
  g_failures = 0;
  const std::string dir = outDir;
  try {
    {  // OK, with the side bar and controls driven through their windows.
      Dialog d(owner);
      // Most checks sit inside the hook. Without this flag, a hook that was not called would drop
      // them silently.
      bool hooked = false;
      int result = Show(d.form, [&](HWND dialog) {
        hooked = true;
        Check(!IsWindowEnabled(owner), "the host's window is disabled while the dialog is shown");
        Check(GetWindow(dialog, GW_OWNER) == owner, "the dialog is owned by the host's window");
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        Check(GetClassInfoExW(ThisModule(), L"VorlaneForm", &wc) != FALSE,
              "the form class is registered with the library's instance");
        std::string buttonCode = ProcModule(Hwnd(*d.ok));
        // Version 6 of the common controls supplies its own button class from comctl32, whereas
        // the older button's code is in user32. The module holding the window procedure therefore
        // tells which one the dialog got.
        Check(buttonCode.find("comctl32") != std::string::npos,
              "the dialog's buttons are common controls 6 (" + buttonCode + ")");
        Check(GetFocus() == Hwnd(*d.cancel), "the default button has the focus on opening");

        RECT cr;
        GetClientRect(dialog, &cr);
        Check(cr.right == d.form.ClientWidth() && cr.bottom == d.form.ClientHeight(),
              "the window's client area is the one the layout used");
        d.bar->SetActiveNavBarPage(10);
        Settle(dialog);
        Shot(dialog, dir, "ui_demo_parser.png");
        Check(TextOf(Hwnd(*d.title)) == "Data packet", "selecting page 10 shows its title");

        HWND filter = Hwnd(*d.form.Find<ui::forms::Control>("navbarbtn_1_2"));
        // The click is sent, so its handler has finished when the call returns and the next check
        // can follow at once.
        SendMessageW(filter, BM_CLICK, 0, 0);
        Check(TextOf(Hwnd(*d.title)) == "Filter" && d.nb->ActivePage() == "p_1_2",
              "a click on a page button's window shows its page and title");
        // IsWindowVisible also looks at the parent windows, so this tests what is really on show
        // and not just the page's own style.
        Check(IsWindowVisible(Hwnd(*d.form.Find<ui::forms::Control>("p_1_2"))) &&
                  !IsWindowVisible(Hwnd(*d.form.Find<ui::forms::Control>("p_1_0"))),
              "only the active page's window is visible");

        d.bar->SetActiveNavBarPage(0);
        Settle(dialog);
        Shot(dialog, dir, "ui_demo_query.png");
        Check(IsWindowVisible(Hwnd(*d.bar->Headers()[0]->PageScroller)) &&
                  !IsWindowVisible(Hwnd(*d.bar->Headers()[1]->PageScroller)),
              "opening a header shows its buttons only");

        d.bar->SetActiveNavBarPage(10);
        // Setting the text of a single-line edit notifies its parent just as typing does, and that
        // is how the new value can reach the model.
        SetWindowTextW(Hwnd(*d.timeout), L"750");
        Check(d.timeout->Value() == 750, "typing into a spin edit sets its value");
        SendMessageW(Hwnd(*d.parseFull), BM_CLICK, 0, 0);
        Check(d.parseFull->Checked() && SendMessageW(Hwnd(*d.parseFull), BM_GETCHECK, 0, 0) == BST_CHECKED,
              "a click on a check box checks it, in the model and in the window");
        d.bar->SetActiveNavBarPage(14);
        Settle(dialog);
        Shot(dialog, dir, "ui_demo_format.png");
        // This comes last because the button's modal result ends the dialog.
        SendMessageW(Hwnd(*d.ok), BM_CLICK, 0, 0);
      });
      Check(hooked && result == ui::forms::mrOk, "OK ends the dialog with OK");
      Check(IsWindowEnabled(owner), "the host's window is enabled again after OK");
      Check(!IsWindowVisible(Hwnd(d.form)), "the dialog is hidden after closing");
      // The bar starts on page 0. The calls above select 10, the click on Filter makes it 12, then
      // come 0, 10 and 14, so each pair's old page is the new page of the pair before.
      Check(d.reports == (std::vector<std::pair<int32_t, int32_t>>{{0, 10}, {10, 12}, {12, 0}, {0, 10}, {10, 14}}),
            "the page changes were reported in order");
      Check(d.form.Width() == 344 + 120, "the form grew by the side bar");
    }
    {  // The close button.
      Dialog d(owner);
      // SC_CLOSE is the command the title bar's close button produces. It is posted so that the
      // hook returns first and the modal loop handles it.
      int result = Show(d.form, [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); });
      Check(result == ui::forms::mrCancel, "the close button ends the dialog as Cancel");
      Check(IsWindowEnabled(owner), "the host's window is enabled again after the close button");
    }
    {  // Escape, seen by the form first (key preview), released.
      Dialog d(owner);
      d.form.SetKeyPreview(true);
      // Closing the dialog in other ways also gives mrCancel, so the result alone would not prove
      // that the key reached the preview handler.
      bool escape = false;
      d.form.OnKeyUp = [&](ui::forms::Form&, uint32_t key) {
        if (key != ui::forms::key::Escape) return;
        escape = true;
        d.cancel->Click();
      };
      // On opening, the focus is on the default button, so that is where the key goes.
      int result = Show(d.form, [&](HWND) { PostKey(GetFocus(), VK_ESCAPE); });
      Check(escape && result == ui::forms::mrCancel, "Escape reaches the form's key preview and cancels");
    }
    {  // Return in an edit: the default button.
      Dialog d(owner);
      bool cancelClicked = false;
      // Serves the same purpose as the flag in the Escape scenario: it tells a click on the
      // default button from any other way of cancelling.
      d.cancel->OnClick = [&](ui::forms::Component&) { cancelClicked = true; };
      int result = Show(d.form, [&](HWND) {
        // BegSign is on page p_1_0, so that page is shown before its edit gets the focus and the
        // key.
        d.bar->SetActiveNavBarPage(10);
        HWND edit = Hwnd(*d.form.Find<ui::forms::Control>("BegSign"));
        SetFocus(edit);
        PostKey(edit, VK_RETURN);
      });
      Check(cancelClicked && result == ui::forms::mrCancel, "Return in an edit clicks the default button");
    }
    {  // An error in a click handler: it leaves the loop, the host's window comes back.
      Dialog d(owner);
      d.ok->OnClick = [](ui::forms::Component&) { throw std::runtime_error("handler failed"); };
      bool caught = false;
      try {
        // The handler throws while the button's window is processing the message, and the error
        // has to come out of ShowModal with its type intact. Any other standard exception would go
        // to the outer catch and end the run.
        Show(d.form, [&](HWND) { SendMessageW(Hwnd(*d.ok), BM_CLICK, 0, 0); });
      } catch (const std::runtime_error&) {
        caught = true;
      }
      Check(caught, "an error in a handler reaches the caller of ShowModal");
      Check(IsWindowEnabled(owner), "the host's window is enabled again after an error");
      Check(!IsWindowVisible(Hwnd(d.form)), "the dialog is hidden after an error");
    }
    {  // A system message box, owned by the dialog and captioned by the caller.
      Dialog d(owner);
      // Starts as something other than Yes, so that a Yes below can only have come from Ask.
      platform::MessageAnswer answer = platform::MessageAnswer::Cancel;
      int result = Show(d.form, [&](HWND dialog) {
        g_dialog = dialog;
        g_dir = dir;
        // The timer must be running before Ask, which blocks until the box is answered. It belongs
        // to no window, so the message box's own loop dispatches it on this thread and AnswerBox
        // learns its id from the callback argument.
        SetTimer(nullptr, 0, 200, AnswerBox);
        answer = d.form.Ask("Are You sure?", "Attention", platform::MessageButtons::YesNo,
                            platform::MessageIcon::Question);
        d.form.Close();
      });
      Check(g_boxFound && g_boxOwned, "the message box is owned by the dialog and captioned \"Attention\"");
      Check(answer == platform::MessageAnswer::Yes && result == ui::forms::mrCancel, "the message box's answer comes back");
      Check(IsWindowEnabled(Hwnd(d.form)), "the dialog is enabled again after the message box");
    }
    {  // The bar in picture mode: 75-pixel buttons with the picture above the caption.
      ui::forms::Form form("frmPictures");
      form.SetOwnerWindow(reinterpret_cast<platform::WindowHandle>(owner));
      form.SetCaption("Side bar, picture mode");
      form.SetBounds(60, 60, 260, 470);
      ui::forms::ImageList images = ui::forms::NavBarPictures();
      auto& title = form.Create<ui::forms::Label>("lblTitle", &form);
      title.SetDock(ui::forms::Dock::Top);
      title.SetBounds(0, 0, 0, 28);
      title.SetCenterVertically(true);
      // There is no notebook here, so only the bar and the title change with the page. The
      // definition has a single header, which makes the page numbers 0 to 5.
      auto& bar = form.Create<ui::forms::SideBar>(
          form, false, &title, nullptr, &images,
          "Parser\r Data packet;1\r Characters translation;2\r Filter;3\r Data parsing;4\r Data format;5\r Preview;6");
      int result = Show(form, [&](HWND dialog) {
        // Six buttons of 75 pixels take 450 pixels in a form 470 high, so the list is expected to
        // need scrolling. Page 5 is the last one, and showing it should put the scroller at its
        // end position.
        bar.SetActiveNavBarPage(5);
        Settle(dialog);
        Shot(dialog, dir, "ui_demo_pictures.png");
        auto& s = *bar.Headers()[0]->PageScroller;
        Check(s.Scrollable() && s.Position() == s.MaxPosition(),
              "a page out of view is scrolled into view");
        PostMessageW(dialog, WM_CLOSE, 0, 0);
      });
      Check(result == ui::forms::mrCancel && IsWindowEnabled(owner), "the picture-mode dialog closes");
    }
  } catch (const std::exception& e) {
    // An exception that gets this far skips the remaining scenarios and counts as one failure, so
    // the result cannot be 0.
    Check(false, std::string("unexpected error: ") + e.what());
  }
  return g_failures;
}
