// Settings through the exports: SAVE-SETTINGS-NOW and LOAD-SETTINGS-NOW
// write and read the INI file the command names or the registry under the
// host's registry path; the host reads everything back with the Windows
// API (GetPrivateProfileString, RegQueryValueEx) as other tools would.
#include "host.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace vlhost;

namespace {

// Tests drive the module's settings commands against temporary INI files and a registry key, both
// named after the instance's id so that instances do not share them. A test first sends LOAD,
// which decides whether the instance's own store is a file or the registry and which prefix its
// sections carry. It then sends a save or load command and compares what ended up in the named
// target and in the own store. The fixture records every file name it hands out and removes files
// and keys at the end.
std::string tempPath(const Instance& inst, const std::string& suffix) {
  char dir[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "vorlane-settings-" + std::to_string(inst.id()) + suffix;
}

// The default "<missing>" tells an absent key from one that is present but empty, a difference
// several tests rely on.
std::string profileString(const std::string& file, const char* section, const char* key) {
  char buf[4096] = {};
  GetPrivateProfileStringA(section, key, "<missing>", buf, sizeof buf, file.c_str());
  return buf;
}

// The API fills the buffer with zero-terminated names, one after another, and an empty name ends
// the list. For Common and Translation the index goes 0, 7, 19, and 19 is the returned length, so
// the loop stops. The names come in file order, so comparing the vectors also checks the order of
// the sections.
std::vector<std::string> profileSections(const std::string& file) {
  std::vector<char> buf(8192);
  DWORD n = GetPrivateProfileSectionNamesA(buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
  std::vector<std::string> out;
  for (DWORD i = 0; i < n;) {
    std::string s(&buf[i]);
    if (s.empty()) break;
    out.push_back(s);
    i += static_cast<DWORD>(s.size()) + 1;
  }
  return out;
}

// The data holds the raw bytes of the value, including the terminating zero of a string.
struct RegRead {
  LONG rc = ERROR_FILE_NOT_FOUND;
  DWORD type = REG_NONE;
  std::string data;
};

// The code comes from opening the key or, if that worked, from the query, so a missing key and a
// missing value both give ERROR_FILE_NOT_FOUND. On failure the data stays empty; a value over 4096
// bytes counts as a failure too.
RegRead regRead(HKEY hive, const std::string& key, const char* name) {
  RegRead r;
  HKEY k = nullptr;
  r.rc = RegOpenKeyExA(hive, key.c_str(), 0, KEY_READ, &k);
  if (r.rc != ERROR_SUCCESS) return r;
  BYTE buf[4096];
  DWORD size = sizeof buf;
  r.rc = RegQueryValueExA(k, name, nullptr, &r.type, buf, &size);
  if (r.rc == ERROR_SUCCESS) r.data.assign(reinterpret_cast<const char*>(buf), size);
  RegCloseKey(k);
  return r;
}

// Data of any other size gives 0, so tests also check the type or expect a number other than 0.
uint32_t dwordOf(const RegRead& r) {
  uint32_t v = 0;
  if (r.data.size() == 4) std::memcpy(&v, r.data.data(), 4);
  return v;
}

// The fallback is -1 because 0.0 is a value the tests expect; a missing value must not pass for
// it.
double doubleOf(const RegRead& r) {
  double v = -1;
  if (r.data.size() == 8) std::memcpy(&v, r.data.data(), 8);
  return v;
}

// The name rule of the INI lock: lower case, every character other than a-z
// and 0-9 as "_".
std::string lockName(const std::string& file) {
  // For example, C:\Temp\a-1.ini becomes c__temp_a_1_ini. Replacing the backslashes matters, since
  // a mutex name may not contain them after its namespace prefix.
  std::string n = file;
  CharLowerBuffA(n.data(), static_cast<DWORD>(n.size()));
  for (char& c : n)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
  return n;
}

// A number as the module writes it on this system: with the user's decimal
// separator.
std::string withSeparator(std::string text) {
  // With a comma as separator 250.25 becomes 250,25; if the query fails, the buffer stays empty
  // and the point is kept.
  char sep[8] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, sizeof sep);
  for (char& c : text)
    if (c == '.') c = sep[0] ? sep[0] : '.';
  return text;
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Fixture that owns one module instance together with the files and registry key its test uses.
class Settings : public ::testing::Test {
 protected:
  Instance inst_;
  // Built from the id of inst_, which therefore has to be declared above it: members are
  // initialized in the order of declaration.
  std::string regPath_ = "Software\\Vorlane\\WineTests\\Settings" + std::to_string(inst_.id());
  std::vector<std::string> files_;

  void SetUp() override {
    // A failing map line would show a message box nobody closes.
    SetEnvironmentVariableA("VORLANE_MESSAGE_BOXES", "off");
  }
  // The instance is released before its store is removed. Both hives are cleared because
  // expectedHive chooses between them at run time; deleting a key or file that does not exist just
  // returns an error, which is ignored.
  void TearDown() override {
    inst_.release();
    for (const std::string& f : files_) DeleteFileA(f.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, regPath_.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, regPath_.c_str());
  }
  // Hands out a name and deletes any leftover of an earlier run, so tests can take the file's
  // absence as their starting point.
  std::string file(const std::string& suffix) {
    files_.push_back(tempPath(inst_, suffix));
    DeleteFileA(files_.back().c_str());
    return files_.back();
  }
  // LOAD as the host sends it; an empty iniFile means the registry.
  int32_t load(const std::string& iniFile, const std::string& prefix = "") {
    // Handles travel as 32-bit integers, which is enough because Windows handles have no more than
    // 32 significant bits.
    HostList p;
    p.text("COMMAND", "LOAD")
        .text("RegistryPath", regPath_)
        .text("INISectionPrefix", prefix)
        .integer("HANDLE", static_cast<int32_t>(reinterpret_cast<intptr_t>(hostModule())))
        .text("ApplicationName", hostFileName())
        .integer("MessagesProcessorHandle", static_cast<int32_t>(reinterpret_cast<intptr_t>(hostWindow().hwnd())))
        .text("LANGUAGE", "EN");
    if (!iniFile.empty()) p.text("INI-FILE", iniFile);
    return inst_.exec(p);
  }
  // A null iniFile leaves the entry out, and the command then works on the registry. The tests
  // expect -2 from both settings commands, but 0 from LOAD and UNLOAD.
  int32_t settings(const char* command, const std::string* iniFile) {
    HostList p;
    p.text("COMMAND", command);
    if (iniFile) p.text("INI-FILE", *iniFile);
    return inst_.exec(p);
  }
  int32_t unload(const std::string& iniFile) {
    HostList p;
    p.text("COMMAND", "UNLOAD").text("INI-FILE", iniFile);
    return inst_.exec(p);
  }
  // The hive the module writes to: HKLM when it can be opened with full
  // access, else HKCU.
  static HKEY expectedHive() {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
      return HKEY_CURRENT_USER;
    RegCloseKey(k);
    return HKEY_LOCAL_MACHINE;
  }
};

// The own file does not exist at LOAD, so the values expected below are the defaults. Two file
// names keep the command's target apart from the instance's store, which must not appear.
TEST_F(Settings, SaveSettingsNowWritesTheNamedIniFileAndKeepsTheInstancesOwn) {
  std::string own = file("-own.ini");
  std::string named = file("-named.ini");
  ASSERT_EQ(load(own), 0);
  EXPECT_EQ(settings("SAVE-SETTINGS-NOW", &named), -2);
  EXPECT_EQ(profileSections(named), (std::vector<std::string>{"Common", "Translation"}));
  EXPECT_EQ(profileString(named, "Common", "Left"), "465");
  EXPECT_EQ(profileString(named, "Common", "Height"), "415");
  EXPECT_EQ(profileString(named, "Common", "End string"), "#0D");
  EXPECT_EQ(profileString(named, "Common", "Time format"), "HH\":\"NN\":\"SS");
  EXPECT_EQ(profileString(named, "Common", "Date and time format"), "DD.MM.YYYY HH\":\"NN\":\"SS");
  EXPECT_EQ(profileString(named, "Common", "Split timeout"), "500");
  EXPECT_EQ(profileString(named, "Common", "Locale ID"), "1033");
  EXPECT_EQ(profileString(named, "Common", "Split by sign characters"), "True");
  EXPECT_EQ(profileString(named, "Common", "Start string RE"), "False");
  // Empty rather than "<missing>": the key is written even when it has no content.
  EXPECT_EQ(profileString(named, "Common", "Requests"), "");
  EXPECT_EQ(profileString(named, "Translation", "Map0"), "");
  EXPECT_EQ(profileString(named, "Translation", "Character"), "0");
  EXPECT_FALSE(fileExists(own));
  // The instance still uses its own file: an UNLOAD naming it saves nothing.
  EXPECT_EQ(unload(own), 0);
  EXPECT_FALSE(fileExists(own));
}

TEST_F(Settings, SectionsCarryTheHostsPrefix) {
  std::string named = file("-prefixed.ini");
  ASSERT_EQ(load(file("-own.ini"), "Port7"), 0);
  EXPECT_EQ(settings("SAVE-SETTINGS-NOW", &named), -2);
  // The prefix is joined with a dot; without a prefix the dot goes too, as the test above expects.
  EXPECT_EQ(profileSections(named), (std::vector<std::string>{"Port7.Common", "Port7.Translation"}));
  EXPECT_EQ(profileString(named, "Port7.Common", "Width"), "436");
  EXPECT_EQ(profileString(named, "Port7.Translation", "Map2"), "");
}

// The instance's own store is a file here, yet a command without INI-FILE goes to the registry and
// leaves that file unwritten.
TEST_F(Settings, SaveSettingsNowWithoutIniFileWritesTheRegistry) {
  std::string own = file("-own.ini");
  ASSERT_EQ(load(own), 0);
  EXPECT_EQ(settings("SAVE-SETTINGS-NOW", nullptr), -2);
  HKEY hive = expectedHive();
  RegRead r = regRead(hive, regPath_, "Left");
  ASSERT_EQ(r.rc, ERROR_SUCCESS);
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(dwordOf(r), 465u);
  r = regRead(hive, regPath_, "Interval between requests");
  ASSERT_EQ(r.rc, ERROR_SUCCESS);
  // Fractional settings are stored as the 8 raw bytes of a double, whole numbers as REG_DWORD.
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(r.data.size(), 8u);
  EXPECT_EQ(doubleOf(r), 0.0);
  r = regRead(hive, regPath_, "Split timeout");
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(doubleOf(r), 500.0);
  r = regRead(hive, regPath_, "Requests");
  ASSERT_EQ(r.rc, ERROR_SUCCESS);
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_SZ));
  // An empty string still has its terminating zero, so one byte is stored. In the same way "True"
  // takes 5 bytes and the time format 12 + 1 = 13.
  EXPECT_EQ(r.data, std::string(1, '\0'));
  r = regRead(hive, regPath_, "Split by sign characters");
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(r.data, std::string("True", 5));
  r = regRead(hive, regPath_, "Time format");
  EXPECT_EQ(r.data, std::string("HH\":\"NN\":\"SS", 13));
  // The sub-path "Translation" is a sub-key.
  r = regRead(hive, regPath_ + "\\Translation", "Map0");
  ASSERT_EQ(r.rc, ERROR_SUCCESS);
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_SZ));
  r = regRead(hive, regPath_ + "\\Translation", "Type");
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_DWORD));
  // The maps must not be in the main key as well.
  EXPECT_NE(regRead(hive, regPath_, "Map0").rc, ERROR_SUCCESS);
  EXPECT_FALSE(fileExists(own));
}

TEST_F(Settings, LoadSettingsNowReadsTheNamedFileAndSavesToTheOwnFile) {
  std::string own = file("-own.ini");
  std::string preset = file("-preset.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("Common", "Left", "12", preset.c_str()));
  // The preset uses spellings that the module reads but does not write: a decimal comma here and a
  // hex number for Type. The own file must then show 0.5 with the user's separator and a decimal
  // 2.
  ASSERT_TRUE(WritePrivateProfileStringA("Common", "Split timeout", "0,5", preset.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Common", "Start string", "+#02%%+", preset.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Common", "Split by timeout", "True", preset.c_str()));
  // The line breaks of a map are kept as %0D%0A, so that the value stays on one INI line.
  ASSERT_TRUE(WritePrivateProfileStringA("Translation", "Map1", "a%0D%0Ab%0D%0A", preset.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Translation", "Type", "0x2", preset.c_str()));
  ASSERT_EQ(load(own), 0);
  EXPECT_EQ(settings("LOAD-SETTINGS-NOW", &preset), -2);
  // Now the instance's own file holds what was loaded.
  EXPECT_EQ(profileString(own, "Common", "Left"), "12");
  EXPECT_EQ(profileString(own, "Common", "Split timeout"), withSeparator("0.5"));
  EXPECT_EQ(profileString(own, "Common", "Start string"), "+#02%%+");
  EXPECT_EQ(profileString(own, "Common", "Split by timeout"), "True");
  // The preset does not mention this key, so the default is expected to stay.
  EXPECT_EQ(profileString(own, "Common", "Split by sign characters"), "True");
  EXPECT_EQ(profileString(own, "Translation", "Map1"), "a%0D%0Ab%0D%0A");
  EXPECT_EQ(profileString(own, "Translation", "Type"), "2");
  // The preset is untouched by the load.
  EXPECT_EQ(profileString(preset, "Common", "Split timeout"), "0,5");
  // The preset has no Width; finding one here would mean that the load had written defaults back
  // into its source.
  EXPECT_EQ(profileString(preset, "Common", "Width"), "<missing>");
  // And the own file round-trips.
  std::string copy = file("-copy.ini");
  EXPECT_EQ(settings("LOAD-SETTINGS-NOW", &own), -2);
  EXPECT_EQ(settings("SAVE-SETTINGS-NOW", &copy), -2);
  EXPECT_EQ(profileString(copy, "Common", "Left"), "12");
  EXPECT_EQ(profileString(copy, "Translation", "Map1"), "a%0D%0Ab%0D%0A");
  EXPECT_EQ(unload(own), 0);
}

// A file with a UTF-8 mark is read as UTF-8: the name comes out in the
// ANSI code page (Windows-1252 under the test prefix) in the module's own
// file, which has no mark.
TEST_F(Settings, AnIniFileMarkedAsUtf8IsReadAsUtf8) {
  std::string own = file("-own.ini");
  std::string marked = file("-utf8.ini");
  {
    std::FILE* f = std::fopen(marked.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The bytes are written directly so that the mark and the UTF-8 sequence reach the file
    // unchanged. C3 89 is the letter U+00C9, which is the single byte C9 in Windows-1252.
    std::fputs("\xEF\xBB\xBF[Common]\r\nParser config=T|TEMP\xC3\x89|2|Float|||;|1||||\r\n", f);
    std::fclose(f);
  }
  ASSERT_EQ(load(own), 0);
  EXPECT_EQ(settings("LOAD-SETTINGS-NOW", &marked), -2);
  EXPECT_EQ(profileString(own, "Common", "Parser config"), "T|TEMP\xC9|2|Float|||;|1||||");
  EXPECT_EQ(unload(own), 0);
}

TEST_F(Settings, TheRegistryRoundTripsThroughLoadSettingsNow) {
  std::string preset = file("-preset.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("Common", "Top", "-3", preset.c_str()));
  // 250.25 has an exact binary form, so the stored double can be compared for equality.
  ASSERT_TRUE(WritePrivateProfileStringA("Common", "Sign timeout", "250.25", preset.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Common", "Filter", "x%0D%0Ay", preset.c_str()));
  ASSERT_EQ(load(""), 0);  // the instance keeps its settings in the registry
  EXPECT_EQ(settings("LOAD-SETTINGS-NOW", &preset), -2);
  HKEY hive = expectedHive();
  RegRead r = regRead(hive, regPath_, "Top");
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_DWORD));
  // The DWORD holds the two's complement, FFFFFFFD for -3, hence the cast back to a signed number.
  EXPECT_EQ(static_cast<int32_t>(dwordOf(r)), -3);
  EXPECT_EQ(doubleOf(regRead(hive, regPath_, "Sign timeout")), 250.25);
  EXPECT_EQ(regRead(hive, regPath_, "Filter").data, std::string("x%0D%0Ay", 9));
  // Registry to configuration to file.
  EXPECT_EQ(settings("LOAD-SETTINGS-NOW", nullptr), -2);
  std::string out = file("-out.ini");
  EXPECT_EQ(settings("SAVE-SETTINGS-NOW", &out), -2);
  EXPECT_EQ(profileString(out, "Common", "Top"), "-3");
  EXPECT_EQ(profileString(out, "Common", "Sign timeout"), withSeparator("250.25"));
  EXPECT_EQ(profileString(out, "Common", "Filter"), "x%0D%0Ay");
}

TEST_F(Settings, AWrongTypedRegistryValueIsDeletedAtLoadAndTheDefaultKept) {
  HKEY hive = expectedHive();
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(hive, regPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // sizeof counts the terminating zero, as REG_SZ data should include it.
  const char text[] = "wide";
  ASSERT_EQ(RegSetValueExA(k, "Left", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  // The same DWORD is the wrong type for "Split timeout", which is stored as REG_BINARY, and the
  // right one for "Width". That shows that a wrong type is dropped value by value, not with the
  // whole key.
  DWORD five = 5;
  ASSERT_EQ(RegSetValueExA(k, "Split timeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  ASSERT_EQ(load(""), 0);
  // Checked before any save command, so it is LOAD that deletes the value.
  EXPECT_EQ(regRead(hive, regPath_, "Left").rc, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(regRead(hive, regPath_, "Split timeout").rc, ERROR_FILE_NOT_FOUND);
  std::string out = file("-out.ini");
  EXPECT_EQ(settings("SAVE-SETTINGS-NOW", &out), -2);
  EXPECT_EQ(profileString(out, "Common", "Left"), "465");
  EXPECT_EQ(profileString(out, "Common", "Split timeout"), "500");
  EXPECT_EQ(profileString(out, "Common", "Width"), "5");
}

TEST_F(Settings, ASaveWaitsForTheNamedLockOfItsFile) {
  std::string named = file("-locked.ini");
  ASSERT_EQ(load(file("-own.ini")), 0);
  // Creates the mutex already owned by this thread, under the name the module derives from the
  // same file.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, lockName(named).c_str());
  ASSERT_NE(mutex, nullptr);
  // If the mutex had existed, the request for initial ownership would have been ignored and the
  // test would not hold the lock.
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  int32_t result = 0;
  // A mutex belongs to a thread and can be taken again by its owner, so a save on this thread
  // would not wait. The lambda writes result by reference, which is read after join.
  std::thread saver([&] { result = settings("SAVE-SETTINGS-NOW", &named); });
  Sleep(300);
  EXPECT_FALSE(fileExists(named)) << "saved while the host held the file's lock";
  // The release has to come before join; the other way round, both threads would wait for each
  // other.
  ReleaseMutex(mutex);
  saver.join();
  CloseHandle(mutex);
  EXPECT_EQ(result, -2);
  EXPECT_EQ(profileString(named, "Common", "Left"), "465");
}

}  // namespace
