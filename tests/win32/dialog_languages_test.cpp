// The options dialog in the real windows, in English and in the shipped
// German, French and Russian: a copy of the library named after the
// language file, with the file the build put beside vorlane.dll next to it.
// Every page of the options dialog and the request dialog show no text of
// the file left in English, no caption wider than its control, no wrapping
// label taller than its room and no list column narrower than its header or
// cells (the Preview's status line and packets, the query prompt of the
// Data parsing page too).  Suggest's question, the Preview after Yes and the
// item tree after Yes are checked the same way.  A screenshot of each goes
// next to the test program (lang_<code>_<page>.png), for a person to look
// at.  On the Data packet page, Tab follows the places of the controls and a
// hint shows as the control's tooltip.
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dialog_driver.h"

using namespace dialogtest;

namespace {

std::string narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The entries of a language file: English source to translation.
std::map<std::wstring, std::wstring> entriesOf(const std::string& file, const std::string& code) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::wstring, std::wstring> entries;
  std::string source;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("EN:>", 0) == 0) source = line.substr(4);
    if (line.rfind(code + ":>", 0) == 0 && !source.empty()) entries[wide(source)] = wide(line.substr(code.size() + 2));
  }
  return entries;
}

// The module copied as vorlane_<code>.dll beside the shipped language file
// (none for English), with two filter rules so the grid shows its drop-down
// entries.  Loads and shows in the parser and query roles.
class LanguageModule : public ModuleCopy {
 public:
  explicit LanguageModule(const std::string& code)
      : ModuleCopy(code, [&code](const std::string& lng) {
          return code == "en" ||
                 CopyFileA((exeFolder() + "vorlane_" + code + ".lng").c_str(), lng.c_str(), FALSE) != FALSE;
        }, "[Common]\r\nFilter=2||1||^E||0%0D%0A1||0||T=||1%0D%0A\r\n") {}
  bool Shipped() const { return LanguageWritten(); }
  int32_t Load() { return ModuleCopy::Load(kRoles); }
  intptr_t Show(HWND owner) { return ModuleCopy::Show(owner, kRoles); }

 private:
  static constexpr uint8_t kRoles = role(VL_MTT_DATA_QUERY) | kParser;
};

struct Walk {
  const std::map<std::wstring, std::wstring>* entries;
  std::vector<std::string>* problems;
};

// A caption one line high (a check box, a radio button, a label of one
// line) that is wider than its control is cut off on the screen.
bool cutOff(HWND h, const std::wstring& text) {
  const std::string cls = classOf(h);
  LONG style = GetWindowLongW(h, GWL_STYLE);
  RECT r{};
  GetClientRect(h, &r);
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
  std::wstring shown;
  for (wchar_t c : text)
    if (c != L'&') shown += c;
  SIZE size{};
  GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  int room = r.right - r.left;
  if (cls == "Button" && (style & BS_TYPEMASK) == BS_OWNERDRAW) {
    // A side-bar button: the words wrap beside its picture, on two lines
    // at most.
    RECT need{0, 0, room - 49, 0};
    HDC measure = GetDC(h);
    HGDIOBJ was = SelectObject(measure, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
    DrawTextW(measure, shown.c_str(), static_cast<int>(shown.size()), &need, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(measure, was);
    ReleaseDC(h, measure);
    return need.right > room - 49 || need.bottom > 2 * tm.tmHeight;
  }
  if (cls == "Button") {
    const LONG kind = style & BS_TYPEMASK;
    if (kind == BS_GROUPBOX) room -= 16;
    else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
      room -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
    else
      room -= 8;
  } else if (cls == "Static") {
    // A label of more than one line wraps its words: they must fit its height.
    if (r.bottom - r.top >= 2 * tm.tmHeight) {
      RECT need{0, 0, room, 0};
      HDC measure = GetDC(h);
      HGDIOBJ was = SelectObject(measure, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
      DrawTextW(measure, text.c_str(), static_cast<int>(text.size()), &need,
                DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
      SelectObject(measure, was);
      ReleaseDC(h, measure);
      return need.bottom > r.bottom - r.top || need.right > room;
    }
  } else {
    return false;
  }
  return size.cx > room;
}

// The texts of a list's column that do not fit its width: the header's and
// every cell's.
std::vector<std::wstring> cutColumnTexts(HWND list) {
  std::vector<std::wstring> cut;
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  const int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  auto width = [&](const wchar_t* text) {
    return static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
  };
  for (int c = 0; c < columns; ++c) {
    const int room = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    wchar_t text[512] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = 511;
    // The header's margins and a cell's are about 6 pixels either side.
    if (SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item)) &&
        width(text) + 12 > room)
      cut.push_back(std::wstring(L"header ") + text);
    for (int r = 0; r < rows; ++r) {
      LVITEMW cell{};
      cell.iSubItem = c;
      cell.pszText = text;
      cell.cchTextMax = 511;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&cell));
      if (width(text) + 12 > room) cut.push_back(text);
    }
  }
  return cut;
}

BOOL CALLBACK inspect(HWND h, LPARAM p) {
  auto* walk = reinterpret_cast<Walk*>(p);
  if (!IsWindowVisible(h)) return TRUE;
  if (classOf(h) == "SysListView32")
    for (const std::wstring& t : cutColumnTexts(h)) walk->problems->push_back("cut off in a list: \"" + narrow(t) + "\"");
  const std::wstring text = wideTextOf(h);
  if (text.empty()) return TRUE;
  auto e = walk->entries->find(text);
  // An edit shows a value (a default one too), not a caption.
  const bool value = classOf(h) == "Edit";
  if (e != walk->entries->end() && e->second != text && !value)
    walk->problems->push_back("still in English: \"" + narrow(text) + "\"");
  if (cutOff(h, text)) walk->problems->push_back("cut off: \"" + narrow(text) + "\" (" + classOf(h) + ")");
  return TRUE;
}

// The texts the visible controls of `top` show, against the file.
void inspectAll(Driver& d, HWND top, const std::map<std::wstring, std::wstring>& entries, const std::string& where) {
  std::vector<std::string> problems;
  Walk walk{&entries, &problems};
  EnumChildWindows(top, inspect, reinterpret_cast<LPARAM>(&walk));
  for (const std::string& p : problems) d.fail(where + ": " + p);
}

struct OwnedBy {
  HWND owner;
  HWND found;
};

BOOL CALLBACK matchOwnedForm(HWND w, LPARAM p) {
  auto* o = reinterpret_cast<OwnedBy*>(p);
  if (classOf(w) != "VorlaneForm" || GetWindow(w, GW_OWNER) != o->owner || !IsWindowVisible(w)) return TRUE;
  o->found = w;
  return FALSE;
}

BOOL CALLBACK matchTips(HWND w, LPARAM p) {
  auto* o = reinterpret_cast<OwnedBy*>(p);
  if (classOf(w) != "tooltips_class32" || GetWindow(w, GW_OWNER) != o->owner) return TRUE;
  o->found = w;
  return FALSE;
}

const char* const kSignHint =
    "Characters with code less than #20 Hex are entered in format #XX (where XX is hexadecimal value of character code)";

// The side bar's buttons and the pages they show.
const std::pair<const char*, const char*> kPages[] = {
    {"navbarbtn_0_0", "requests"}, {"navbarbtn_1_0", "packet"}, {"navbarbtn_1_1", "translation"},
    {"navbarbtn_1_2", "filter"},   {"navbarbtn_1_3", "items"},  {"navbarbtn_1_4", "format"},
    {"navbarbtn_1_5", "preview"}};

class DialogLanguages : public ::testing::TestWithParam<const char*> {};

// A scale's frames; with the end sign CR they all wait for the end.
const char* const kScale = "#02ST,GS,+0012.50kg#03#02US,GS,-0001.25kg#03#02ST,NT,+0100.00kg#03";
constexpr int kScaleBytes = 54;

// The pattern with each "%s" replaced by the next argument.
std::wstring filled(const std::wstring& pattern, const std::vector<std::wstring>& args) {
  std::wstring out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] == L's') {
      if (next < args.size()) out += args[next++];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// The text of the first item under the tree's first one.
std::wstring firstItemText(HWND tree) {
  HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  HTREEITEM first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
  wchar_t text[256] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT;
  item.hItem = first;
  item.pszText = text;
  item.cchTextMax = 255;
  if (!first || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return {};
  return text;
}

TEST_P(DialogLanguages, EveryPageTheSuggestQuestionAndTheRequestDialogShowTheLanguageWhole) {
  const std::string code = GetParam();
  const bool english = code == "en";
  std::string upper = code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  LanguageModule m(code);
  ASSERT_TRUE(m.Shipped()) << "vorlane_" << code << ".lng beside the test program";
  ASSERT_TRUE(m.Loaded());
  ASSERT_EQ(m.Load(), 0);
  const std::map<std::wstring, std::wstring> entries =
      english ? std::map<std::wstring, std::wstring>{} : entriesOf(m.lng(), upper);
  if (!english) ASSERT_GT(entries.size(), 100u);
  // A text as the language shows it.
  auto tr = [&](const std::string& en) { return english ? wide(en) : entries.at(wide(en)); };
  OwnerWindow owner;
  Driver driver(owner.hwnd(), [&](Driver& d, HWND dialog) {
    d.check(wideTextOf(d.need(dialog, "btnCancel", "Button")) == tr("Cancel"), "Cancel in the language");
    HWND status = d.need(dialog, "lblPreviewStatus", "Static");
    for (const auto& [button, page] : kPages) {
      d.page(dialog, button);
      Sleep(100);
      if (std::string(page) == "items") {
        // The query prompt Add item asks with (posted: it runs its own loop).
        PostMessageW(d.need(dialog, "btnAdd", "Button"), BM_CLICK, 0, 0);
        OwnedBy query{dialog, nullptr};
        d.check(waitFor([&] {
                  query.found = nullptr;
                  EnumWindows(matchOwnedForm, reinterpret_cast<LPARAM>(&query));
                  return query.found && control(query.found, "btnCancel");
                }),
                "the query prompt");
        if (query.found) {
          Sleep(200);
          d.check(wideTextOf(query.found) == tr("Input query"), "the prompt's caption");
          d.check(wideTextOf(control(query.found, "lblPrompt")) == tr("Enter item description"), "the prompt line");
          inspectAll(d, query.found, entries, "query prompt");
          d.shot(query.found, ("lang_" + code + "_query.png").c_str());
          Driver::click(d.need(query.found, "btnCancel", "Button"));
          d.check(waitFor([&] { return !IsWindow(query.found) || !IsWindowVisible(query.found); }), "Cancel closes it");
        }
      }
      if (std::string(page) == "preview") {
        // Made: the sample, the log at the bottom, then the list between
        // them; Tab goes from the sample to the list.
        HWND sample = d.need(dialog, "memPreviewData", "Edit");
        d.check(GetNextDlgTabItem(dialog, sample, FALSE) == d.need(dialog, "lvPreview", "SysListView32"),
                "Tab from the sample goes to the list below it");
        // Frames the end sign CR never ends: the status line says what waits.
        // Replacing the selection, as typing does, so the edit reports the change.
        SendMessageW(sample, EM_SETSEL, 0, -1);
        SendMessageW(sample, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide(kScale).c_str()));
        const std::wstring waiting = filled(tr("%s bytes wait for the end of a packet."), {std::to_wstring(kScaleBytes)});
        d.check(waitFor([&] { return wideTextOf(status).find(waiting) != std::wstring::npos; }),
                "the status line says what waits: " + narrow(wideTextOf(status)));
      }
      if (std::string(page) == "packet") {
        // Tab in the order of the places: the start sign's edit, its check
        // box to the right, then the end sign's edit below.
        HWND beg = d.need(dialog, "BegSign", "Edit"), re = d.need(dialog, "chkBegSignRE", "Button");
        d.check(GetNextDlgTabItem(dialog, beg, FALSE) == re, "Tab from the start sign goes to its check box");
        d.check(GetNextDlgTabItem(dialog, re, FALSE) == d.need(dialog, "EndSign", "Edit"),
                "Tab from the check box goes to the end sign");
        // The hint is the tooltip of the edit, translated.
        OwnedBy tips{dialog, nullptr};
        EnumWindows(matchTips, reinterpret_cast<LPARAM>(&tips));
        d.check(tips.found != nullptr, "a tooltip window for the dialog");
        if (tips.found && beg) {
          wchar_t text[512] = {};
          TTTOOLINFOW tool{};
          tool.cbSize = sizeof tool;
          tool.hwnd = dialog;
          tool.uId = reinterpret_cast<UINT_PTR>(beg);
          tool.lpszText = text;
          SendMessageW(tips.found, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
          d.check(std::wstring(text) == tr(kSignHint), "the start sign's tooltip in the language");
        }
      }
      inspectAll(d, dialog, entries, std::string("page ") + page);
      d.shot(dialog, ("lang_" + code + "_" + page + ".png").c_str());
    }

    // Suggest on the sample: the question in the language, titled for
    // what it asks (posted: the box runs its own loop).
    PostMessageW(d.need(dialog, "btnPreviewSuggest", "Button"), BM_CLICK, 0, 0);
    OwnedBy asking{dialog, nullptr};
    d.check(waitFor([&] {
              asking.found = nullptr;
              EnumWindows(matchOwnedForm, reinterpret_cast<LPARAM>(&asking));
              return asking.found && control(asking.found, "btnYes");
            }),
            "Suggest asks first");
    HWND question = asking.found;
    if (!question) return;
    Sleep(200);
    d.check(wideTextOf(question) == tr("Settings proposed for the sample"),
            "the question's title: " + narrow(wideTextOf(question)));
    d.check(wideTextOf(d.need(question, "lblProposalHead", "Static")) == tr("Proposed for the sample:"), "the head line");
    const std::wstring asked = wideTextOf(d.need(question, "memProposal", "Edit"));
    for (const std::wstring& said :
         {tr("End sign") + L": " + tr("every frame ends with ETX") + L" (90 %)",
          filled(tr("%s % of the packets begin with %s"), {L"100", L"#02"}),
          L"WEIGHT: Float: " + filled(tr("numbers with the unit %s stuck to them"), {L"kg"})})
      d.check(asked.find(said) != std::wstring::npos, "the question says \"" + narrow(said) + "\"");
    d.check(wideTextOf(d.need(question, "btnNo", "Button")) == tr("No"), "No in the language");
    inspectAll(d, question, entries, "the Suggest question");
    d.shot(question, ("lang_" + code + "_suggest.png").c_str());
    Driver::click(d.need(question, "btnYes", "Button"));
    // The Preview runs the proposal at once.
    const std::wstring counted = filled(tr("%s packets: %s accepted, %s dropped; %s log lines"), {L"3", L"3", L"0", L"0"});
    d.check(waitFor([&] { return wideTextOf(status).rfind(counted, 0) == 0; }),
            "the preview runs the proposal: " + narrow(wideTextOf(status)));
    HWND rows = d.need(dialog, "lvPreview", "SysListView32");
    d.check(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0) > 3, "the rows of the proposal");
    inspectAll(d, dialog, entries, "the Preview after Yes");
    d.shot(dialog, ("lang_" + code + "_preview_suggested.png").c_str());
    // The suggested items, each described.
    d.page(dialog, "navbarbtn_1_3");
    Sleep(200);
    HWND panel = d.need(dialog, "Param", "VorlanePanel");
    HWND tree = panel ? GetDlgItem(panel, kTree) : nullptr;
    if (tree) d.check(firstItemText(tree) == L"FIELD1", "the first item's description: " + narrow(firstItemText(tree)));
    inspectAll(d, dialog, entries, "the items after Yes");
    d.shot(dialog, ("lang_" + code + "_items_suggested.png").c_str());

    d.page(dialog, "navbarbtn_0_0");
    PostMessageW(d.need(dialog, "btnAddReq", "Button"), BM_CLICK, 0, 0);
    OwnedBy request{dialog, nullptr};
    d.check(waitFor([&] {
              request.found = nullptr;
              EnumWindows(matchOwnedForm, reinterpret_cast<LPARAM>(&request));
              return request.found && control(request.found, "btnCancel");
            }),
            "the request dialog");
    if (request.found) {
      Sleep(300);
      d.check(wideTextOf(request.found) == tr("Request options"), "the request dialog's caption");
      inspectAll(d, request.found, entries, "request dialog");
      d.shot(request.found, ("lang_" + code + "_request.png").c_str());
      Driver::click(d.need(request.found, "btnCancel", "Button"));
      d.check(waitFor([&] { return !IsWindow(request.found) || !IsWindowVisible(request.found); }), "Cancel closes it");
    }
    Driver::click(d.need(dialog, "btnCancel", "Button"));
  });
  EXPECT_EQ(m.Show(owner.hwnd()), VL_DIALOG_CANCELLED);
  driver.join();
  for (const auto& f : driver.failures) ADD_FAILURE() << code << ": " << f;
}

INSTANTIATE_TEST_SUITE_P(Shipped, DialogLanguages, ::testing::Values("en", "de", "fr", "ru"));

}  // namespace
