/*
 * Checks the form of settings text line by line and throws a usage error with name and line number
 * at the first bad one. CheckIniFile makes sure of the path, reads the file and hands its text to
 * CheckIniText. Passing says nothing about whether sections or keys are known.
 */
#include "ini_check.h"

#include "host_io.h"

namespace vlhost {

namespace {

// '\r' goes at the end only, so CRLF lines read like LF ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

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
    if (raw.find('\0') != std::string_view::npos) bad("not a text file (NUL byte)");
    std::string_view line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // The size test refuses "[]", which has no name.
      if (line.back() != ']' || line.size() < 3) bad("a section header is written [NAME]");
      inSection = true;
      continue;
    }
    // The first '=' splits, so a value may contain more of them or be empty.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) bad("expected KEY=VALUE, [SECTION] or a ; comment");
    if (Trim(line.substr(0, eq)).empty()) bad("a value without a key");
    if (!inSection) bad("KEY=VALUE before the first [SECTION]");
  }
}

void CheckIniFile(const std::string& path) {
  if (io::IsFolder(path)) throw HostError(kExitUsage, "settings file " + path + " is a folder, not a file");
  if (!io::IsRegularFile(path)) throw HostError(kExitUsage, "settings file not found: " + path);
  std::string text;
  try {
    text = io::ReadWholeFile(path);
  } catch (const HostError& e) {
    // A failed read also becomes a usage error, keeping its message.
    throw HostError(kExitUsage, e.what());
  }
  CheckIniText(text, path);
}

}  // namespace vlhost
