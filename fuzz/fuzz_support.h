// Helpers of the fuzz targets: inputs cut into fields, a private folder for
// every file and registry key a target makes, and a small generator for the
// decisions an input drives.
//
// An input is its fields separated by NUL bytes, so seeds stay readable:
//   printf 'Weight|W|1|Float|2|5|||||||\0xN 12.5 kg' > corpus/items/weight
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace vorlane::fuzz {

// The first n - 1 NUL-separated fields; the last field is the rest of the
// input, NULs included.  Missing fields are empty.
inline std::vector<std::string_view> Fields(const uint8_t* data, std::size_t size, std::size_t n) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> out;
  while (out.size() + 1 < n) {
    std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  out.push_back(rest);
  out.resize(n);
  return out;
}

// Reads bytes off the front of a field; zero once it is used up.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : rest_(bytes) {}
  bool Empty() const { return rest_.empty(); }
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  // Up to n bytes.
  std::string_view Take(std::size_t n) {
    std::string_view s = rest_.substr(0, n);
    rest_.remove_prefix(s.size());
    return s;
  }
  // The bytes up to the next NUL (consumed, not returned), at most max; so
  // dictionary words land inside a text as they are.
  std::string_view Text(std::size_t max) {
    std::size_t nul = rest_.find('\0');
    std::string_view s = rest_.substr(0, std::min(nul, max));
    rest_.remove_prefix(s.size());
    if (!rest_.empty() && rest_.front() == '\0') rest_.remove_prefix(1);
    return s;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// One private folder per process, removed at exit: the registry, the lock
// files and every INI file live there, so no input reaches a real file.
// Message boxes of the settings store are swallowed.
class Sandbox {
 public:
  static Sandbox& Get() {
    static Sandbox sandbox;
    return sandbox;
  }
  const std::string& Dir() const { return dir_; }
  // Forgets every file and registry key made so far, so each input starts
  // from the same state (and a crash replays alone).
  void Clear() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) std::filesystem::remove_all(e.path(), ec);
  }
  // A file of the sandbox named after `name`, reduced to letters and digits.
  std::string File(std::string_view name) const {
    std::string safe;
    for (char c : name.substr(0, 40))
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) safe.push_back(c);
    return dir_ + "/f-" + safe + ".ini";
  }

 private:
  Sandbox() {
    // In memory where there is a tmpfs: every save syncs its file, which on
    // a disk costs more than the rest of an input.
    char shm[] = "/dev/shm/vorlane-fuzz-XXXXXX";
    char tmp[] = "/tmp/vorlane-fuzz-XXXXXX";
    char* pattern = ::access("/dev/shm", W_OK) == 0 ? shm : tmp;
    if (!::mkdtemp(pattern)) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir_ = pattern;
    ::setenv("VORLANE_REGISTRY_DIR", (dir_ + "/registry").c_str(), 1);
    ::setenv("VORLANE_REGISTRY_READONLY", "none", 1);
    ::setenv("VORLANE_LOCK_DIR", dir_.c_str(), 1);
    ::setenv("VORLANE_DECIMAL_SEPARATOR", ".", 1);
    platform::SetMessageBoxHook([](const platform::MessageBoxRequest&) {});
  }
  ~Sandbox() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

// Fields of the packed call record read by value (no reference may bind to
// a packed field).
template <typename T>
constexpr T V(T v) {
  return v;
}

// Fails the run (libFuzzer reports it as a crash) when a property of the
// module's answer does not hold.
inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace vorlane::fuzz
