// Layouts: how a packet's body is cut into columns, and how well each way
// explains the sample.
#include <algorithm>
#include <map>
#include <set>

#include "base/text.h"
#include "parser/suggest_internal.h"
#include "parser/value_types.h"

namespace vorlane::parser::suggest_detail {

namespace {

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

// A column whose values all carry one key ("ST=OK"): named after the key
// and read without it.
void TakeKey(Column& c) {
  std::string_view key;
  for (std::string_view v : c.values) {
    v = TrimControls(v);
    std::size_t eq = v.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq > 12 || !IsAlpha(v[0])) return;
    for (char ch : v.substr(0, eq))
      if (!IsAlpha(ch) && !IsDigit(ch) && ch != '_') return;
    if (!key.empty() && v.substr(0, eq) != key) return;
    key = v.substr(0, eq);
  }
  if (key.empty()) return;
  c.key = std::string(key);
  if (c.name.empty()) c.name = c.key;
  for (std::string_view& v : c.values) v = TrimControls(v).substr(key.size() + 1);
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

// Lines of another kind among the packets (heartbeats, status lines): a
// few with another number of fields than most and one leading field of
// their own, which no other packet begins with.
std::optional<std::string> MinorityKind(const std::vector<Views>& split, std::vector<bool>& out) {
  std::vector<std::size_t> counts;
  for (const Views& s : split) counts.push_back(s.size());
  double share = 0;
  const std::size_t n = Modal(counts, share);
  std::set<std::string_view> leads, majority;
  std::size_t few = 0;
  for (const Views& s : split) {
    std::string_view lead = s.empty() ? std::string_view() : TrimControls(s[0]);
    if (s.size() == n) {
      majority.insert(lead);
    } else {
      leads.insert(lead);
      ++few;
    }
  }
  // When most begin with one field, kinds are told apart by it instead.
  if (few == 0 || few * 10 > split.size() * 3 || leads.size() != 1 || leads.begin()->empty() ||
      majority.count(*leads.begin()) || majority.size() < 2)
    return std::nullopt;
  out.assign(split.size(), false);
  for (std::size_t i = 0; i < split.size(); ++i) out[i] = split[i].size() != n;
  return std::string(*leads.begin());
}

}  // namespace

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
  std::vector<bool> other(split.size(), false);
  if (auto minority = MinorityKind(split, other)) {
    l.minority = *minority;
    l.minorities = static_cast<std::size_t>(std::count(other.begin(), other.end(), true));
  }
  // A header: the first packet all names, while a later packet has a number
  // in one of those places.
  std::size_t from = 0;
  if (split.size() >= 2 && !other[0] && split[0].size() >= 2 &&
      std::all_of(split[0].begin(), split[0].end(), LooksLikeName)) {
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
    if ((!l.header || bodies[i] != *l.header) && !other[i]) rows.push_back(i);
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
    if (!col.quoted) TakeKey(col);
  }
  return l;
}

LabelledLine SplitLabel(std::string_view line) {
  line = TrimControls(line);
  // The label ends before the first word that begins with a number, or at
  // a ":" or "=" before that ("TIME 10:15:00", "Energy: 12.5 MWh").
  std::size_t number = std::string_view::npos;
  for (std::size_t i = 0; i < line.size() && number == std::string_view::npos; ++i) {
    const bool wordStart = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
    const bool digit = IsDigit(line[i]) || ((line[i] == '+' || line[i] == '-' || line[i] == '.') &&
                                             i + 1 < line.size() && IsDigit(line[i + 1]));
    if (wordStart && digit) number = i;
  }
  const std::size_t sign = line.find_first_of(":=");
  if (sign != std::string_view::npos && sign > 0 && (number == std::string_view::npos || sign < number))
    return {TrimControls(line.substr(0, sign)), TrimControls(line.substr(sign + 1))};
  if (number == std::string_view::npos || number == 0) return {line, {}};
  return {TrimControls(line.substr(0, number)), line.substr(number)};
}

std::optional<Layout> BlockLayout(const Views& bodies) {
  if (bodies.empty()) return std::nullopt;
  Layout l;
  l.via = Via::Lines;
  l.delim = '\n';
  std::vector<std::map<std::string_view, std::string_view>> rows;
  std::vector<std::string_view> order;
  for (std::string_view b : bodies) {
    std::map<std::string_view, std::string_view> row;
    for (std::string_view line : base::Split(b, '\n')) {
      LabelledLine ll = SplitLabel(line);
      if (ll.value.empty() || ll.label.empty() || row.count(ll.label)) continue;
      row[ll.label] = ll.value;
      if (std::find(order.begin(), order.end(), ll.label) == order.end()) order.push_back(ll.label);
    }
    rows.push_back(std::move(row));
  }
  std::size_t fitting = 0;
  for (const auto& row : rows) fitting += row.size() == order.size() ? 1 : 0;
  if (order.size() < 2) return std::nullopt;
  for (std::string_view label : order) {
    Column c;
    c.key = std::string(label);
    c.name = c.key;
    for (const auto& row : rows) {
      auto it = row.find(label);
      c.values.push_back(it == row.end() ? std::string_view() : it->second);
    }
    l.columns.push_back(std::move(c));
  }
  l.packets = rows.size();
  l.share = static_cast<double>(fitting) / rows.size();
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
    typed += numeric ? 2 : (!t.reason.empty() && t.reason.front().pattern == suggest_text::kTypeNoValue ? 0 : 0.5);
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

}  // namespace vorlane::parser::suggest_detail
