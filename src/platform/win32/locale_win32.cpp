// Locale data straight from GetLocaleInfoA for the given identifier: nothing
// process-wide (thread locale, formats of other code) is read or changed.
#include <windows.h>

#include "platform/locale.h"

namespace vorlane::platform {

namespace {

// GetLocaleInfoA answers in the locale's own ANSI code page.
bool Read(LCID lcid, LCTYPE type, std::string& out) {
  // A value that does not fit the buffer makes the call return 0, so it counts as a failure and is
  // not cut short. On failure out keeps its former content; an empty value gives n = 1 and
  // succeeds.
  char buffer[256];
  int n = GetLocaleInfoA(lcid, type, buffer, static_cast<int>(sizeof buffer));
  if (n <= 0) return false;
  out.assign(buffer, static_cast<std::size_t>(n - 1));  // n counts the terminator
  return true;
}

// Failure and an empty value look the same here; callers that must tell them apart use the
// overload above.
std::string Read(LCID lcid, LCTYPE type) {
  std::string s;
  Read(lcid, type, s);
  return s;
}

}  // namespace

LocaleData ReadLocaleData(uint32_t localeId) {
  LCID lcid = localeId;
  LocaleData d;
  // The short date also serves as the test of the identifier. Changing lcid itself makes the later
  // reads use the fallback too, so the result does not mix two locales.
  if (!Read(lcid, LOCALE_SSHORTDATE, d.shortDateFormat)) {
    lcid = 1033;  // unknown identifier: English (United States)
    Read(lcid, LOCALE_SSHORTDATE, d.shortDateFormat);
  }
  d.longDateFormat = Read(lcid, LOCALE_SLONGDATE);
  d.longTimeFormat = Read(lcid, LOCALE_STIMEFORMAT);
  // This needs longTimeFormat to be filled already, so the order of these two reads matters.
  if (!Read(lcid, LOCALE_SSHORTTIME, d.shortTimeFormat)) d.shortTimeFormat = d.longTimeFormat;

  static const LCTYPE kShortMonths[12] = {
      LOCALE_SABBREVMONTHNAME1,  LOCALE_SABBREVMONTHNAME2,  LOCALE_SABBREVMONTHNAME3,
      LOCALE_SABBREVMONTHNAME4,  LOCALE_SABBREVMONTHNAME5,  LOCALE_SABBREVMONTHNAME6,
      LOCALE_SABBREVMONTHNAME7,  LOCALE_SABBREVMONTHNAME8,  LOCALE_SABBREVMONTHNAME9,
      LOCALE_SABBREVMONTHNAME10, LOCALE_SABBREVMONTHNAME11, LOCALE_SABBREVMONTHNAME12};
  static const LCTYPE kLongMonths[12] = {
      LOCALE_SMONTHNAME1, LOCALE_SMONTHNAME2,  LOCALE_SMONTHNAME3,  LOCALE_SMONTHNAME4,
      LOCALE_SMONTHNAME5, LOCALE_SMONTHNAME6,  LOCALE_SMONTHNAME7,  LOCALE_SMONTHNAME8,
      LOCALE_SMONTHNAME9, LOCALE_SMONTHNAME10, LOCALE_SMONTHNAME11, LOCALE_SMONTHNAME12};
  // Windows numbers the days from Monday; the data here start on Sunday.
  static const LCTYPE kShortDays[7] = {LOCALE_SABBREVDAYNAME7, LOCALE_SABBREVDAYNAME1,
                                       LOCALE_SABBREVDAYNAME2, LOCALE_SABBREVDAYNAME3,
                                       LOCALE_SABBREVDAYNAME4, LOCALE_SABBREVDAYNAME5,
                                       LOCALE_SABBREVDAYNAME6};
  // The order must match kShortDays, since one index reads both: 0 is Sunday, from name 7, and 1
  // is Monday, from name 1.
  static const LCTYPE kLongDays[7] = {LOCALE_SDAYNAME7, LOCALE_SDAYNAME1, LOCALE_SDAYNAME2,
                                      LOCALE_SDAYNAME3, LOCALE_SDAYNAME4, LOCALE_SDAYNAME5,
                                      LOCALE_SDAYNAME6};
  for (int i = 0; i < 12; ++i) {
    d.shortMonthNames[i] = Read(lcid, kShortMonths[i]);
    d.longMonthNames[i] = Read(lcid, kLongMonths[i]);
  }
  for (int i = 0; i < 7; ++i) {
    d.shortDayNames[i] = Read(lcid, kShortDays[i]);
    d.longDayNames[i] = Read(lcid, kLongDays[i]);
  }
  d.amDesignator = Read(lcid, LOCALE_S1159);
  d.pmDesignator = Read(lcid, LOCALE_S2359);
  d.dateSeparator = Read(lcid, LOCALE_SDATE);
  d.timeSeparator = Read(lcid, LOCALE_STIME);
  return d;
}

// Asks for the current user's setting rather than that of a given identifier. Only the first byte
// of the separator is returned, and a failed or empty read gives a point.
char UserDecimalSeparator() {
  std::string s;
  if (!Read(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, s) || s.empty()) return '.';
  return s[0];
}

}  // namespace vorlane::platform
