/*
 * Turns a date or time text into an OLE date by walking a template and the value side by side.
 * ExpandDateTemplate upper-cases the template and puts the locale's formats in place of the
 * shorthand tokens, the DateTemplate constructor cuts the result into steps, and ReadDateTime runs
 * the steps against the value, collecting fields that are checked and encoded only at the end.
 * Expansion, compilation and inspection share NextToken, so they agree on where a token ends. The
 * template has lost its case by then, so names and quoted texts are compared through AnsiUpperMap.
 */
#include "parser/date_template.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "base/ole_date.h"

namespace vorlane::parser {

namespace {

// Stored in DateTemplate::Step as a uint8_t and cast back in ReadDateTime, so the values must fit
// one byte.
enum class Tok {
  None,
  Separator,
  Compound,  // C: short date + " " + long time
  DayNumber,
  DayShortName,
  DayLongName,
  ShortDate,
  LongDate,
  MonthNumber,
  MonthShortName,
  MonthLongName,
  Year2,
  Year4,
  Hour,
  Minute,
  Second,
  SecondFraction,  // SSS
  Millisecond,
  Fraction,  // F...: decimal fraction of a second
  ShortTime,
  LongTime,
  AmPm,    // AM/PM
  AP,      // A/P
  AmPmLocale,
  Quoted,
  DateSeparator,
  TimeSeparator,
};

// A nonzero maxDigits is what marks a number token for ReadDateTime. The text is a view into the
// template passed to NextToken and lives no longer than that string.
struct Token {
  Tok kind = Tok::None;
  std::size_t length = 0;     // template characters taken
  std::size_t maxDigits = 0;  // number tokens
  std::string_view text;      // quoted text without its quotes
};

// Both quotes (34 and 39), "/" (47) and ":" (58) are left out on purpose: NextToken asks here
// first, and they would otherwise never reach their own cases.
bool IsSeparator(unsigned char c) {
  switch (c) {
    case 9: case 10: case 13: case 32: case 33: case 59: case 61: case 63: case 64:
      return true;
    default:
      return (c >= 35 && c <= 38) || (c >= 40 && c <= 46) || (c >= 91 && c <= 96) ||
             (c >= 123 && c <= 126);
  }
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::size_t RunLength(std::string_view f, std::size_t i) {
  std::size_t n = 1;
  while (i + n < f.size() && f[i + n] == f[i]) ++n;
  return n;
}

// A number token's part of the date or time, as a failure names it.
std::string_view PartName(Tok kind) {
  switch (kind) {
    case Tok::DayNumber: return "day";
    case Tok::MonthNumber: return "month";
    case Tok::Year2:
    case Tok::Year4: return "year";
    case Tok::Hour: return "hour";
    case Tok::Minute: return "minute";
    case Tok::Second:
    case Tok::SecondFraction: return "second";
    case Tok::Millisecond: return "millisecond";
    case Tok::Fraction: return "fraction";
    default: return "number";
  }
}

Token Number(Tok kind, std::size_t length, std::size_t maxDigits) {
  return Token{kind, length, maxDigits, {}};
}

// The token at f[i] of an upper-cased template; kind None when there is none.
Token NextToken(std::string_view f, std::size_t i) {
  char c = f[i];
  if (IsSeparator(static_cast<unsigned char>(c))) return {Tok::Separator, 1, 0, {}};
  std::size_t run = RunLength(f, i);
  switch (c) {
    case 'C':
      return {Tok::Compound, 1, 0, {}};
    case 'D':
      // The run length picks the template characters taken, not the digits read: D and DD both
      // accept one or two digits. Runs longer than the longest token leave their rest for the next
      // call, so seven D's are a long date and then a day.
      if (run <= 2) return Number(Tok::DayNumber, run, 2);
      if (run == 3) return {Tok::DayShortName, 3, 0, {}};
      if (run == 4) return {Tok::DayLongName, 4, 0, {}};
      if (run == 5) return {Tok::ShortDate, 5, 0, {}};
      return {Tok::LongDate, 6, 0, {}};
    case 'M':
      if (run <= 2) return Number(Tok::MonthNumber, run, 2);
      if (run == 3) return {Tok::MonthShortName, 3, 0, {}};
      if (run == 4) return {Tok::MonthLongName, 4, 0, {}};
      return {};
    case 'Y':
      // A run of one or three Y's is no token and ends the template there.
      if (run == 2) return Number(Tok::Year2, 2, 2);
      if (run >= 4) return Number(Tok::Year4, 4, 4);
      return {};
    case 'H':
      return Number(Tok::Hour, run < 2 ? run : 2, 2);
    case 'N':
      return Number(Tok::Minute, run < 2 ? run : 2, 2);
    case 'S':
      if (run == 1) return Number(Tok::Second, 1, 2);
      if (run >= 3) return Number(Tok::SecondFraction, 3, 3);
      return Number(Tok::Second, 2, 2);
    case 'Z':
      if (run == 1) return Number(Tok::Millisecond, 1, 3);
      if (run >= 3) return Number(Tok::Millisecond, 3, 3);
      return {};
    case 'F':
      // The whole run is one token, and the value may carry up to nine digits whatever the run's
      // length. Nine is also the most that is sure to fit the int they are read into.
      return Number(Tok::Fraction, run, 9);
    case 'T':
      return run == 1 ? Token{Tok::ShortTime, 1, 0, {}} : Token{Tok::LongTime, 2, 0, {}};
    case 'A':
      if (f.substr(i, 5) == "AM/PM") return {Tok::AmPm, 5, 0, {}};
      if (f.substr(i, 3) == "A/P") return {Tok::AP, 3, 0, {}};
      if (f.substr(i, 4) == "AMPM") return {Tok::AmPmLocale, 4, 0, {}};
      return {};
    case '\'':
    case '"': {
      // A quote of the opening kind closes the text, unless another one
      // follows before the next letter or digit.
      std::size_t j = i + 1;
      for (; j < f.size(); ++j) {
        if (f[j] != c) continue;
        bool another = false;
        for (std::size_t k = j + 1; k < f.size() && !IsAsciiAlnum(f[k]); ++k) {
          if (f[k] == c) {
            another = true;
            break;
          }
        }
        if (!another) break;
      }
      // An unclosed quote takes everything to the end of the template as its text.
      if (j >= f.size()) return {Tok::Quoted, f.size() - i, 0, f.substr(i + 1)};  // unclosed
      // The length counts both quotes, the text neither: for "." in double quotes the length is 3
      // and the text is the dot alone.
      return {Tok::Quoted, j + 1 - i, 0, f.substr(i + 1, j - i - 1)};
    }
    case '/':
      return {Tok::DateSeparator, 1, 0, {}};
    case ':':
      return {Tok::TimeSeparator, 1, 0, {}};
    default:
      return {};
  }
}

// Changes a to z only and keeps the length, so an offset in the result is the same offset in the
// input; InspectDateTemplate relies on that.
std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The system's upper case of every single-byte code, read once.
const std::array<unsigned char, 256>& AnsiUpperMap() {
  // A function-local static is initialized once, even when several threads arrive together. All
  // 256 codes go through one platform call, and result byte b is taken as the upper case of code
  // b.
  static const std::array<unsigned char, 256> map = [] {
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    all = platform::UpperText(all);
    std::array<unsigned char, 256> m{};
    for (int b = 0; b < 256; ++b) m[b] = static_cast<unsigned char>(all[b]);
    return m;
  }();
  return map;
}

// True when `value` continues at `pos` with `text`, ignoring case.
bool ContinuesWith(std::string_view value, std::size_t pos, std::string_view text) {
  // Requires pos <= value.size(), or the unsigned difference wraps. ReadDateTime keeps to this by
  // advancing only over characters it has matched. An empty text matches anywhere.
  if (value.size() - pos < text.size()) return false;
  const auto& up = AnsiUpperMap();
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (up[static_cast<unsigned char>(value[pos + k])] != up[static_cast<unsigned char>(text[k])])
      return false;
  }
  return true;
}

// Index of the first non-empty name that the value continues with, or -1.
template <std::size_t N>
int MatchName(const std::array<std::string, N>& names, std::string_view value, std::size_t pos,
              std::size_t& length) {
  for (std::size_t k = 0; k < N; ++k) {
    // Empty names are skipped because ContinuesWith would accept them at any position. The length
    // is written only on a match.
    if (!names[k].empty() && ContinuesWith(value, pos, names[k])) {
      length = names[k].size();
      return static_cast<int>(k);
    }
  }
  return -1;
}

}  // namespace

// For example "h:mm tt" becomes "h:NN AMPM"; the letters left in lower case are raised later by
// ExpandDateTemplate.
std::string TimePictureToTemplate(std::string_view picture) {
  std::string out;
  out.reserve(picture.size() + 4);
  for (std::size_t i = 0; i < picture.size();) {
    char c = picture[i];
    if (c == '\'') {
      // Windows quotes with ', and '' inside stands for one quote.
      std::size_t j = i + 1;
      while (j < picture.size() && picture[j] != '\'') ++j;
      // The quoted part is copied with its quotes, so an m or t inside it is not translated.
      // Without a closing quote j is the picture's size: substr stops at the end and i moves past
      // it, which ends the loop.
      out.append(picture.substr(i, j + 1 - i));
      i = j + 1;
    } else if (c == 'm' || c == 'M') {
      out.push_back('N');
      ++i;
    } else if (c == 't' || c == 'T') {
      while (i < picture.size() && (picture[i] == 't' || picture[i] == 'T')) ++i;
      out.append("AMPM");
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

std::string ExpandDateTemplate(std::string_view format, const platform::LocaleData& locale) {
  // NextToken knows capital letters only.
  std::string f = AsciiUpper(format);
  std::string out;
  out.reserve(f.size());
  for (std::size_t i = 0; i < f.size();) {
    Token t = NextToken(f, i);
    switch (t.kind) {
      case Tok::None:
        // Cuts the template before the character that is no token, so reading ends there without
        // an error.
        return AsciiUpper(out);
      case Tok::Compound:
        out += locale.shortDateFormat;
        out += ' ';
        out += TimePictureToTemplate(locale.longTimeFormat);
        break;
      case Tok::ShortDate: out += locale.shortDateFormat; break;
      case Tok::LongDate: out += locale.longDateFormat; break;
      case Tok::ShortTime: out += TimePictureToTemplate(locale.shortTimeFormat); break;
      case Tok::LongTime: out += TimePictureToTemplate(locale.longTimeFormat); break;
      // Other tokens are copied as written, quotes included, because the constructor tokenizes the
      // result again.
      default: out.append(f, i, t.length); break;
    }
    i += t.length;
  }
  // The locale's formats were inserted in their own case, so the result is upper-cased once more
  // for the second pass.
  return AsciiUpper(out);
}

DateTemplate::DateTemplate(std::string_view format, const platform::LocaleData& locale)
    : format_(format), working_(ExpandDateTemplate(format, locale)) {
  const std::string_view f = working_;
  for (std::size_t fi = 0; fi < f.size();) {
    Token tok = NextToken(f, fi);
    Step step{static_cast<uint8_t>(tok.kind), static_cast<uint8_t>(tok.maxDigits), static_cast<uint32_t>(fi),
              static_cast<uint32_t>(tok.length), 0, 0};
    if (tok.kind == Tok::Quoted) {
      // Kept as an offset rather than a view: a copied or moved DateTemplate has its characters
      // elsewhere, and the offset still holds against the new Working().
      step.textAt = static_cast<uint32_t>(tok.text.data() - f.data());
      step.textLength = static_cast<uint32_t>(tok.text.size());
    }
    steps_.push_back(step);
    // The step without a token is stored first, so that ReadDateTime fails when it gets there. Its
    // length is 0, so going on would never advance. It can arise only from text the expansion put
    // in, since the given template was already cut at such a place.
    if (tok.kind == Tok::None) break;
    fi += tok.length;
  }
}

bool ReadDateTime(std::string_view format, std::string_view value,
                  const platform::LocaleData& locale, bool useNowTime, bool useNowDate,
                  double& out, std::string* error) {
  // Compiles the template on every call; callers with many values should keep a DateTemplate and
  // use the other overload.
  return ReadDateTime(DateTemplate(format, locale), value, locale, useNowTime, useNowDate, out, error);
}

bool ReadDateTime(const DateTemplate& format, std::string_view value,
                  const platform::LocaleData& locale, bool useNowTime, bool useNowDate,
                  double& out, std::string* error) {
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };

  platform::LocalDateTime t{};
  if (useNowTime || useNowDate) t = platform::Clock().LocalTime();
  if (!useNowTime) t.hour = t.minute = t.second = t.millisecond = 0;
  // This date is day 0 of the OLE calendar, so a template with only a time yields the bare
  // fraction: 06:00 gives 0.25.
  if (!useNowDate) {
    t.year = 1899;
    t.month = 12;
    t.day = 30;
  }

  // The value is compared ignoring case, so it is upper-cased only for a
  // message.
  const std::string_view f = format.Working();
  const std::string_view v = value;
  const std::vector<DateTemplate::Step>& steps = format.Steps();
  std::size_t fi = 0, vi = 0, si = 0;
  // Reports from the current fi and vi. A failed match has already moved fi past its token, so the
  // message shows the template after that token but the value from the place that did not match.
  auto formatError = [&]() {
    std::string m = "On format: ";
    m.append(f.substr(fi));
    m.append(" string: ");
    m.append(AsciiUpper(v.substr(vi)));
    return fail(std::move(m));
  };

  do {
    // Reached only with an empty working template, for instance when the first character was no
    // token; otherwise the last step brings fi to the end and the loop stops.
    if (si >= steps.size()) return formatError();
    const DateTemplate::Step& step = steps[si++];
    fi = step.at;
    const auto kind = static_cast<Tok>(step.kind);
    if (kind == Tok::None) return formatError();
    fi += step.length;

    if (step.maxDigits) {
      // Blanks before the first digit count against the width.
      std::size_t j = vi, digits = 0;
      // The width limits each number, so adjoining fields need no separator: HHNN reads "1345" as
      // 13 and 45.
      const std::size_t limit = std::min(v.size(), vi + step.maxDigits);
      int n = 0;
      while (j < limit && v[j] == ' ') ++j;
      while (j < limit && v[j] >= '0' && v[j] <= '9') {
        n = n * 10 + (v[j] - '0');
        ++j;
        ++digits;
      }
      // Only blanks can lie between vi and j here, so "ab" read with DD reports "day: '' is not a
      // valid integer value".
      if (!digits) {
        // The part that failed, then the integer reading's own message.
        std::string m(PartName(kind));
        m += ": ";
        m.push_back('\'');
        m.append(AsciiUpper(v.substr(vi, j - vi)));
        m.append("' is not a valid integer value");
        return fail(std::move(m));
      }
      vi = j;
      switch (kind) {
        case Tok::DayNumber: t.day = n; break;
        case Tok::MonthNumber: t.month = n; break;
        // 49 becomes 2049 and 50 becomes 1950.
        case Tok::Year2: t.year = n < 50 ? 2000 + n : 1900 + n; break;
        case Tok::Year4: t.year = n; break;
        case Tok::Hour: t.hour = n; break;
        case Tok::Minute: t.minute = n; break;
        case Tok::Second: t.second = n; break;
        case Tok::SecondFraction:
          // The size of n picks the divisor, and the result is whole seconds of a minute: 250 and
          // 25 both give 15, and 5 gives 30.
          t.second = n >= 100 ? n * 60 / 1000 : n >= 10 ? n * 60 / 100 : n * 60 / 10;
          break;
        case Tok::Millisecond: t.millisecond = n; break;
        case Tok::Fraction: {
          // n / 10^digits of a second, to the millisecond rounded half up;
          // a fraction that rounds to a whole second stays at 999, since
          // carrying it could overflow every field up to the year.
          int64_t scale = 1;
          // The scale comes from the digits read, not from n, so leading zeros count: "05" has
          // scale 100 and gives 50 ms.
          for (std::size_t d = 0; d < digits; ++d) scale *= 10;
          // Adding scale before dividing by 2 * scale rounds half up: "9996" gives 20002000 /
          // 20000 = 1000, which the next line holds at 999. The product can reach about 2 * 10^12,
          // hence int64_t.
          int64_t ms = (static_cast<int64_t>(n) * 2000 + scale) / (2 * scale);
          t.millisecond = static_cast<int>(ms > 999 ? 999 : ms);
          break;
        }
        default: break;
      }
      // In a do loop this jumps to the condition at the bottom, so the tests for the end of
      // template and value still run.
      continue;
    }

    std::size_t length = 0;
    switch (kind) {
      case Tok::Separator:
        // Separators are no letters: case plays no part.
        if (vi >= v.size() || v[vi] != f[step.at]) return formatError();
        ++vi;
        break;
      case Tok::Quoted: {
        std::string_view text = f.substr(step.textAt, step.textLength);
        if (!ContinuesWith(v, vi, text)) return formatError();
        vi += text.size();
        break;
      }
      case Tok::DateSeparator:
        if (!ContinuesWith(v, vi, locale.dateSeparator)) return formatError();
        vi += locale.dateSeparator.size();
        break;
      case Tok::TimeSeparator:
        if (!ContinuesWith(v, vi, locale.timeSeparator)) return formatError();
        vi += locale.timeSeparator.size();
        break;
      case Tok::DayShortName:
      case Tok::DayLongName: {
        const auto& names = kind == Tok::DayShortName ? locale.shortDayNames : locale.longDayNames;
        if (MatchName(names, v, vi, length) < 0) return formatError();
        vi += length;
        break;
      }
      case Tok::MonthShortName:
      case Tok::MonthLongName: {
        const auto& names = kind == Tok::MonthShortName ? locale.shortMonthNames : locale.longMonthNames;
        // The index counts from 0, months from 1.
        int m = MatchName(names, v, vi, length);
        if (m < 0) return formatError();
        t.month = m + 1;
        vi += length;
        break;
      }
      case Tok::AmPm:
      case Tok::AP:
      case Tok::AmPmLocale: {
        std::string_view am = locale.amDesignator, pm = locale.pmDesignator;
        if (kind == Tok::AmPm) am = "AM", pm = "PM";
        if (kind == Tok::AP) am = "A", pm = "P";
        // An empty designator (24-hour locales) matches nothing.
        if (!pm.empty() && ContinuesWith(v, vi, pm)) {
          // 3 PM becomes 15 and 12 PM stays 12. The hour must have been read already: an hour
          // token later in the template overwrites the adjusted value. An hour of 13 with PM
          // becomes 25 and is refused by the time encoding.
          if (t.hour != 12) t.hour += 12;
          vi += pm.size();
        } else if (!am.empty() && ContinuesWith(v, vi, am)) {
          // 12 AM is midnight; other morning hours stay as read.
          if (t.hour == 12) t.hour = 0;
          vi += am.size();
        } else {
          return formatError();
        }
        break;
      }
      default:  // C, DDDDD, DDDDDD, T, TT were expanded; they read nothing
        break;
    }
  } while (fi < f.size() && vi < v.size());

  // The loop also ends when the value runs out, so "05.11.2021" read with DD.MM.YYYY HH:NN
  // succeeds and keeps the start time. Fields are range-checked only by the two encoders below,
  // and out is written only after both succeed. Before day 0 the time is subtracted, because an
  // OLE date's fraction counts away from zero: day -1 at 06:00 is -1.25.
  double date = 0, time = 0;
  if (!base::TryEncodeOleDate(t.year, t.month, t.day, date))
    return fail("Invalid argument to date encode");
  if (!base::TryEncodeOleTime(t.hour, t.minute, t.second, t.millisecond, time))
    return fail("Invalid argument to time encode");
  // Combined as base::EncodeOleDate combines them, from the parts just made.
  out = date < 0 ? date - time : date + time;
  return true;
}

// Scans the template as given, without expanding it, so separators that C or T would bring in from
// the locale are not listed.
TemplateInspection InspectDateTemplate(std::string_view format) {
  TemplateInspection out;
  const std::string f = AsciiUpper(format);
  for (std::size_t i = 0; i < f.size();) {
    Token t = NextToken(f, i);
    if (t.kind == Tok::None) {
      out.stopColumn = i + 1;
      // Taken from format, not from f, so the character is shown in the case it was written in.
      out.stopChar = format[i];
      break;
    }
    if (t.kind == Tok::DateSeparator || t.kind == Tok::TimeSeparator) out.separators.emplace_back(i + 1, f[i]);
    i += t.length;
  }
  return out;
}

}  // namespace vorlane::parser
