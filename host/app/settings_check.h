// --check: what is wrong with a settings file, as the module itself judges
// it.  The module does the judging (its command "CHECK-SETTINGS" runs the
// file through its own configuration table and compilers); the host only
// asks and prints, one finding a line:
//
//   weather.ini:14: unknown key "Start sting" in [Common]; did you mean "Start string"?
//
// With --file SAMPLE the module also runs the settings over the sample, as
// its Preview page does, and says what in the outcome makes no rows:
//
//   plc.ini:4: the checksum XOR8 fails on every packet of the sample (first: expected 5A, found 3C)
//   plc.ini: the sample: 36 frames: 0 rows; 36 dropped: checksum 36 (first: expected 5A, found 3C)
//
// The last line, the sample's drop counts, comes with every sample and is
// no finding.
// Exit status: 0 no findings, 1 findings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/plugin.h"

namespace vlhost {

struct SettingsFinding {
  int line = 0;  // 0: the file as a whole
  std::string text;
};

// The RESULT of CHECK-SETTINGS: "LINE|TEXT" lines.
std::vector<SettingsFinding> ParseFindings(std::string_view text);

// HostError(kExitModule) when the module has no such check.
// sample: empty, or a file's SampleText for the module to run the settings over.
int CheckSettingsFile(Session& session, const std::string& shownName, const std::string& fullPath,
                      const std::string& sectionPrefix, const std::string& sample,
                      const std::function<bool(std::string_view)>& out);

}  // namespace vlhost
