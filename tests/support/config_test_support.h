// Helpers for the configuration tests: a private file-backed registry and
// lock folder per test, environment overrides, captured message boxes and
// small file utilities.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace vorlane::testing {

// Sets (or with nullopt unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder, removed with everything in it at scope end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlane-cfg-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Every hive writable unless a test says otherwise, in a private folder;
// lock files there too; "." as the decimal separator.
class RegistrySandbox {
 public:
  RegistrySandbox()
      : registry_("VORLANE_REGISTRY_DIR", dir_ / "registry"),
        readOnly_("VORLANE_REGISTRY_READONLY", std::string("none")),
        locks_("VORLANE_LOCK_DIR", dir_.path()),
        separator_("VORLANE_DECIMAL_SEPARATOR", std::string(".")) {}
  const TempDir& dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
  ScopedEnv registry_, readOnly_, locks_, separator_;
};

// Message boxes go to the test instead of stderr.
class MessageBoxCapture {
 public:
  MessageBoxCapture() {
    platform::SetMessageBoxHook([this](const platform::MessageBoxRequest& r) {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back(r);
    });
  }
  ~MessageBoxCapture() { platform::SetMessageBoxHook(nullptr); }
  MessageBoxCapture(const MessageBoxCapture&) = delete;
  MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;
  std::vector<std::string> Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& b : boxes_) out.push_back(b.text);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::MessageBoxRequest> boxes_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A value read back through the registry interface; nullopt when the key or
// the value is missing.
inline std::optional<platform::RegistryValue> RegValue(platform::RegistryHive hive, const std::string& key,
                                                       const std::string& name) {
  auto k = platform::RegistryKey::OpenFull(hive, key, false);
  if (!k) return std::nullopt;
  platform::RegistryValue v;
  if (!k->Query(name, v)) return std::nullopt;
  return v;
}

inline void SetRegValue(platform::RegistryHive hive, const std::string& key, const std::string& name,
                        const platform::RegistryValue& value) {
  auto k = platform::RegistryKey::OpenFull(hive, key, true);
  ASSERT_TRUE(k) << key;
  ASSERT_TRUE(k->Set(name, value));
}

}  // namespace vorlane::testing
