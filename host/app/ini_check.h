// A settings file is checked before the module sees it: a module that
// cannot read its INI file falls back to the registry without a word, so a
// missing or garbled file must be reported by the host.
//
//   CheckIniText("[Common]\nEnd string=#0D\n", "w.ini");   // fine
//   CheckIniText("End string #0D\n", "w.ini");             // HostError "w.ini:1: ..."
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlhost {

// Lines: blank, a comment (";" or "#"), "[section]", or "key=value" after a
// section.  HostError(kExitUsage) "NAME:LINE: ..." for the first other line.
void CheckIniText(std::string_view text, const std::string& name);
// Reads and checks the file; HostError(kExitUsage) when it is missing.
// Returns its text.
std::string CheckIniFile(const std::string& path);

// The value of a key in a section (names ignoring case), as written.
//   IniValue("[Common]\nSplit by timeout=True\n", "common", "split by timeout")  // "True"
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key);
// Whether a section of this name, or one beginning with prefix + ".", is there.
bool IniHasSection(std::string_view text, std::string_view name, bool asPrefix);

}  // namespace vlhost
