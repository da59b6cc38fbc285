// Saves from several processes: the named INI lock keeps concurrent saves
// from losing each other's sections, and the atomic replace leaves the old
// or the new file when a save is killed midway.  The other processes are
// this test program again, running only ConfigProcessHelper.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "config/cfg_options.h"
#include "config/ini_file.h"
#include "config/settings_store.h"
#include "support/config_test_support.h"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace vorlane::testing {
namespace {

using namespace config;

// An unset variable reads as empty text. The check is needed because getenv returns null then, and
// a std::string must not be built from a null pointer.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The text every value of generation g carries.
std::string Payload(uint32_t g, std::size_t size) {
  // Generation 27 with size 3 gives "bbb 27". The letter repeats every 26 generations, so the
  // number at the end is what makes each payload unique.
  return std::string(size, static_cast<char>('a' + g % 26)) + " " + std::to_string(g);
}

// The generation is stored in several values spread over both sections, Left, Top and the hint in
// Common and the map in Translation, so a file mixed from two saves gives itself away.
void SaveGeneration(const std::string& ini, const std::string& prefix, uint32_t g, std::size_t size) {
  DataSourceSettings c;
  c.Left = static_cast<int32_t>(g);
  c.Top = static_cast<int32_t>(g);
  c.Requests_Hint = Payload(g, size);
  c.MapTransl0_Strings.SetText(Payload(g, size / 2));
  SettingsStore reg;
  reg.INIFile = ini;
  reg.INIFileSectionPrefix = prefix;
  reg.Components = DataSourcePropertyMap();
  reg.WriteProperties(&c);
}

// Checks that the file holds one complete generation for the prefix; its
// number in `g`.
::testing::AssertionResult OneGeneration(const std::string& ini, const std::string& prefix, std::size_t size,
                                         uint32_t& g) {
  // The file is parsed here and read again by ReadProperties below, so no other process may be
  // saving during the check. The callers wait for their children first.
  IniFile f;
  f.Parse(ReadFile(ini));
  DataSourceSettings c;
  SettingsStore reg;
  reg.INIFile = ini;
  reg.INIFileSectionPrefix = prefix;
  reg.Components = DataSourcePropertyMap();
  if (!std::filesystem::exists(ini)) return ::testing::AssertionFailure() << "no file";
  reg.ReadProperties(&c);
  // Left decides which generation the file claims to hold, and the other values are then measured
  // against it.
  g = static_cast<uint32_t>(c.Left);
  if (c.Top != c.Left) return ::testing::AssertionFailure() << "Top " << c.Top << " Left " << c.Left;
  if (c.Requests_Hint != Payload(g, size))
    return ::testing::AssertionFailure() << "Requests of another generation than " << g;
  // The line break is added because Text ends every line with CR LF, including the last.
  if (c.MapTransl0_Strings.Text() != Payload(g, size / 2) + "\r\n")
    return ::testing::AssertionFailure() << "Map0 of another generation than " << g;
  if (!f.ValueExists(IniSectionName(prefix, ""), "Width"))
    return ::testing::AssertionFailure() << "the file ends early";
  return ::testing::AssertionSuccess();
}

// What a spawned copy of this program does, chosen by VORLANE_CFG_HELPER.
TEST(ConfigProcessHelper, RunsOnlyWhenSpawned) {
  std::string mode = Env("VORLANE_CFG_HELPER");
  // In a normal run the variable is unset, and the test passes without doing anything.
  if (mode.empty()) return;
  std::string ini = Env("VORLANE_CFG_INI");
  std::string prefix = Env("VORLANE_CFG_PREFIX");
  // std::stoul throws on empty text, so Spawn has to set all the numbers even for a mode that
  // ignores them.
  uint32_t first = static_cast<uint32_t>(std::stoul(Env("VORLANE_CFG_FIRST")));
  uint32_t count = static_cast<uint32_t>(std::stoul(Env("VORLANE_CFG_COUNT")));
  std::size_t size = std::stoul(Env("VORLANE_CFG_SIZE"));
  if (mode == "save") {
    for (uint32_t g = first; g < first + count; ++g) SaveGeneration(ini, prefix, g, size);
  } else if (mode == "hold-lock") {
    platform::NamedLock lock(IniLockName(ini));
    // The marker is written only once the lock is held, so a parent that sees it knows that it has
    // to wait.
    WriteFile(ini + ".locked", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // This comes before the lock is given up at the end of the block. Whoever gets the lock next
    // must therefore find the file.
    WriteFile(ini + ".released", "");
  }
  std::_Exit(0);  // no report, no leak check: the parent judges
}

class ConfigProcessTest : public ::testing::Test {
 protected:
  // The sandbox has to be declared before ini_, because members are initialized in declaration
  // order and the path is made from it.
  RegistrySandbox sandbox_;
  std::string ini_ = sandbox_.File("shared.ini");

  pid_t Spawn(const std::string& mode, const std::string& prefix, uint32_t first, uint32_t count,
              std::size_t size) {
    std::vector<std::string> vars;
    // Inherited copies of the helper's variables are left out, so that each name occurs just once
    // in the child's environment.
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("VORLANE_CFG_", 0) != 0) vars.emplace_back(*e);
    vars.push_back("VORLANE_CFG_HELPER=" + mode);
    vars.push_back("VORLANE_CFG_INI=" + ini_);
    vars.push_back("VORLANE_CFG_PREFIX=" + prefix);
    vars.push_back("VORLANE_CFG_FIRST=" + std::to_string(first));
    vars.push_back("VORLANE_CFG_COUNT=" + std::to_string(count));
    vars.push_back("VORLANE_CFG_SIZE=" + std::to_string(size));
    std::vector<char*> envp;
    // The pointers refer to the buffers inside vars, so they are taken only after the last
    // push_back; growing the vector could move the strings. The list must end with a null pointer.
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    // On Linux this link names the running program, whatever the working directory or argv[0] may
    // be.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // Without the filter the child would run the other tests too, and they would spawn further
    // children.
    std::string filter = "--gtest_filter=ConfigProcessHelper.RunsOnlyWhenSpawned";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output is discarded so that its test report does not mix with the parent's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and pid has a meaning only when that is 0.
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return rc == 0 ? pid : -1;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A normal exit gives the exit code and a death by signal gives 128 plus its number, as shells
    // do, so SIGKILL (9) shows up as 137. The value -1 means that waitpid failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

TEST_F(ConfigProcessTest, TheNamedLockExcludesAnotherProcess) {
  pid_t child = Spawn("hold-lock", "", 0, 0, 0);
  ASSERT_GT(child, 0);
  // This polls for at most about ten seconds, 2000 times 5 ms, for the sign that the child has the
  // lock.
  for (int i = 0; i < 2000 && !std::filesystem::exists(ini_ + ".locked"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(std::filesystem::exists(ini_ + ".locked"));
  {
    // The constructor has to block here until the child lets go, which the released marker checked
    // below proves.
    platform::NamedLock lock(IniLockName(ini_));
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(std::filesystem::exists(ini_ + ".released")) << "got the lock while the other process held it";
  }
  EXPECT_EQ(Wait(child), 0);
}

TEST_F(ConfigProcessTest, TwoProcessesSavingTheSameFileKeepBothSections) {
  constexpr uint32_t kCount = 60;
  constexpr std::size_t kSize = 20000;
  // Both children save generations 1 to 60 to the same file and differ only in the prefix, so
  // neither may touch the other's sections.
  pid_t a = Spawn("save", "A", 1, kCount, kSize);
  pid_t b = Spawn("save", "B", 1, kCount, kSize);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // Meanwhile every read sees complete files.
  for (int i = 0; i < 50; ++i) {
    // The file does not exist until one of the children has finished its first save.
    if (std::filesystem::exists(ini_)) {
      IniFile f;
      f.Parse(ReadFile(ini_));
      for (const std::string& s : f.Sections()) EXPECT_TRUE(f.ValueExists(s, s.ends_with("Common") ? "Width" : "Character")) << s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  uint32_t g = 0;
  EXPECT_TRUE(OneGeneration(ini_, "A", kSize, g));
  // The last generation must be there for both prefixes. If one process read the file, the other
  // saved, and the first then wrote its copy back, the second one's sections would be missing or
  // fall back to an older generation.
  EXPECT_EQ(g, kCount);
  EXPECT_TRUE(OneGeneration(ini_, "B", kSize, g));
  EXPECT_EQ(g, kCount);
  IniFile f;
  f.Parse(ReadFile(ini_));
  std::vector<std::string> sections = f.Sections();  // in the order the first saves came
  std::sort(sections.begin(), sections.end());
  EXPECT_EQ(sections, (std::vector<std::string>{"A.Common", "A.Translation", "B.Common", "B.Translation"}));
}

TEST_F(ConfigProcessTest, ASaveKilledMidwayLeavesTheOldOrTheNewFile) {
  constexpr std::size_t kSize = 400000;
  auto t0 = std::chrono::steady_clock::now();
  // This save has two uses: its duration sets the scale for the kill delays, and its result is the
  // old file that the first round starts from.
  SaveGeneration(ini_, "", 1, kSize);
  auto saveMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // This also runs while a child is saving, and relies on each read finding a complete file.
  auto storedLeft = [this] {
    IniFile f;
    f.Parse(ReadFile(ini_));
    std::string v;
    f.Read("Common", "Left", v);
    return static_cast<uint32_t>(ParseIniInteger(v));
  };
  std::mt19937 random(12345);
  uint32_t last = 1;
  for (uint32_t round = 1; round <= 12; ++round) {
    // Each round has its own range of numbers, round 3 for example 3000 to 3999, so the stored
    // generation also tells which round wrote it.
    pid_t child = Spawn("save", "", round * 1000, 1000, kSize);
    ASSERT_GT(child, 0);
    // Once the child's first save is in, kill it somewhere in a later one.
    for (int i = 0; i < 60000 && storedLeft() == last; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The delay ranges from 0 to twice the measured save time plus 1 ms, so the kill can land at
    // any stage of a save. The added 2 keeps the divisor above zero when a save took less than a
    // millisecond.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % (2 * saveMs + 2)));
    ::kill(child, SIGKILL);
    // This status also shows that the child was still running when the signal came, and had not
    // already finished its 1000 saves.
    EXPECT_EQ(Wait(child), 128 + SIGKILL);
    uint32_t g = 0;
    ASSERT_TRUE(OneGeneration(ini_, "", kSize, g)) << "round " << round;
    EXPECT_TRUE(g >= round * 1000 && g < round * 1000 + 1000) << g;
    // The next round waits until the stored number differs from this one, which is how it notices
    // its own child's first save.
    last = g;
  }
  // Killed saves may leave their temporary files behind; never the
  // settings file in pieces.
  for (const auto& e : std::filesystem::directory_iterator(sandbox_.dir().path()))
    if (e.path().filename().string().ends_with(".tmp")) std::filesystem::remove(e.path());
}

}  // namespace
}  // namespace vorlane::testing
