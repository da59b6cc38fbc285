/*
 * Holds an INI text as a vector of classified lines and edits that vector in place. Parse splits
 * the text and has Classify mark each line as section, key or other; lookups walk the lines in
 * order, tracking the current section, and Serialize joins them again. For a converted file, a
 * line's text is in the code page while its original keeps the UTF-8 bytes.
 */
#include "config/ini_file.h"

#include "base/text.h"
#include "config/property_object.h"
#include "platform/text_codec.h"

namespace vorlane::config {

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlankLine(std::string_view s) { return base::TrimSpaces(s).empty(); }

}  // namespace

IniFile::Line IniFile::Classify(std::string text) {
  Line line;
  std::string_view t = base::TrimSpaces(text);
  if (!t.empty() && t.front() == '[') {
    // Without a "]" the line stays Other, even if it holds "="; with one, whatever follows the
    // bracket is left out of the name.
    std::size_t close = t.find(']');
    if (close != std::string_view::npos) {
      line.kind = Line::Kind::Section;
      line.name = std::string(base::TrimSpaces(t.substr(1, close - 1)));
    }
  } else if (!t.empty() && t.front() != ';') {
    // The first "=" divides name from value, so "a=b=c" is key a with value "b=c".
    std::size_t eq = t.find('=');
    if (eq != std::string_view::npos) {
      line.kind = Line::Kind::Key;
      line.name = std::string(base::TrimSpaces(t.substr(0, eq)));
    }
  }
  // Moved only now, since t is a view into text.
  line.text = std::move(text);
  return line;
}

void IniFile::Parse(std::string_view text) {
  lines_.clear();
  modified_ = false;
  bom_ = text.substr(0, kBom.size()) == kBom;
  if (bom_) text.remove_prefix(kBom.size());
  std::size_t firstBreak = text.find_first_of("\r\n");
  // The first break decides for the whole file; a lone CR, or no break, selects CR LF.
  newline_ = (firstBreak != std::string_view::npos && text[firstBreak] == '\n') ? "\n" : "\r\n";
  auto add = [&](std::string_view raw) {
    if (!Converted()) return lines_.push_back(Classify(std::string(raw)));
    Line line = Classify(platform::Utf8ToCodePage(raw, 0));
    // The bytes read are kept as well, because a trip through the code page can lose characters it
    // lacks.
    line.original = std::string(raw);
    line.unchanged = true;
    lines_.push_back(std::move(line));
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      add(text.substr(start));
      break;
    }
    add(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
}

std::string IniFile::Serialize() const {
  std::string out;
  if (bom_) out += kBom;
  for (const Line& l : lines_) {
    out += !Converted() ? l.text : l.unchanged ? l.original : platform::CodePageToUtf8(l.text, 0);
    // The last line gets a break too, even if the text read had none there.
    out += newline_;
  }
  return out;
}

std::size_t IniFile::FindKey(std::string_view section, std::string_view key) const {
  bool in = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    // Set anew at every header, so a section split into several blocks is searched in all of them.
    if (l.kind == Line::Kind::Section)
      in = base::SameText(l.name, section);
    else if (in && l.kind == Line::Kind::Key && base::SameText(l.name, key))
      return i;
  }
  return npos;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != npos;
}

bool IniFile::Read(std::string_view section, std::string_view key, std::string& out) const {
  out.clear();
  std::size_t i = FindKey(section, key);
  if (i == npos) return false;
  // Only lines with an "=" are classified as keys, so the find below always succeeds.
  std::string_view t = lines_[i].text;
  out = std::string(base::TrimSpaces(t.substr(t.find('=') + 1)));
  return true;
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  std::size_t i = FindKey(section, key);
  if (i != npos) {
    // The whole line is compared, so "Left = 465" written with 465 becomes "Left=465" and counts
    // as modified.
    std::string text = lines_[i].name + "=" + v;
    if (text != lines_[i].text) {
      // A freshly classified line has unchanged false, so Serialize converts the new text instead
      // of emitting the old bytes.
      lines_[i] = Classify(std::move(text));
      modified_ = true;
    }
    return;
  }
  modified_ = true;
  Line line = Classify(std::string(key) + "=" + v);
  // After the last non-blank line of the section's first block.
  for (std::size_t s = 0; s < lines_.size(); ++s) {
    if (lines_[s].kind != Line::Kind::Section || !base::SameText(lines_[s].name, section)) continue;
    // Trailing blank lines stay below the new key: with [A], x=1, a blank and [B], it goes in at
    // index 2.
    std::size_t insertAt = s + 1;
    for (std::size_t j = s + 1; j < lines_.size() && lines_[j].kind != Line::Kind::Section; ++j)
      if (!IsBlankLine(lines_[j].text)) insertAt = j + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    return;
  }
  if (!lines_.empty() && !IsBlankLine(lines_.back().text)) lines_.push_back(Classify(""));
  std::string header = "[";  // appended, not "[" + ...: GCC 12 warns falsely (-Wrestrict)
  header.append(section);
  header.push_back(']');
  lines_.push_back(Classify(std::move(header)));
  lines_.push_back(std::move(line));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  // Searches afresh after each erase, which shifts the later indexes.
  for (std::size_t i; (i = FindKey(section, key)) != npos;) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
    modified_ = true;
  }
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> out;
  for (const Line& l : lines_) {
    if (l.kind != Line::Kind::Section) continue;
    bool seen = false;
    for (const std::string& s : out) seen = seen || base::SameText(s, l.name);
    if (!seen) out.push_back(l.name);
  }
  return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> out;
  bool in = false;
  for (const Line& l : lines_) {
    if (l.kind == Line::Kind::Section)
      in = base::SameText(l.name, section);
    else if (in && l.kind == Line::Kind::Key)
      out.push_back(l.name);
  }
  return out;
}

}  // namespace vorlane::config
