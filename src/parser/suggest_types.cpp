// The types of a column's values: the narrowest one every value converts to.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>

#include "base/text.h"
#include "parser/date_template.h"
#include "parser/suggest_internal.h"
#include "parser/value_types.h"

namespace vorlane::parser::suggest_detail {

namespace {

const platform::LocaleData& English() {
  static const platform::LocaleData data = platform::ReadLocaleData(1033);
  return data;
}

// A shape: "#" one digit, "~" one or two digits, "*" one or more digits,
// "a" one or more letters (a month's name), "s" a sign, anything else
// itself.
bool Shaped(std::string_view shape, std::string_view v) {
  std::size_t i = 0;
  for (char s : shape) {
    if (s == '#') {
      if (i >= v.size() || !IsDigit(v[i])) return false;
      ++i;
    } else if (s == '~') {
      if (i >= v.size() || !IsDigit(v[i])) return false;
      ++i;
      if (i < v.size() && IsDigit(v[i])) ++i;
    } else if (s == '*') {
      if (i >= v.size() || !IsDigit(v[i])) return false;
      while (i < v.size() && IsDigit(v[i])) ++i;
    } else if (s == 's') {
      if (i >= v.size() || (v[i] != '+' && v[i] != '-')) return false;
      ++i;
    } else if (s == 'a') {
      if (i >= v.size() || !IsAlpha(v[i])) return false;
      while (i < v.size() && IsAlpha(v[i])) ++i;
    } else {
      if (i >= v.size() || v[i] != s) return false;
      ++i;
    }
  }
  return i == v.size();
}

struct DateForm {
  uint8_t type;
  const char* shape;
  const char* format;
};

// In order of preference.  "/" and ":" read the locale's separators, which
// for the locale the proposal names (1033) are these; the ISO "T" and the
// zone's "Z" are tokens, so they are quoted text.
const std::vector<DateForm>& DateForms() {
  static const std::vector<DateForm> forms = {
      {kTypeDateTime, "####-~-~ ~:~:~", "YYYY-MM-DD HH:NN:SS"},
      {kTypeDateTime, "####-~-~T~:~:~", "YYYY-MM-DD\"T\"HH:NN:SS"},
      {kTypeDateTime, "####-~-~T~:~:~Z", "YYYY-MM-DD\"T\"HH:NN:SS\"Z\""},
      {kTypeDateTime, "####-~-~T~:~:~.*", "YYYY-MM-DD\"T\"HH:NN:SS.F"},
      {kTypeDateTime, "####-~-~T~:~:~.*Z", "YYYY-MM-DD\"T\"HH:NN:SS.F\"Z\""},
      // A zone offset is read past, not applied: the time as written.
      {kTypeDateTime, "####-~-~T~:~:~s##:##", "YYYY-MM-DD\"T\"HH:NN:SS"},
      {kTypeDateTime, "####-~-~ ~:~:~.*", "YYYY-MM-DD HH:NN:SS.F"},
      {kTypeDateTime, "####-~-~ ~:~", "YYYY-MM-DD HH:NN"},
      {kTypeDateTime, "~.~.#### ~:~:~", "DD.MM.YYYY HH:NN:SS"},
      {kTypeDateTime, "~.~.#### ~:~", "DD.MM.YYYY HH:NN"},
      {kTypeDateTime, "~/~/#### ~:~:~", "MM/DD/YYYY HH:NN:SS"},
      {kTypeDateTime, "~/~/#### ~:~:~", "DD/MM/YYYY HH:NN:SS"},
      {kTypeDateTime, "####/~/~ ~:~:~", "YYYY/MM/DD HH:NN:SS"},
      {kTypeDate, "####-~-~", "YYYY-MM-DD"},
      {kTypeDate, "~.~.####", "DD.MM.YYYY"},
      {kTypeDate, "~/~/####", "MM/DD/YYYY"},
      {kTypeDate, "~/~/####", "DD/MM/YYYY"},
      {kTypeDate, "####/~/~", "YYYY/MM/DD"},
      {kTypeDate, "~-~-####", "DD-MM-YYYY"},
      {kTypeDate, "~.~.##", "DD.MM.YY"},
      {kTypeDate, "~-a-####", "DD-MMM-YYYY"},
      {kTypeDate, "~ a ####", "D MMM YYYY"},
      {kTypeDate, "a ~, ####", "MMM D, YYYY"},
      {kTypeTime, "~:~:~", "HH:NN:SS"},
      {kTypeTime, "~:~:~.*", "HH:NN:SS.F"},
      {kTypeTime, "~:~", "HH:NN"},
      {kTypeTime, "######.*", "HHNNSS.F"},
  };
  return forms;
}

// Digits only, so also whole numbers: tried before those, and taken only
// when plausible.  A six-digit value that reads both ways is a time when it
// changes from packet to packet, else a date.
const std::vector<DateForm>& CompactForms() {
  static const std::vector<DateForm> forms = {
      {kTypeDateTime, "##############", "YYYYMMDDHHNNSS"},
      {kTypeDate, "########", "YYYYMMDD"},
      {kTypeTime, "######", "HHNNSS"},
      {kTypeDate, "######", "YYMMDD"},
  };
  return forms;
}

bool AllOf(const Views& v, bool (*f)(std::string_view)) {
  for (std::string_view s : v)
    if (!f(s)) return false;
  return true;
}

bool IsInteger(std::string_view s) {
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (!IsDigit(s[i])) return false;
  return true;
}

bool Fits(std::string_view s, long long lo, long long hi) {
  std::string t(s);
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  return errno == 0 && *end == 0 && v >= lo && v <= hi;
}
bool IsInt32(std::string_view s) {
  int32_t v = 0;
  return base::ReadDecimal(s, v);
}
bool IsInt64(std::string_view s) { return IsInteger(s) && Fits(s, LLONG_MIN, LLONG_MAX); }

// A number with a unit stuck to it: "+00123.4kg", "21.5 C", "40%".
bool SplitUnit(std::string_view s, std::string_view& number, std::string_view& unit) {
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  while (i < s.size() && (IsDigit(s[i]) || s[i] == '.' || s[i] == ',')) ++i;
  number = TrimControls(s.substr(0, i));
  std::size_t u = i;
  while (u < s.size() && s[u] == ' ') ++u;
  unit = s.substr(u);
  if (!IsDecimal(number) || unit.empty()) return false;
  if (IsDigit(unit[0]) || unit[0] == '.' || unit[0] == ',' || unit[0] == '+' || unit[0] == '-') return false;
  // Digits only after a letter that begins the unit (m3, m3/h).
  for (char c : unit)
    if (c == ' ' || (IsDigit(c) && !IsAlpha(unit[0]))) return false;
  return unit.size() <= 6;
}

bool DatesRead(const DateForm& form, const Views& values) {
  DateTemplate t(form.format, English());
  double d = 0;
  for (std::string_view v : values) {
    if (!Shaped(form.shape, v)) return false;
    if (!ReadDateTime(t, v, English(), false, false, d, nullptr)) return false;
  }
  return true;
}

// A four-digit year between 1970 and 2099; times of six digits vary, or no
// date reading exists for them.
bool Plausible(const DateForm& form, const Views& values) {
  if (std::string_view(form.format).rfind("YYYY", 0) == 0)
    for (std::string_view v : values)
      if (v.substr(0, 2) != "19" && v.substr(0, 2) != "20") return false;
  if (std::string_view(form.format) != "HHNNSS") return true;
  std::set<std::string_view> distinct(values.begin(), values.end());
  const DateForm& date = CompactForms().back();
  return distinct.size() > 2 || !DatesRead(date, values);
}

}  // namespace

bool IsDecimal(std::string_view s) {
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  std::size_t digits = 0, seps = 0;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i]))
      ++digits;
    else if (s[i] == '.' || s[i] == ',')
      ++seps;
    else
      return false;
  }
  return digits > 0 && seps <= 1;
}

// A decimal, or one in exponent form (+1.2345E+00).
bool IsNumberText(std::string_view s) {
  std::size_t e = s.find_first_of("eE");
  if (e == std::string_view::npos) return IsDecimal(s);
  std::string_view exponent = s.substr(e + 1);
  return IsDecimal(s.substr(0, e)) && IsInteger(exponent) && exponent.size() <= 4;
}

// A number whose thousands may be grouped by points before a decimal comma:
// 1.234.567,5 or 999,5 or 12.
bool Grouped(std::string_view s) {
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  std::size_t run = 0;
  bool groups = false;
  for (; i < s.size() && s[i] != ','; ++i) {
    if (IsDigit(s[i])) {
      ++run;
      if (groups && run > 3) return false;
    } else if (s[i] == '.') {
      if (run == 0 || (groups && run != 3) || (!groups && run > 3)) return false;
      groups = true;
      run = 0;
    } else {
      return false;
    }
  }
  if (run == 0 || (groups && run != 3)) return false;
  if (i == s.size()) return true;
  std::size_t fraction = 0;
  for (++i; i < s.size(); ++i, ++fraction)
    if (!IsDigit(s[i])) return false;
  return fraction > 0;
}

bool IsChecksummed(std::string_view s) {
  return s.size() >= 3 && s[s.size() - 3] == '*' && base::HexDigit(s[s.size() - 2]) >= 0 &&
         base::HexDigit(s[s.size() - 1]) >= 0;
}

Typing InferType(Views values) {
  Typing t;
  Views present;
  for (std::string_view v : values) {
    v = TrimControls(v);
    if (v.empty())
      t.empties = true;
    else
      present.push_back(v);
  }
  if (present.empty()) {
    t.reason = {Say(suggest_text::kTypeNoValue)};
    t.confidence = 30;
    return t;
  }
  if (std::all_of(present.begin(), present.end(), IsChecksummed)) {
    t.checksum = true;
    for (std::string_view& v : present) v.remove_suffix(3);
    Views rest;
    for (std::string_view v : present)
      if (!v.empty()) rest.push_back(v);
    t.empties = t.empties || rest.size() < present.size();
    present = rest;
    if (present.empty()) {
      t.reason = {Say(suggest_text::kTypeNoValueBeforeChecksum)};
      t.confidence = 50;
      return t;
    }
  }
  std::set<std::string> words;
  for (std::string_view v : present) {
    words.insert(base::LowerAscii(v));
    if (words.size() > 2) break;
  }
  auto only = [&](std::initializer_list<const char*> allowed) {
    for (const std::string& w : words)
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return w == a; })) return false;
    return true;
  };
  if (words.size() <= 2 && (only({"true", "false"}) || only({"yes", "no"}))) {
    t.type = kTypeBoolean;
    t.reason = {words.size() > 1 ? Say(suggest_text::kTypeOnlyTwo, {*words.begin(), *words.rbegin()})
                                : Say(suggest_text::kTypeOnlyOne, {*words.begin()})};
    t.confidence = 90;
    return t;
  }
  if (words.size() == 2 && only({"0", "1"})) {
    t.type = kTypeBoolean;
    t.reason = {Say(suggest_text::kTypeOnlyTwo, {"0", "1"})};
    t.confidence = 55;
    return t;
  }
  // Two words of a switch: the pipeline reads only 1, true and yes as
  // true, so the item matches the false word and defaults to True.
  static const std::pair<const char*, const char*> kSwitchWords[] = {
      {"on", "off"}, {"open", "closed"}, {"enabled", "disabled"}, {"active", "inactive"}, {"up", "down"}};
  for (const auto& [yes, no] : kSwitchWords)
    if (words.size() == 2 && only({yes, no})) {
      t.type = kTypeBoolean;
      t.falseWord = no;
      t.reason = {Say(suggest_text::kTypeSwitchWords, {yes, no, yes})};
      t.confidence = 75;
      return t;
    }
  // Compact dates and times (20240517, 240517, 101500) before the whole
  // numbers they also are.
  for (const DateForm& form : CompactForms())
    if (DatesRead(form, present) && Plausible(form, present)) {
      t.type = form.type;
      t.format = form.format;
      t.reason = {Say(suggest_text::kTypeTemplate, {form.format})};
      t.confidence = 70;
      return t;
    }
  if (AllOf(present, IsInt32)) {
    t.type = kTypeInteger;
    t.reason = {Say(suggest_text::kTypeWhole)};
    t.confidence = 90;
    return t;
  }
  if (AllOf(present, IsInt64)) {
    t.type = kTypeInt64;
    t.reason = {Say(suggest_text::kTypeWhole64)};
    t.confidence = 90;
    return t;
  }
  // Dates and times before plain decimals: 101500.00 is hhmmss.ss.
  const std::vector<DateForm>& forms = DateForms();
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const DateForm& form = forms[i];
    if (!DatesRead(form, present)) continue;
    t.type = form.type;
    t.format = form.format;
    t.reason = {Say(suggest_text::kTypeTemplate, {form.format})};
    if (std::string_view(form.shape).find("##:##") != std::string_view::npos)
      t.reason.push_back(Say(suggest_text::kTypeZonePassed));
    t.confidence = 85;
    // Month first and day first share a shape; when both read, a day above
    // 12 never decided.
    if (i + 1 < forms.size() && std::string_view(forms[i + 1].shape) == form.shape && DatesRead(forms[i + 1], present)) {
      t.confidence = 50;
      t.reason.push_back(Say(suggest_text::kTypeMonthGuess));
    }
    return t;
  }
  if (std::all_of(present.begin(), present.end(), IsNumberText)) {
    bool comma = std::any_of(present.begin(), present.end(),
                             [](std::string_view v) { return v.find(',') != std::string_view::npos; });
    t.type = kTypeFloat;
    t.reason = {Say(comma ? suggest_text::kTypeDecimalComma : suggest_text::kTypeDecimal)};
    t.confidence = 90;
    return t;
  }
  std::string_view number, unit;
  std::map<std::string, std::size_t> units;
  bool allUnits = true, allInt = true;
  for (std::string_view v : present) {
    if (!SplitUnit(v, number, unit)) {
      allUnits = false;
      break;
    }
    allInt = allInt && IsInt32(number);
    ++units[std::string(unit)];
  }
  if (allUnits) {
    t.unit = true;
    t.unitNumberType = allInt ? kTypeInteger : kTypeFloat;
    t.type = t.unitNumberType;
    t.unitText = std::max_element(units.begin(), units.end(), [](auto& a, auto& b) { return a.second < b.second; })
                     ->first;
    t.reason = {Say(suggest_text::kTypeUnit, {t.unitText})};
    t.confidence = 80;
    return t;
  }
  t.reason = {Say(suggest_text::kTypeText)};
  t.confidence = 70;
  return t;
}

}  // namespace vorlane::parser::suggest_detail
