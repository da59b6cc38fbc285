#include "config/settings_media.h"

#include <cstring>

#include "base/text.h"
#include "config/setting_text.h"
#include "platform/platform.h"

namespace vorlane::config {

namespace {

platform::RegistryHive HiveOf(StoreHive root) {
  switch (root) {
    case StoreHive::ClassesRoot: return platform::RegistryHive::ClassesRoot;
    case StoreHive::CurrentUser: return platform::RegistryHive::CurrentUser;
    case StoreHive::LocalMachine: return platform::RegistryHive::LocalMachine;
    case StoreHive::Users: return platform::RegistryHive::Users;
    case StoreHive::CurrentConfig: return platform::RegistryHive::CurrentConfig;
    case StoreHive::NoHive: break;
  }
  return platform::RegistryHive::CurrentUser;  // not reached for NoHive
}

}  // namespace

// --- The registry ------------------------------------------------------------------

bool RegistryMedium::Open(StoreHive first, StoreHive second, const std::string& registryPath, bool save) {
  base_ = registryPath;
  while (!base_.empty() && base_.back() == '\\') base_.pop_back();
  for (StoreHive root : {first, second}) {
    if (root == StoreHive::NoHive) continue;
    auto key = platform::RegistryKey::OpenFull(HiveOf(root), base_, save);
    if (key) {
      hive_ = HiveOf(root);
      baseKey_ = std::move(key);
      return true;
    }
  }
  return false;
}

bool RegistryMedium::Select(const MapLine& line, bool save) {
  if (line.subPath.empty()) {
    current_ = baseKey_.get();
    return true;
  }
  std::string lower = base::LowerAscii(line.subPath);
  auto it = subKeys_.find(lower);
  if (it == subKeys_.end() || (!it->second && save)) {
    auto key = platform::RegistryKey::OpenFull(hive_, base_ + "\\" + line.subPath, save);
    it = subKeys_.insert_or_assign(lower, std::move(key)).first;
  }
  current_ = it->second.get();
  return current_ != nullptr;
}

bool RegistryMedium::Exists(const std::string& name) {
  platform::RegistryValue v;
  return current_->Query(name, v);
}

int32_t RegistryMedium::ReadInteger(const std::string& name) {
  platform::RegistryValue v;
  uint32_t dw = 0;
  if (!current_->Query(name, v) || !v.AsDWord(dw)) throw StoreError("Invalid data type for '" + name + "'");
  return static_cast<int32_t>(dw);
}

double RegistryMedium::ReadFloat(const std::string& name) {
  platform::RegistryValue v;
  if (!current_->Query(name, v) || v.type != platform::kRegBinary || v.data.size() != sizeof(double))
    throw StoreError("Invalid data type for '" + name + "'");
  double d = 0;
  std::memcpy(&d, v.data.data(), sizeof d);
  return d;
}

std::string RegistryMedium::ReadText(const std::string& name) {
  platform::RegistryValue v;
  if (!current_->Query(name, v) || (v.type != platform::kRegSz && v.type != platform::kRegExpandSz))
    throw StoreError("Invalid data type for '" + name + "'");
  return v.data;
}

void RegistryMedium::WriteInteger(const std::string& name, int32_t v) {
  Put(name, platform::RegistryValue::DWord(static_cast<uint32_t>(v)));
}

void RegistryMedium::WriteFloat(const std::string& name, double v) {
  Put(name, platform::RegistryValue::Binary(&v, sizeof v));
}

void RegistryMedium::WriteText(const std::string& name, const std::string& v) {
  Put(name, platform::RegistryValue::Text(v));
}

void RegistryMedium::Delete(const std::string& name) { current_->Delete(name); }

void RegistryMedium::Put(const std::string& name, const platform::RegistryValue& v) {
  if (!current_->Set(name, v)) throw StoreError("Failed to set data for '" + name + "'");
}

// --- The INI file --------------------------------------------------------------------

void IniMedium::Open() {
  std::string text;
  if (platform::FileExists(path_)) {
    readable_ = platform::ReadWholeFile(path_, text);
  }
  ini_.Parse(text);
}

bool IniMedium::Close(std::string& error) {
  if (!ini_.Modified()) return true;
  if (!readable_) {
    error = "the existing file could not be read";
    return false;
  }
  return platform::ReplaceFileAtomically(path_, ini_.Serialize(), error);
}

bool IniMedium::Select(const MapLine& line, bool) {
  section_ = IniSectionName(prefix_, line.subPath);
  return true;
}

bool IniMedium::Exists(const std::string& name) { return ini_.ValueExists(section_, name); }

int32_t IniMedium::ReadInteger(const std::string& name) { return ParseIniInteger(ReadText(name)); }

double IniMedium::ReadFloat(const std::string& name) { return ParseIniFloat(ReadText(name)); }

std::string IniMedium::ReadText(const std::string& name) {
  std::string v;
  ini_.Read(section_, name, v);
  return v;
}

void IniMedium::WriteInteger(const std::string& name, int32_t v) { ini_.Write(section_, name, std::to_string(v)); }

void IniMedium::WriteFloat(const std::string& name, double v) {
  ini_.Write(section_, name, FloatToText(v, platform::DecimalSeparator()));
}

void IniMedium::WriteText(const std::string& name, const std::string& v) { ini_.Write(section_, name, v); }

void IniMedium::Delete(const std::string& name) { ini_.DeleteKey(section_, name); }

}  // namespace vorlane::config
