// The request dialog in a library of its own, as it lives in the module:
// RequestDemoRun shows it untranslated, in German and right to left in
// Hebrew, drives it through its real windows, checks what only real windows
// show (texts, the hot key control, reading order, the font's character
// set) and writes screenshots.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "capture.h"
#include "platform/widgets.h"
#include "ui/options/request_dialog.h"
#include "ui/forms/translator.h"

namespace {

using namespace vorlane;

// Each scenario prepares the dialog, hands Show a lambda that inspects and clicks the live windows
// while ShowModal is running, and ends by clicking OK or Cancel from inside that lambda. What the
// form returns, such as its result code and mode text, is checked after ShowModal has come back.
// Check adds each miss to g_failures, which RequestDemoRun resets at its start and returns to its
// caller. The two translated scenarios first write a language file to the temporary folder and
// delete it at their end.
int g_failures = 0;

// A miss is counted and the run goes on, so one failure does not hide the later results. The flush
// gets each line out before a following step can hang or end the process.
void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

HWND Hwnd(const ui::forms::Control& c) { return reinterpret_cast<HWND>(c.Handle()); }

// The buffer starts zeroed, so a failed call gives an empty string; texts longer than 511
// characters are cut.
std::wstring TextOf(HWND h) {
  wchar_t text[512] = {};
  GetWindowTextW(h, text, 512);
  return text;
}

std::string ClassOf(HWND h) {
  char cls[64] = {};
  GetClassNameA(h, cls, sizeof cls);
  return cls;
}

// WM_GETFONT answers null for a control that uses the system font. The -1 then matches no
// character set, since lfCharSet is a byte from 0 to 255.
int CharsetOf(HWND h) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  return font && GetObjectW(font, sizeof lf, &lf) ? lf.lfCharSet : -1;
}

// Brings the dialog to a stable picture before a capture or check. Handling one batch of messages
// can cause more painting or posting, hence three rounds, each with a forced repaint, a drained
// queue and a 60 ms pause.
void Settle(HWND dialog) {
  for (int round = 0; round < 3; ++round) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // IsDialogMessageW translates and dispatches the messages it takes, so handling those again
      // here would deliver them twice.
      if (!IsDialogMessageW(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    // GDI batches drawing calls per thread; without the flush a screenshot could miss the last
    // ones.
    GdiFlush();
    Sleep(60);
  }
}

// Runs the form modally and calls drive with its window from inside ShowModal. The drive function
// has to end the dialog itself, or this call does not return. The guard clears the hook on return
// and on an exception alike, because the lambda refers to locals of the calling scenario that are
// gone afterwards.
int Show(ui::forms::Form& form, std::function<void(HWND)> drive) {
  platform::SetModalHook([drive = std::move(drive)](platform::WindowHandle h) { drive(reinterpret_cast<HWND>(h)); });
  struct Unhook {
    ~Unhook() { platform::SetModalHook(nullptr); }
  } unhook;
  return form.ShowModal();
}

// GetTempPathA ends its result with a backslash, so the name is simply appended. Binary mode keeps
// the CR LF pairs as written, and the temporary stream closes at the end of its statement, so the
// file is complete before the path is returned. The caller deletes it.
std::string TempLanguageFile(const char* name, const std::string& text) {
  char dir[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Some literals are split after an escape, as in "\x9F" "einheit": a hex escape takes in every hex
// digit that follows, so the "e" would otherwise become part of the number.
const char* const kGerman =
    "Encoding=utf-8\r\n\r\n"
    "EN:>Request options\r\nDE:>Anfrageoptionen\r\n\r\n"
    "EN:>Request string (you can type hex codes like as #AA)\r\nDE:>Anfragetext (Hex-Codes wie #AA sind m\xC3\xB6glich)\r\n\r\n"
    "EN:>Request mode\r\nDE:>Anfragemodus\r\n\r\n"
    "EN:>Once, on the program startup\r\nDE:>Einmal, beim Programmstart\r\n\r\n"
    "EN:>Poll interval/measure unit\r\nDE:>Abfrageintervall/Ma\xC3\x9F" "einheit\r\n\r\n"
    "EN:>Millisecond\r\nDE:>Millisekunde\r\n\r\nEN:>Second\r\nDE:>Sekunde\r\n\r\nEN:>Hour\r\nDE:>Stunde\r\n\r\n"
    "EN:>At specified time (semicolon separated)\r\nDE:>Zu festen Zeiten (durch Semikolon getrennt)\r\n\r\n"
    "EN:>On port/data source open\r\nDE:>Beim \xC3\x96" "ffnen des Ports/der Datenquelle\r\n\r\n"
    "EN:>By hotkey\r\nDE:>Per Tastenk\xC3\xBCrzel\r\n\r\n"
    "EN:>Show as button on special panel\r\nDE:>Als Schaltfl\xC3\xA4" "che im Sonderfeld zeigen\r\n\r\n"
    "EN:>Caption\r\nDE:>Beschriftung\r\n\r\nEN:>Left/Top\r\nDE:>Links/Oben\r\n\r\n"
    "EN:>Width/Height\r\nDE:>Breite/H\xC3\xB6he\r\n\r\n"
    "EN:>Wait response (you should configure the parser)\r\nDE:>Auf Antwort warten (den Parser einrichten)\r\n\r\n"
    "EN:>Response timeout (ms)\r\nDE:>Antwortzeitlimit (ms)\r\n\r\n"
    "EN:>Delay beyween bytes (ms)\r\nDE:>Pause zwischen Bytes (ms)\r\n\r\n"
    "EN:>Cancel\r\nDE:>Abbrechen\r\n\r\n";

// The text itself is UTF-8; the Charset line shows up in the character set of the windows' fonts,
// which RightToLeft checks.
const char* const kHebrew =
    "Encoding=utf-8\r\nBiDiMode=RightToLeft\r\nCharset=windows-1255\r\n\r\n"
    "EN:>Request options\r\nHE:>\xD7\x90\xD7\xA4\xD7\xA9\xD7\xA8\xD7\x95\xD7\x99\xD7\x95\xD7\xAA \xD7\x91\xD7\xA7\xD7\xA9\xD7\x94\r\n\r\n"
    "EN:>Request mode\r\nHE:>\xD7\x9E\xD7\xA6\xD7\x91 \xD7\x91\xD7\xA7\xD7\xA9\xD7\x94\r\n\r\n"
    "EN:>By hotkey\r\nHE:>\xD7\x91\xD7\x9E\xD7\xA7\xD7\xA9 \xD7\xA7\xD7\x99\xD7\xA6\xD7\x95\xD7\xA8\r\n\r\n"
    "EN:>Cancel\r\nHE:>\xD7\x91\xD7\x99\xD7\x98\xD7\x95\xD7\x9C\r\n\r\n";

// EVERY-2-1 is an interval of 2 in unit 1, seconds. The button part gives caption, left, top,
// width and height. Translated expects this very text back, so it has to stay in the form that
// ModeText writes.
const char* const kModeText = "EVERY-2-1,TIMEOUT-500,BUTTON-Go;10;20;80;30";

// Compares the sums of opposite edges, which are twice the centre, so no half pixels are lost. An
// owner from 40 to 740 and a dialog from 190 to 590 both give 780; a difference of 2 means one
// pixel off centre.
bool CentredOver(HWND dialog, HWND owner) {
  RECT d, o;
  GetWindowRect(dialog, &d);
  GetWindowRect(owner, &o);
  return std::abs((d.left + d.right) - (o.left + o.right)) <= 2 && std::abs((d.top + d.bottom) - (o.top + o.bottom)) <= 2;
}

void Untranslated(HWND owner, const std::string& dir) {
  auto d = ui::options::PrepareRequestDialog(reinterpret_cast<platform::WindowHandle>(owner), nullptr);
  d->Open("#01#03", kModeText);
  int result = Show(*d, [&](HWND dialog) {
    Settle(dialog);
    Check(uidemo::CaptureWindow(dialog, dir + "\\request_demo_en.png"), "screenshot request_demo_en.png");
    RECT cr;
    GetClientRect(dialog, &cr);
    Check(cr.right == 400 && cr.bottom == 469, "the client area is 400 x 469");
    Check(CentredOver(dialog, owner), "the dialog is centred over its owner");
    Check(GetFocus() == Hwnd(*d->edtRequest), "the request string has the focus on opening");
    Check(TextOf(Hwnd(*d->rbEvery)) == L"Poll interval/measure unit" && TextOf(dialog) == L"Request options",
          "the captions reach the windows");
    // Unit 1 of EVERY-2-1 must select "Second" in the list.
    Check(SendMessageW(Hwnd(*d->rbEvery), BM_GETCHECK, 0, 0) == BST_CHECKED && TextOf(Hwnd(*d->comboUnit)) == L"Second",
          "the mode text was read into the windows");
    Check(!IsWindowEnabled(Hwnd(*d->edtSpecTime)) && IsWindowEnabled(Hwnd(*d->spEvery)) &&
              IsWindowEnabled(Hwnd(*d->edtCaption)) && !IsWindowEnabled(Hwnd(*d->edtHotkey)),
          "the enabling rules reach the windows");
    HWND hotkey = Hwnd(*d->edtHotkey);
    Check(ClassOf(hotkey) == "msctls_hotkey32", "the hot key editor is the system's hot key control");
    // The low byte is the virtual key, the high byte the modifier flags. The mode text names no
    // hot key, so this is the value the dialog offers by itself.
    Check(SendMessageW(hotkey, HKM_GETHOTKEY, 0, 0) == MAKEWORD('A', HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT),
          "the control shows Shift+Ctrl+Alt+A");

    // As a person: a new request string, "By hotkey", then F5 alone.
    SetWindowTextW(Hwnd(*d->edtRequest), L"READ#0D");
    // SendMessageW returns after the click has been handled, so the enabling can be checked on the
    // next line. The click must also precede SetFocus, as a disabled window cannot take the focus.
    SendMessageW(Hwnd(*d->rbHotkey), BM_CLICK, 0, 0);
    Check(IsWindowEnabled(hotkey) && !IsWindowEnabled(Hwnd(*d->spEvery)), "a click on \"By hotkey\" enables its editor");
    SetFocus(hotkey);
    // In the last argument 0x3F is the scan code of F5 and the low word the repeat count; the
    // release below also sets the two top bits.
    SendMessageW(hotkey, WM_KEYDOWN, VK_F5, 0x003F0001);
    SendMessageW(hotkey, WM_KEYUP, VK_F5, static_cast<LPARAM>(0xC03F0001));
    Check(d->edtHotkey->HotKey() == (ui::forms::kScShift | ui::forms::kScCtrl | ui::forms::kScAlt | VK_F5),
          "F5 pressed alone is taken as Shift+Ctrl+Alt+F5");
    Settle(dialog);
    Check(uidemo::CaptureWindow(dialog, dir + "\\request_demo_hotkey.png"), "screenshot request_demo_hotkey.png");
    SendMessageW(Hwnd(*d->btnOK), BM_CLICK, 0, 0);
  });
  Check(result == ui::forms::mrOk, "OK ends the dialog with OK");
  Check(d->RequestString() == "READ#0D", "the typed request string is read back");
  // E074 is the shortcut in hex: Shift 2000, Ctrl 4000 and Alt 8000 add up to E000, and F5 is 74.
  // The timeout and button parts must survive the change of mode.
  Check(d->ModeText() == "HOTKEY - Shift+Ctrl+Alt+F5-E074,TIMEOUT-500,BUTTON-Go;10;20;80;30",
        "the mode text is " + d->ModeText());
  Check(IsWindowEnabled(owner) != FALSE, "the owner is enabled again");
}

// The translator is declared before the dialog because the callback refers to it and it must
// outlive the form.
void Translated(HWND owner, const std::string& dir) {
  ui::forms::FormTranslator tr;
  tr.LanguageFile = TempLanguageFile("vorlane-demo-de.lng", kGerman);
  auto d = ui::options::PrepareRequestDialog(reinterpret_cast<platform::WindowHandle>(owner),
                                    [&](ui::forms::Form& f) { tr.Translate("DE", &f, "EN"); });
  d->Open("#01#03", kModeText);
  int result = Show(*d, [&](HWND dialog) {
    Settle(dialog);
    Check(uidemo::CaptureWindow(dialog, dir + "\\request_demo_de.png"), "screenshot request_demo_de.png");
    Check(TextOf(dialog) == L"Anfrageoptionen", "the translated caption reaches the form's window");
    Check(TextOf(Hwnd(*d->rbEvery)) == L"Abfrageintervall/Ma\u00DFeinheit", "a translated radio button caption, UTF-8 decoded");
    Check(TextOf(Hwnd(*d->comboUnit)) == L"Sekunde", "the unit list shows its translated item");
    Check(TextOf(Hwnd(*d->btnCancel)) == L"Abbrechen" && TextOf(Hwnd(*d->lblCaption)) == L"Beschriftung" &&
              TextOf(Hwnd(*d->edtCaption)) == L"Go",
          "buttons and labels are translated, the edit keeps the caption read from the mode text");
    Check(CharsetOf(Hwnd(*d->edtRequest)) == DEFAULT_CHARSET, "without a Charset line the default character set");
    SendMessageW(Hwnd(*d->btnOK), BM_CLICK, 0, 0);
  });
  // The unit is shown as "Sekunde" but written as the number 1, so the mode text does not depend
  // on the language.
  Check(result == ui::forms::mrOk && d->ModeText() == kModeText, "a translated dialog writes the same mode text");
  DeleteFileA(tr.LanguageFile.c_str());
}

// Open is not called here: the checks concern styles, fonts and captions, which need no request.
void RightToLeft(HWND owner, const std::string& dir) {
  ui::forms::FormTranslator tr;
  tr.LanguageFile = TempLanguageFile("vorlane-demo-he.lng", kHebrew);
  auto d = ui::options::PrepareRequestDialog(reinterpret_cast<platform::WindowHandle>(owner),
                                    [&](ui::forms::Form& f) { tr.Translate("HE", &f, "EN"); });
  int result = Show(*d, [&](HWND dialog) {
    Settle(dialog);
    Check(uidemo::CaptureWindow(dialog, dir + "\\request_demo_rtl.png"), "screenshot request_demo_rtl.png");
    auto ex = static_cast<DWORD>(GetWindowLongW(Hwnd(*d->edtRequest), GWL_EXSTYLE));
    Check((ex & WS_EX_RTLREADING) && (ex & WS_EX_RIGHT) && (ex & WS_EX_LEFTSCROLLBAR),
          "BiDiMode=RightToLeft: right-to-left reading and alignment on the windows");
    Check(CharsetOf(Hwnd(*d->edtRequest)) == HEBREW_CHARSET && CharsetOf(Hwnd(*d->rbHotkey)) == HEBREW_CHARSET,
          "Charset=windows-1255: the windows' font has the Hebrew character set");
    // These are the code points of the UTF-8 bytes in kHebrew; D7 91, for instance, decodes to
    // U+05D1.
    Check(TextOf(Hwnd(*d->rbHotkey)) == L"\u05D1\u05DE\u05E7\u05E9 \u05E7\u05D9\u05E6\u05D5\u05E8", "a Hebrew caption");
    SendMessageW(Hwnd(*d->btnCancel), BM_CLICK, 0, 0);
  });
  Check(result == ui::forms::mrCancel, "Cancel ends the dialog with Cancel");
  DeleteFileA(tr.LanguageFile.c_str());
}

}  // namespace

// The C linkage keeps the name plain for GetProcAddress. A standard exception is stopped here and
// counted as one failure, and the scenarios after it are skipped.
extern "C" __declspec(dllexport) int RequestDemoRun(HWND owner, const char* outDir) {
  g_failures = 0;
  try {
    Untranslated(owner, outDir);
    Translated(owner, outDir);
    RightToLeft(owner, outDir);
  } catch (const std::exception& e) {
    Check(false, std::string("no error escapes: ") + e.what());
  }
  return g_failures;
}
