// The options dialog in the language of a ".lng" file beside the module:
// a copy of the library in a folder of its own with a German language file,
// so the module the other tests load never sees it.  The real windows of the
// frame, the side bar and the pages show the German captions; a screenshot
// goes next to the test program (dialog_german.png).
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <string>

#include "dialog_driver.h"

using namespace dialogtest;

namespace {

// English and German captions of the dialog, as the language file pairs them.
const std::pair<const char*, const char*> kGerman[] = {
    {"Cancel", "Abbrechen"},
    {"Requests", "Anfragen"},
    {"Data packet", "Datenpaket"},
    {"Add request", "Anfrage hinzuf\xC3\xBCgen"},
    {"Minimal interval between requests (ms)", "Kleinster Abstand zwischen Anfragen (ms)"},
    {"Enabled/Request string", "Aktiv/Anfrage"},
    {"To split data packets by timeout", "Datenpakete nach einer Pause trennen"},
    {"Request options", "Anfrageoptionen"},
    {"By hotkey", "Per Tastenk\xC3\xBCrzel"},
    {"Restart the packet at a further start sign", "Paket bei einem weiteren Startzeichen neu beginnen"},
    {"Minimum length of the data packet", "Mindestl\xC3\xA4nge des Datenpakets"},
    {"Maximum length of the data packet", "H\xC3\xB6\x63hstl\xC3\xA4nge des Datenpakets"},
    {"Checksum of the data packet", "Pr\xC3\xBC\x66summe des Datenpakets"},
    {"Parse full data packet (with signs)", "Ganzes Datenpaket auswerten (mit Zeichen)"},
    {"No checksum", "Keine Pr\xC3\xBC\x66summe"},
};

// The module copied as vorlane_de.dll beside a German vorlane_de.lng.
class GermanModule : public ModuleCopy {
 public:
  GermanModule()
      : ModuleCopy("de", [](const std::string& lng) {
          std::string language = "Encoding=utf-8\r\n[Languages]\r\n$EN = English\r\n$DE = Deutsch\r\nDefault = DE\r\n\r\n";
          for (const auto& [en, de] : kGerman) language += std::string("EN:>") + en + "\r\nDE:>" + de + "\r\n\r\n";
          return static_cast<bool>(std::ofstream(lng, std::ios::binary) << language);
        }) {}
};

TEST(DialogLanguage, AGermanLanguageFileTranslatesTheRealWindows) {
  GermanModule m;
  ASSERT_TRUE(m.Loaded());
  ASSERT_EQ(m.Load(), 0);
  OwnerWindow owner;
  auto german = [](const char* en) {
    for (const auto& [e, d] : kGerman)
      if (std::string(e) == en) return wide(d);
    return std::wstring();
  };
  Driver driver(owner.hwnd(), [&](Driver& d, HWND dialog) {
    auto showsIn = [&](HWND top, const char* control, const char* cls, const char* english) {
      HWND h = d.need(top, control, cls);
      d.check(h && wideTextOf(h) == german(english), std::string(control) + " is not in German");
    };
    auto shows = [&](const char* control, const char* cls, const char* english) {
      showsIn(dialog, control, cls, english);
    };
    shows("btnCancel", "Button", "Cancel");
    d.check(wideTextOf(d.need(dialog, "btnOK", "Button")) == L"OK", "OK, not in the file, keeps its caption");
    shows("navbarbtn_0_0", "Button", "Requests");
    shows("navbarbtn_1_0", "Button", "Data packet");
    shows("lblTitle", "Static", "Data packet");
    shows("rbSplitTime", "Button", "To split data packets by timeout");
    shows("chkRestartAtSign", "Button", "Restart the packet at a further start sign");
    shows("chkParseFull", "Button", "Parse full data packet (with signs)");
    shows("lblMinLen", "Static", "Minimum length of the data packet");
    shows("lblMaxLen", "Static", "Maximum length of the data packet");
    shows("lblChecksum", "Static", "Checksum of the data packet");
    HWND checksum = d.need(dialog, "comboChecksum", "ComboBox");
    d.check(checksum && wideTextOf(checksum) == wide("Keine Pr\xC3\xBC\x66summe"),
            "the checksum box shows its entries in the language");
    d.shot(dialog, "dialog_packet_german.png");
    d.page(dialog, "navbarbtn_0_0");
    shows("lblTitle", "Static", "Requests");
    shows("btnAddReq", "Button", "Add request");
    shows("lblIntBetween", "Static", "Minimal interval between requests (ms)");
    HWND list = d.need(dialog, "Requests", "SysListView32");
    wchar_t header[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = header;
    column.cchTextMax = 64;
    d.check(list && SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)) &&
                std::wstring(header) == german("Enabled/Request string"),
            "the list's first column is not in German");
    d.shot(dialog, "dialog_german.png");
    // The request dialog the page opens is translated by the module too.
    PostMessageW(d.need(dialog, "btnAddReq", "Button"), BM_CLICK, 0, 0);
    HWND request = nullptr;
    // Found by its caption only once it shows: the caption is set before
    // the controls exist, and a Cancel not found would leave it open.
    d.check(waitFor([&] {
              request = FindWindowW(nullptr, german("Request options").c_str());
              return request && IsWindowVisible(request) && control(request, "btnCancel");
            }),
            "the request dialog in German");
    if (request) {
      d.check(GetWindow(request, GW_OWNER) == dialog, "owned by the options dialog");
      showsIn(request, "rbHotkey", "Button", "By hotkey");
      Driver::click(d.need(request, "btnCancel", "Button"));
      d.check(waitFor([&] { return !IsWindow(request) || !IsWindowVisible(request); }), "Cancel closes it");
    }
    Driver::click(d.need(dialog, "btnCancel", "Button"));
  });
  // Without the data-query type it opens on the Data packet page.
  EXPECT_EQ(m.Show(owner.hwnd()), VL_DIALOG_CANCELLED);
  driver.join();
  for (const auto& f : driver.failures) ADD_FAILURE() << f;
}

}  // namespace
