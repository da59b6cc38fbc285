/*
 * Looks up values and sections in INI text, and refuses a settings file that has a malformed line.
 * The lookups share one tolerant walk that passes over lines it cannot use, and their callback
 * ends it by returning false. The check runs a stricter loop of its own and throws at the first
 * bad line. For a file, the kind of path is settled before reading, and the text comes back only
 * once it has passed.
 */
#include "app/ini_check.h"

#include <filesystem>

#include "io/host_io.h"

namespace vlhost {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Folds only A to Z, whatever the locale, so bytes beyond ASCII must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Calls line(section, key, value) for every key of the text, and
// line(section, {}, {}) for every section header.
template <typename Fn>
void EachIniLine(std::string_view text, Fn line) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string_view section;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    std::string_view l = Trim(text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos));
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    if (l.empty() || l[0] == ';' || l[0] == '#') continue;
    // A lone "[" fails the back() test, so the slice below has two brackets to drop; "[]" gives an
    // empty name.
    if (l[0] == '[' && l.back() == ']') {
      section = Trim(l.substr(1, l.size() - 2));
      if (!line(section, std::string_view(), std::string_view())) return;
      continue;
    }
    // Splitting at the first = leaves later ones in the value: "A=B=C" is key A with value "B=C".
    std::size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    if (!line(section, Trim(l.substr(0, eq)), Trim(l.substr(eq + 1)))) return;
  }
}

}  // namespace

// The first match wins, and a section that appears twice is searched in both places. "Key=" gives
// an empty string, a key that is absent gives nullopt.
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key) {
  std::optional<std::string> out;
  EachIniLine(text, [&](std::string_view s, std::string_view k, std::string_view v) {
    if (!k.empty() && SameText(s, section) && SameText(k, key)) {
      out = std::string(v);
      return false;
    }
    return true;
  });
  return out;
}

bool IniHasSection(std::string_view text, std::string_view name, bool asPrefix) {
  bool found = false;
  EachIniLine(text, [&](std::string_view s, std::string_view k, std::string_view) {
    if (!k.empty()) return true;
    // With prefix "plc", "PLC.Common" matches since s[3] is the dot, while "plc2.Common" and plain
    // "plc" do not. The size test comes first because it keeps that index in range.
    found = asPrefix ? s.size() > name.size() && s[name.size()] == '.' && SameText(s.substr(0, name.size()), name)
                     : SameText(s, name);
    return !found;
  });
  return found;
}

void CheckIniText(std::string_view text, const std::string& name) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 mark from an editor
  bool inSection = false;
  std::size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    std::string_view raw = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    ++lineNo;
    auto bad = [&](const std::string& why) {
      throw HostError(kExitUsage, name + ":" + std::to_string(lineNo) + ": " + why);
    };
    // Tested on the raw line before comments are skipped, so a NUL in a comment is refused too.
    // ASCII text saved as UTF-16 ends here, as half its bytes are zero.
    if (raw.find('\0') != std::string_view::npos) bad("not a text file (NUL byte)");
    std::string_view line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) bad("a section header is written [NAME]");
      inSection = true;
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) bad("expected KEY=VALUE, [SECTION] or a ; comment");
    if (Trim(line.substr(0, eq)).empty()) bad("a value without a key");
    if (!inSection) bad("KEY=VALUE before the first [SECTION]");
  }
}

std::string CheckIniFile(const std::string& path) {
  if (io::IsFolder(path)) throw HostError(kExitUsage, "settings file " + path + " is a folder, not a file");
  if (!io::IsRegularFile(path)) {
    std::error_code ec;
    // With an error_code, exists() reports a failed lookup as false instead of throwing, and the
    // path is then called not found.
    if (std::filesystem::exists(io::Utf8Path(path), ec))
      throw HostError(kExitUsage, "settings file " + path + " is not a file the module can read settings from (a device or a pipe)");
    throw HostError(kExitUsage, "settings file not found: " + path);
  }
  std::string text;
  try {
    text = io::ReadWholeFile(path);
  } catch (const HostError& e) {
    // Keeps the reader's message but gives it the usage status, like the other complaints about
    // the settings file.
    throw HostError(kExitUsage, e.what());
  }
  CheckIniText(text, path);
  return text;
}

}  // namespace vlhost
