// The settings store SettingsStore: copies the published
// properties of a root object to the registry or an INI file and back,
// driven by a property map of lines "property path,key path".  Nothing in
// it is specific to this module.
//
//   config::SettingsStore reg;
//   reg.RegistryPath = "Software\\Host\\Vorlane";
//   reg.INIFile = "C:\\Data\\My.ini";            // empty: the registry
//   reg.Components = config::DataSourcePropertyMap();
//   reg.WriteProperties(&cfg);                   // save
//   reg.ReadProperties(&cfg);                    // load; missing values keep
//                                                // the object's own values
//
// Stored forms (the registry value type / the INI text):
//   integer          REG_DWORD            decimal ("0x..." read as hex)
//   floating point   REG_BINARY, 8 bytes  the current decimal separator;
//                                         "." and "," both read
//   enumeration      REG_SZ "True"        the value's name
//   strings, lists   REG_SZ               EncodeSettingText of the text
//   variant          REG_SZ               the value as text
// Every other kind is neither read, written nor deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/property_object.h"
#include "config/property_path.h"
#include "config/setting_text.h"
#include "sdk/ole.h"

namespace vorlane::config {

// Ordinals 0 to 5; NoHive names no hive and makes every registry operation
// fail.
enum class StoreHive : uint8_t {
  ClassesRoot,
  CurrentUser,
  LocalMachine,
  Users,
  CurrentConfig,
  NoHive,
};

class SettingsStore;

// `name` is the line's property path, `index` the line's index in the map.
using SetValueProc =
    std::function<void(SettingsStore& sender, const std::string& name, int index, const sdk::Variant& value)>;
using GetValueProc =
    std::function<void(SettingsStore& sender, const std::string& name, int index, sdk::Variant& value)>;
using BeforeProcessItemProc =
    std::function<void(SettingsStore& sender, const std::string& name, int index, bool& isRequireProcessing,
                       bool& isVirtual, TypeKind& itemType)>;

class SettingsStore {
 public:
  StoreHive RegistryRoot = StoreHive::LocalMachine;
  StoreHive SecondRegistryRoot = StoreHive::CurrentUser;
  std::string RegistryPath = "\\Software\\Company name\\App name";
  std::string INIFile;  // empty: the registry
  std::string INIFileSectionPrefix;
  std::vector<std::string> Components;  // the property map
  // Load: called with the value read for a virtual line (one whose object
  // was not found, or that BeforeProcessItem marked virtual).
  SetValueProc SetValue;
  // Save: supplies the value to store for a virtual line.
  GetValueProc GetValue;
  // Called for every line after resolution: may veto it, mark it virtual or
  // change its type kind.
  BeforeProcessItemProc BeforeProcessItem;
  // A save whose INI file cannot be written is reported here (the module
  // logs it at level 0) instead of being lost silently.  The text is
  // MsgWriteFailed with the file and the reason.
  std::function<void(const std::string& message)> OnWriteFailed;
  std::string MsgWriteFailed = "The settings could not be written to %s (%s)";

  // Reads every mapped value that exists in the store into the root.  False
  // when the registry is to be used and neither hive holds the key.
  bool ReadProperties(PropertyObject* root);
  // Writes every mapped property of the root.  False when the registry is to
  // be used and neither hive allows the key to be created.
  bool WriteProperties(PropertyObject* root);

 private:
  bool Run(PropertyObject* root, bool save);
};

// Copies every mapped property of `source` to `target` as saving `source` to
// a store and loading `target` from it would, with no store involved: the
// options dialog's preview makes a configuration of the values being edited
// without writing the settings.  A value the target cannot take leaves its
// property as it was.
void CopyMappedProperties(const std::vector<std::string>& map, PropertyObject* source,
                          PropertyObject* target);

}  // namespace vorlane::config
