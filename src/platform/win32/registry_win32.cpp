// Win32 backend of platform/registry.h: the real registry with full access,
// a named mutex per lock name, the user locale's decimal separator,
// MessageBoxA and MoveFileExA over a flushed temporary file.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_backend.h"

namespace vorlane::platform {

namespace {

HKEY HiveKey(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryHive::CurrentUser: return HKEY_CURRENT_USER;
    case RegistryHive::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryHive::Users: return HKEY_USERS;
    case RegistryHive::CurrentConfig: return HKEY_CURRENT_CONFIG;
  }
  // Reached only by a value outside the enumeration. The predefined keys returned here are not
  // opened and need no RegCloseKey.
  return HKEY_CURRENT_USER;
}

std::string EnvVar(const char* name) {
  char buf[256];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  // For a value that does not fit, n is the size needed, at least sizeof buf. An unset, an empty
  // and an overlong variable therefore all give an empty string; 255 characters still fit.
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

std::string LastErrorText(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
  // third-last pointer argument, hence the cast of &text; LocalFree below gives it back.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  // A code without a system text reads like "error 12345". The loop below strips the line end and
  // full stop, so "Access is denied.\r\n" can be put into a longer sentence.
  std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out;
}

// Owns the open key and closes it once, which is why copying is forbidden.
class Win32Key final : public RegistryKey {
 public:
  explicit Win32Key(HKEY key) : key_(key) {}
  ~Win32Key() override { RegCloseKey(key_); }
  Win32Key(const Win32Key&) = delete;
  Win32Key& operator=(const Win32Key&) = delete;

  bool Query(std::string_view name, RegistryValue& out) override {
    std::string n(name);
    std::vector<BYTE> data(64);
    for (;;) {
      DWORD type = 0;
      DWORD size = static_cast<DWORD>(data.size());
      LONG rc = RegQueryValueExA(key_, n.c_str(), nullptr, &type, data.data(), &size);
      if (rc == ERROR_MORE_DATA) {
        // `size` now holds the bytes needed, so a value of 200 bytes gets a buffer of 202. The
        // read is repeated in a loop because another process may enlarge the value in between.
        data.resize(size + 2);
        continue;
      }
      if (rc != ERROR_SUCCESS) return false;
      out.type = type;
      out.data.assign(reinterpret_cast<const char*>(data.data()), size);
      // Stored strings may carry a terminator, several or none. Cutting at the first zero gives
      // callers the bare text; other types keep their bytes unchanged.
      if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::size_t nul = out.data.find('\0');
        if (nul != std::string::npos) out.data.resize(nul);
      }
      return true;
    }
  }

  bool Set(std::string_view name, const RegistryValue& value) override {
    std::string n(name);
    std::string data = value.data;
    // The registry stores the terminator as part of a string, so "abc" is written as 4 bytes.
    // Query takes it off again.
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) data.push_back('\0');
    return RegSetValueExA(key_, n.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }

  bool Delete(std::string_view name) override {
    std::string n(name);
    LONG rc = RegDeleteValueA(key_, n.c_str());
    // A value that is already gone counts as deleted, so the call can be repeated.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }

 private:
  HKEY key_;
};

}  // namespace

std::unique_ptr<RegistryKey> RegistryKey::OpenFull(RegistryHive hive, std::string_view path, bool create) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  std::string p(path);
  HKEY key = nullptr;
  // Creating also opens a key that exists and makes missing parent keys on the way. Both ways ask
  // for full access, so a key the user may only read gives nullptr.
  LONG rc = create ? RegCreateKeyExA(HiveKey(hive), p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr)
                   : RegOpenKeyExA(HiveKey(hive), p.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS || !key) return nullptr;
  return std::make_unique<Win32Key>(key);
}

// --- Named lock -----------------------------------------------------------------

NamedLock::NamedLock(const std::string& name) {
  // Mutex names are limited to MAX_PATH, so two names that agree in their first 259 characters
  // share one lock.
  std::string n = name.substr(0, MAX_PATH - 1);
  // A backslash in a mutex name separates a namespace prefix, so a registry-like name must lose
  // it: "Software\App" becomes "Software_App".
  for (char& c : n)
    if (c == '\\') c = '_';
  // Creates the mutex or opens the one that exists. It is not requested as owned here; ownership
  // comes from the wait below in both cases.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, n.c_str());
  if (!mutex) return;
  DWORD rc = WaitForSingleObject(mutex, INFINITE);
  if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED) {  // abandoned: its holder died, it is ours now
    CloseHandle(mutex);
    return;
  }
  // Set only after a successful wait, so the destructor releases just what was really acquired.
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
  held_ = true;
}

NamedLock::~NamedLock() {
  if (!held_) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  // A mutex can be released only by the thread that owns it, so the lock must be destroyed on the
  // thread that took it.
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

// --- Locale -------------------------------------------------------------------------

char DecimalSeparator() {
  char buf[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) > 0 && buf[0]) return buf[0];
  return '.';
}

// --- Message boxes -------------------------------------------------------------------

std::string ApplicationTitle() {
  char path[MAX_PATH] = {};
  // The null module is the host program, not this library: "C:\Tools\Host.exe" gives "Host".
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, n);
  std::size_t sep = name.find_last_of("\\/");
  if (sep != std::string::npos) name.erase(0, sep + 1);
  std::size_t dot = name.find_last_of('.');
  // A dot in front is kept, since a name such as ".tool" would otherwise become empty.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

void detail::ShowNativeErrorBox(const MessageBoxRequest& request) {
  std::string mode = EnvVar("VORLANE_MESSAGE_BOXES");
  // Only the exact text "off" sends errors to the debugger output instead of a box that waits for
  // a click.
  if (mode == "off") {
    OutputDebugStringA((request.caption + ": " + request.text + "\n").c_str());
    return;
  }
  MessageBoxA(nullptr, request.text.c_str(), request.caption.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// --- Files ----------------------------------------------------------------------------

bool ReplaceFileAtomically(const std::string& path, std::string_view data, std::string& error) {
  static std::atomic<uint32_t> counter{0};
  // Process id and counter keep writers in other processes and threads apart, as in
  // "a.ini.~1234-1.tmp". The file lies beside its target, so the rename stays on one volume.
  std::string tmp = path + ".~" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".tmp";
  // CREATE_NEW refuses to touch a leftover of the same name, and the zero share mode keeps others
  // out while it is written.
  HANDLE file = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot create " + tmp + ": " + LastErrorText(GetLastError());
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    // Chunks of at most 1 MiB keep the length within a DWORD; 2.5 MiB takes three writes. Empty
    // data skips the loop and yields an empty file.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
    DWORD written = 0;
    ok = WriteFile(file, data.data() + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  if (!ok) error = "cannot write " + tmp + ": " + LastErrorText(GetLastError());
  // The data must be on disk before the new name points at it, or a power loss could leave the
  // target empty.
  if (ok && !FlushFileBuffers(file)) {
    ok = false;
    error = "cannot flush " + tmp + ": " + LastErrorText(GetLastError());
  }
  // The handle shares nothing, so it has to be closed before the file can be renamed.
  CloseHandle(file);
  if (ok) {
    // A reader that has the file open without delete sharing blocks the
    // rename for a moment; try a few times.
    for (int attempt = 0;; ++attempt) {
      if (MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
      DWORD code = GetLastError();
      // Attempts 0 to 10 are 11 tries with ten pauses of 20 ms, about 200 ms in all. An error that
      // waiting cannot cure ends the loop at once.
      if (attempt >= 10 || (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED &&
                            code != ERROR_LOCK_VIOLATION)) {
        error = "cannot replace " + path + ": " + LastErrorText(code);
        break;
      }
      ::Sleep(20);
    }
  }
  // Reached on a failed write, flush or rename: the temporary file goes and the target keeps its
  // old content.
  DeleteFileA(tmp.c_str());
  return false;
}

}  // namespace vorlane::platform
