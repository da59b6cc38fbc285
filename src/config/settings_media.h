// The two media of the settings store, behind one interface: the registry
// (a key under the first usable hive, sub-keys per map line) and an INI file
// (read whole, sections per map line, written back atomically).  Only the
// store uses them.
//
//   RegistryMedium reg;
//   if (reg.Open(StoreHive::LocalMachine, StoreHive::CurrentUser,
//                "Software\\Host\\Vorlane", /*save=*/true) &&
//       reg.Select(ParseMapLine("Left,Left"), true))
//     reg.WriteInteger("Left", 465);             // REG_DWORD
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "config/ini_file.h"
#include "config/property_path.h"
#include "config/settings_store.h"
#include "platform/registry.h"

namespace vorlane::config {

// A value the store cannot read or write; the store deletes such a
// registry value or skips the line.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Medium {
 public:
  virtual ~Medium() = default;
  // Opens the line's key or section; false: the line is skipped.
  virtual bool Select(const MapLine& line, bool save) = 0;
  virtual bool Exists(const std::string& name) = 0;
  // Reading a value of the wrong type throws.
  virtual int32_t ReadInteger(const std::string& name) = 0;
  virtual double ReadFloat(const std::string& name) = 0;
  virtual std::string ReadText(const std::string& name) = 0;
  // A failed write throws.
  virtual void WriteInteger(const std::string& name, int32_t v) = 0;
  virtual void WriteFloat(const std::string& name, double v) = 0;
  virtual void WriteText(const std::string& name, const std::string& v) = 0;
  virtual void Delete(const std::string& name) = 0;
  virtual bool IsRegistry() const = 0;
};

class RegistryMedium final : public Medium {
 public:
  // Chooses the hive: the first root whose key opens with full access.
  bool Open(StoreHive first, StoreHive second, const std::string& registryPath, bool save);

  bool Select(const MapLine& line, bool save) override;
  bool Exists(const std::string& name) override;
  int32_t ReadInteger(const std::string& name) override;
  double ReadFloat(const std::string& name) override;
  std::string ReadText(const std::string& name) override;
  void WriteInteger(const std::string& name, int32_t v) override;
  void WriteFloat(const std::string& name, double v) override;
  void WriteText(const std::string& name, const std::string& v) override;
  void Delete(const std::string& name) override;
  bool IsRegistry() const override { return true; }

 private:
  void Put(const std::string& name, const platform::RegistryValue& v);

  std::string base_;
  platform::RegistryHive hive_ = platform::RegistryHive::CurrentUser;
  std::unique_ptr<platform::RegistryKey> baseKey_;
  // Sub-keys opened so far, by lower-case sub-path; null: could not be opened.
  std::map<std::string, std::unique_ptr<platform::RegistryKey>> subKeys_;
  platform::RegistryKey* current_ = nullptr;
};

class IniMedium final : public Medium {
 public:
  IniMedium(std::string path, std::string prefix) : path_(std::move(path)), prefix_(std::move(prefix)) {}

  // Reads the whole file; a missing file is an empty one.
  void Open();
  // Writes the file back when it changed; false with the reason otherwise.
  bool Close(std::string& error);

  bool Select(const MapLine& line, bool save) override;
  bool Exists(const std::string& name) override;
  int32_t ReadInteger(const std::string& name) override;
  double ReadFloat(const std::string& name) override;
  std::string ReadText(const std::string& name) override;
  void WriteInteger(const std::string& name, int32_t v) override;
  void WriteFloat(const std::string& name, double v) override;
  void WriteText(const std::string& name, const std::string& v) override;
  void Delete(const std::string& name) override;
  bool IsRegistry() const override { return false; }

 private:
  std::string path_, prefix_, section_;
  IniFile ini_{IniText::MarkedUtf8};
  bool readable_ = true;
};

}  // namespace vorlane::config
