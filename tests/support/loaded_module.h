// A module instance as a host holds it once it is running: created through
// the exports, LOAD with an INI file of its own, SET-STATE with data source
// 7. Each one has a private registry and lock folder, captures message
// boxes, gives the module a host window for its log lines, and is released
// at scope end.
//
//   LoadedModule m;
//   ASSERT_TRUE(m.Start("End string=#0D\r\n"));   // [Common], LOAD, SET-STATE
//   EXPECT_EQ(m.Process("A\r").text, "A<{[::]}>");
//
// A clock the test installs must outlive it (declare the clock first): the
// release still reads the time.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "module/vorlane_module.h"
#include "platform/posix/host_window.h"
#include "support/config_test_support.h"
#include "support/test_support.h"

namespace vorlane::testing {

// What LOAD passes beside the INI file.
struct LoadOptions {
  bool registryPath = false;  // "Software\Host\Vorlane"
  bool hostWindow = true;     // the log lines go to the fixture's host window
};

class LoadedModule {
 public:
  static constexpr uint8_t kParser = 1u << VL_MTT_DATA_PARSER;
  static constexpr uint8_t kQuery = 1u << VL_MTT_DATA_QUERY;
  static constexpr uint32_t kSource = 7;
  static constexpr const char* kOneSource = "7;COM1;Port COM1";

  LoadedModule() = default;
  ~LoadedModule() { Release(id); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // Writes `common` as the INI file's [Common] section.
  void Configure(const std::string& common) const { WriteFile(ini, "[Common]\r\n" + common); }

  int32_t Load(LoadOptions options) {
    Params p;
    if (options.registryPath) p.Text("RegistryPath", "Software\\Host\\Vorlane");
    p.Text("INI-FILE", ini);
    if (options.hostWindow) p.Int("MessagesProcessorHandle", static_cast<int32_t>(host.handle()));
    return Command(id, p, "LOAD");
  }
  int32_t Load() { return Load(LoadOptions{}); }

  int32_t SetState(std::string_view sources = kOneSource, uint8_t roles = kParser, int32_t state = 1) {
    Params p;
    p.Text("DATA-SOURCES-IN-CFG", sources).Int("RESULT", state);
    return Command(id, p, "SET-STATE", roles);
  }

  // Configure, LOAD and SET-STATE with data source 7; fails naming the
  // command the module refused.
  ::testing::AssertionResult Start(const std::string& common, uint8_t roles = kParser,
                                   LoadOptions options = LoadOptions{}) {
    Configure(common);
    if (int32_t r = Load(options); r != 0) return ::testing::AssertionFailure() << "LOAD returned " << r;
    if (int32_t r = SetState(kOneSource, roles); r != 0)
      return ::testing::AssertionFailure() << "SET-STATE returned " << r;
    return ::testing::AssertionSuccess();
  }

  // A data call's record for `bytes` from `client` of data source 7.
  VlCallRec Data(VlParamsList* params, std::string_view bytes, uint32_t client = 0, uint8_t roles = kParser) const {
    return DataRec(id, params, roles, kSource, client, bytes);
  }

  struct Call {
    int32_t result = 0;
    std::string text;  // the output text the call handed back
  };
  Call Process(std::string_view bytes, uint32_t client = 0, uint8_t roles = kParser) const {
    Params p;
    VlCallRec r = Data(p.get(), bytes, client, roles);
    Call c;
    c.result = ProcessData(&r);
    void* data = V(r.Data);
    if (c.result > 0 && data) c.text.assign(static_cast<const char*>(data), static_cast<std::size_t>(c.result));
    return c;
  }

  // The instance behind `id`; held by the registry until the release.
  module::VorlaneModule& Module() const {
    VlCallRec r = Rec(id);
    return dynamic_cast<module::VorlaneModule&>(*plugin::FindPlugin(&r));
  }

  RegistrySandbox sandbox;
  MessageBoxCapture boxes;
  platform::posix::FakeHostWindow host;
  const uint32_t id = NewInstanceId();
  const std::string ini = sandbox.File("vorlane.ini");
};

}  // namespace vorlane::testing
