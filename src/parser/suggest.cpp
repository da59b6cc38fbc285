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
#include "parser/suggest_internal.h"
#include "parser/value_types.h"

namespace vorlane::parser::suggest_detail {

namespace {

// Candidates are compared on this much of the sample; the winner then runs
// over all of it.
constexpr std::size_t kTrialBytes = 64 * 1024;
// Layout and types are inferred from this many packets at most.
constexpr std::size_t kAnalysedPackets = 20000;

// --- Framing -----------------------------------------------------------------

struct Framing {
  std::string start, end;  // "#XX" text
  std::string charsToDelete;
  bool byTime = false;
  uint32_t timeoutMs = 500;
  int length = 0;
  config::PacketChecksum checksum = config::PacketChecksum::None;
  int trailer = 0;  // bytes after the end sign
  config::ChecksumPlace place = config::ChecksumPlace::BeforeEndSign;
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
  std::string_view reason;
  int confidence = 0;
};

std::optional<EndChoice> ChooseEnd(std::string_view all) {
  const std::size_t lf = CountOf(all, "\n"), cr = CountOf(all, "\r"), crlf = CountOf(all, "\r\n");
  const std::size_t stx = CountOf(all, "\x02"), etx = CountOf(all, "\x03");
  if (etx >= 2 && stx + 1 >= etx) return EndChoice{"\x03", "", suggest_text::kEndEtxFrames, 90};
  if (lf >= 2) {
    if (crlf == lf) return EndChoice{"\r\n", "", suggest_text::kEndCrLf, 95};
    if (crlf > 0)
      return EndChoice{"\n", "\r", suggest_text::kEndLfSomeCrLf, 85};
    if (cr == 0 || cr < lf / 4) return EndChoice{"\n", "", suggest_text::kEndLf, 90};
  }
  if (cr >= 2) return EndChoice{"\r", "", suggest_text::kEndCr, 90};
  // One record: its line end is the terminator.
  if (lf == 1 && all.back() == '\n')
    return crlf == 1 ? EndChoice{"\r\n", "", suggest_text::kEndOneCrLf, 60}
                     : EndChoice{"\n", "", suggest_text::kEndOneLf, 60};
  if (cr == 1 && all.back() == '\r') return EndChoice{"\r", "", suggest_text::kEndOneCr, 60};
  if (etx >= 2) return EndChoice{"\x03", "", suggest_text::kEndEtxRecurs, 80};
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
    return EndChoice{std::string(1, static_cast<char>(bestByte)), "", suggest_text::kEndControlByte, 70};
  // A punctuation byte that ends the sample and recurs, such as ">" or "!".
  if (!all.empty()) {
    char last = all.back();
    if (std::ispunct(static_cast<unsigned char>(last)) && CountOf(all, std::string_view(&last, 1)) >= 2)
      return EndChoice{std::string(1, last), "", suggest_text::kEndLastByte, 55};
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

std::unique_ptr<config::DataSourceSettings> MakeConfig(const Candidate& c) {
  auto cfg = std::make_unique<config::DataSourceSettings>();
  const Framing& f = c.framing;
  cfg->rbSplitTime_Checked = f.byTime;
  cfg->rbSplitSignCharacters_Checked = !f.byTime;
  cfg->spSplitTimeout_Value = f.timeoutMs;
  cfg->BegSign_Text = f.byTime ? "" : f.start;
  cfg->EndSign_Text = f.byTime ? "" : f.end;
  cfg->CharToDelete_Text = f.charsToDelete;
  cfg->LenSign_Value = f.length;
  cfg->comboChecksum_Text = f.checksum;
  cfg->spTrailerLen_Value = f.trailer;
  cfg->comboChecksumPlace_Text = f.place;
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

Trial RunTrial(const config::DataSourceSettings& cfg, const std::vector<PreviewPiece>& pieces) {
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

// Whether any value of the column was seen (the reasons say so otherwise).
bool Seen(const Typing& t) {
  return t.reason.empty() || (t.reason.front().pattern != suggest_text::kTypeNoValue &&
                              t.reason.front().pattern != suggest_text::kTypeNoValueBeforeChecksum);
}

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

// A key every value of a delimited or blank-separated column carries.
std::string KeyOf(const Column& c) { return c.key.empty() ? std::string() : "\\s*" + Escape(c.key) + "="; }

// The regular expression that reaches a column's first character, and the
// characters a value of it cannot hold.
std::pair<std::string, std::string> Reach(const Layout& l, const Column& c) {
  std::string d = l.delim == '\t' ? "\\t" : Escape(std::string_view(&l.delim, 1));
  switch (l.via) {
    case Via::Delimited: {
      // A field: quoted pieces and characters other than the delimiter.
      std::string field = l.quotes ? "(?:\"[^\"]*\"|[^" + d + "\"])*" : "[^" + d + "]*";
      return {(c.ordinal == 1 ? "^" : "^(?:" + field + d + "){" + std::to_string(c.ordinal - 1) + "}") + KeyOf(c),
              l.quotes ? d + "\"" : d};
    }
    case Via::Spaces:
      return {(c.ordinal == 1 ? "^\\s*" : "^\\s*(?:\\S+\\s+){" + std::to_string(c.ordinal - 1) + "}") + KeyOf(c),
              "\\s"};
    case Via::Keys: {
      std::string sign = Escape(std::string_view(&l.pairSign, 1));
      if (l.braces) return {"(?:^\\s*\\{|" + d + ")\\s*\"" + Escape(c.key) + "\"\\s*" + sign, d + "}"};
      return {"(?:^|" + d + ")\\s*" + Escape(c.key) + "\\s*" + sign, d};
    }
    case Via::Lines:
      // The whole label: "t" must not reach the line "Time = ...".
      return {"(?:^|\\n)[^\\S\\n]*" + Escape(c.key) + "(?![^\\s:=])[^\\S\\n]*[:=]?", "\\r\\n"};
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
    case Via::Lines: return "[^\\S\\n]*";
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

// Each item described by what the sample called the column (its header or
// key) or else by its name, so the item tree shows what each one is.
void AddItems(const Layout& l, const Column& c, const Typing& t, const std::string& name, NameSet& names,
              std::vector<Item>& items) {
  const std::string type = TypeName(t.type);
  const std::string_view called = TrimControls(c.name);
  const std::string description = called.empty() ? name : std::string(called);
  if (l.via == Via::Runs) {
    items.push_back(
        {name, ItemLine(description, name, 4, type, "", "", "", "", "NULL", std::string(kRunToken), std::to_string(c.ordinal)),
         t.type});
    return;
  }
  auto [reach, stop] = Reach(l, c);
  const std::string blanks = Blanks(l, c);
  auto regexItem = [&](std::string_view itemName, std::string_view dataType, const std::string& pattern) {
    items.push_back({std::string(itemName), ItemLine(description, itemName, 4, dataType, "", "", "", "", "NULL", pattern, "1"),
                     t.type});
  };
  if (t.unit) {
    std::string num = t.unitNumberType == kTypeInteger ? std::string(kInteger) : std::string(kNumber);
    regexItem(name, TypeName(t.unitNumberType), reach + blanks + num);
    std::string unitName = names.Take("UNIT");
    items.push_back({unitName,
                     ItemLine(unitName, unitName, 4, "String", "", "", "", "", "NULL",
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
  if (!t.falseWord.empty()) {
    // The false word matched, anything else the default True.
    items.push_back({name,
                     ItemLine(description, name, 4, type, "", "", "", "", "True",
                              reach + blanks + "(" + Escape(t.falseWord) + ")(?![^" + stop + "\\s])", "1"),
                     t.type});
    return;
  }
  const bool direct = !t.checksum && (!t.empties || t.type == kTypeString);
  if (direct && l.via == Via::Delimited && !l.quotes && c.key.empty()) {
    std::string sep = EncodeByteCodes(std::string_view(&l.delim, 1));
    items.push_back({name, ItemLine(description, name, 2, type, "", "", sep, std::to_string(c.ordinal), "", "", ""), t.type});
  } else if (direct && (l.via == Via::Fixed || l.via == Via::Whole) && c.len > 0) {
    items.push_back(
        {name, ItemLine(description, name, 1, type, std::to_string(c.pos), std::to_string(c.len), "", "", "", "", ""), t.type});
  } else if (direct && l.via == Via::Whole) {
    items.push_back({name, ItemLine(description, name, 4, type, "", "", "", "", "NULL", "^(.*)$", "1"), t.type});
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
        {ck, ItemLine(ck, ck, 4, "String", "", "", "", "", "NULL", "\\*([0-9A-F]{2})\\s*$", "1"), kTypeString});
  }
}

SuggestPhrase ViaText(const Layout& l) {
  const std::string delim(1, l.delim), sign(1, l.pairSign);
  const bool tabs = l.delim == '\t';
  switch (l.via) {
    case Via::Delimited: return tabs ? Say(suggest_text::kViaTabs) : Say(suggest_text::kViaDelimiter, {delim});
    case Via::Spaces: return Say(suggest_text::kViaBlanks);
    case Via::Fixed: return Say(suggest_text::kViaFixed);
    case Via::Keys:
      if (l.braces) return tabs ? Say(suggest_text::kViaObjectTabs, {sign}) : Say(suggest_text::kViaObject, {sign, delim});
      return tabs ? Say(suggest_text::kViaPairsTabs, {sign}) : Say(suggest_text::kViaPairs, {sign, delim});
    case Via::Whole: return Say(suggest_text::kViaWhole);
    case Via::Runs: return Say(suggest_text::kViaRuns);
    case Via::Lines: return Say(suggest_text::kViaLines);
  }
  return Say(suggest_text::kViaWhole);
}

// Builds the candidate of one layout on top of the framing.
Candidate Build(const Framing& framing, const std::vector<SuggestDecision>& framingDecisions,
                const std::vector<std::string>& framingFilters, Layout& l, bool emptyPackets) {
  Candidate c;
  c.framing = framing;
  c.decisions = framingDecisions;
  c.filters = framingFilters;
  c.score = Score(l);
  c.decisions.push_back({std::string(suggest_text::kTopicLayout), {},
                         {ViaText(l), Say(suggest_text::kLayoutFit, {std::to_string(l.columns.size()),
                                                                     std::to_string(static_cast<int>(l.share * 100 + 0.5))})},
                         static_cast<int>(40 + 55 * l.share)});
  if (emptyPackets) {
    c.filters.push_back("2||1||.||0");
    c.decisions.push_back({std::string(suggest_text::kTopicFilter), {}, {Say(suggest_text::kFilterEmpty)}, 90});
  }
  if (l.header) {
    c.filters.push_back("1||1||^" + Field(Escape(*l.header)) + "$||0");
    c.decisions.push_back({std::string(suggest_text::kTopicHeader), {}, {Say(suggest_text::kHeaderNames)}, 80});
  }
  if (!l.minority.empty()) {
    std::string sep = l.via == Via::Spaces ? "\\s" : Escape(std::string_view(&l.delim, 1));
    if (l.delim == '\t') sep = "\\t";
    c.filters.push_back("1||1||^\\s*" + Field(Escape(l.minority)) + "(?:" + sep + "|$)||0");
    c.decisions.push_back({std::string(suggest_text::kTopicFilter), {},
                           {Say(suggest_text::kFilterOtherShape, {std::to_string(l.minorities), l.minority})}, 70});
  }
  if (!l.kind.empty()) {
    std::string sep = l.via == Via::Spaces ? "\\s" : Escape(std::string_view(&l.delim, 1));
    if (l.delim == '\t') sep = "\\t";
    c.filters.push_back("2||1||^\\s*" + Field(Escape(l.kind)) + sep + "||0");
    c.decisions.push_back({std::string(suggest_text::kTopicPacketKind), {},
                           {Say(suggest_text::kPacketKinds, {std::to_string(l.kinds), l.kind})}, 60});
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
        t.reason = {Say(suggest_text::kTypeSecondTemplate)};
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
    std::vector<SuggestPhrase> why = t.reason;
    if (t.empties && Seen(t)) why.push_back(Say(suggest_text::kTypeEmptiesNull));
    if (t.checksum) why.push_back(Say(suggest_text::kTypeChecksumFollows));
    c.decisions.push_back({name, TypeName(t.type), std::move(why), t.confidence});
  }
  c.trims = trims;
  if (trims) c.decisions.push_back({std::string(suggest_text::kTopicTrims), {}, {Say(suggest_text::kTrimsPadded)}, 70});
  if (formats.count(kTypeDate)) c.dateFmt = formats[kTypeDate];
  if (formats.count(kTypeTime)) c.timeFmt = formats[kTypeTime];
  if (formats.count(kTypeDateTime)) c.dateTimeFmt = formats[kTypeDateTime];
  return c;
}


// --- Passes ------------------------------------------------------------------

// What the passes share: the sample, the framing found so far with its
// reasons and filters, and the packets that framing cuts.
struct Work {
  explicit Work(const std::vector<PreviewPiece>& p) : pieces(p) {
    for (const PreviewPiece& piece : pieces) all += piece.bytes;
  }
  const std::vector<PreviewPiece>& pieces;
  std::string all;
  Framing framing;
  std::vector<SuggestDecision> decisions;
  std::vector<std::string> filters;
  std::unique_ptr<PreviewRun> run;  // the current framing over the sample
  Views bodies;                     // the packets with content
  bool emptyPackets = false;
  std::vector<Layout> layouts;
  std::vector<Candidate> candidates;
  bool blocks = false;  // a packet is a block of labelled lines
};

// The packets a framing cuts, through the real pipeline.
std::unique_ptr<PreviewRun> Framed(const Framing& f, const std::vector<PreviewPiece>& pieces) {
  Candidate c;
  c.framing = f;
  auto cfg = MakeConfig(c);
  auto run = std::make_unique<PreviewRun>(*cfg, MessageCaptions{}, pieces, kAnalysedPackets);
  while (!run->Step(1 << 20)) {
  }
  return run;
}

// Timeout mode when pauses separate bursts that no terminator ends.
void SplitByPauses(Work& w, const std::optional<EndChoice>& end) {
  std::optional<std::pair<uint32_t, uint32_t>> split = PauseSplit(w.pieces);
  if (!split) return;
  // Do the bursts end with the terminator too?  Then the bytes cut.
  bool endsBursts = end.has_value();
  std::string burst;
  std::size_t bursts = 0;
  for (std::size_t i = 0; i <= w.pieces.size(); ++i) {
    if (i == w.pieces.size() || (i > 0 && w.pieces[i].pauseMs >= split->second)) {
      ++bursts;
      if (end && !burst.ends_with(end->sign)) endsBursts = false;
      burst.clear();
    }
    if (i < w.pieces.size()) burst += w.pieces[i].bytes;
  }
  if (endsBursts || bursts < 2) return;
  w.framing.byTime = true;
  w.framing.timeoutMs = (split->first + split->second) / 2;
  w.decisions.push_back({std::string(suggest_text::kTopicSplit), {},
                         {Say(suggest_text::kSplitByPauses,
                              {std::to_string(split->second), std::to_string(w.framing.timeoutMs)}),
                          Say(suggest_text::kSplitReplay)},
                         85});
}

// The end sign (or timeout mode) and the bytes to delete; false when
// neither cuts the sample.
bool ChooseSplit(Work& w, SuggestPhrase& why) {
  std::optional<EndChoice> end = ChooseEnd(w.all);
  SplitByPauses(w, end);
  if (!w.framing.byTime) {
    if (!end) {
      why = Say(suggest_text::kWhyNoTerminator);
      return false;
    }
    w.framing.end = EncodeByteCodes(end->sign);
    w.framing.charsToDelete = EncodeByteCodes(end->del);
    w.decisions.push_back({std::string(suggest_text::kTopicEndSign), {}, {Say(end->reason)}, end->confidence});
    if (!end->del.empty())
      w.decisions.push_back({std::string(suggest_text::kTopicCharsToDelete), {}, {Say(suggest_text::kDeleteCrBeforeLf)}, 80});
  }
  if (w.all.find('\0') != std::string::npos && end && end->sign != std::string(1, '\0')) {
    w.framing.charsToDelete += "#00";
    w.decisions.push_back({std::string(suggest_text::kTopicCharsToDelete), {}, {Say(suggest_text::kDeleteNul)}, 75});
  }
  w.run = Framed(w.framing, w.pieces);
  return true;
}

bool StartCandidate(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b < 32 && b != '\t' && b != '\r' && b != '\n') ||
         std::string_view("$:@!>#%*~^").find(c) != std::string_view::npos;
}

// The label of a line, or for a line without a value "=" and its text
// (a title, "END", a blank line).
std::string LineLabel(std::string_view text) {
  LabelledLine l = SplitLabel(text);
  return l.value.empty() ? "=" + std::string(TrimControls(text)) : std::string(l.label);
}

// A reading printed as a block of lines: the labels recur with a period of
// three or more lines, and a line without a value (a blank line, "END", a
// title) marks where one block ends; that line is the end sign.
void ChooseBlocks(Work& w) {
  const std::string lineEnd = DecodeByteCodes(w.framing.end);
  if (w.framing.byTime || !w.framing.charsToDelete.empty() ||
      (lineEnd != "\r\n" && lineEnd != "\n" && lineEnd != "\r"))
    return;
  std::vector<std::string> labels;
  for (const PreviewPacket& p : w.run->Packets()) {
    if (labels.size() >= 4000) break;
    labels.push_back(LineLabel(p.text));
  }
  const std::size_t n = labels.size();
  for (std::size_t k = 3; k <= 64 && 2 * k <= n; ++k) {
    std::size_t same = 0;
    for (std::size_t i = 0; i + k < n; ++i) same += labels[i] == labels[i + k] ? 1 : 0;
    // One line per label in a block: lines of one kind taking turns are
    // packets of their own.
    std::map<std::string, std::size_t> cycle;
    for (std::size_t i = 0; i < k; ++i) ++cycle[labels[i]];
    std::size_t valued = 0;
    bool once = true;
    for (const auto& [label, times] : cycle)
      if (label[0] != '=') {
        ++valued;
        once = once && times == 1;
      }
    if (same * 10 < (n - k) * 9 || cycle.size() < 3 || valued < 2 || !once) continue;
    // The boundary: a blank line first, else the last line without a value.
    std::optional<std::string> boundary;
    for (std::size_t p = 0; p < k; ++p)
      if (labels[p][0] == '=' && (!boundary || labels[p] == "=")) boundary = labels[p].substr(1);
    if (!boundary) return;
    w.framing.end = EncodeByteCodes(lineEnd + *boundary + lineEnd);
    w.blocks = true;
    w.decisions.push_back({std::string(suggest_text::kTopicEndSign), {},
                           {Say(suggest_text::kBlockLines, {std::to_string(k)}),
                            boundary->empty() ? Say(suggest_text::kBlockEndsBlank) : Say(suggest_text::kBlockEndsLine, {*boundary})},
                           75});
    w.run = Framed(w.framing, w.pieces);
    return;
  }
}

// Bytes that begin frames but seldom stand inside values (":" "#" "%"
// "*" do: times, pairs, units, checksums).
bool NoiseEnder(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b < 32 && b != '\t' && b != '\r' && b != '\n') || std::string_view("$@!>~^").find(c) != std::string_view::npos;
}

// Noise between frames comes before the sign: it is looked for among a
// packet's first bytes.
constexpr std::size_t kNoiseBytes = 8;

// A start sign: one punctuation or control byte that begins most packets,
// or, when the bytes before it vary, one that nearly every packet has among
// its first few.
void ChooseStart(Work& w) {
  if (w.framing.byTime || w.blocks) return;
  std::map<char, std::size_t> firsts, near;
  std::map<char, std::set<std::string>> prefixes;  // up to two texts before it
  std::size_t nonEmpty = 0;
  for (const PreviewPacket& p : w.run->Packets()) {
    // Line ends left between frames come before the byte that starts one.
    std::size_t at = p.text.find_first_not_of("\r\n");
    if (at == std::string::npos) continue;
    ++nonEmpty;
    ++firsts[p.text[at]];
    std::string_view head = std::string_view(p.text).substr(at, kNoiseBytes);
    for (std::size_t i = 0; i < head.size(); ++i)
      if (NoiseEnder(head[i]) && head.find(head[i]) == i) {
        ++near[head[i]];
        if (prefixes[head[i]].size() < 2) prefixes[head[i]].insert(std::string(head.substr(0, i)));
      }
  }
  // A byte after the same text in every packet is content, not a sign.
  for (auto& [c, seen] : prefixes)
    if (seen.size() < 2) near.erase(c);
  if (nonEmpty < 2) return;
  auto most = [](const std::map<char, std::size_t>& m) {
    return std::max_element(m.begin(), m.end(), [](auto& a, auto& b) { return a.second < b.second; });
  };
  auto first = most(firsts);
  char sign = 0;
  std::size_t count = 0;
  if (StartCandidate(first->first) && first->second * 10 >= nonEmpty * 7) {
    sign = first->first;
    count = first->second;
  } else if (!near.empty() && most(near)->second * 10 >= nonEmpty * 9) {
    sign = most(near)->first;
    count = most(near)->second;
  } else {
    return;
  }
  w.framing.start = EncodeByteCodes(std::string(1, sign));
  std::string shown = static_cast<unsigned char>(sign) < 32 ? w.framing.start : std::string(1, sign);
  const bool begins = firsts[sign] == count;
  std::vector<SuggestPhrase> why = {
      Say(begins ? suggest_text::kStartSignShare : suggest_text::kStartSignNear, {std::to_string(count * 100 / nonEmpty), shown})};
  if (count < nonEmpty || !begins) why.push_back(Say(suggest_text::kStartSignNoise));
  w.decisions.push_back({std::string(suggest_text::kTopicStartSign), {}, std::move(why), count == nonEmpty && begins ? 90 : 75});
  w.run = Framed(w.framing, w.pieces);
}

// Frames of the sample as they came: the bytes between a start and an end
// sign, and the bytes after the end sign up to the next start sign.
struct RawFrame {
  std::string_view body, gap;
};

std::vector<RawFrame> RawFrames(std::string_view all, std::string_view start, std::string_view end) {
  std::vector<RawFrame> out;
  std::size_t at = all.find(start);
  while (at != std::string_view::npos && out.size() < kAnalysedPackets) {
    const std::size_t b = at + start.size();
    const std::size_t e = all.find(end, b);
    if (e == std::string_view::npos) break;
    // A check byte may equal the start sign: the next frame is looked for
    // past the largest trailer.
    std::size_t next = all.find(start, e + end.size());
    const std::size_t gapEnd = next == std::string_view::npos ? all.size() : next;
    out.push_back({all.substr(b, e - b), all.substr(e + end.size(), gapEnd - e - end.size())});
    at = next;
  }
  return out;
}

// A check value after the end sign that verifies on nearly every frame:
// the trailer and the checksum kind.
void ChooseTrailer(Work& w) {
  if (w.framing.byTime || w.framing.start.empty() || w.framing.checksum != ChecksumKind::None) return;
  const std::string start = DecodeByteCodes(w.framing.start), end = DecodeByteCodes(w.framing.end);
  std::vector<RawFrame> frames = RawFrames(w.all, start, end);
  if (frames.size() < 2) return;
  std::set<std::size_t> gaps;
  for (const RawFrame& f : frames) gaps.insert(f.gap.size());
  for (ChecksumKind kind : {ChecksumKind::XOR8, ChecksumKind::CRC16Modbus, ChecksumKind::CRC16CCITT,
                            ChecksumKind::SUM8, ChecksumKind::LRC, ChecksumKind::NMEA}) {
    const std::size_t need = TrailerValueBytes(kind);
    std::size_t ok = 0;
    for (const RawFrame& f : frames) ok += VerifyTrailerChecksum(kind, f.body, end, f.gap).ok ? 1 : 0;
    if (ok * 10 < frames.size() * 9) continue;
    // A fixed gap (a CR after the BCC) is all trailer.
    const std::size_t trailer =
        gaps.size() == 1 && *gaps.begin() >= need && *gaps.begin() <= kMaxTrailerBytes ? *gaps.begin() : need;
    w.framing.checksum = kind;
    w.framing.place = ChecksumPlace::Trailer;
    w.framing.trailer = static_cast<int>(trailer);
    w.decisions.push_back({std::string(suggest_text::kTopicTrailer), {},
                           {Say(suggest_text::kTrailerBytes, {std::to_string(trailer)})}, 80});
    w.decisions.push_back({std::string(suggest_text::kTopicChecksum), {},
                           {Say(suggest_text::kChecksumTrailer, {std::string(ChecksumName(kind)), std::to_string(ok),
                                                                 std::to_string(frames.size())})},
                           ok == frames.size() ? 90 : 80});
    w.run = Framed(w.framing, w.pieces);
    return;
  }
}

// The packets with content, and a length check when all are as long.
bool CollectBodies(Work& w, SuggestPhrase& why) {
  std::set<std::size_t> lengths;
  for (const PreviewPacket& p : w.run->Packets()) {
    if (TrimControls(p.text).empty()) {
      w.emptyPackets = true;
      continue;
    }
    w.bodies.push_back(p.text);
    lengths.insert(p.text.size());
  }
  if (w.bodies.empty()) {
    why = Say(suggest_text::kWhyNoContent);
    return false;
  }
  if (lengths.size() == 1 && w.bodies.size() >= 5 && !w.emptyPackets && !w.framing.byTime &&
      w.run->Counts().packets == w.bodies.size()) {
    w.framing.length = static_cast<int>(*lengths.begin() + DecodeByteCodes(w.framing.start).size() +
                                        DecodeByteCodes(w.framing.end).size()) +
                       w.framing.trailer;
    w.decisions.push_back({std::string(suggest_text::kTopicLength), {},
                           {Say(suggest_text::kLengthEvery, {std::to_string(w.framing.length)})}, 70});
  }
  return true;
}

// Keeps the bodies that pass `keep`.
template <class Keep>
void KeepBodies(Work& w, Keep keep) {
  Views kept;
  for (std::string_view b : w.bodies)
    if (keep(TrimControls(b))) kept.push_back(b);
  w.bodies = std::move(kept);
}

// Checksums the packets carry and that verify: the packet check drops the
// damaged ones.  NMEA's "*hh", and Modbus ASCII's LRC over hex pairs.
void ChooseChecksum(Work& w) {
  if (w.framing.checksum != ChecksumKind::None) return;  // found in the trailer
  std::size_t nmea = 0, lrc = 0, hexPairs = 0;
  for (std::string_view b : w.bodies) {
    std::string_view t = TrimControls(b);
    nmea += IsChecksummed(t) && VerifyChecksum(ChecksumKind::NMEA, t).ok ? 1 : 0;
    const bool pairs = t.size() >= 4 && t.size() % 2 == 0 &&
                       std::all_of(t.begin(), t.end(), [](char c) { return base::HexDigit(c) >= 0; });
    hexPairs += pairs ? 1 : 0;
    lrc += pairs && VerifyChecksum(ChecksumKind::LRC, t).ok ? 1 : 0;
  }
  const std::size_t n = w.bodies.size();
  if (nmea * 10 >= n * 8) {
    w.framing.checksum = ChecksumKind::NMEA;
    w.decisions.push_back({std::string(suggest_text::kTopicChecksum), {},
                           {Say(suggest_text::kChecksumNmea, {std::to_string(nmea), std::to_string(n)})},
                           nmea == n ? 90 : 80});
  } else if (lrc * 10 >= n * 8 && hexPairs == lrc) {
    w.framing.checksum = ChecksumKind::LRC;
    w.decisions.push_back({std::string(suggest_text::kTopicChecksum), {},
                           {Say(suggest_text::kChecksumLrc, {std::to_string(lrc), std::to_string(n)})},
                           lrc == n ? 85 : 75});
  }
  if (w.framing.checksum != ChecksumKind::None)
    KeepBodies(w, [&](std::string_view b) { return VerifyChecksum(w.framing.checksum, b).ok; });
}

// Sentences with a checksum that does not verify (or another): the ones
// without it (cut short by noise) are ignored.
void FilterUnchecksummed(Work& w) {
  if (w.framing.checksum != ChecksumKind::None) return;
  std::size_t checksummed = 0;
  for (std::string_view b : w.bodies) checksummed += IsChecksummed(TrimControls(b)) ? 1 : 0;
  if (checksummed * 10 < w.bodies.size() * 8 || checksummed == w.bodies.size()) return;
  w.filters.push_back("2||1||\\*[0-9A-F]{2}\\s*$||0");
  w.decisions.push_back({std::string(suggest_text::kTopicFilter), {},
                         {Say(suggest_text::kFilterNoChecksum, {std::to_string(w.bodies.size() - checksummed)})}, 75});
  KeepBodies(w, [](std::string_view b) { return IsChecksummed(b); });
}

void LayoutCandidates(Work& w) {
  if (w.blocks) {
    if (auto l = BlockLayout(w.bodies)) w.layouts.push_back(std::move(*l));
    for (Layout& l : w.layouts) w.candidates.push_back(Build(w.framing, w.decisions, w.filters, l, w.emptyPackets));
    if (!w.candidates.empty()) return;
  }
  if (auto l = KeyLayout(w.bodies)) w.layouts.push_back(std::move(*l));
  // Semicolons first: on a tie they win, as a comma may be a decimal mark.
  for (char d : {';', ',', '\t', '|'})
    if (auto l = TokenLayout(w.bodies, Via::Delimited, d)) w.layouts.push_back(std::move(*l));
  if (auto l = TokenLayout(w.bodies, Via::Spaces, ' ')) w.layouts.push_back(std::move(*l));
  if (auto l = FixedLayout(w.bodies)) w.layouts.push_back(std::move(*l));
  if (auto l = WholeLayout(w.bodies)) w.layouts.push_back(std::move(*l));
  for (Layout& l : w.layouts) w.candidates.push_back(Build(w.framing, w.decisions, w.filters, l, w.emptyPackets));
}

// A candidate that deletes `del` (`code` as the setting writes it) from
// every packet and reads the rest with `layout`; the length check goes, as
// the packets are no longer as long.
template <class LayoutOf>
void CandidateWithout(Work& w, char del, std::string_view code, std::string_view reason, LayoutOf layout) {
  std::vector<std::string> stripped;
  stripped.reserve(w.bodies.size());
  for (std::string_view b : w.bodies) {
    std::string c;
    for (char ch : b)
      if (ch != del) c += ch;
    stripped.push_back(std::move(c));
  }
  std::optional<Layout> l = layout(Views(stripped.begin(), stripped.end()));
  if (!l) return;
  Framing f = w.framing;
  f.charsToDelete += code;
  f.length = 0;
  std::vector<SuggestDecision> d;
  for (const SuggestDecision& x : w.decisions)
    if (x.topic != suggest_text::kTopicLength) d.push_back(x);
  d.push_back({std::string(suggest_text::kTopicCharsToDelete), {}, {Say(reason)}, 65});
  w.candidates.push_back(Build(f, d, w.filters, *l, w.emptyPackets));
}

// A sign apart from its digits ("+    12.5"): with the blanks deleted the
// number keeps its sign.
bool SignApart(const Layout& l) {
  if (l.via != Via::Spaces && l.via != Via::Fixed) return false;
  for (std::size_t i = 0; i + 1 < l.columns.size(); ++i)
    if (SignColumn(l.columns[i]) && IsNumberText(TrimControls(l.columns[i + 1].values[0]))) return true;
  return false;
}

// Thousands grouped by points before a decimal comma ("1.234,5"): with the
// points deleted the numbers read, when no other field holds a point.
bool ThousandsPoints(const Layout& l) {
  if (l.via != Via::Delimited || l.delim == '.' || l.delim == ',') return false;
  std::size_t grouped = 0;
  for (const Column& c : l.columns) {
    bool every = true, any = false;
    for (std::string_view v : c.values) {
      v = TrimControls(v);
      if (v.empty()) continue;
      if (!Grouped(v)) every = false;
      any = any || v.find('.') != std::string_view::npos;
    }
    if (any && !every) return false;
    grouped += every && any ? 1 : 0;
  }
  return grouped > 0;
}

void CharsDeletedCandidates(Work& w) {
  auto apart = std::find_if(w.layouts.begin(), w.layouts.end(), SignApart);
  if (apart != w.layouts.end())
    CandidateWithout(w, ' ', "#20", suggest_text::kDeleteBlanks,
                     [](const Views& v) { return RunLayout(v); });
  auto points = std::find_if(w.layouts.begin(), w.layouts.end(), ThousandsPoints);
  if (points != w.layouts.end()) {
    const char delim = points->delim;
    CandidateWithout(w, '.', ".", suggest_text::kDeletePoints,
                     [delim](const Views& v) { return TokenLayout(v, Via::Delimited, delim); });
  }
}

// The item made text, when the pipeline cannot convert its values.
Candidate WithTextItem(const Candidate& chosen, const std::string& name) {
  Candidate trial = chosen;
  for (Item& ti : trial.items)
    if (ti.name == name) {
      // The data type is the fourth field (description and name may spell
      // a type's name too).
      std::size_t at = 0;
      for (int field = 0; field < 3 && at != std::string::npos; ++field) at = ti.line.find('|', at + (field > 0));
      const std::size_t close = at == std::string::npos ? at : ti.line.find('|', at + 1);
      if (close != std::string::npos) ti.line.replace(at + 1, close - at - 1, "String");
      ti.type = kTypeString;
    }
  return trial;
}

// The best few by score go through the pipeline, no failure first; items
// of a winner that still fails are made text one by one while that helps.
Candidate Choose(Work& w) {
  std::stable_sort(w.candidates.begin(), w.candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  const std::vector<PreviewPiece> trialPieces = Prefix(w.pieces, kTrialBytes);
  std::size_t best = 0;
  Trial bestTrial;
  for (std::size_t i = 0; i < w.candidates.size() && i < 3; ++i) {
    if (i > 0 && w.candidates[i].score < w.candidates[0].score * 0.5) break;
    Trial t = RunTrial(*MakeConfig(w.candidates[i]), trialPieces);
    if (i == 0 || t.failures < bestTrial.failures) {
      best = i;
      bestTrial = t;
    }
  }
  Candidate chosen = std::move(w.candidates[best]);
  // By index: a kept trial replaces `chosen` and its items.
  for (std::size_t i = 0; i < chosen.items.size() && bestTrial.failures > 0; ++i) {
    if (chosen.items[i].type == kTypeString) continue;
    const std::string name = chosen.items[i].name;
    Candidate trial = WithTextItem(chosen, name);
    Trial t = RunTrial(*MakeConfig(trial), trialPieces);
    if (t.failures < bestTrial.failures) {
      chosen = std::move(trial);
      bestTrial = t;
      chosen.decisions.push_back({name, "String", {Say(suggest_text::kTypeNotConverted)}, 40});
    }
  }
  return chosen;
}

// The chosen proposal over the whole sample.
void Finish(Suggestion& s, const Candidate& chosen, const std::vector<PreviewPiece>& pieces,
            const SuggestOptions& options) {
  s.config = MakeConfig(chosen);
  s.decisions = chosen.decisions;
  PreviewRun final(*s.config, MessageCaptions{}, pieces, options.keepPackets);
  const std::size_t compileErrors = final.Log().size();
  while (!final.Step(1 << 20)) {
  }
  s.packets = final.Packets();
  s.counts = final.Counts();
  s.counts.logLines += compileErrors;
  s.found = s.counts.accepted > 0;
  if (!s.found) s.why = Say(suggest_text::kWhyNoRow);
}

}  // namespace

}  // namespace vorlane::parser::suggest_detail

namespace vorlane::parser {

using namespace suggest_detail;

std::string PhraseText(const SuggestPhrase& p) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < p.pattern.size(); ++i) {
    if (p.pattern[i] == '%' && i + 1 < p.pattern.size() && p.pattern[i + 1] == 's') {
      if (next < p.args.size()) out += p.args[next++];
      ++i;
      continue;
    }
    out += p.pattern[i];
  }
  return out;
}

std::string DecisionText(const SuggestDecision& d) {
  std::string out = d.topic + ": ";
  if (!d.type.empty()) out += d.type + ": ";
  for (std::size_t i = 0; i < d.reason.size(); ++i) {
    if (i > 0) out += "; ";
    out += PhraseText(d.reason[i]);
  }
  return out;
}

const std::vector<std::string_view>& SuggestTexts() {
  static const std::vector<std::string_view> texts = {
#define VORLANE_SUGGEST_TEXT_ENTRY(name, text) suggest_text::name,
      VORLANE_SUGGEST_TEXTS(VORLANE_SUGGEST_TEXT_ENTRY)
#undef VORLANE_SUGGEST_TEXT_ENTRY
  };
  return texts;
}

Suggestion::Suggestion() = default;
Suggestion::~Suggestion() = default;
Suggestion::Suggestion(Suggestion&&) noexcept = default;
Suggestion& Suggestion::operator=(Suggestion&&) noexcept = default;

Suggestion Suggest(std::string_view bytes, const SuggestOptions& options) {
  std::vector<PreviewPiece> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += kPreviewPiece)
    pieces.push_back({0, std::string(bytes.substr(at, kPreviewPiece))});
  return Suggest(pieces, options);
}

Suggestion Suggest(const std::vector<PreviewPiece>& pieces, const SuggestOptions& options) {
  Suggestion s;
  Work w(pieces);
  if (w.all.empty()) {
    s.why = Say(suggest_text::kWhyEmpty);
    return s;
  }
  if (!ChooseSplit(w, s.why)) return s;
  ChooseBlocks(w);
  ChooseStart(w);
  ChooseTrailer(w);
  if (!CollectBodies(w, s.why)) return s;
  ChooseChecksum(w);
  FilterUnchecksummed(w);
  LayoutCandidates(w);
  CharsDeletedCandidates(w);
  Finish(s, Choose(w), pieces, options);
  return s;
}

std::string SuggestionIni(const Suggestion& s) {
  std::string out = "; Settings proposed from a sample\r\n";
  for (const SuggestDecision& d : s.decisions)
    out += "; " + DecisionText(d) + " (" + std::to_string(d.confidence) + " %)\r\n";
  out += "; rows: " + std::to_string(s.counts.accepted) + " of " + std::to_string(s.counts.packets) +
         " packets, conversion failures: " + std::to_string(s.counts.logLines) + "\r\n";
  if (!s.config) return out;
  const config::DataSourceSettings& c = *s.config;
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
  number("Trailer length", c.spTrailerLen_Value);
  text("Checksum position", config::ChecksumPlaceNames()[static_cast<std::size_t>(c.comboChecksumPlace_Text)]);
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
