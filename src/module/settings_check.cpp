/*
 * Checks an INI file in two ways: as text, for sections, keys and values the module would ignore
 * or read differently, and as loaded settings, put through the same compilers for signs, items and
 * filter rules. CheckIniSettings first builds the table of known keys from the property map, scans
 * the file into lines and compares the two. It then loads the file through SettingsStore and uses
 * lineOf to lead each later finding back to a line. Findings gather in one list that is sorted by
 * line at the end. RunCheckSettingsCommand wraps this for the host and turns the list into text.
 */
#include "module/settings_check.h"

#include "module/sample_check.h"
#include <algorithm>
#include <cstdio>
#include <functional>

#include "base/text.h"
#include "config/cfg_options.h"
#include "config/settings_store.h"
#include "parser/checksum.h"
#include "parser/apply_config.h"
#include "parser/date_template.h"
#include "parser/filters.h"
#include "parser/item_extraction.h"
#include "parser/regex.h"
#include "platform/locale.h"
#include "platform/registry.h"
#include "plugin/module_base.h"
#include "sdk/parser_items.h"
#include "sdk/params_list.h"

namespace vorlane::module {

namespace {

// A key or a section header with its line, counted from 1. For a header, key and value stay empty.
struct IniLine {
  int line = 0;
  std::string section, key, value;
};

// One key the module reads: where it stands in the file, which property it fills and the kind that
// decides how its value is checked.
struct KnownKey {
  std::string section, key, propertyPath;
  config::TypeKind kind = config::TypeKind::Unknown;
  const config::PropertyInfo* info = nullptr;
};

// The file's keys with their lines, and its sections with the line of their
// header, as the INI medium classifies lines.
void Scan(std::string_view text, std::vector<IniLine>& keys, std::vector<IniLine>& sections) {
  // The mark is removed first; otherwise a header on the first line would not begin with "[" and
  // its section would be missed.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string section;
  bool inSection = false;
  int number = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t eol = text.find('\n', pos);
    std::string_view line = base::Trim(text.substr(pos, eol == std::string_view::npos ? eol : eol - pos));
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    ++number;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = std::string(base::Trim(line.substr(1, line.size() - 2)));
      inSection = true;
      sections.push_back({number, section, {}, {}});
      continue;
    }
    std::size_t eq = line.find('=');
    // Lines without "=" and keys above the first header are dropped without a finding. The split
    // is at the first "=", so a value may hold more of them.
    if (eq == std::string_view::npos || !inSection) continue;
    keys.push_back({number, section, std::string(base::Trim(line.substr(0, eq))), std::string(base::Trim(line.substr(eq + 1)))});
  }
}

// Edit distance without regard to ASCII case: the least number of inserted, deleted or replaced
// characters. One row of the table is kept and overwritten for each character of a. "Prot" against
// "Port" gives 2, since a swap counts as two replacements.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saves the value from the row above before it is overwritten; it becomes the diagonal of
      // the next column.
      std::size_t up = row[j];
      bool same = base::LowerAscii(a[i - 1]) == base::LowerAscii(b[j - 1]);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The nearest of the names, when it is near enough to be a misspelling.
std::string Nearest(std::string_view name, const std::vector<std::string>& names) {
  std::string best;
  std::size_t bestDistance = SIZE_MAX;
  for (const std::string& n : names) {
    std::size_t d = Distance(name, n);
    // The strict comparison lets the first of several equally near names win.
    if (d < bestDistance) bestDistance = d, best = n;
  }
  // Allows two edits, or a quarter of the length for long names: 8 characters allow 2, 12 allow 3.
  // With an empty list the distance stays at SIZE_MAX and the result is empty.
  return bestDistance <= std::max<std::size_t>(2, name.size() / 4) ? best : std::string();
}

// A number the INI medium reads as 0 only when it is written as one.
bool WrittenAsZero(std::string_view v) {
  // At least one 0 is required, so "0", "-0.0" and "0x0" pass, while an empty value or a lone "-"
  // does not.
  bool digit = false;
  for (char c : v) {
    if (c == '0') digit = true;
    else if (std::string_view("+-.,xX$eE").find(c) == std::string_view::npos) return false;
  }
  return digit;
}

// Splits at CR LF, a lone CR or a lone LF. Blank lines at the end are removed but those inside are
// kept, because callers number items and rules by their index here.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    // Steps over the LF of a CR LF pair, which would otherwise add an empty line and shift the
    // numbers after it.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  while (!out.empty() && base::Trim(out.back()).empty()) out.pop_back();
  return out;
}

// 40 characters stay whole; 41 become 37 and "...", which is 40 again.
std::string Short(std::string_view s) {
  return s.size() <= 40 ? std::string(s) : std::string(s.substr(0, 37)) + "...";
}

// The trailer takes 0 to 4 bytes, and a checksum placed in it needs its
// value's bytes there: otherwise every packet is dropped.
template <class Add>
void CheckTrailer(const config::DataSourceSettings& cfg, int lengthLine, int placeLine, Add add) {
  const int32_t written = config::WholeNumber(cfg.spTrailerLen_Value);
  // The later tests use the clamped length, since that is the one in force: a written 6 with a
  // limit of 4 is reported and then counts as 4.
  const int32_t used = std::clamp<int32_t>(written, 0, parser::kMaxTrailerBytes);
  if (written != used)
    add(lengthLine, "\"Trailer length\" is " + std::to_string(written) + "; the module takes 0 to " +
                        std::to_string(parser::kMaxTrailerBytes) + " and uses " + std::to_string(used));
  if (cfg.comboChecksumPlace_Text != config::ChecksumPlace::Trailer) return;
  const std::size_t need = parser::TrailerValueBytes(cfg.comboChecksum_Text);
  // A checksum that needs no trailer bytes cannot lack room there.
  if (need == 0) return;
  const std::string kind(parser::ChecksumName(cfg.comboChecksum_Text));
  // Tested before the length, because with a timeout split there is no trailer and its length no
  // longer matters.
  if (cfg.rbSplitTime_Checked)
    add(placeLine, "the " + kind + " checksum sits in the trailer, but packets split by timeout have none: every "
                   "packet is dropped");
  else if (static_cast<std::size_t>(used) < need)
    add(placeLine, "the " + kind + " checksum sits in the trailer, which holds " + std::to_string(used) +
                       " bytes; its value takes " + std::to_string(need) + ": every packet is dropped");
}

// The text of line n (from 1).
std::string_view LineAt(std::string_view text, int n) {
  // When no line break is left, npos + 1 wraps to 0 and nothing is removed, so a number past the
  // end gives the last line instead of failing.
  for (; n > 1; --n) text.remove_prefix(std::min(text.size(), text.find('\n') + 1));
  return text.substr(0, text.find_first_of("\r\n"));
}

// The first line with a byte beyond ASCII when the file has no UTF-8 mark
// and all its bytes are well-formed UTF-8 (Windows-1252 text hardly ever
// is); 0 otherwise.
int UnmarkedUtf8Line(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return 0;
  int first = 0, line = 1;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') ++line;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The number of bytes that must follow this lead byte: C3 A9 takes one, E2 82 AC two. A
    // continuation byte in lead position gives 0 and ends the check.
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : 0;
    // A sequence cut off by the end of the text counts as malformed, and one malformed sequence
    // decides against UTF-8 for the whole file.
    if (n == 0 || i + n >= text.size()) return 0;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    // Only the first line is kept, but the scan goes on, since a later malformed sequence still
    // turns the result into 0.
    if (!first) first = line;
    i += n + 1;
  }
  return first;
}

// Fifteen significant digits without trailing zeros, so limits read as people write them: 5 gives
// "5" and 0.1 gives "0.1".
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// A number outside the range the table gives it (the dialog's limits).
void CheckRange(const KnownKey& k, const IniLine& l, double value, const std::function<void(int, std::string)>& add) {
  // The facts table names members with an underscore where the path has a dot:
  // "spTrailerLen.Value" becomes "spTrailerLen_Value".
  std::string member = k.propertyPath;
  for (char& c : member)
    if (c == '.') c = '_';
  const config::SettingFacts* f = nullptr;
  for (const config::SettingFacts& facts : config::DataSourceSettingFacts())
    if (facts.member == member) f = &facts;
  // Both limits belong to the allowed range. A setting without facts or without limits gives no
  // finding.
  if (!f || !f->range.limited || (value >= f->range.min && value <= f->range.max)) return;
  add(l.line, "\"" + l.key + "=" + l.value + "\" is outside " + Number(f->range.min) + " to " + Number(f->range.max) +
                  ", the values the dialog allows");
}

// The fields of an item line as written, "[7C]" not yet a bar.
std::vector<std::string> RawFields(std::string_view line) {
  // Empty fields between bars are kept, but a bar at the end opens no further field: "a||b" has
  // three fields, "a|b|" has two.
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t bar; (bar = line.find('|', start)) != std::string_view::npos; start = bar + 1)
    out.emplace_back(line.substr(start, bar - start));
  if (start < line.size()) out.emplace_back(line.substr(start));
  return out;
}

// What makes a compiled item give no value, or another than meant.
void CheckItem(const parser::ItemRule& item, std::string_view line, const std::string& where, int at,
               const std::function<void(int, std::string)>& add) {
  std::vector<std::string> raw = RawFields(line);
  // Short lines are filled up with empty fields so that raw[4], raw[5] and raw[10], which are
  // fields 5, 6 and 11, can be read without a bounds test.
  raw.resize(std::max<std::size_t>(raw.size(), 11));
  if (item.ParserType == parser::kParserFixedPosition) {
    if (item.Position < 1)
      add(at, where + ": fixed position \"" + raw[4] + "\" counts from 1 (the first character); the item reads from the first character");
    // The written field is looked at beside the compiled number, so a leading "-" is reported
    // whatever Length became.
    if (item.Length < 1 || base::Trim(raw[5]).substr(0, 1) == "-")
      add(at, where + ": fixed length \"" + raw[5] + "\" takes no character; the item's text is always empty");
  }
  // A pattern that did not compile is left out here, because CheckIniSettings has already reported
  // it and its groups would mean nothing.
  if (item.ParserType == parser::kParserRegularExpression && item.CompiledPattern.IsCompiled()) {
    if (item.CompiledPattern.CaptureCount() == 0)
      add(at, where + ": the regular expression \"" + Short(item.Pattern) +
                  "\" has no group; the item's value is group 1 of the match, so it never gets one (write the value's part in parentheses)");
    if (item.Position < 1)
      add(at, where + ": match \"" + raw[10] + "\" (field 11) counts from 1; the item never gets a value");
  }
}

// A date or time template: where reading stops, and what an unquoted "/" or
// ":" means under the configured locale.
void CheckTemplate(const char* what, const std::string& format, uint32_t localeId, int at,
                   const std::function<void(int, std::string)>& add) {
  parser::TemplateInspection t = parser::InspectDateTemplate(format);
  const platform::LocaleData locale = platform::ReadLocaleData(localeId);
  for (const auto& [column, c] : t.separators) {
    const std::string& means = c == '/' ? locale.dateSeparator : locale.timeSeparator;
    // No finding when the locale's separator is the character itself: "/" passes under a locale
    // that writes dates with "/", and is reported under one that uses ".".
    if (means == std::string(1, c)) continue;
    add(at, std::string("the ") + what + " \"" + format + "\": the unquoted \"" + c + "\" at column " + std::to_string(column) +
                " reads the " + (c == '/' ? "date" : "time") + " separator of Locale ID " + std::to_string(localeId) + ", \"" +
                means + "\"; write \"\"" + c + "\"\" (in double quotes) for the character itself");
  }
  // Column 0 stands for a template without a stop.
  if (t.stopColumn)
    add(at, std::string("the ") + what + " \"" + format + "\" reads no further than column " + std::to_string(t.stopColumn) +
                ": \"" + t.stopChar + "\" is no template letter");
}

}  // namespace

// iniText and iniPath must be the same file: line numbers come from the text, while the settings
// are loaded through the path. summary may be null and is written only when a sample is given.
std::vector<SettingsFinding> CheckIniSettings(std::string_view iniText, std::string_view prefix,
                                              const std::string& iniPath, std::string_view sample,
                                              std::string* summary) {
  std::vector<SettingsFinding> out;
  std::function<void(int, std::string)> add = [&](int line, std::string text) { out.push_back({line, std::move(text)}); };

  // Serves two purposes: property paths are resolved against it, and its values name what is kept
  // when an enumeration value is wrong.
  config::DataSourceSettings defaults;
  std::vector<KnownKey> known;
  for (const std::string& text : config::DataSourcePropertyMap()) {
    config::MapLine m = config::ParseMapLine(text);
    if (!m.process) continue;
    config::ResolvedProperty r = config::ResolvePropertyPath(&defaults, m.propertyPath);
    known.push_back({config::IniSectionName(prefix, m.subPath), m.valueName, m.propertyPath, r.kind, r.info});
  }
  std::vector<std::string> knownSections;
  // Gathers each section once, ignoring case and in map order; the message for a file without a
  // known section quotes the first and the last.
  for (const KnownKey& k : known)
    if (std::none_of(knownSections.begin(), knownSections.end(), [&](const std::string& s) { return base::SameText(s, k.section); }))
      knownSections.push_back(k.section);
  auto isKnownSection = [&](std::string_view s) {
    return std::any_of(knownSections.begin(), knownSections.end(), [&](const std::string& k) { return base::SameText(k, s); });
  };

  std::vector<IniLine> keys, sections;
  Scan(iniText, keys, sections);

  if (int line = UnmarkedUtf8Line(iniText))
    add(line, "the file has no UTF-8 mark, so the module reads it as ANSI (Windows-1252), but its bytes are UTF-8: "
              "names such as \"" + Short(std::string(base::Trim(LineAt(iniText, line)))) +
              "\" come out wrong; save it as UTF-8 with a byte-order mark (BOM)");

  // Sections.
  bool anyKnown = false;
  std::vector<std::string> otherPrefixes;
  // Known sections pass. The others are sorted into those of this prefix, which are reported, and
  // settings under another prefix, which are remembered as a hint in case no known section turns
  // up.
  for (const IniLine& s : sections) {
    if (isKnownSection(s.section)) {
      anyKnown = true;
      continue;
    }
    // The last dot divides prefix from name, so a prefix may hold dots itself: "A.B.Common" gives
    // head "A.B" and tail "Common".
    std::size_t dot = s.section.rfind('.');
    std::string tail = dot == std::string::npos ? s.section : s.section.substr(dot + 1);
    std::string head = dot == std::string::npos ? std::string() : s.section.substr(0, dot);
    // A section of another prefix belongs to another user of the file.
    bool ours = prefix.empty() ? dot == std::string::npos
                               : base::SameText(head, prefix) || base::SameText(s.section, prefix);
    bool settingsOfAnotherPrefix = false;
    for (const char* name : {"Common", "Translation"})
      if (base::SameText(tail, name) && !base::SameText(head, prefix)) settingsOfAnotherPrefix = true;
    if (settingsOfAnotherPrefix && std::find(otherPrefixes.begin(), otherPrefixes.end(), head) == otherPrefixes.end())
      otherPrefixes.push_back(head);
    // With prefix "A", a misspelt [A.Comon] is reported and [B.Comon] is left alone.
    if (!ours) continue;
    std::string near = Nearest(s.section, knownSections);
    add(s.line, "section [" + s.section + "] is not read by the module" + (near.empty() ? "" : "; did you mean [" + near + "]?"));
  }
  if (!anyKnown) {
    std::string text = prefix.empty() ? std::string("no section [Common] or [Translation]")
                                      : "the section prefix \"" + std::string(prefix) + "\" matches no section ([" +
                                            knownSections.front() + "] or [" + knownSections.back() + "])";
    text += "; the module uses its defaults";
    if (!otherPrefixes.empty()) {
      text += " (the file has settings for";
      for (std::size_t i = 0; i < otherPrefixes.size(); ++i)
        text += (i ? ", " : " ") + (otherPrefixes[i].empty() ? std::string("no prefix") : "prefix \"" + otherPrefixes[i] + "\"");
      text += ")";
    }
    add(0, text);
  }

  // Keys and their values.
  std::vector<const IniLine*> seen;
  // Gives the first line that holds the key, the same one the duplicate message names as read, or
  // 0 when the file lacks it. Later findings about loaded values use it to point into the file.
  auto lineOf = [&](std::string_view propertyPath) {
    for (const KnownKey& k : known)
      if (k.propertyPath == propertyPath)
        for (const IniLine& l : keys)
          if (base::SameText(l.section, k.section) && base::SameText(l.key, k.key)) return l.line;
    return 0;
  };
  for (const IniLine& l : keys) {
    // Keys of an unknown section are passed over: their section has had its own finding where it
    // belongs to this prefix.
    if (!isKnownSection(l.section)) continue;
    const KnownKey* k = nullptr;
    for (const KnownKey& c : known)
      if (base::SameText(c.section, l.section) && base::SameText(c.key, l.key)) k = &c;
    if (!k) {
      std::vector<std::string> here, elsewhere;
      for (const KnownKey& c : known) (base::SameText(c.section, l.section) ? here : elsewhere).push_back(c.key);
      std::string text = "unknown key \"" + l.key + "\" in [" + l.section + "]";
      std::string near = Nearest(l.key, here);
      // A near name in the same section comes first. Only without one is the exact key looked up
      // in the other sections.
      if (!near.empty()) {
        text += "; did you mean \"" + near + "\"?";
      } else {
        for (const KnownKey& c : known)
          if (!base::SameText(c.section, l.section) && base::SameText(c.key, l.key)) text += "; it belongs in [" + c.section + "]";
      }
      add(l.line, text);
      continue;
    }
    bool duplicate = false;
    for (const IniLine* s : seen)
      if (base::SameText(s->section, l.section) && base::SameText(s->key, l.key)) {
        add(l.line, "\"" + l.key + "\" is given again; the module reads the first one, line " + std::to_string(s->line));
        duplicate = true;
      }
    if (duplicate) continue;
    seen.push_back(&l);
    const std::string& v = l.value;
    switch (k->kind) {
      case config::TypeKind::Integer:
        // The parser gives 0 for a written zero and for unreadable text alike, and WrittenAsZero
        // tells them apart: "abc" is reported here, while "0" goes on to the range check.
        if (config::ParseIniInteger(v) == 0 && !WrittenAsZero(v))
          add(l.line, "\"" + l.key + "=" + v + "\" is not a whole number; the module uses 0");
        else
          CheckRange(*k, l, config::ParseIniInteger(v), add);
        break;
      case config::TypeKind::Float:
        if (config::ParseIniFloat(v) == 0 && !WrittenAsZero(v))
          add(l.line, "\"" + l.key + "=" + v + "\" is not a number; the module uses 0");
        else
          CheckRange(*k, l, config::ParseIniFloat(v), add);
        break;
      case config::TypeKind::Enumeration: {
        // An empty value gives no finding, and without property info there are no names to compare
        // with.
        if (v.empty() || !k->info) break;
        const auto& names = k->info->enumNames;
        if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return base::SameText(n, v); })) break;
        std::string choices;
        for (const std::string& n : names) choices += (choices.empty() ? "" : " or ") + n;
        // The default's ordinal is turned into the name shown as kept; an ordinal outside the
        // names leaves that part of the message empty.
        int64_t ordinal = k->info->getOrdinal ? k->info->getOrdinal(defaults) : 0;
        std::string keeps = ordinal >= 0 && static_cast<std::size_t>(ordinal) < names.size() ? names[static_cast<std::size_t>(ordinal)] : "";
        add(l.line, "\"" + l.key + "=" + v + "\" is not " + choices + "; the module keeps " + keeps);
        break;
      }
      case config::TypeKind::String:
      case config::TypeKind::LString:
      case config::TypeKind::WString:
      case config::TypeKind::Class: {
        // "+" stands for a blank; a run of them at either end is how
        // blanks there are stored, one inside the text is a mistake.
        std::size_t first = v.find_first_not_of('+'), last = v.find_last_not_of('+');
        // An empty value, or one made of plus signs alone, has no inside to check.
        if (first == std::string::npos) break;
        std::size_t plus = v.find('+', first);
        // The plus must lie before the last other character: "++a+b+" is reported at column 4,
        // while "a+" passes because its plus stands at the end.
        if (plus != std::string::npos && plus < last)
          add(l.line, "\"" + l.key + "\": the \"+\" at column " + std::to_string(plus + 1) +
                          " of the value reads as a blank; write %2B for a plus sign");
        break;
      }
      default:
        break;
    }
  }

  // The values as the module loads them, through its compilers.
  config::DataSourceSettings cfg;
  config::SettingsStore store;
  store.INIFile = iniPath;
  store.INIFileSectionPrefix = std::string(prefix);
  store.Components = config::DataSourcePropertyMap();
  store.ReadProperties(&cfg);
  // A sign is compiled only when its regular expression option is on; plain text cannot fail to
  // compile.
  auto sign = [&](const char* what, const std::string& text, bool pattern, const char* path) {
    if (!pattern || text.empty()) return;
    parser::Regex re(text, parser::kRegexParsing);
    if (!re.IsCompiled()) add(lineOf(path), std::string(what) + " \"" + Short(text) + "\" does not compile: " + re.Error());
  };
  sign("the start sign", cfg.BegSign_Text, cfg.chkBegSignRE_Checked, "BegSign.Text");
  sign("the end sign", cfg.EndSign_Text, cfg.chkEndSignRE_Checked, "EndSign.Text");
  CheckTrailer(cfg, lineOf("spTrailerLen.Value"), lineOf("comboChecksumPlace.Text"), add);
  for (const parser::SettingFault& f : parser::SettingFaults(cfg)) add(lineOf(f.propertyPath), f.text);

  int itemsLine = lineOf("Param.Hint");
  // Marks the data types that some compiled item uses, so a faulty template that no item reads
  // with gives no finding.
  bool usesType[256] = {};
  std::vector<std::string> itemLines = Lines(cfg.Param_Hint);
  for (std::size_t i = 0; i < itemLines.size(); ++i) {
    const std::string& text = itemLines[i];
    // Skipped lines still count: after a blank second line the next item is "item 3".
    if (base::Trim(text).empty()) continue;
    std::string where = "item " + std::to_string(i + 1);
    auto item = parser::CompileItemLine(text);
    if (!item) {
      // Fields end at each "|"; one that ends the line opens none.
      std::size_t fields = static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')) + (text.back() == '|' ? 0 : 1);
      // Field 3 is the text between the second and third bar: "a|b|2|c" gives "2". Without a third
      // bar the rest of the line is taken, without a second the type is shown as empty.
      std::size_t b1 = text.find('|'), b2 = b1 == std::string::npos ? b1 : text.find('|', b1 + 1);
      std::size_t b3 = b2 == std::string::npos ? b2 : text.find('|', b2 + 1);
      std::string type = b2 == std::string::npos ? std::string() : text.substr(b2 + 1, b3 == std::string::npos ? b3 : b3 - b2 - 1);
      add(itemsLine, where + " (\"" + Short(text) + "\") is skipped by the module: it has " + std::to_string(fields) +
                         " fields, and its parser type (field 3) is \"" + type +
                         "\" (1 fixed position, 2 delimited, 3 default value, 4 regular expression)");
      continue;
    }
    where += " " + item->ItemName;
    if (item->ParserType == parser::kParserRegularExpression && !item->CompiledPattern.IsCompiled())
      add(itemsLine, where + ": the regular expression \"" + Short(item->Pattern) + "\" does not compile: " +
                         item->CompiledPattern.Error());
    if (!item->DataTypeName.empty() && sdk::TypeIndex(item->DataTypeName) >= sdk::kNoDataType)
      add(itemsLine, where + ": type \"" + item->DataTypeName + "\" is not a type the module knows; it gives text (String)");
    // Judges the compiled item, but takes the raw line along so that messages can quote the fields
    // as they were written.
    CheckItem(*item, text, where, itemsLine, add);
    usesType[item->DataType] = true;
  }
  const uint32_t localeId = static_cast<uint32_t>(config::WholeNumber(cfg.spLocaleID_Value));
  if (usesType[parser::kTypeDate]) CheckTemplate("date format", cfg.FmtDate_Text, localeId, lineOf("FmtDate.Text"), add);
  if (usesType[parser::kTypeTime]) CheckTemplate("time format", cfg.FmtTime_Text, localeId, lineOf("FmtTime.Text"), add);
  if (usesType[parser::kTypeDateTime])
    CheckTemplate("date and time format", cfg.FmtDateTime_Text, localeId, lineOf("FmtDateTime.Text"), add);

  int filtersLine = lineOf("Filters.Hint");
  std::vector<std::string> ruleLines = Lines(cfg.Filters_Hint);
  for (std::size_t i = 0; i < ruleLines.size(); ++i) {
    const std::string& text = ruleLines[i];
    if (base::Trim(text).empty()) continue;
    auto rule = parser::CompileFilterLine(text);
    std::string where = "filter rule " + std::to_string(i + 1);
    if (!rule) {
      // A rule whose first field is 0 does not compile either, but that is meant, so it gives no
      // finding. Without "||" the whole line is compared.
      if (base::Trim(text.substr(0, text.find("||"))) == "0") continue;  // switched off
      add(filtersLine, where + " (\"" + Short(text) + "\") is skipped by the module: a rule is SITUATION||TYPE||EXPRESSION||ACTION");
      continue;
    }
    if (rule->MatchType == parser::kMatchRegExpr && !rule->CompiledExpression.IsCompiled())
      add(filtersLine, where + ": the regular expression \"" + Short(rule->Expression) + "\" does not compile: " +
                           rule->CompiledExpression.Error());
  }
  // The sample runs with the settings loaded above and default captions, and its findings join the
  // same list.
  if (!sample.empty()) {
    std::string counts;
    for (SettingsFinding& f : CheckSample(cfg, parser::MessageCaptions{}, sample, lineOf, counts)) out.push_back(std::move(f));
    if (summary) *summary = counts;
  }
  std::stable_sort(out.begin(), out.end(), [](const SettingsFinding& a, const SettingsFinding& b) { return a.line < b.line; });
  return out;
}

// Returns -1 without INI-FILE, without a RESULT parameter to fill or when the file cannot be read.
// Otherwise it returns 0, however many findings there are; no findings means an empty RESULT.
int RunCheckSettingsCommand(VlCallRec* rec) {
  sdk::Variant file, prefix, sample;
  plugin::ReadParam(rec, "INI-FILE", file.get());
  plugin::ReadParam(rec, "INISectionPrefix", prefix.get());
  plugin::ReadParam(rec, "SAMPLE", sample.get());
  if (sdk::VariantIsAbsent(file.get()) || !sdk::Find(rec->Params, "RESULT")) return -1;
  std::string path = sdk::VariantToText(file.get());
  std::string text;
  if (!platform::ReadWholeFile(path, text)) return -1;
  std::string result, summary;
  // A SAMPLE that is not text counts as none, so the sample check is left out.
  const std::string sampleText = sdk::VariantIsText(sample.get()) ? sdk::VariantToText(sample.get()) : std::string();
  // Each finding becomes "LINE|TEXT" with CR LF after it. The text can hold bars of its own, so a
  // reader has to split at the first one.
  for (const SettingsFinding& f : CheckIniSettings(text, sdk::VariantToText(prefix.get()), path, sampleText, &summary))
    result += std::to_string(f.line) + "|" + f.text + "\r\n";
  sdk::SetValue(rec->Params, "RESULT", sdk::Variant::Text(result).get(), false);
  // Written even without a sample, and then as empty text, so an old value does not stay in the
  // parameter.
  if (sdk::Find(rec->Params, "SUMMARY")) sdk::SetValue(rec->Params, "SUMMARY", sdk::Variant::Text(summary).get(), false);
  return 0;
}

}  // namespace vorlane::module
