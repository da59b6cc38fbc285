// OLE Automation dates: days since 1899-12-30 as a double, the fraction
// being the time of day.  Before the epoch the fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00).
//
//   double d = EncodeOleDate({2026, 12, 22, 10, 30, 0, 0});
//   LocalDateTime t = DecodeOleDate(d);
#pragma once

namespace vorlane::base {

// A calendar date and time of day, as the system's local clock gives it.
struct LocalDateTime {
  int year = 0, month = 0, day = 0;  // month 1..12
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int dayOfWeek = 0;  // 0 = Sunday
};


// False for an impossible date (month 13, 30 February, year 0 ...).
bool TryEncodeOleDate(int year, int month, int day, double& out);
// False for an impossible time (hour 24, minute 60 ...).
bool TryEncodeOleTime(int hour, int minute, int second, int millisecond, double& out);
// Date and time combined; the parts must be valid.
double EncodeOleDate(const LocalDateTime& t);
LocalDateTime DecodeOleDate(double d);

}  // namespace vorlane::base
