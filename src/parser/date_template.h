// Date/time templates: reading a value text such as "05.11.2021 13:45" with
// a template such as DD.MM.YYYY HH":"NN into an OLE date (days since
// 1899-12-30, the fraction being the time of day).
//
//   platform::LocaleData en = platform::ReadLocaleData(1033);
//   double d;
//   std::string error;
//   ReadDateTime("D MMM YYYY", "3 mar 2020", en, false, false, d, &error);  // 2020-03-03
//   ReadDateTime("DD.MM.YYYY", "12/05/2020", en, false, false, d, &error);
//   // false, error == "On format: MM.YYYY string: /05/2020"
//
// Tokens (letters in either case): D DD day, DDD DDDD day name (only
// consumed), DDDDD DDDDDD short/long date format, M MM month, MMM MMMM month
// name, YY (below 50 is 20xx) YYYY year, H HH hour, N NN minute, S SS second,
// SSS a fraction of a minute in tenths, hundredths or thousandths, Z ZZZ
// millisecond, T TT short/long time format, C short date + " " + long time,
// AM/PM A/P AMPM (the last with the locale's designators; adjusts the hour
// read before it), "/" and ":" the locale's separators, quoted text,
// punctuation and blanks as themselves.  Reading stops without error at the
// first character of the template that is no token; characters left over on
// either side are ignored.
//
// Start values: the current date and time (platform::Clock()); with
// useNowTime off the time starts at 00:00:00.000, with useNowDate off the
// date at 1899-12-30.  Whatever the template does not set keeps its start
// value.
//
// Failures (the texts the caller puts into its log line):
//   "On format: <rest of format> string: <rest of value>"  (both upper case)
//   "'<chars>' is not a valid integer value"   a number token found no digit
//   "Invalid argument to date encode"          e.g. 31.02.2021
//   "Invalid argument to time encode"          e.g. 25:00
// Pure apart from reading the clock; no allocation grows with anything but
// the template and value lengths.
//
// A template that reads many values is compiled once (both passes over the
// template); reading then allocates nothing unless it fails:
//   DateTemplate t("DD.MM.YYYY hh:nn:ss", en);
//   ReadDateTime(t, "05.11.2021 13:45:10", en, false, false, d, &error);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/locale.h"

namespace vorlane::parser {

class DateTemplate {
 public:
  // `locale` supplies the formats of C, DDDDD, DDDDDD, T and TT; reading
  // must be given the same locale data.
  DateTemplate(std::string_view format, const platform::LocaleData& locale);
  const std::string& Format() const { return format_; }        // as given
  const std::string& Working() const { return working_; }      // after the first pass

  struct Step {
    uint8_t kind;       // the token (date_template.cpp)
    uint8_t maxDigits;  // number tokens
    uint32_t at;        // offset in the working format
    uint32_t length;    // characters of the working format taken
    uint32_t textAt, textLength;  // a quoted text, in the working format
  };
  const std::vector<Step>& Steps() const { return steps_; }

 private:
  std::string format_, working_;
  std::vector<Step> steps_;  // ends with a step of no token where reading must fail
};

bool ReadDateTime(std::string_view format, std::string_view value,
                  const platform::LocaleData& locale, bool useNowTime, bool useNowDate,
                  double& out, std::string* error);
bool ReadDateTime(const DateTemplate& format, std::string_view value,
                  const platform::LocaleData& locale, bool useNowTime, bool useNowDate,
                  double& out, std::string* error);

// First pass: the template with C, DDDDD, DDDDDD, T and TT replaced by the
// locale's formats, upper case, ended before the first character that is no
// token.
std::string ExpandDateTemplate(std::string_view format, const platform::LocaleData& locale);

// What a template does that a reader may not expect, by column (from 1):
// the first character that is no token (reading stops there: "SQ" reads
// the seconds and stops at "Q"), and every unquoted "/" and ":", which read
// the locale's date and time separators rather than themselves.
//   InspectDateTemplate("DD/MM/YYYY HH:NN SQ")
//     -> {3 '/'}, {6 '/'}, {14 ':'}, stop {18 'Q'}
struct TemplateInspection {
  std::vector<std::pair<std::size_t, char>> separators;  // column, '/' or ':'
  std::size_t stopColumn = 0;  // 0: every character is read
  char stopChar = 0;
};
TemplateInspection InspectDateTemplate(std::string_view format);

// A Windows time picture in template tokens: minutes "m" become "N", the
// designator "t"/"tt" becomes "AMPM"; quoted text is kept.  Windows writes
// minutes as "mm", which a template would read as the month.
std::string TimePictureToTemplate(std::string_view picture);

}  // namespace vorlane::parser
