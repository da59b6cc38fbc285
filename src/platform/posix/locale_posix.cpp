// POSIX stand-in for the system's locale data: the values Windows gives for
// a few locale identifiers, texts in each locale's ANSI code page (1049 in
// windows-1251).  Any other identifier reads as 1033.
#include "platform/locale.h"

namespace vorlane::platform {

namespace {

// Holds one constant table per supported locale and returns a copy of the one that matches the
// identifier. The tables are filled in by position, so their values must follow the field order of
// LocaleData: four formats, short and long month names, short and long day names, the AM and PM
// texts, then the date and time separators. Nothing here reads the system's own locale settings.
const LocaleData kEnglishUs = {
    "M/d/yyyy",
    "dddd, MMMM d, yyyy",
    "h:mm tt",
    "h:mm:ss tt",
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    "AM",
    "PM",
    "/",
    ":",
};

// Borrows its names from kEnglishUs, which must stay defined above it: objects in one file are
// initialised from top to bottom.
const LocaleData kEnglishUk = {
    "dd/MM/yyyy",
    "dd MMMM yyyy",
    "HH:mm",
    "HH:mm:ss",
    kEnglishUs.shortMonthNames,
    kEnglishUs.longMonthNames,
    kEnglishUs.shortDayNames,
    kEnglishUs.longDayNames,
    "AM",
    "PM",
    "/",
    ":",
};

// The AM and PM texts are empty, in step with time formats that use HH and have no tt.
const LocaleData kGerman = {
    "dd.MM.yyyy",
    "dddd, d. MMMM yyyy",
    "HH:mm",
    "HH:mm:ss",
    {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
    {"Januar", "Februar", "M\xE4" "rz", "April", "Mai", "Juni", "Juli", "August", "September",
     "Oktober", "November", "Dezember"},
    {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
    {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
    "",
    "",
    ".",
    ":",
};

// A hex escape takes in all hex digits that follow it. Without the split, "\xE9" "c." would read
// as the single escape E9C, which does not fit a char.
const LocaleData kFrench = {
    "dd/MM/yyyy",
    "dddd d MMMM yyyy",
    "HH:mm",
    "HH:mm:ss",
    {"janv.", "f\xE9" "vr.", "mars", "avr.", "mai", "juin", "juil.", "ao\xFB" "t", "sept.",
     "oct.", "nov.", "d\xE9" "c."},
    {"janvier", "f\xE9" "vrier", "mars", "avril", "mai", "juin", "juillet", "ao\xFB" "t",
     "septembre", "octobre", "novembre", "d\xE9" "cembre"},
    {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."},
    {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
    "",
    "",
    "/",
    ":",
};

// The quotes in the long date mark literal text in a Windows picture, so the bytes between them
// are not read as format letters. A single H gives 9:05 where HH gives 09:05.
const LocaleData kRussian = {
    "dd.MM.yyyy",
    "d MMMM yyyy '\xE3.'",
    "H:mm",
    "H:mm:ss",
    {"\xFF\xED\xE2", "\xF4\xE5\xE2", "\xEC\xE0\xF0", "\xE0\xEF\xF0", "\xEC\xE0\xE9",
     "\xE8\xFE\xED", "\xE8\xFE\xEB", "\xE0\xE2\xE3", "\xF1\xE5\xED", "\xEE\xEA\xF2",
     "\xED\xEE\xFF", "\xE4\xE5\xEA"},
    {"\xDF\xED\xE2\xE0\xF0\xFC", "\xD4\xE5\xE2\xF0\xE0\xEB\xFC", "\xCC\xE0\xF0\xF2",
     "\xC0\xEF\xF0\xE5\xEB\xFC", "\xCC\xE0\xE9", "\xC8\xFE\xED\xFC", "\xC8\xFE\xEB\xFC",
     "\xC0\xE2\xE3\xF3\xF1\xF2", "\xD1\xE5\xED\xF2\xFF\xE1\xF0\xFC",
     "\xCE\xEA\xF2\xFF\xE1\xF0\xFC", "\xCD\xEE\xFF\xE1\xF0\xFC", "\xC4\xE5\xEA\xE0\xE1\xF0\xFC"},
    {"\xC2\xF1", "\xCF\xED", "\xC2\xF2", "\xD1\xF0", "\xD7\xF2", "\xCF\xF2", "\xD1\xE1"},
    {"\xE2\xEE\xF1\xEA\xF0\xE5\xF1\xE5\xED\xFC\xE5", "\xEF\xEE\xED\xE5\xE4\xE5\xEB\xFC\xED\xE8\xEA",
     "\xE2\xF2\xEE\xF0\xED\xE8\xEA", "\xF1\xF0\xE5\xE4\xE0", "\xF7\xE5\xF2\xE2\xE5\xF0\xE3",
     "\xEF\xFF\xF2\xED\xE8\xF6\xE0", "\xF1\xF3\xE1\xE1\xEE\xF2\xE0"},
    "",
    "",
    ".",
    ":",
};

}  // namespace

LocaleData ReadLocaleData(uint32_t localeId) {
  switch (localeId) {
    case 2057: return kEnglishUk;
    case 1031: return kGerman;
    case 1036: return kFrench;
    case 1049: return kRussian;
    // An unknown identifier, 0 included, still yields a full set of formats and names, so the
    // caller has no failure to handle.
    default: return kEnglishUs;
  }
}

char UserDecimalSeparator() { return '.'; }

}  // namespace vorlane::platform
