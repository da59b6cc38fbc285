// What is wrong with a settings file, judged by the module's own table and
// compilers: the host's "CHECK-SETTINGS" command (INI-FILE, INISectionPrefix,
// optional SAMPLE and SUMMARY; RESULT: one finding a line, "LINE|TEXT", CR LF
// after each; LINE 0 for the file as a whole).  With a sample (a capture
// text or "#XX" text) the configuration also runs over it (sample_check.h);
// SUMMARY then gets the sample's drop counts on one line.
// Nothing is loaded into the module and the file is not written.
//
//   CheckIniSettings("[Common]\r\nStart sting=T=\r\n", "", "w.ini")
//     -> {2, "unknown key \"Start sting\" in [Common]; did you mean \"Start string\"?"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <vorlane/sdk.h>

namespace vorlane::module {

struct SettingsFinding {
  int line = 0;  // from 1; 0 for the whole file
  std::string text;
};

// iniText: the file's bytes; iniPath: the file, loaded through the settings
// store so the compiled values are the ones the module would use.
std::vector<SettingsFinding> CheckIniSettings(std::string_view iniText, std::string_view sectionPrefix,
                                              const std::string& iniPath, std::string_view sample = {},
                                              std::string* summary = nullptr);

// The command: 0 with RESULT set, -1 when INI-FILE is missing or unreadable.
int RunCheckSettingsCommand(VlCallRec* rec);

}  // namespace vorlane::module
