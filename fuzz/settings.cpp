// The setting-text decoder and the INI reader: a stored text decoded and
// encoded again, and an INI file read, loaded into the configuration and
// saved back through the settings store.
//   fields: stored setting text, INI file text
#include <fstream>
#include <iterator>

#include "base/text.h"
#include "config/cfg_options.h"
#include "config/ini_file.h"
#include "config/property_object.h"
#include "config/settings_store.h"
#include "fuzz_support.h"

using namespace vorlane;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

config::SettingsStore Store(const std::string& path) {
  config::SettingsStore reg;
  reg.INIFile = path;
  reg.Components = config::DataSourcePropertyMap();
  return reg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = fuzz::Fields(data, size, 2);
  const std::string ini = fuzz::Sandbox::Get().File("settings");

  (void)config::DecodeSettingText(f[0]);
  fuzz::Require(config::DecodeSettingText(config::EncodeSettingText(f[0])) == f[0],
                "a text survives encoding and decoding");

  config::IniFile file;
  file.Parse(f[1]);
  std::string once = file.Serialize();
  config::IniFile again;
  again.Parse(once);
  fuzz::Require(again.Serialize() == once, "an INI file read and written back is stable");
  for (const std::string& section : file.Sections()) {
    for (const std::string& key : file.Keys(section)) {
      std::string v;
      fuzz::Require(file.Read(section, key, v), "a listed key reads");
      (void)config::ParseIniFloat(v);
      (void)config::ParseIniInteger(v);
    }
  }
  for (std::string_view rest = f[1]; !rest.empty();) {
    std::size_t nl = rest.find('\n');
    (void)config::ParseMapLine(rest.substr(0, nl));
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  }

  // Through the store: load the file, save; loading and saving that again
  // changes nothing.  The store reads only these two sections, and a save
  // replaces the file (slow), so inputs without them stop here.
  bool stored = false;
  for (const std::string& section : file.Sections())
    stored = stored || base::SameText(section, "Common") || base::SameText(section, "Translation");
  if (!stored) return 0;
  {
    std::ofstream out(ini, std::ios::binary | std::ios::trunc);
    out.write(f[1].data(), static_cast<std::streamsize>(f[1].size()));
  }
  config::DataSourceSettings first;
  Store(ini).ReadProperties(&first);
  Store(ini).WriteProperties(&first);
  std::string saved = Slurp(ini);
  config::DataSourceSettings second;
  Store(ini).ReadProperties(&second);
  Store(ini).WriteProperties(&second);
  fuzz::Require(Slurp(ini) == saved, "a loaded configuration saves as it was saved");
  return 0;
}
