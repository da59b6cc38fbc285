// POSIX backend of platform/registry.h: a file-backed registry, flock locks,
// the locale's decimal separator, message boxes on stderr, rename-based
// atomic replace.  The layout and the environment are described in
// platform/registry.h.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/registry.h"

#include "base/text.h"
#include "platform/registry_backend.h"

namespace vorlane::platform {

namespace {

namespace fs = std::filesystem;

// Every registry file operation of this process; flock on the hive's lock
// file serialises against other processes.
std::mutex g_registryMutex;

// Lies in the key's own folder beside the sub-key folders. EncodeKeyName never leaves a leading
// dot, so no sub-key can take this name.
constexpr const char* ValuesFileName = ".values";

// An unset variable and an empty one look the same to callers, which then fall back to their
// defaults.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Folds ASCII letters only, whatever the C locale, so names match the same way in each process.
// Letters outside ASCII must be equal byte for byte.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string HiveDir(RegistryHive hive) {
  // The hive's own variable names its folder directly. The shared base below gets the hive's name
  // appended, so the hives stay apart.
  std::string own = Env((std::string("VORLANE_REGISTRY_") + RegistryHiveName(hive)).c_str());
  if (!own.empty()) return own;
  std::string base = Env("VORLANE_REGISTRY_DIR");
  if (base.empty()) {
    std::string data = Env("XDG_DATA_HOME");
    if (data.empty()) {
      std::string home = Env("HOME");
      // With only HOME=/home/u set, the base becomes /home/u/.local/share/vorlane-registry;
      // without HOME it lies under /tmp.
      data = (home.empty() ? std::string("/tmp") : home) + "/.local/share";
    }
    base = data + "/vorlane-registry";
  }
  return base + "/" + RegistryHiveName(hive);
}

bool HiveReadOnly(RegistryHive hive) {
  const char* list = std::getenv("VORLANE_REGISTRY_READONLY");
  // This default holds only while the variable is unset. Once set, the list alone decides, and a
  // hive it does not name is writable here even without root rights.
  if (!list) return hive == RegistryHive::LocalMachine && geteuid() != 0;
  std::string_view rest = list;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    // Without a further comma the count is npos, and substr then takes all that is left.
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (SameName(item, RegistryHiveName(hive))) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}


// A key name as a folder name: "/", "%", control characters and a leading
// "." become %XX.
std::string EncodeKeyName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // "%" itself must be encoded or decoding would be ambiguous: the key "50%" is stored as
    // "50%25". Encoding a leading dot also keeps "." and ".." from being used as folders.
    if (c == '/' || c == '%' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
      base::AppendHexByte(out, '%', c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string DecodeKeyName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A "%" without two hex digits after it is kept as it stands, so a folder made by hand still
    // has a readable name.
    if (name[i] == '%' && i + 2 < name.size() && base::HexDigit(name[i + 1]) >= 0 && base::HexDigit(name[i + 2]) >= 0) {
      out.push_back(static_cast<char>(base::HexDigit(name[i + 1]) * 16 + base::HexDigit(name[i + 2])));
      i += 2;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

// The folder of the sub-key `name` of `dir`, found ignoring case; empty
// when there is none.
std::string FindSubKey(const std::string& dir, std::string_view name) {
  std::error_code ec;
  // With the error code a missing or unreadable folder gives an empty loop, and so the same answer
  // as a missing key.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::error_code ec2;
    // The values file, its temporary files and the hive's lock file share these folders and are
    // not keys.
    if (!e.is_directory(ec2)) continue;
    std::string entry = e.path().filename().string();
    if (SameName(DecodeKeyName(entry), name)) return e.path().string();
  }
  return {};
}

// --- The values file --------------------------------------------------------

struct StoredValue {
  std::string name;
  RegistryValue value;
};

void QuoteText(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c == 0x7F) {
      // Control characters must not appear raw: a line feed inside a text would end its line in
      // the values file. A tab is written as \x09.
      out.push_back('\\');
      base::AppendHexByte(out, 'x', c);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

// Reads a quoted text at s[pos]; pos ends after the closing quote.
bool UnquoteText(std::string_view s, std::size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash as the last character escapes nothing, so the text is malformed.
    if (pos >= s.size()) return false;
    char e = s[pos++];
    if (e == 'x') {
      if (pos + 2 > s.size() || base::HexDigit(s[pos]) < 0 || base::HexDigit(s[pos + 1]) < 0) return false;
      out.push_back(static_cast<char>(base::HexDigit(s[pos]) * 16 + base::HexDigit(s[pos + 1])));
      pos += 2;
    } else {
      // Any other escaped character stands for itself, which covers the quote and the backslash
      // that QuoteText writes.
      out.push_back(e);
    }
  }
  // The closing quote was missing. out may hold a partial text by now, so callers must drop it.
  return false;
}

void HexBytes(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(',');
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    out.push_back(base::kHexDigits[c >> 4]);
    out.push_back(base::kHexDigits[c & 15]);
  }
}

bool ParseHexBytes(std::string_view s, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < s.size()) {
    // Each byte needs exactly two digits, with a comma before the next: "01,20" gives two bytes,
    // "1,20" fails. An empty text is a valid value of no bytes.
    if (i + 2 > s.size() || base::HexDigit(s[i]) < 0 || base::HexDigit(s[i + 1]) < 0) return false;
    out.push_back(static_cast<char>(base::HexDigit(s[i]) * 16 + base::HexDigit(s[i + 1])));
    i += 2;
    if (i < s.size()) {
      if (s[i] != ',') return false;
      ++i;
    }
  }
  return true;
}

std::string FormatValues(const std::vector<StoredValue>& values) {
  std::string out;
  for (const StoredValue& v : values) {
    // The key's default value has an empty name and is written as a bare @, while a value really
    // named "@" is written in quotes.
    if (v.name.empty())
      out.push_back('@');
    else
      QuoteText(out, v.name);
    out.push_back('=');
    uint32_t dw = 0;
    if (v.value.type == kRegSz) {
      QuoteText(out, v.value.data);
    } else if (v.value.AsDWord(dw)) {
      // Six characters of prefix, eight digits and the terminator take 15 of the 16 bytes.
      char buf[16];
      std::snprintf(buf, sizeof buf, "dword:%08x", dw);
      out += buf;
    } else if (v.value.type == kRegBinary) {
      out += "hex:";
      HexBytes(out, v.value.data);
    } else {
      // The type number is kept in decimal, so types without a form of their own survive a round
      // trip; type 7 begins with "hex(7):".
      out += "hex(" + std::to_string(v.value.type) + "):";
      HexBytes(out, v.value.data);
    }
    out.push_back('\n');
  }
  return out;
}

// Lines that cannot be read are dropped (the next write leaves them out).
std::vector<StoredValue> ParseValues(std::string_view text) {
  std::vector<StoredValue> values;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack its line feed, in which case everything left is consumed.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty()) continue;
    StoredValue v;
    std::size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!UnquoteText(line, pos, v.name)) {
      continue;
    }
    // UnquoteText has moved pos behind the closing quote, so an "=" inside a quoted name is not
    // taken for the separator.
    if (pos >= line.size() || line[pos] != '=') continue;
    std::string_view data = line.substr(pos + 1);
    if (!data.empty() && data[0] == '"') {
      std::size_t p = 0;
      // The closing quote must be the last character; text after it makes the whole line
      // unreadable.
      if (!UnquoteText(data, p, v.value.data) || p != data.size()) continue;
      v.value.type = kRegSz;
    } else if (data.substr(0, 6) == "dword:") {
      std::string digits(data.substr(6));
      // Eight digits are what FormatValues writes, and the fixed length keeps the number within 32
      // bits.
      if (digits.size() != 8) continue;
      char* end = nullptr;
      unsigned long dw = std::strtoul(digits.c_str(), &end, 16);
      if (!end || *end) continue;
      v.value = RegistryValue::DWord(static_cast<uint32_t>(dw));
    } else if (data.substr(0, 4) == "hex:") {
      if (!ParseHexBytes(data.substr(4), v.value.data)) continue;
      v.value.type = kRegBinary;
    } else if (data.substr(0, 4) == "hex(") {
      std::size_t close = data.find("):");
      if (close == std::string_view::npos) continue;
      // For "hex(7):41" close is 5, so the type is the one character at offset 4 and the data
      // starts at offset 7.
      std::string type(data.substr(4, close - 4));
      char* end = nullptr;
      unsigned long t = std::strtoul(type.c_str(), &end, 10);
      if (type.empty() || !end || *end) continue;
      if (!ParseHexBytes(data.substr(close + 2), v.value.data)) continue;
      v.value.type = static_cast<uint32_t>(t);
    } else {
      continue;
    }
    values.push_back(std::move(v));
  }
  return values;
}

// Reads errno, so call it straight after the failed call, before a close or unlink can change it.
std::string ErrnoText(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Writes a whole file through a temporary file and a rename.
bool WriteAtomically(const std::string& path, std::string_view data, std::string& error) {
  static std::atomic<uint32_t> counter{0};
  // The temporary file lies beside the target because rename cannot cross file systems. The
  // process id and the counter keep names apart between processes and threads.
  std::string tmp = path + ".~" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
  mode_t mode = 0666;
  struct stat st {};
  bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed) mode = st.st_mode & 07777;
  // O_EXCL refuses a file that already exists, so a leftover with the same name is never written
  // into.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    error = ErrnoText("cannot create", tmp);
    return false;
  }
  if (existed) (void)::fchmod(fd, mode);  // keep the file's permissions, whatever the umask
  std::size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than asked, so done advances by what was really written and the
    // loop goes on from there.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = ErrnoText("cannot write", tmp);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) {
    error = ErrnoText("cannot flush", tmp);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  // Some file systems report a write error only on close, so a failure here still leaves the old
  // file in place.
  if (::close(fd) != 0) {
    error = ErrnoText("cannot close", tmp);
    ::unlink(tmp.c_str());
    return false;
  }
  // The swap is one step: a reader opens either the old file or the complete new one.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = ErrnoText("cannot replace", path);
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  std::size_t slash = path.find_last_of('/');
  // For "/name" the slash is at 0, and a length of 1 keeps the root "/" instead of an empty folder
  // name.
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  // The new file is already in place, so a folder that cannot be opened or flushed does not turn
  // the result into a failure.
  return true;
}

// Exclusive flock on a file for a scope.
class FileLock {
 public:
  // Blocks until the current holder lets go, and starts again when a signal interrupts the wait.
  // The file is left in place afterwards, so later processes lock the same one.
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FileLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  // A copy would unlock and close the same descriptor a second time.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// A key is just its folder. Nothing is cached: every operation reads the values file again and so
// sees what other processes have written.
class PosixKey final : public RegistryKey {
 public:
  PosixKey(std::string dir, std::string hiveDir) : dir_(std::move(dir)), hiveDir_(std::move(hiveDir)) {}

  bool Query(std::string_view name, RegistryValue& out) override {
    // No file lock is taken for reading, because writers replace the values file whole. When the
    // name is missing, out is left as it was.
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (StoredValue& v : Load())
      if (SameName(v.name, name)) {
        out = std::move(v.value);
        return true;
      }
    return false;
  }

  bool Set(std::string_view name, const RegistryValue& value) override {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // The file lock must come before Load. Otherwise another process could write between the read
    // and the store, and its change would be lost.
    FileLock fileLock(hiveDir_ + "/.lock");
    std::vector<StoredValue> values = Load();
    bool found = false;
    for (StoredValue& v : values)
      if (SameName(v.name, name)) {
        // Only the value changes, so the name keeps the spelling it was first stored with.
        v.value = value;
        found = true;
        break;
      }
    if (!found) values.push_back({std::string(name), value});
    return Store(values);
  }

  bool Delete(std::string_view name) override {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    FileLock fileLock(hiveDir_ + "/.lock");
    std::vector<StoredValue> values = Load();
    std::size_t before = values.size();
    std::erase_if(values, [&](const StoredValue& v) { return SameName(v.name, name); });
    // Deleting a value that is not there succeeds without rewriting the file.
    if (values.size() == before) return true;
    return Store(values);
  }

 private:
  // The caller holds g_registryMutex, here as in Store.
  std::vector<StoredValue> Load() {
    std::string text;
    ReadWholeFile(dir_ + "/" + ValuesFileName, text);
    return ParseValues(text);
  }
  bool Store(const std::vector<StoredValue>& values) {
    std::string error;
    // The error text is dropped, and callers learn only whether the write succeeded.
    return WriteAtomically(dir_ + "/" + ValuesFileName, FormatValues(values), error);
  }

  std::string dir_;
  std::string hiveDir_;
};

bool MakeDir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // create_directories returns false for a folder that already exists, so the check for a folder
  // decides instead.
  return fs::is_directory(dir, ec);
}

}  // namespace

std::unique_ptr<RegistryKey> RegistryKey::OpenFull(RegistryHive hive, std::string_view path, bool create) {
  if (HiveReadOnly(hive)) return nullptr;
  std::lock_guard<std::mutex> lock(g_registryMutex);
  std::string hiveDir = HiveDir(hive);
  std::error_code ec;
  // A hive's folder comes into being with the first open that may create; an open for existing
  // keys leaves the disk untouched.
  if (!fs::is_directory(hiveDir, ec) && !(create && MakeDir(hiveDir))) return nullptr;
  std::string dir = hiveDir;
  while (!path.empty()) {
    // Each round takes one name off the path, so "A\B" first looks up A in the hive and then B in
    // A.
    std::size_t sep = path.find('\\');
    std::string_view piece = path.substr(0, sep);
    path.remove_prefix(sep == std::string_view::npos ? path.size() : sep + 1);
    // Leading, trailing and doubled backslashes give empty pieces, which name no key.
    if (piece.empty()) continue;
    // The lookup ignores case before anything is created, so opening "APP" reuses an existing
    // "App" instead of making a second folder.
    std::string sub = FindSubKey(dir, piece);
    if (sub.empty()) {
      if (!create) return nullptr;
      sub = dir + "/" + EncodeKeyName(piece);
      if (!MakeDir(sub)) return nullptr;
    }
    dir = sub;
  }
  // Full access needs all three rights: reading to list, writing to place the temporary file and
  // rename it, and search to reach what is inside.
  if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return nullptr;
  return std::make_unique<PosixKey>(dir, hiveDir);
}

// --- Named lock ---------------------------------------------------------------

namespace {

// Lock files live in one hidden folder shared by all users (sticky, as
// /tmp is), and each is removed by its holder on release.
constexpr const char* kLockFolder = "/tmp/.vorlane-locks";

// The path of each lock this process holds, by descriptor, for the release.
std::mutex g_lockPathsMutex;
std::vector<std::pair<int, std::string>> g_lockPaths;

std::string LockFolder() {
  std::string dir = Env("VORLANE_LOCK_DIR");
  // A folder given by the variable is used as it is and is not created here.
  if (!dir.empty()) return dir;
  if (::mkdir(kLockFolder, 01777) == 0) ::chmod(kLockFolder, 01777);  // past the umask
  return kLockFolder;
}

}  // namespace

NamedLock::NamedLock(const std::string& name) {
  // The name becomes one file name, so slashes are replaced. "a/b" and "a_b" therefore share a
  // lock.
  std::string file = name;
  for (char& c : file)
    if (c == '/') c = '_';
  std::string path = LockFolder() + "/" + file + ".lock";
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Failure is not thrown: the constructor returns without setting held_.
    if (fd < 0) return;
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      ::close(fd);
      return;
    }
    // A holder removes the file before it lets go: a lock taken on a file
    // that is no longer (or no longer this one) at the path is taken anew,
    // so every holder locks the same file.
    struct stat held {}, atPath {};
    // Device and inode together identify a file. If the previous holder unlinked it while this
    // process waited, the path is gone or names a newer file, and keeping the old one would let
    // two holders in at once.
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &atPath) == 0 && held.st_dev == atPath.st_dev &&
        held.st_ino == atPath.st_ino) {
      handle_ = fd;
      held_ = true;
      std::lock_guard<std::mutex> lock(g_lockPathsMutex);
      // The destructor needs the path to remove the file, and looks it up by descriptor.
      g_lockPaths.emplace_back(fd, path);
      return;
    }
    ::close(fd);
  }
}

NamedLock::~NamedLock() {
  if (handle_ >= 0) {
    int fd = static_cast<int>(handle_);
    {
      // The file is unlinked while the flock is still held. Unlinking after the release could
      // remove a file that the next holder has just locked.
      std::lock_guard<std::mutex> lock(g_lockPathsMutex);
      for (auto it = g_lockPaths.begin(); it != g_lockPaths.end(); ++it)
        if (it->first == fd) {
          ::unlink(it->second.c_str());
          g_lockPaths.erase(it);
          break;
        }
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
  }
}

// --- Locale -------------------------------------------------------------------

char DecimalSeparator() {
  std::string own = Env("VORLANE_DECIMAL_SEPARATOR");
  if (!own.empty()) return own[0];
  char sep = '.';
  // Reads the numeric locale from the environment into an object of its own, so the process-wide
  // locale stays unchanged, as setlocale would not leave it.
  locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc) {
    const char* radix = ::nl_langinfo_l(RADIXCHAR, loc);
    // The result is a single char, so a separator of several bytes is passed over and "." stays.
    if (radix && radix[0] && !radix[1]) sep = radix[0];
    ::freelocale(loc);
  }
  return sep;
}

// --- Message boxes --------------------------------------------------------------

std::string ApplicationTitle() {
  std::error_code ec;
  // Where the link cannot be read the path is empty, and so is the title.
  std::string name = fs::read_symlink("/proc/self/exe", ec).filename().string();
  std::size_t dot = name.find_last_of('.');
  // Cuts only the last extension, so "tool.test.bin" gives "tool.test". A dot in first place is
  // part of the name and is kept.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

void detail::ShowNativeErrorBox(const MessageBoxRequest& request) {
  // Prints and returns at once; nobody has to answer. The texts are passed as arguments, so
  // percent signs in them are printed as they are.
  std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
}

// --- Files --------------------------------------------------------------------

bool ReplaceFileAtomically(const std::string& path, std::string_view data, std::string& error) {
  return WriteAtomically(path, data, error);
}

}  // namespace vorlane::platform
