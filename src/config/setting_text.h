// The text forms of stored settings: the setting-text encoding of strings
// and lists, numbers as the system writes and reads them, and the names the
// INI medium derives (sections, the file's lock).
//
//   EncodeSettingText(" a+b\r\n");     // "+a%2Bb%0D%0A"
//   FloatToText(1e20, '.');            // "1E20"
//   ParseIniFloat("2,5");              // 2.5: "." and "," both read
//   IniSectionName("Port1", "Translation");   // "Port1.Translation"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlane::config {

// The setting-text encoding: blanks at either end as "+", "%" as "%%",
// bytes below 32 and "+" as %XX.
std::string EncodeSettingText(std::string_view text);
std::string DecodeSettingText(std::string_view stored);
// The system's float-to-text conversion: 15 significant digits, fixed
// unless the exponent calls for the E form ("1E20", "1E-5").
std::string FloatToText(double value, char decimalSeparator);
// INI readings; unreadable text gives 0.
double ParseIniFloat(std::string_view text);
int32_t ParseIniInteger(std::string_view text);
// The INI section of a key's sub-path.
std::string IniSectionName(std::string_view prefix, std::string_view subPath);
// The name of the cross-process lock of an INI file: lower case, every
// character other than a-z and 0-9 as "_" (C:\Data\My.ini: c__data_my_ini).
std::string IniLockName(std::string_view iniFile);

}  // namespace vorlane::config
