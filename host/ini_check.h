// A settings file is checked before the module sees it: a module that
// cannot read its INI file falls back to the registry without a word, so a
// missing or garbled file must be reported by the host.
//
//   CheckIniText("[Common]\nEnd string=#0D\n", "w.ini");   // fine
//   CheckIniText("End string #0D\n", "w.ini");             // HostError "w.ini:1: ..."
#pragma once

#include <string>
#include <string_view>

namespace vlhost {

// Lines: blank, a comment (";" or "#"), "[section]", or "key=value" after a
// section.  HostError(kExitUsage) "NAME:LINE: ..." for the first other line.
void CheckIniText(std::string_view text, const std::string& name);
// Reads and checks the file; HostError(kExitUsage) when it is missing.
void CheckIniFile(const std::string& path);

}  // namespace vlhost
