// One file on purpose, for now: framing, types, layouts, names and items are
// passes over one sample model (the packets, their fields and the candidate
// configurations) whose helpers they share; its sections below are the seams
// along which it splits when a pass grows further.
#include "parser/suggest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "config/cfg_options.h"
#include "config/settings_store.h"
#include "base/text.h"
#include "parser/byte_codes.h"
#include "parser/checksum.h"
#include "parser/date_template.h"
#include "parser/value_types.h"

namespace vorlane::parser {

Suggestion::Suggestion() = default;
Suggestion::~Suggestion() = default;
Suggestion::Suggestion(Suggestion&&) noexcept = default;
Suggestion& Suggestion::operator=(Suggestion&&) noexcept = default;

namespace {

using Views = std::vector<std::string_view>;

// Candidates are compared on this much of the sample; the winner then runs
// over all of it.
constexpr std::size_t kTrialBytes = 64 * 1024;
// Layout and types are inferred from this many packets at most.
constexpr std::size_t kAnalysedPackets = 20000;

const platform::LocaleData& English() {
  static const platform::LocaleData data = platform::ReadLocaleData(1033);
  return data;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// --- Framing -----------------------------------------------------------------

struct Framing {
  std::string start, end;  // "#XX" text
  std::string charsToDelete;
  bool byTime = false;
  uint32_t timeoutMs = 500;
  int length = 0;
  config::PacketChecksum checksum = config::PacketChecksum::None;
};

std::size_t CountOf(std::string_view all, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = all.find(what); at != std::string_view::npos; at = all.find(what, at + what.size())) ++n;
  return n;
}

// The pause that separates bursts, when the capture's pauses fall into short
// ones within a packet and long ones between: {largest short, smallest long}.
std::optional<std::pair<uint32_t, uint32_t>> PauseSplit(const std::vector<PreviewPiece>& pieces) {
  std::vector<uint32_t> pauses;
  for (std::size_t i = 1; i < pieces.size(); ++i) pauses.push_back(pieces[i].pauseMs);
  std::sort(pauses.begin(), pauses.end());
  pauses.erase(std::unique(pauses.begin(), pauses.end()), pauses.end());
  if (pauses.empty() || pauses.back() < 40) return std::nullopt;
  // The widest ratio between neighbouring pause lengths.
  std::pair<uint32_t, uint32_t> best{0, pauses.front()};
  double bestRatio = 0;
  uint32_t below = 0;
  for (uint32_t p : pauses) {
    double ratio = static_cast<double>(p) / std::max<uint32_t>(below, 10);
    if (p >= 40 && ratio > bestRatio) {
      bestRatio = ratio;
      best = {below, p};
    }
    below = p;
  }
  if (bestRatio < 3) return std::nullopt;
  return best;
}

struct EndChoice {
  std::string sign;  // bytes
  std::string del;   // bytes to delete
  std::string reason;
  int confidence = 0;
};

std::optional<EndChoice> ChooseEnd(std::string_view all) {
  const std::size_t lf = CountOf(all, "\n"), cr = CountOf(all, "\r"), crlf = CountOf(all, "\r\n");
  const std::size_t stx = CountOf(all, "\x02"), etx = CountOf(all, "\x03");
  if (etx >= 2 && stx + 1 >= etx) return EndChoice{"\x03", "", "every frame ends with ETX", 90};
  if (lf >= 2) {
    if (crlf == lf) return EndChoice{"\r\n", "", "every line ends with CR LF", 95};
    if (crlf > 0)
      return EndChoice{"\n", "\r", "lines end with LF, some with CR LF: LF ends a packet and a CR before it is deleted",
                       85};
    if (cr == 0 || cr < lf / 4) return EndChoice{"\n", "", "every line ends with LF", 90};
  }
  if (cr >= 2) return EndChoice{"\r", "", "every line ends with CR", 90};
  // One record: its line end is the terminator.
  if (lf == 1 && all.back() == '\n')
    return crlf == 1 ? EndChoice{"\r\n", "", "the one line ends with CR LF", 60}
                     : EndChoice{"\n", "", "the one line ends with LF", 60};
  if (cr == 1 && all.back() == '\r') return EndChoice{"\r", "", "the one line ends with CR", 60};
  if (etx >= 2) return EndChoice{"\x03", "", "ETX recurs", 80};
  // Another control byte that recurs.
  std::array<std::size_t, 32> counts{};
  for (char c : all)
    if (static_cast<unsigned char>(c) < 32) ++counts[static_cast<unsigned char>(c)];
  std::size_t bestByte = 0, bestCount = 0;
  for (std::size_t b = 1; b < 32; ++b)
    if (b != '\t' && counts[b] > bestCount) {
      bestByte = b;
      bestCount = counts[b];
    }
  if (bestCount >= 2)
    return EndChoice{std::string(1, static_cast<char>(bestByte)), "", "a control byte recurs after every packet",
                     70};
  // A punctuation byte that ends the sample and recurs, such as ">" or "!".
  if (!all.empty()) {
    char last = all.back();
    if (std::ispunct(static_cast<unsigned char>(last)) && CountOf(all, std::string_view(&last, 1)) >= 2)
      return EndChoice{std::string(1, last), "", "the byte that ends the sample recurs", 55};
  }
  return std::nullopt;
}

// --- Configuration of a candidate --------------------------------------------

struct Item {
  std::string name;
  std::string line;  // the item text line, without its CR LF
  uint8_t type = kTypeString;
};

struct Candidate {
  Framing framing;
  std::vector<Item> items;
  std::vector<std::string> filters;  // rule lines
  std::string dateFmt, timeFmt, dateTimeFmt;
  bool trims = false;
  std::vector<SuggestDecision> decisions;
  double score = 0;
};

std::string Field(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += "[7C]";
    else
      out += c;
  }
  return out;
}

std::string ItemLine(std::string_view description, std::string_view name, int parserType, std::string_view type,
                     std::string_view fixpos, std::string_view fixlen, std::string_view enumsep,
                     std::string_view enumpos, std::string_view dflt, std::string_view regexp,
                     std::string_view regexpcnt) {
  const std::string parser = std::to_string(parserType);
  std::string line;
  for (std::string_view f : {description, name, std::string_view(parser), type, fixpos, fixlen, enumsep, enumpos,
                             dflt, regexp, regexpcnt}) {
    line += Field(f);
    line += '|';
  }
  return line;
}

std::unique_ptr<config::TDataSourceCfg> MakeConfig(const Candidate& c) {
  auto cfg = std::make_unique<config::TDataSourceCfg>();
  const Framing& f = c.framing;
  cfg->rbSplitTime_Checked = f.byTime;
  cfg->rbSplitSignCharacters_Checked = !f.byTime;
  cfg->spSplitTimeout_Value = f.timeoutMs;
  cfg->BegSign_Text = f.byTime ? "" : f.start;
  cfg->EndSign_Text = f.byTime ? "" : f.end;
  cfg->CharToDelete_Text = f.charsToDelete;
  cfg->LenSign_Value = f.length;
  cfg->comboChecksum_Text = f.checksum;
  std::string items;
  for (const Item& i : c.items) items += i.line + "\r\n";
  cfg->Param_Hint = items;
  std::string filters;
  for (const std::string& r : c.filters) filters += r + "\r\n";
  cfg->Filters_Hint = filters;
  if (!c.dateFmt.empty()) cfg->FmtDate_Text = c.dateFmt;
  if (!c.timeFmt.empty()) cfg->FmtTime_Text = c.timeFmt;
  if (!c.dateTimeFmt.empty()) cfg->FmtDateTime_Text = c.dateTimeFmt;
  cfg->LeftTrim_Checked = c.trims;
  cfg->RightTrim_Checked = c.trims;
  return cfg;
}

// The pieces up to about `limit` bytes.
std::vector<PreviewPiece> Prefix(const std::vector<PreviewPiece>& pieces, std::size_t limit) {
  std::vector<PreviewPiece> out;
  std::size_t n = 0;
  for (const PreviewPiece& p : pieces) {
    if (n >= limit) break;
    out.push_back(p);
    n += p.bytes.size();
  }
  return out;
}

struct Trial {
  std::size_t failures = 0, accepted = 0, packets = 0;
};

Trial RunTrial(const config::TDataSourceCfg& cfg, const std::vector<PreviewPiece>& pieces) {
  PreviewRun run(cfg, MessageCaptions{}, pieces, 0);
  const std::size_t compileErrors = run.Log().size();
  while (!run.Step(1 << 20)) {
  }
  return {run.Counts().logLines + compileErrors, run.Counts().accepted, run.Counts().packets};
}

// --- Regular expressions -------------------------------------------------------

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) out += '\\';
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    out += c;
  }
  return out;
}

constexpr std::string_view kNumber = "([+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)(?:E[+-]?[0-9]+)?)";
constexpr std::string_view kInteger = "([+-]?[0-9]+)";

// --- Types -------------------------------------------------------------------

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

struct Typing {
  uint8_t type = kTypeString;
  std::string format;  // Date, Time, DateTime
  bool empties = false;
  bool unit = false;
  bool checksum = false;
  std::string unitText;
  uint8_t unitNumberType = kTypeFloat;
  std::string reason;
  int confidence = 50;
};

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
  for (char c : unit)
    if (c == ' ' || IsDigit(c)) return false;
  return unit.size() <= 6;
}

bool IsChecksummed(std::string_view s) {
  return s.size() >= 3 && s[s.size() - 3] == '*' && base::HexDigit(s[s.size() - 2]) >= 0 &&
         base::HexDigit(s[s.size() - 1]) >= 0;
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
    t.reason = "no value in the sample";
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
      t.reason = "no value before the checksum";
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
    t.reason = "only " + *words.begin() + (words.size() > 1 ? " and " + *words.rbegin() : "") + " occur";
    t.confidence = 90;
    return t;
  }
  if (words.size() == 2 && only({"0", "1"})) {
    t.type = kTypeBoolean;
    t.reason = "only 0 and 1 occur";
    t.confidence = 55;
    return t;
  }
  if (words.size() <= 2 && only({"on", "off"})) {
    t.reason = "on and off: Boolean would read \"on\" as false, so text";
    t.confidence = 60;
    return t;
  }
  if (AllOf(present, IsInt32)) {
    t.type = kTypeInteger;
    t.reason = "every value is a whole number";
    t.confidence = 90;
    return t;
  }
  if (AllOf(present, IsInt64)) {
    t.type = kTypeInt64;
    t.reason = "whole numbers beyond 32 bits";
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
    t.reason = std::string("every value reads with the template ") + form.format;
    if (std::string_view(form.shape).find("##:##") != std::string_view::npos)
      t.reason += " (the zone offset is read past, not applied)";
    t.confidence = 85;
    // Month first and day first share a shape; when both read, a day above
    // 12 never decided.
    if (i + 1 < forms.size() && std::string_view(forms[i + 1].shape) == form.shape && DatesRead(forms[i + 1], present)) {
      t.confidence = 50;
      t.reason += " (day and month are 12 or below everywhere: month first is a guess)";
    }
    return t;
  }
  if (std::all_of(present.begin(), present.end(), IsNumberText)) {
    bool comma = std::any_of(present.begin(), present.end(),
                             [](std::string_view v) { return v.find(',') != std::string_view::npos; });
    t.type = kTypeFloat;
    t.reason = comma ? "decimal numbers with a comma" : "decimal numbers";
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
    t.reason = "numbers with the unit " + t.unitText + " stuck to them";
    t.confidence = 80;
    return t;
  }
  t.reason = "text";
  t.confidence = 70;
  return t;
}

// --- Layouts -----------------------------------------------------------------

enum class Via { Delimited, Spaces, Fixed, Keys, Whole, Runs };

// Runs of letters, numbers (with a sign stuck to them) and single marks;
// item n is match n of this expression.
constexpr std::string_view kRunToken = "([A-Z%]+|[+-]?[0-9][0-9.,]*|[^A-Z0-9\\s])";

struct Column {
  std::string name;  // from a header or a key
  Views values;      // one per packet of the kind
  int ordinal = 0;   // Delimited, Spaces: from 1
  int pos = 0, len = 0;  // Fixed
  int span = 1;          // Spaces: tokens the value takes (a date and a time)
  bool quoted = false;   // every value in double quotation marks (left out of values)
  std::string key;
};

struct Layout {
  Via via = Via::Whole;
  char delim = 0;
  char pairSign = '=';  // Keys: between key and value
  bool braces = false;  // Keys: the pairs inside { }, keys in quotation marks
  bool quotes = false;  // Delimited: a delimiter inside quotation marks splits nothing
  std::vector<Column> columns;
  std::optional<std::string> header;  // the header packet's text
  std::string kind;                    // the leading field kept, when kinds mix
  std::size_t kinds = 1;
  std::size_t packets = 0;             // of the kind
  double share = 0;                    // packets of the kind that fit the layout
  std::vector<Typing> typings;
};


// As base::Split, but a separator inside double quotation marks splits
// nothing.
Views SplitOutsideQuotes(std::string_view s, char d) {
  Views out;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (s[i] == d && !quoted) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(s.substr(start));
  return out;
}

Views SplitBlanks(std::string_view s) {
  Views out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

// A value without the double quotation marks around it.
std::string_view Unquote(std::string_view v) {
  v = TrimControls(v);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

bool Quoted(std::string_view v) {
  v = TrimControls(v);
  return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

// Columns whose values all stand in quotation marks are read without them.
void TakeQuotes(Column& c) {
  bool any = false;
  for (std::string_view v : c.values) {
    if (TrimControls(v).empty()) continue;
    if (!Quoted(v)) return;
    any = true;
  }
  if (!any) return;
  c.quoted = true;
  for (std::string_view& v : c.values) v = Unquote(v);
}

// A column caption: begins with a letter (a byte above 127 counts, as in
// umlauts), holds no control byte; units such as "[\xB0C]" may follow.
bool LooksLikeName(std::string_view f) {
  f = Unquote(f);
  auto letter = [](char c) { return IsAlpha(c) || static_cast<unsigned char>(c) >= 128; };
  if (f.empty() || !letter(f[0])) return false;
  for (char c : f)
    if (static_cast<unsigned char>(c) < 32) return false;
  return true;
}

std::size_t Modal(const std::vector<std::size_t>& counts, double& share) {
  std::map<std::size_t, std::size_t> h;
  for (std::size_t c : counts) ++h[c];
  auto best = std::max_element(h.begin(), h.end(), [](auto& a, auto& b) { return a.second < b.second; });
  share = counts.empty() ? 0 : static_cast<double>(best->second) / counts.size();
  return best->first;
}

// Fields of one packet in a token layout.
Views Tokens(std::string_view body, Via via, char delim, bool quotes) {
  if (via == Via::Spaces) return SplitBlanks(body);
  return quotes ? SplitOutsideQuotes(body, delim) : base::Split(body, delim);
}

// Delimited and blank-run layouts: header, kinds, then the columns.
std::optional<Layout> TokenLayout(const Views& bodies, Via via, char delim) {
  if (bodies.empty()) return std::nullopt;
  Layout l;
  l.via = via;
  l.delim = delim;
  std::vector<Views> split;
  split.reserve(bodies.size());
  l.quotes = via == Via::Delimited &&
             std::any_of(bodies.begin(), bodies.end(), [](std::string_view b) { return b.find('"') != b.npos; });
  for (std::string_view b : bodies) split.push_back(Tokens(b, via, delim, l.quotes));
  std::vector<std::size_t> first;  // indexes of the packets used
  for (std::size_t i = 0; i < bodies.size(); ++i) first.push_back(i);
  // A header: the first packet all names, while a later packet has a number
  // in one of those places.
  std::size_t from = 0;
  if (split.size() >= 2 && split[0].size() >= 2 && std::all_of(split[0].begin(), split[0].end(), LooksLikeName)) {
    bool numberBelow = false;
    for (std::size_t c = 0; c < split[0].size() && !numberBelow; ++c)
      for (std::size_t r = 1; r < std::min<std::size_t>(split.size(), 20) && !numberBelow; ++r)
        if (c < split[r].size() && IsDecimal(Unquote(split[r][c]))) numberBelow = true;
    if (numberBelow) {
      l.header = std::string(bodies[0]);
      from = 1;
    }
  }
  std::vector<std::size_t> rows;
  for (std::size_t i = from; i < split.size(); ++i)
    if (!l.header || bodies[i] != *l.header) rows.push_back(i);
  if (rows.empty()) return std::nullopt;
  // Kinds: a leading text field with few values.
  std::map<std::string, std::size_t> leading;
  bool leadingText = true;
  for (std::size_t r : rows) {
    std::string_view f = TrimControls(split[r][0]);
    if (f.empty() || !IsAlpha(f[0]) || f.size() > 12) {
      leadingText = false;
      break;
    }
    ++leading[std::string(f)];
  }
  std::vector<std::size_t> counts;
  for (std::size_t r : rows) counts.push_back(split[r].size());
  double share = 0;
  Modal(counts, share);
  if (leadingText && leading.size() >= 2 && leading.size() <= 8 && leading.size() * 4 <= rows.size()) {
    // Mixed kinds are only kinds when they differ in shape or there are
    // few of them; a status word such as ST / US is a field.
    std::map<std::string, std::size_t> kindCounts;
    for (std::size_t r : rows) kindCounts[std::string(TrimControls(split[r][0]))] = split[r].size();
    std::set<std::size_t> shapes;
    for (std::size_t r : rows) shapes.insert(split[r].size());
    if (shapes.size() > 1 || share < 0.9) {
      auto best = std::max_element(leading.begin(), leading.end(),
                                   [](auto& a, auto& b) { return a.second < b.second; });
      l.kind = best->first;
      l.kinds = leading.size();
      std::vector<std::size_t> kept;
      for (std::size_t r : rows)
        if (TrimControls(split[r][0]) == l.kind) kept.push_back(r);
      rows = kept;
      counts.clear();
      for (std::size_t r : rows) counts.push_back(split[r].size());
    }
  }
  std::size_t n = Modal(counts, share);
  // A delimiter after the last field leaves an empty field in every packet.
  if (via == Via::Delimited && n >= 2 &&
      std::all_of(rows.begin(), rows.end(), [&](std::size_t r) {
        return split[r].size() != n || TrimControls(split[r][n - 1]).empty();
      }))
    --n;
  // Likewise a delimiter before the first ("|a|b|").
  const std::size_t skip = via == Via::Delimited && n >= 3 &&
                                   std::all_of(rows.begin(), rows.end(),
                                               [&](std::size_t r) { return TrimControls(split[r][0]).empty(); })
                               ? 1
                               : 0;
  if (n - skip < 2 && via != Via::Whole) return std::nullopt;
  l.share = share;
  l.packets = rows.size();
  l.columns.resize(n - skip);
  for (std::size_t c = skip; c < n; ++c) {
    Column& col = l.columns[c - skip];
    col.ordinal = static_cast<int>(c + 1);
    if (l.header) {
      Views h = Tokens(*l.header, via, delim, l.quotes);
      if (c < h.size()) col.name = std::string(Unquote(h[c]));
    }
    col.values.reserve(rows.size());
    for (std::size_t r : rows) col.values.push_back(c < split[r].size() ? split[r][c] : std::string_view());
    if (via == Via::Delimited) TakeQuotes(col);
  }
  return l;
}

// key=value pairs separated by one byte.
std::optional<Layout> KeyLayout(const Views& bodies) {
  std::optional<Layout> best;
  for (char pairSign : {'=', ':'})
  for (char sep : {';', ',', '&', '\t', ' ', '|'}) {
    bool braces = true;
    std::size_t fitting = 0;
    std::vector<std::string> order;
    std::set<std::string> seen;
    std::vector<std::map<std::string, std::string_view>> rows;
    for (std::string_view b : bodies) {
      std::map<std::string, std::string_view> pairs;
      bool ok = true;
      // An object of one line: {"t":21.5,"ok":true}.
      b = TrimControls(b);
      const bool object = b.size() >= 2 && b.front() == '{' && b.back() == '}';
      braces = braces && object;
      if (object) b = b.substr(1, b.size() - 2);
      for (std::string_view part : SplitOutsideQuotes(b, sep)) {
        part = TrimControls(part);
        if (part.empty()) continue;
        std::size_t eq = part.find(pairSign);
        if (eq == std::string_view::npos || eq == 0) {
          ok = false;
          break;
        }
        std::string_view key = Unquote(part.substr(0, eq));
        std::string_view value = TrimControls(part.substr(eq + 1));
        // A value holding another pair: the pairs are split elsewhere.
        if (key.empty() || (!IsAlpha(key[0]) && key[0] != '_') ||
            (!Quoted(value) && value.find(pairSign) != std::string_view::npos)) {
          ok = false;
          break;
        }
        for (char c : key)
          if (!(IsAlpha(c) || IsDigit(c) || c == '_' || c == '.')) ok = false;
        if (!ok) break;
        pairs[std::string(key)] = value;
        if (seen.insert(std::string(key)).second) order.push_back(std::string(key));
      }
      if (ok && !pairs.empty()) ++fitting;
      rows.push_back(ok ? pairs : std::map<std::string, std::string_view>{});
    }
    if (bodies.empty() || fitting * 10 < bodies.size() * 8) continue;
    if (order.size() > 64) continue;
    Layout l;
    l.via = Via::Keys;
    l.delim = sep;
    l.pairSign = pairSign;
    l.braces = braces;
    l.share = static_cast<double>(fitting) / bodies.size();
    l.packets = bodies.size();
    for (const std::string& k : order) {
      Column col;
      col.key = k;
      col.name = k;
      for (auto& r : rows) {
        auto it = r.find(k);
        col.values.push_back(it == r.end() ? std::string_view() : it->second);
      }
      TakeQuotes(col);
      l.columns.push_back(std::move(col));
    }
    if (!best || l.share > best->share || (l.share == best->share && l.columns.size() > best->columns.size()))
      best = std::move(l);
  }
  return best;
}

// Fixed-width columns: positions blank in every packet of the usual length
// separate them.
std::optional<Layout> FixedLayout(const Views& bodies) {
  std::vector<std::size_t> lengths;
  for (std::string_view b : bodies) lengths.push_back(b.size());
  double share = 0;
  std::size_t len = Modal(lengths, share);
  if (len < 3 || share < 0.8) return std::nullopt;
  std::vector<bool> blank(len, true);
  Views rows;
  for (std::string_view b : bodies)
    if (b.size() == len) rows.push_back(b);
  for (std::string_view b : rows)
    for (std::size_t i = 0; i < len; ++i)
      if (b[i] != ' ') blank[i] = false;
  Layout l;
  l.via = Via::Fixed;
  l.share = share;
  l.packets = rows.size();
  for (std::size_t i = 0; i < len;) {
    if (blank[i]) {
      ++i;
      continue;
    }
    std::size_t s = i;
    while (i < len && !blank[i]) ++i;
    Column col;
    col.pos = static_cast<int>(s + 1);
    col.len = static_cast<int>(i - s);
    for (std::string_view b : rows) col.values.push_back(b.substr(s, i - s));
    l.columns.push_back(std::move(col));
  }
  if (l.columns.size() < 2) return std::nullopt;
  return l;
}

std::optional<Layout> WholeLayout(const Views& bodies) {
  if (bodies.empty()) return std::nullopt;
  Layout l;
  l.via = Via::Whole;
  l.share = 1;
  Column col;
  col.pos = 1;
  col.values = bodies;
  // A header over one column of typed values.
  if (bodies.size() >= 2 && LooksLikeName(bodies[0]) &&
      InferType(Views(bodies.begin() + 1, bodies.end())).type != kTypeString) {
    l.header = std::string(bodies[0]);
    col.name = std::string(TrimControls(bodies[0]));
    col.values.clear();
    for (std::string_view b : bodies)
      if (b != *l.header) col.values.push_back(b);
  }
  l.packets = col.values.size();
  l.columns.push_back(std::move(col));
  return l;
}

bool SignColumn(const Column& c) {
  return !c.values.empty() && std::all_of(c.values.begin(), c.values.end(), [](std::string_view v) {
    v = TrimControls(v);
    return v == "+" || v == "-";
  });
}

// The runs of one packet, as kRunToken finds them.
Views Runs(std::string_view s) {
  Views out;
  std::size_t i = 0;
  auto letter = [](char c) { return IsAlpha(c) || c == '%'; };
  while (i < s.size()) {
    char c = s[i];
    std::size_t b = i;
    if (static_cast<unsigned char>(c) <= 32) {
      ++i;
      continue;
    }
    if (letter(c)) {
      while (i < s.size() && letter(s[i])) ++i;
    } else if (IsDigit(c) || ((c == '+' || c == '-') && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      ++i;
      while (i < s.size() && (IsDigit(s[i]) || s[i] == '.' || s[i] == ',')) ++i;
    } else {
      ++i;
    }
    out.push_back(s.substr(b, i - b));
  }
  return out;
}

// Packets with their blanks deleted, read as runs.
std::optional<Layout> RunLayout(const Views& compact) {
  std::vector<Views> split;
  std::vector<std::size_t> counts;
  for (std::string_view b : compact) {
    split.push_back(Runs(b));
    counts.push_back(split.back().size());
  }
  double share = 0;
  std::size_t n = Modal(counts, share);
  if (n < 2) return std::nullopt;
  Layout l;
  l.via = Via::Runs;
  l.share = share;
  l.columns.resize(n);
  for (std::size_t c = 0; c < n; ++c) {
    l.columns[c].ordinal = static_cast<int>(c + 1);
    for (const Views& r : split)
      if (r.size() == n) l.columns[c].values.push_back(r[c]);
  }
  l.packets = l.columns[0].values.size();
  return l;
}

// How well a layout explains the packets: fields that fit, typed fields
// counting double.
double Score(Layout& l) {
  double typed = 0;
  l.typings.clear();
  for (Column& c : l.columns) {
    Typing t = InferType(c.values);
    bool numeric = t.type != kTypeString;
    typed += numeric ? 2 : (t.reason == "no value in the sample" ? 0 : 0.5);
    l.typings.push_back(std::move(t));
  }
  // A date and a time one blank apart are one value to a reader.
  if (l.via == Via::Spaces || l.via == Via::Fixed) {
    for (std::size_t i = 0; i + 1 < l.columns.size(); ++i) {
      Column& a = l.columns[i];
      Column& b = l.columns[i + 1];
      if (l.typings[i].type != kTypeDate || l.typings[i + 1].type != kTypeTime) continue;
      if (l.via == Via::Fixed && b.pos != a.pos + a.len + 1) continue;
      Views merged;
      for (std::size_t k = 0; k < a.values.size(); ++k) {
        std::string_view x = a.values[k], y = b.values[k];
        merged.push_back(std::string_view(x.data(), static_cast<std::size_t>(y.data() + y.size() - x.data())));
      }
      Typing t = InferType(merged);
      if (t.type != kTypeDateTime) continue;
      a.values = std::move(merged);
      a.len = b.pos + b.len - a.pos;
      a.span = 2;
      l.typings[i] = std::move(t);
      l.columns.erase(l.columns.begin() + static_cast<std::ptrdiff_t>(i + 1));
      l.typings.erase(l.typings.begin() + static_cast<std::ptrdiff_t>(i + 1));
      typed -= 2;
    }
  }
  // A sign standing apart from the number after it reads wrong.
  for (std::size_t i = 0; i + 1 < l.columns.size(); ++i)
    if (SignColumn(l.columns[i]) && l.typings[i + 1].type != kTypeString) typed -= 3;
  double bonus = l.via == Via::Keys ? 1.5 : 1.0;
  return l.share * l.share * typed * bonus;
}

// Whether any value of the column was seen (the reasons say so otherwise).
bool Seen(const Typing& t) { return t.reason.rfind("no value", 0) != 0; }

// --- Names -------------------------------------------------------------------

std::string ValidName(std::string_view raw) {
  std::string out;
  for (char c : TrimControls(raw)) {
    if (IsAlpha(c) || IsDigit(c) || c == '_')
      out += c;
    else if (!out.empty() && out.back() != '_')
      out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  if (!out.empty() && IsDigit(out[0])) out = "F" + out;
  return out;
}

std::string UnitName(std::string_view unit) {
  std::string u = base::LowerAscii(unit);
  static const std::vector<std::pair<std::vector<std::string>, const char*>> names = {
      {{"kg", "g", "mg", "lb", "lbs", "oz", "t", "ct", "gn"}, "WEIGHT"},
      {{"c", "\xB0" "c", "\xC2\xB0" "c", "f", "\xB0" "f", "k", "degc"}, "TEMP"},
      {{"%", "%rh", "rh"}, "HUM"},
      {{"hpa", "mbar", "bar", "pa", "kpa", "psi"}, "PRESS"},
      {{"v", "mv", "kv"}, "VOLT"},
      {{"a", "ma"}, "CURRENT"},
      {{"w", "kw"}, "POWER"},
      {{"m/s", "km/h", "kmh", "mph", "kn"}, "SPEED"},
      {{"m", "mm", "cm", "km"}, "LENGTH"},
      {{"l", "ml", "m3"}, "VOLUME"},
      {{"hz", "khz"}, "FREQ"},
  };
  for (const auto& [units, name] : names)
    if (std::find(units.begin(), units.end(), u) != units.end()) return name;
  return "";
}

class NameSet {
 public:
  std::string Take(std::string name) {
    if (name.empty()) name = "FIELD";
    std::string candidate = name;
    for (int i = 2; used_.count(base::LowerAscii(candidate)); ++i) candidate = name + "_" + std::to_string(i);
    used_.insert(base::LowerAscii(candidate));
    return candidate;
  }

 private:
  std::set<std::string> used_;
};

// --- Items -------------------------------------------------------------------

// The regular expression that reaches a column's first character, and the
// characters a value of it cannot hold.
std::pair<std::string, std::string> Reach(const Layout& l, const Column& c) {
  std::string d = l.delim == '\t' ? "\\t" : Escape(std::string_view(&l.delim, 1));
  switch (l.via) {
    case Via::Delimited: {
      // A field: quoted pieces and characters other than the delimiter.
      std::string field = l.quotes ? "(?:\"[^\"]*\"|[^" + d + "\"])*" : "[^" + d + "]*";
      return {c.ordinal == 1 ? "^" : "^(?:" + field + d + "){" + std::to_string(c.ordinal - 1) + "}",
              l.quotes ? d + "\"" : d};
    }
    case Via::Spaces:
      return {c.ordinal == 1 ? "^\\s*" : "^\\s*(?:\\S+\\s+){" + std::to_string(c.ordinal - 1) + "}", "\\s"};
    case Via::Keys: {
      std::string sign = Escape(std::string_view(&l.pairSign, 1));
      if (l.braces) return {"(?:^\\s*\\{|" + d + ")\\s*\"" + Escape(c.key) + "\"\\s*" + sign, d + "}"};
      return {"(?:^|" + d + ")\\s*" + Escape(c.key) + "\\s*" + sign, d};
    }
    case Via::Fixed:
    case Via::Whole:
    case Via::Runs:
      return {c.pos <= 1 ? "^" : "^.{" + std::to_string(c.pos - 1) + "}", "\\s"};
  }
  return {"^", "\\s"};
}

// Blanks inside one value: never across the delimiter (a tab is a blank
// too), nor past a fixed column's width.
std::string Blanks(const Layout& l, const Column& c) {
  switch (l.via) {
    case Via::Delimited:
    case Via::Keys: return "[^\\S" + (l.delim == '\t' ? std::string("\\t") : Escape(std::string_view(&l.delim, 1))) + "]*";
    case Via::Spaces: return "";
    case Via::Fixed: return " {0," + std::to_string(std::max(0, c.len - 1)) + "}";
    case Via::Whole:
    case Via::Runs: break;
  }
  return "\\s*";
}

const char* TypeName(uint8_t t) {
  static const char* kNames[] = {"String",  "Memo",  "Bytes",   "Blob",    "Boolean", "Float",
                                 "Smallint", "Word", "Integer", "Date",    "Time",    "DateTime",
                                 "DWord",   "Byte",  "Shortint", "Int64",  "Currency"};
  return t <= 16 ? kNames[t] : "String";
}

void AddItems(const Layout& l, const Column& c, const Typing& t, const std::string& name, NameSet& names,
              std::vector<Item>& items) {
  const std::string type = TypeName(t.type);
  if (l.via == Via::Runs) {
    items.push_back(
        {name, ItemLine("", name, 4, type, "", "", "", "", "NULL", std::string(kRunToken), std::to_string(c.ordinal)),
         t.type});
    return;
  }
  auto [reach, stop] = Reach(l, c);
  const std::string blanks = Blanks(l, c);
  auto regexItem = [&](std::string_view itemName, std::string_view dataType, const std::string& pattern) {
    items.push_back({std::string(itemName), ItemLine("", itemName, 4, dataType, "", "", "", "", "NULL", pattern, "1"),
                     t.type});
  };
  if (t.unit) {
    std::string num = t.unitNumberType == kTypeInteger ? std::string(kInteger) : std::string(kNumber);
    regexItem(name, TypeName(t.unitNumberType), reach + blanks + num);
    std::string unitName = names.Take("UNIT");
    items.push_back({unitName,
                     ItemLine("", unitName, 4, "String", "", "", "", "", "NULL",
                              reach + blanks + "[+-]?[0-9.,]*[0-9]" + (l.via == Via::Spaces ? "" : "[^\\S" + stop + "]*") +
                                  "([^" + stop + "0-9\\s][^" + stop + "\\s]*)",
                              "1"),
                     kTypeString});
    return;
  }
  if (c.quoted) {
    // The text between the quotation marks.
    std::string inner = t.empties && t.type != kTypeString ? "\\s*([^\"\\s][^\"]*)" : "([^\"]*)";
    regexItem(name, type, reach + blanks + "\"" + inner + "\"");
    return;
  }
  const bool direct = !t.checksum && (!t.empties || t.type == kTypeString);
  if (direct && l.via == Via::Delimited && !l.quotes) {
    std::string sep = EncodeByteCodes(std::string_view(&l.delim, 1));
    items.push_back({name, ItemLine("", name, 2, type, "", "", sep, std::to_string(c.ordinal), "", "", ""), t.type});
  } else if (direct && (l.via == Via::Fixed || l.via == Via::Whole) && c.len > 0) {
    items.push_back(
        {name, ItemLine("", name, 1, type, std::to_string(c.pos), std::to_string(c.len), "", "", "", "", ""), t.type});
  } else if (direct && l.via == Via::Whole) {
    items.push_back({name, ItemLine("", name, 4, type, "", "", "", "", "NULL", "^(.*)$", "1"), t.type});
  } else {
    // A value that starts with something other than a blank and runs to the
    // next stop (and before a checksum).
    std::string extra = t.checksum ? "*" : "";
    std::string cls = "[^" + stop + extra + "]";
    std::string first = "[^" + stop + extra + "\\s]";
    std::string pattern = reach + blanks + "(" + first + cls + "*)";
    if (l.via == Via::Spaces && c.span == 2) pattern = reach + "(\\S+\\s+\\S+)";
    if (l.via == Via::Fixed) pattern = reach + " {0," + std::to_string(std::max(0, c.len - 1)) + "}([^\\s*]+)";
    regexItem(name, type, pattern);
  }
  if (t.checksum) {
    std::string ck = names.Take("CHECKSUM");
    items.push_back(
        {ck, ItemLine("", ck, 4, "String", "", "", "", "", "NULL", "\\*([0-9A-F]{2})\\s*$", "1"), kTypeString});
  }
}

std::string ViaText(const Layout& l) {
  switch (l.via) {
    case Via::Delimited:
      if (l.delim == '\t') return "fields separated by tabs";
      return std::string("fields separated by \"") + l.delim + "\"";
    case Via::Spaces: return "fields separated by runs of blanks";
    case Via::Fixed: return "fixed-width columns (blank in every packet between them)";
    case Via::Keys:
      return std::string(l.braces ? "an object of " : "") + "key" + l.pairSign + "value pairs separated by \"" +
             (l.delim == '\t' ? "tab" : std::string(1, l.delim)) + "\"";
    case Via::Whole: return "the whole packet as one value";
    case Via::Runs: return "runs of letters, numbers and marks, the blanks deleted (a sign stands apart from its digits)";
  }
  return "";
}

// Builds the candidate of one layout on top of the framing.
Candidate Build(const Framing& framing, const std::vector<SuggestDecision>& framingDecisions,
                const std::vector<std::string>& framingFilters, Layout& l, bool emptyPackets) {
  Candidate c;
  c.framing = framing;
  c.decisions = framingDecisions;
  c.filters = framingFilters;
  c.score = Score(l);
  c.decisions.push_back({"Layout", ViaText(l) + " (" + std::to_string(l.columns.size()) + " fields, " +
                                       std::to_string(static_cast<int>(l.share * 100 + 0.5)) + " % of the packets fit)",
                         static_cast<int>(40 + 55 * l.share)});
  if (emptyPackets) {
    c.filters.push_back("2||1||.||0");
    c.decisions.push_back({"Filter", "empty packets are ignored", 90});
  }
  if (l.header) {
    c.filters.push_back("1||1||^" + Field(Escape(*l.header)) + "$||0");
    c.decisions.push_back({"Header", "the first packet names the fields; it is filtered out", 80});
  }
  if (!l.kind.empty()) {
    std::string sep = l.via == Via::Spaces ? "\\s" : Escape(std::string_view(&l.delim, 1));
    if (l.delim == '\t') sep = "\\t";
    c.filters.push_back("2||1||^\\s*" + Field(Escape(l.kind)) + sep + "||0");
    c.decisions.push_back({"Packet kind", std::to_string(l.kinds) + " packet kinds mix; only the most frequent, " +
                                              l.kind + ", is parsed (one item set per kind is not proposed)",
                           60});
  }
  NameSet names;
  std::map<uint8_t, std::string> formats;
  bool trims = false;
  for (std::size_t i = 0; i < l.columns.size(); ++i) {
    Column& col = l.columns[i];
    Typing t = l.typings[i];
    // One template per type: a second column with another template is text.
    if (t.type == kTypeDate || t.type == kTypeTime || t.type == kTypeDateTime) {
      auto it = formats.find(t.type);
      if (it == formats.end())
        formats[t.type] = t.format;
      else if (it->second != t.format) {
        t.type = kTypeString;
        t.reason = "a second template for its type; kept as text";
        t.confidence = 40;
      }
    }
    std::string base = ValidName(col.name);
    if (base.empty() && t.type == kTypeDate) base = "DATE";
    if (base.empty() && (t.type == kTypeTime || t.type == kTypeDateTime)) base = "TIME";
    if (base.empty() && t.unit) base = UnitName(t.unitText);
    // A number followed by a column of one unit: named after the unit, and
    // the unit UNIT.
    auto constantUnit = [&](std::size_t k) {
      if (k >= l.columns.size() || l.typings[k].type != kTypeString || l.columns[k].values.empty()) return std::string();
      std::string_view u = TrimControls(l.columns[k].values[0]);
      for (std::string_view v : l.columns[k].values)
        if (TrimControls(v) != u) return std::string();
      return UnitName(u);
    };
    const bool blanks = l.via == Via::Spaces || l.via == Via::Fixed || l.via == Via::Runs;
    auto number = [&](std::size_t k) {
      uint8_t ty = l.typings[k].type;
      return ty == kTypeInteger || ty == kTypeInt64 || ty == kTypeFloat;
    };
    if (base.empty() && blanks && number(i) && !t.unit) base = constantUnit(i + 1);
    if (base.empty() && blanks && i > 0 && number(i - 1) && !l.typings[i - 1].unit &&
        ValidName(l.columns[i - 1].name).empty() && !constantUnit(i).empty())
      base = "UNIT";
    if (base.empty() && i == 0 && t.type == kTypeString && !col.values.empty() && IsAlpha(TrimControls(col.values[0])[0]) &&
        std::all_of(col.values.begin(), col.values.end(),
                    [&](std::string_view v) { return TrimControls(v) == TrimControls(col.values[0]); }))
      base = "KIND";
    if (base.empty()) base = "FIELD" + std::to_string(i + 1);
    std::string name = names.Take(base);
    if (t.type == kTypeString && !t.unit && l.via == Via::Fixed) {
      for (std::string_view v : col.values)
        if (!v.empty() && (v.front() == ' ' || v.back() == ' ')) trims = true;
    }
    AddItems(l, col, t, name, names, c.items);
    std::string why = t.reason;
    if (t.empties && Seen(t)) why += "; some values are empty and give Null";
    if (t.checksum) why += "; a checksum *HH follows";
    c.decisions.push_back({name, std::string(TypeName(t.type)) + ": " + why, t.confidence});
  }
  c.trims = trims;
  if (trims) c.decisions.push_back({"Trims", "text columns are padded with blanks; both trims on", 70});
  if (formats.count(kTypeDate)) c.dateFmt = formats[kTypeDate];
  if (formats.count(kTypeTime)) c.timeFmt = formats[kTypeTime];
  if (formats.count(kTypeDateTime)) c.dateTimeFmt = formats[kTypeDateTime];
  return c;
}

}  // namespace

Suggestion Suggest(std::string_view bytes, const SuggestOptions& options) {
  std::vector<PreviewPiece> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += kPreviewPiece)
    pieces.push_back({0, std::string(bytes.substr(at, kPreviewPiece))});
  return Suggest(pieces, options);
}

Suggestion Suggest(const std::vector<PreviewPiece>& pieces, const SuggestOptions& options) {
  Suggestion s;
  std::string all;
  for (const PreviewPiece& p : pieces) all += p.bytes;
  if (all.empty()) {
    s.why = "the sample is empty";
    return s;
  }
  std::vector<SuggestDecision> decisions;
  Framing framing;
  std::optional<EndChoice> end = ChooseEnd(all);
  std::optional<std::pair<uint32_t, uint32_t>> split = PauseSplit(pieces);
  if (split) {
    // Do the bursts end with the terminator too?  Then the bytes cut.
    bool endsBursts = end.has_value();
    std::string burst;
    std::size_t bursts = 0;
    for (std::size_t i = 0; i <= pieces.size(); ++i) {
      if (i == pieces.size() || (i > 0 && pieces[i].pauseMs >= split->second)) {
        ++bursts;
        if (end && (burst.size() < end->sign.size() || burst.compare(burst.size() - end->sign.size(), end->sign.size(),
                                                                     end->sign) != 0))
          endsBursts = false;
        burst.clear();
      }
      if (i < pieces.size()) burst += pieces[i].bytes;
    }
    if (!endsBursts && bursts >= 2) {
      framing.byTime = true;
      framing.timeoutMs = (split->first + split->second) / 2;
      decisions.push_back({"Split", "no terminator ends every burst; pauses of " + std::to_string(split->second) +
                                        " ms or more separate them, so timeout mode with " +
                                        std::to_string(framing.timeoutMs) + " ms",
                           85});
    }
  }
  if (!framing.byTime) {
    if (!end) {
      s.why = "no recurring terminator and no pauses that separate packets";
      return s;
    }
    framing.end = EncodeByteCodes(end->sign);
    framing.charsToDelete = EncodeByteCodes(end->del);
    decisions.push_back({"End sign", end->reason, end->confidence});
    if (!end->del.empty()) decisions.push_back({"Chars to delete", "CR left before the LF end sign", 80});
  }
  if (all.find('\0') != std::string::npos && end && end->sign != std::string(1, '\0')) {
    framing.charsToDelete += "#00";
    decisions.push_back({"Chars to delete", "NUL padding", 75});
  }
  // The packets this framing cuts, through the real pipeline.
  auto framed = [&](const Framing& f) {
    Candidate c;
    c.framing = f;
    auto cfg = MakeConfig(c);
    auto run = std::make_unique<PreviewRun>(*cfg, MessageCaptions{}, pieces, kAnalysedPackets);
    while (!run->Step(1 << 20)) {
    }
    return run;
  };
  std::unique_ptr<PreviewRun> run = framed(framing);
  // A start sign: one punctuation or control byte that begins most packets.
  if (!framing.byTime) {
    std::map<char, std::size_t> firsts;
    std::size_t nonEmpty = 0;
    for (const PreviewPacket& p : run->Packets()) {
      if (p.text.empty()) continue;
      // Line ends left between frames come before the byte that starts one.
      std::size_t at = p.text.find_first_not_of("\r\n");
      if (at == std::string::npos) continue;
      ++nonEmpty;
      ++firsts[p.text[at]];
    }
    if (nonEmpty >= 2) {
      auto best = std::max_element(firsts.begin(), firsts.end(), [](auto& a, auto& b) { return a.second < b.second; });
      const unsigned char b = static_cast<unsigned char>(best->first);
      bool candidate = b == 2 || (b < 32 && b != '\t') || std::string_view("$:@!>#%*~^").find(best->first) !=
                                                                std::string_view::npos;
      if (candidate && best->second * 10 >= nonEmpty * 7) {
        framing.start = EncodeByteCodes(std::string(1, best->first));
        std::string shown = b < 32 ? framing.start : std::string(1, best->first);
        decisions.push_back({"Start sign",
                             std::to_string(best->second * 100 / nonEmpty) + " % of the packets begin with " + shown +
                                 (best->second < nonEmpty ? "; noise before it is skipped" : ""),
                             best->second == nonEmpty ? 90 : 75});
        run = framed(framing);
      }
    }
  }
  Views bodies;
  bool emptyPackets = false;
  std::set<std::size_t> lengths;
  for (const PreviewPacket& p : run->Packets()) {
    if (TrimControls(p.text).empty()) {
      emptyPackets = true;
      continue;
    }
    bodies.push_back(p.text);
    lengths.insert(p.text.size());
  }
  if (bodies.empty()) {
    s.why = "the framing found no packet with content";
    return s;
  }
  if (lengths.size() == 1 && bodies.size() >= 5 && !emptyPackets && !framing.byTime &&
      run->Counts().packets == bodies.size()) {
    framing.length = static_cast<int>(*lengths.begin() + DecodeByteCodes(framing.start).size() +
                                      DecodeByteCodes(framing.end).size());
    decisions.push_back(
        {"Length", "every packet has " + std::to_string(framing.length) + " characters with its signs", 70});
  }

  // Checksums the packets carry and that verify: the packet check drops the
  // damaged ones.  NMEA's "*hh", and Modbus ASCII's LRC over hex pairs.
  std::vector<std::string> filters;
  std::size_t nmea = 0, lrc = 0, hexPairs = 0;
  for (std::string_view b : bodies) {
    std::string_view t = TrimControls(b);
    nmea += IsChecksummed(t) && VerifyChecksum(ChecksumKind::NMEA, t).ok ? 1 : 0;
    const bool pairs = t.size() >= 4 && t.size() % 2 == 0 &&
                       std::all_of(t.begin(), t.end(), [](char c) { return base::HexDigit(c) >= 0; });
    hexPairs += pairs ? 1 : 0;
    lrc += pairs && VerifyChecksum(ChecksumKind::LRC, t).ok ? 1 : 0;
  }
  if (nmea * 10 >= bodies.size() * 8) {
    framing.checksum = config::PacketChecksum::NMEA;
    decisions.push_back({"Checksum", "the NMEA checksum verifies on " + std::to_string(nmea) + " of " +
                                         std::to_string(bodies.size()) + " packets; the others are dropped",
                         nmea == bodies.size() ? 90 : 80});
  } else if (lrc * 10 >= bodies.size() * 8 && hexPairs == lrc) {
    framing.checksum = config::PacketChecksum::LRC;
    decisions.push_back({"Checksum", "the last hex pair is the LRC of the others on " + std::to_string(lrc) + " of " +
                                         std::to_string(bodies.size()) + " packets; the others are dropped",
                         lrc == bodies.size() ? 85 : 75});
  }
  if (framing.checksum != config::PacketChecksum::None) {
    Views kept;
    for (std::string_view b : bodies)
      if (VerifyChecksum(framing.checksum == config::PacketChecksum::NMEA ? ChecksumKind::NMEA : ChecksumKind::LRC,
                         TrimControls(b))
              .ok)
        kept.push_back(b);
    bodies = kept;
  }
  // Sentences with a checksum that does not verify (or another): the ones
  // without it (cut short by noise) are ignored.
  std::size_t checksummed = 0;
  for (std::string_view b : bodies) checksummed += IsChecksummed(TrimControls(b)) ? 1 : 0;
  if (framing.checksum == config::PacketChecksum::None && checksummed * 10 >= bodies.size() * 8 &&
      checksummed < bodies.size()) {
    filters.push_back("2||1||\\*[0-9A-F]{2}\\s*$||0");
    decisions.push_back({"Filter", std::to_string(bodies.size() - checksummed) +
                                       " packets lack the checksum *HH the others end with; they are ignored",
                         75});
    Views kept;
    for (std::string_view b : bodies)
      if (IsChecksummed(TrimControls(b))) kept.push_back(b);
    bodies = kept;
  }
  // Layout candidates.
  std::vector<Layout> layouts;
  if (auto l = KeyLayout(bodies)) layouts.push_back(std::move(*l));
  // Semicolons first: on a tie they win, as a comma may be a decimal mark.
  for (char d : {';', ',', '\t', '|'})
    if (auto l = TokenLayout(bodies, Via::Delimited, d)) layouts.push_back(std::move(*l));
  if (auto l = TokenLayout(bodies, Via::Spaces, ' ')) layouts.push_back(std::move(*l));
  if (auto l = FixedLayout(bodies)) layouts.push_back(std::move(*l));
  if (auto l = WholeLayout(bodies)) layouts.push_back(std::move(*l));
  std::vector<Candidate> candidates;
  for (Layout& l : layouts) candidates.push_back(Build(framing, decisions, filters, l, emptyPackets));
  // A sign apart from its digits ("+    12.5"): with the blanks deleted the
  // number keeps its sign.
  std::vector<std::string> compacted;
  for (Layout& l : layouts) {
    if (l.via != Via::Spaces && l.via != Via::Fixed) continue;
    bool apart = false;
    for (std::size_t i = 0; i + 1 < l.columns.size(); ++i)
      apart = apart || (SignColumn(l.columns[i]) && IsNumberText(TrimControls(l.columns[i + 1].values[0])));
    if (!apart) continue;
    compacted.reserve(bodies.size());
    for (std::string_view b : bodies) {
      std::string c;
      for (char ch : b)
        if (ch != ' ') c += ch;
      compacted.push_back(std::move(c));
    }
    Views compact(compacted.begin(), compacted.end());
    if (auto runs = RunLayout(compact)) {
      Framing f = framing;
      f.charsToDelete += "#20";
      f.length = 0;
      std::vector<SuggestDecision> d;
      for (const SuggestDecision& x : decisions)
        if (x.topic != "Length") d.push_back(x);
      d.push_back({"Chars to delete", "blanks: a sign stands apart from its digits", 65});
      candidates.push_back(Build(f, d, filters, *runs, emptyPackets));
    }
    break;
  }
  // Thousands grouped by points before a decimal comma ("1.234,5"): with the
  // points deleted the numbers read, when no other field holds a point.
  std::vector<std::string> undotted;
  for (Layout& l : layouts) {
    if (l.via != Via::Delimited || l.delim == '.' || l.delim == ',') continue;
    std::size_t grouped = 0;
    bool otherPoints = false;
    for (const Column& c : l.columns) {
      bool every = true, any = false;
      for (std::string_view v : c.values) {
        v = TrimControls(v);
        if (v.empty()) continue;
        if (!Grouped(v)) every = false;
        any = any || v.find('.') != std::string_view::npos;
      }
      if (every && any)
        ++grouped;
      else if (any)
        otherPoints = true;
    }
    if (grouped == 0 || otherPoints) continue;
    undotted.reserve(bodies.size());
    for (std::string_view b : bodies) {
      std::string c;
      for (char ch : b)
        if (ch != '.') c += ch;
      undotted.push_back(std::move(c));
    }
    if (auto plain = TokenLayout(Views(undotted.begin(), undotted.end()), Via::Delimited, l.delim)) {
      Framing f = framing;
      f.charsToDelete += ".";
      f.length = 0;
      std::vector<SuggestDecision> d;
      for (const SuggestDecision& x : decisions)
        if (x.topic != "Length") d.push_back(x);
      d.push_back({"Chars to delete", "\".\" groups thousands before a decimal comma (no other field holds one)", 65});
      candidates.push_back(Build(f, d, filters, *plain, emptyPackets));
    }
    break;
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  // The best few by score go through the pipeline; no failure first.
  const std::vector<PreviewPiece> trialPieces = Prefix(pieces, kTrialBytes);
  std::size_t best = 0;
  Trial bestTrial;
  bool have = false;
  for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) {
    if (i > 0 && candidates[i].score < candidates[0].score * 0.5) break;
    Trial t = RunTrial(*MakeConfig(candidates[i]), trialPieces);
    if (!have || t.failures < bestTrial.failures) {
      best = i;
      bestTrial = t;
      have = true;
    }
  }
  Candidate chosen = std::move(candidates[best]);
  // Still failing: items are made text one by one while that helps.
  if (bestTrial.failures > 0) {
    // By index: a kept trial replaces `chosen` and its items.
    for (std::size_t i = 0; i < chosen.items.size() && bestTrial.failures > 0; ++i) {
      if (chosen.items[i].type == kTypeString) continue;
      const std::string name = chosen.items[i].name;
      Candidate trial = chosen;
      for (Item& ti : trial.items)
        if (ti.name == name) {
          std::string from = std::string("|") + TypeName(ti.type) + "|";
          std::size_t at = ti.line.find(from);
          if (at != std::string::npos) ti.line.replace(at, from.size(), "|String|");
          ti.type = kTypeString;
        }
      Trial t = RunTrial(*MakeConfig(trial), trialPieces);
      if (t.failures < bestTrial.failures) {
        chosen = std::move(trial);
        bestTrial = t;
        chosen.decisions.push_back({name, "String: the pipeline could not convert every value", 40});
      }
    }
  }
  s.config = MakeConfig(chosen);
  s.decisions = std::move(chosen.decisions);
  PreviewRun final(*s.config, MessageCaptions{}, pieces, options.keepPackets);
  const std::size_t compileErrors = final.Log().size();
  while (!final.Step(1 << 20)) {
  }
  s.packets = final.Packets();
  s.counts = final.Counts();
  s.counts.logLines += compileErrors;
  s.found = s.counts.accepted > 0;
  if (!s.found) s.why = "the proposal gives no row on the sample";
  return s;
}

std::string SuggestionIni(const Suggestion& s) {
  std::string out = "; Settings proposed from a sample\r\n";
  for (const SuggestDecision& d : s.decisions)
    out += "; " + d.topic + ": " + d.reason + " (" + std::to_string(d.confidence) + " %)\r\n";
  out += "; rows: " + std::to_string(s.counts.accepted) + " of " + std::to_string(s.counts.packets) +
         " packets, conversion failures: " + std::to_string(s.counts.logLines) + "\r\n";
  if (!s.config) return out;
  const config::TDataSourceCfg& c = *s.config;
  auto text = [&](const char* key, const std::string& v) {
    out += key;
    out += '=';
    out += config::EncodeSettingText(v);
    out += "\r\n";
  };
  auto flag = [&](const char* key, bool v) { text(key, v ? "True" : "False"); };
  auto number = [&](const char* key, double v) { text(key, config::FloatToText(v, '.')); };
  out += "[Common]\r\n";
  flag("Split by sign characters", c.rbSplitSignCharacters_Checked);
  flag("Split by timeout", c.rbSplitTime_Checked);
  number("Split timeout", c.spSplitTimeout_Value);
  text("Start string", c.BegSign_Text);
  flag("Start string RE", c.chkBegSignRE_Checked);
  text("End string", c.EndSign_Text);
  flag("End string RE", c.chkEndSignRE_Checked);
  text("Chars to delete", c.CharToDelete_Text);
  number("String length", c.LenSign_Value);
  text("Checksum", config::PacketChecksumNames()[static_cast<std::size_t>(c.comboChecksum_Text)]);
  flag("Parse full packet", c.chkParseFull_Checked);
  flag("Left trim", c.LeftTrim_Checked);
  flag("Right trim", c.RightTrim_Checked);
  text("Date format", c.FmtDate_Text);
  text("Time format", c.FmtTime_Text);
  text("Date and time format", c.FmtDateTime_Text);
  number("Locale ID", c.spLocaleID_Value);
  text("Filter", c.Filters_Hint);
  text("Parser config", c.Param_Hint);
  return out;
}

}  // namespace vorlane::parser
