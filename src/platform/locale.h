// Locale data of a Windows locale identifier, read for one use and handed
// back by value, so no process-wide number or date format ever changes.
//
//   platform::LocaleData en = platform::ReadLocaleData(1033);
//   en.shortDateFormat;       // "M/d/yyyy"
//   en.longMonthNames[2];     // "March"
//   en.shortDayNames[0];      // "Sun" (Sunday first)
//   char sep = platform::UserDecimalSeparator();
//
// Formats are Windows date/time pictures ("dddd, MMMM d, yyyy",
// "h:mm:ss tt"); texts are single-byte in the locale's ANSI code page, as
// GetLocaleInfoA gives them.  An identifier the system does not know reads
// as 1033.  The POSIX backend has built-in tables for 1033, 2057, 1031, 1036
// and 1049 only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorlane::platform {

struct LocaleData {
  std::string shortDateFormat, longDateFormat;
  std::string shortTimeFormat, longTimeFormat;
  std::array<std::string, 12> shortMonthNames, longMonthNames;  // January first
  std::array<std::string, 7> shortDayNames, longDayNames;       // Sunday first
  std::string amDesignator, pmDesignator;
  std::string dateSeparator, timeSeparator;
};

LocaleData ReadLocaleData(uint32_t localeId);

// Decimal separator of the user's number format ("." on POSIX).
char UserDecimalSeparator();

}  // namespace vorlane::platform
