// The language file beside the module, through the exports: a copy of the
// library in a folder of its own, with a ".lng" of the same name beside it,
// so the module the other tests load never sees the file.
#include <cstring>
#include <fstream>
#include <iterator>

#include "host.h"

using namespace vlhost;

namespace {

// Runs private copies of the module, each beside its own language file, and checks the log line
// that an export call without data sends to the host window. TranslatedModule prepares folder,
// library and language file, then loads the library and finds its two exports. For each instance
// id the order is Load, NoDataLine, Release, all within the life of that object, because its
// destructor unloads the library and removes the folder. Expected German text starts as UTF-8 and
// is converted to the ANSI code page for the comparison.
constexpr uint8_t kExport = role(VL_MTT_DATA_EXPORT);

// The first call only measures, the second fills the string. Lengths are passed explicitly, so no
// terminating zero ends up in the result, and an empty text gives an empty string.
std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// What the host reads in its ANSI code page for a UTF-8 text.
std::string Ansi(const std::string& utf8) {
  // Windows has no direct conversion between two byte encodings, so the text goes through UTF-16.
  // The two bytes C3 BC become one wide character and, in code page 1252, the single byte FC.
  std::wstring w = Wide(utf8);
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// A copy of vorlane.dll as <temp>\vorlane-lng-<n>\vorlane_de.dll with the
// given language file beside it, loaded for the scope.
class TranslatedModule {
 public:
  explicit TranslatedModule(const std::string& language) {
    static int serial = 0;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps parallel runs apart and the serial number keeps objects within one run
    // apart. A path of its own also makes Windows load the copy as a separate module with its own
    // global data.
    dir_ = std::string(temp) + "vorlane-lng-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    CreateDirectoryA(dir_.c_str(), nullptr);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(moduleHandle(), self, MAX_PATH);
    dll_ = dir_ + "\\vorlane_de.dll";
    lng_ = dir_ + "\\vorlane_de.lng";
    ok_ = CopyFileA(self, dll_.c_str(), FALSE) != FALSE;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the library loads. Binary mode keeps the line ends as given.
    std::ofstream(lng_, std::ios::binary) << language;
    if (ok_) module_ = LoadLibraryA(dll_.c_str());
    if (!module_) return;
    exec_ = as<Exports::RecFn>(GetProcAddress(module_, "ExecutePluginCommand"));
    process_ = as<Exports::RecFn>(GetProcAddress(module_, "ProcessData"));
  }
  ~TranslatedModule() {
    // The library has to be unloaded first, as Windows does not delete a DLL that is in use. The
    // folder can be removed only when empty, so the list also names files that may not exist.
    if (module_) FreeLibrary(module_);
    for (const std::string& f : {dll_, lng_, lng_ + ".new", ini()}) DeleteFileA(f.c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  // A copy would unload the library and delete the folder a second time.
  TranslatedModule(const TranslatedModule&) = delete;
  TranslatedModule& operator=(const TranslatedModule&) = delete;

  // Tests assert this before any other call, since Load and NoDataLine call through the pointers
  // without checking them.
  bool Loaded() const { return module_ && exec_ && process_; }
  std::string ini() const { return dir_ + "\\settings.ini"; }
  const std::string& lng() const { return lng_; }

  int32_t Load(uint32_t id, const char* language) {
    HostList p;
    p.text("COMMAND", "LOAD")
        .text("INI-FILE", ini())
        .integer("HANDLE", static_cast<int32_t>(reinterpret_cast<intptr_t>(hostModule())))
        .integer("MessagesProcessorHandle", static_cast<int32_t>(reinterpret_cast<intptr_t>(hostWindow().hwnd())));
    // With a null language the parameter is left out and the file's own Default decides.
    if (language) p.text("LANGUAGE", language);
    VlCallRec r = callRec(id, p.get());
    return exec_(&r);
  }
  // An export call without data: the module logs MsgNoData.
  std::string NoDataLine(uint32_t id) {
    HostList p;
    VlCallRec r = callRec(id, p.get(), kExport);
    EXPECT_EQ(process_(&r), 0);
    EXPECT_TRUE(hostWindow().waitFor(hostTagOf(id), 1, 2000));
    auto got = hostWindow().received(hostTagOf(id));
    // Takes the newest message for this instance; if none came, the empty string makes the
    // caller's comparison fail too.
    return got.empty() ? std::string() : got.back().bytes;
  }
  void Release(uint32_t id) {
    VlCallRec r = callRec(id, nullptr);
    // The flag marks the call as a release, so no parameter list is passed.
    r.ReleaseFlag = VL_RELEASE_FLAG;
    exec_(&r);
  }

 private:
  std::string dir_, dll_, lng_;
  bool ok_ = false;
  HMODULE module_ = nullptr;
  Exports::RecFn exec_ = nullptr, process_ = nullptr;
};

const std::string kGermanNoData = "Keine Daten f\xC3\xBCr die Verarbeitung";

std::string LanguageFile(const char* defaultLanguage, const char* directives = "") {
  return std::string(directives) + "Encoding=utf-8\r\n[Languages]\r\n$EN = English\r\n$DE = Deutsch\r\nDefault = " +
         defaultLanguage + "\r\n\r\nEN:>No data for processing\r\nDE:>" + kGermanNoData + "\r\n\r\n";
}

TEST(LanguageFileBesideTheModule, ItsDefaultLanguageTranslatesTheLogLine) {
  TranslatedModule m(LanguageFile("DE"));
  ASSERT_TRUE(m.Loaded());
  uint32_t id = freshInstanceId();
  ASSERT_EQ(m.Load(id, nullptr), 0);
  EXPECT_EQ(m.NoDataLine(id), "\x02Vorlane. " + Ansi(kGermanNoData));
  m.Release(id);
}

// The file's default is English, so German can come only from the parameter. Both instances live
// in one loaded library at the same time, which shows that the language belongs to the instance.
TEST(LanguageFileBesideTheModule, TheHostsLanguageParameterSwitchesToIt) {
  TranslatedModule m(LanguageFile("EN"));
  ASSERT_TRUE(m.Loaded());
  uint32_t english = freshInstanceId(), german = freshInstanceId();
  ASSERT_EQ(m.Load(english, "EN"), 0);
  ASSERT_EQ(m.Load(german, "DE"), 0);
  EXPECT_EQ(m.NoDataLine(english), "\x02Vorlane. No data for processing");
  EXPECT_EQ(m.NoDataLine(german), "\x02Vorlane. " + Ansi(kGermanNoData));
  m.Release(english);
  m.Release(german);
}

TEST(LanguageFileBesideTheModule, SaveUntrCollectsTheModulesTextsIntoTheNewFile) {
  TranslatedModule m(LanguageFile("DE", "//saveuntr\r\n"));
  ASSERT_TRUE(m.Loaded());
  uint32_t id = freshInstanceId();
  ASSERT_EQ(m.Load(id, nullptr), 0);
  EXPECT_EQ(m.NoDataLine(id), "\x02Vorlane. No data for processing") << "nothing is translated while collecting";
  m.Release(id);
  std::ifstream in(m.lng() + ".new", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(text.rfind("[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n", 0), 0u) << text;
  // A text the language file does not know is listed with an empty German line.
  EXPECT_NE(text.find("EN:>Data have been processed successful\r\nDE:>\r\n\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("No data for processing"), std::string::npos) << "it has a translation";
}

}  // namespace
