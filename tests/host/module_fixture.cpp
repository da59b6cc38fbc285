/*
 * Loads the module on first use and shares it, hands out instance numbers from one counter, and
 * finds out once whether parsing works by sending a sample record through a session and looking
 * for TEMP.
 */
#include "module_fixture.h"

#include <atomic>

#include "io/host_io.h"
#include "test_paths.h"

namespace hosttest {

const vlhost::PluginModule& TheModule() {
  static vlhost::PluginModule m = vlhost::PluginModule::Load(vlhost::io::DefaultModulePath());
  return m;
}

uint32_t NextInstanceId() {
  static std::atomic<uint32_t> next{100};
  return next++;
}

bool ParsingAvailable() {
  static const bool available = [] {
    try {
      vlhost::io::MainLoop loop({});
      vlhost::Session s(TheModule(), NextInstanceId(), 0x50524F42);
      vlhost::LoadSettings settings;
      settings.iniFile = vlhost::io::FullPath(Source("examples/weather-station/weather.ini"));
      settings.window = loop.WindowHandle();
      s.Load(settings);
      s.SetState({{1, "probe", "probe"}}, vlhost::kHostRoles, true);
      vlhost::DataResult r = s.ProcessData(1, 0, "", "T=1.5;H=2;P=3;W=4;D=5;R=No;TS=17.05.2024 10:15:00\r");
      for (vlhost::RowView row : r.rows)
        for (const vlhost::Field& f : row)
          if (f.name == "TEMP") return true;
    } catch (const std::exception&) {
    }
    // Reached without a TEMP field or after a standard exception, so a failed load also counts as
    // no parsing.
    return false;
  }();
  return available;
}

}  // namespace hosttest
