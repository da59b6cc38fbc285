// Platform services of the settings store: the registry, a named
// cross-process lock, the user's decimal separator, the message box and an
// atomic file replace.
//
//   auto key = platform::RegistryKey::OpenFull(platform::RegistryHive::CurrentUser,
//                                              "Software\\Vorlane", /*create=*/true);
//   if (key) key->Set("Left", platform::RegistryValue::DWord(465));
//
//   {
//     platform::NamedLock lock("c__data_my_ini");   // held until scope end
//     ... read, change and write the file ...
//   }
//
// Win32: the real registry (KEY_ALL_ACCESS), a named mutex, the locale's
// decimal separator, MessageBoxA, MoveFileExA.
//
// POSIX: a file-backed registry, one directory tree per hive.  A key is a
// directory; its values are the file ".values" in it, one line per value in
// the form of a .reg file ("name"=dword:0000000a, "name"=hex:01,02,
// "name"="text", "name"=hex(N):..).  Environment:
//   VORLANE_REGISTRY_DIR        folder holding one folder per hive, named
//                               HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...
//                               (default $XDG_DATA_HOME or ~/.local/share,
//                               then vorlane-registry)
//   VORLANE_REGISTRY_<HIVE>     the folder of one hive, e.g.
//                               VORLANE_REGISTRY_HKEY_CURRENT_USER=/tmp/hkcu
//   VORLANE_REGISTRY_READONLY   hives a user may only read, separated by ","
//                               ("HKEY_LOCAL_MACHINE"), or "none".  Unset:
//                               HKEY_LOCAL_MACHINE for a normal user, none
//                               for root (as an administrator on Windows).
//                               Full access to a read-only hive fails, so the
//                               store falls back to HKEY_CURRENT_USER.
//   VORLANE_LOCK_DIR            folder of the lock files (default /tmp)
//   VORLANE_DECIMAL_SEPARATOR   the decimal separator (default: the locale's)
// The variables are read at every call; tests set them before the code
// under test runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorlane::platform {

// --- Registry -------------------------------------------------------------

enum class RegistryHive : uint8_t { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };
// "HKEY_CURRENT_USER" and so on.
const char* RegistryHiveName(RegistryHive hive);

// Value types, numbered as in the Windows registry.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDWord = 4;

struct RegistryValue {
  uint32_t type = kRegNone;
  // REG_SZ / REG_EXPAND_SZ: the text without its terminating NUL; REG_DWORD:
  // 4 bytes little-endian; everything else: the raw bytes.
  std::string data;

  static RegistryValue Text(std::string_view s) { return {kRegSz, std::string(s)}; }
  static RegistryValue DWord(uint32_t v);
  static RegistryValue Binary(const void* bytes, std::size_t size);
  // The DWORD of a 4-byte REG_DWORD value.
  bool AsDWord(uint32_t& out) const;
};

// An open key with full (read and write) access; closed on destruction.
class RegistryKey {
 public:
  // Opens `path` under `hive` with full access; with `create`, missing keys
  // are created.  A leading "\" is ignored (paths are absolute); an empty
  // path is the hive's root key.  Null when the key cannot be opened so.
  static std::unique_ptr<RegistryKey> OpenFull(RegistryHive hive, std::string_view path, bool create);

  virtual ~RegistryKey() = default;
  // False when the value does not exist (names ignore case).
  virtual bool Query(std::string_view name, RegistryValue& out) = 0;
  virtual bool Set(std::string_view name, const RegistryValue& value) = 0;
  // True when the value is gone afterwards.
  virtual bool Delete(std::string_view name) = 0;
};

// --- Named cross-process lock ---------------------------------------------

// Blocks until no other holder of the same name, in this or any other
// process, holds it; released on destruction.  A holder that dies releases
// it.  Win32: a named mutex; POSIX: flock on $VORLANE_LOCK_DIR/<name>.lock.
class NamedLock {
 public:
  explicit NamedLock(const std::string& name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  // False when the lock could not be created (the caller runs unlocked).
  bool Held() const { return held_; }

 private:
  std::intptr_t handle_ = -1;
  bool held_ = false;
};

// --- Locale ---------------------------------------------------------------

// The user's decimal separator (Win32: LOCALE_SDECIMAL of the user default
// locale).
char DecimalSeparator();

// --- Message boxes ----------------------------------------------------------

struct MessageBoxRequest {
  std::string text;
  std::string caption;
};
// An error message box owned by the application window and titled with the
// application's title (the host program's name without extension).  With a
// hook installed only the hook sees it.  Win32 with the environment variable
// VORLANE_MESSAGE_BOXES=off (an unattended run): the text goes to the
// debugger output instead of a box nobody would close.
void ShowErrorMessageBox(const std::string& text);
// Installs a hook that receives every message box instead of the user
// (null restores the real box).  For tests.
void SetMessageBoxHook(std::function<void(const MessageBoxRequest&)> hook);
std::string ApplicationTitle();

// --- Files ----------------------------------------------------------------

// Replaces the file at `path` by `data` atomically: the bytes go to a
// temporary file in the same folder, are flushed, and the temporary file is
// renamed over `path`.  A reader sees the old or the new file, never a mix,
// also after a crash.  False with a reason in `error` on failure (the old
// file is then untouched and the temporary file removed).
bool ReplaceFileAtomically(const std::string& path, std::string_view data, std::string& error);
// The whole file; false when it cannot be read (also when it is missing).
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace vorlane::platform
