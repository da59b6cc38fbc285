// OLE Automation dates: days since 1899-12-30 as a double, the fraction
// being the time of day.  Before the epoch the fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00).
//
//   double d = EncodeOleDate({2026, 12, 22, 10, 30, 0, 0});
//   platform::LocalDateTime t = DecodeOleDate(d);
#pragma once

#include "platform/platform.h"

namespace vorlane::plugin {

// False for an impossible date (month 13, 30 February, year 0 ...).
bool TryEncodeOleDate(int year, int month, int day, double& out);
// False for an impossible time (hour 24, minute 60 ...).
bool TryEncodeOleTime(int hour, int minute, int second, int millisecond, double& out);
// Date and time combined; the parts must be valid.
double EncodeOleDate(const platform::LocalDateTime& t);
platform::LocalDateTime DecodeOleDate(double d);

}  // namespace vorlane::plugin
