// An INI file held whole in memory (the settings store's INI medium).
// Every line is kept as it was read: sections, keys, comments, blank
// lines and lines it does not understand come back out unchanged, in their
// order; only the lines of written or deleted keys change.
//
//   IniFile ini;
//   ini.Parse(text);                          // the file's bytes
//   ini.Write("Common", "Left", "465");       // replaces or appends
//   std::string v;
//   if (ini.Read("Translation", "Map0", v)) ...
//   std::string out = ini.Serialize();        // only when ini.Modified()
//
// Section and key names compare ignoring ASCII case.  A line "[name]"
// starts a section; a line whose first non-blank character is ";" is a
// comment; a line with "=" is a key (name and value trimmed of blanks);
// keys before the first section belong to none and are never found.  With
// duplicate keys the first one counts, as Windows reads it.  The line
// break style (CR LF or LF) and a UTF-8 byte-order mark are kept; a new
// file gets CR LF.
//
// A settings file (IniFile(IniText::MarkedUtf8)) says by a byte-order mark
// that it is UTF-8: its names and values are then read and written in the
// ANSI code page the module works in, and lines left alone go back as they
// were.  Without a mark every file is ANSI, as files saved by the module
// always were.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane::config {

enum class IniText {
  Bytes,       // names and values are the file's bytes
  MarkedUtf8,  // a file with a UTF-8 mark is read and written as ANSI
};

class IniFile {
 public:
  explicit IniFile(IniText text = IniText::Bytes) : text_(text) {}
  void Parse(std::string_view text);
  std::string Serialize() const;

  bool ValueExists(std::string_view section, std::string_view key) const;
  // False when the key is absent; `out` is then empty.
  bool Read(std::string_view section, std::string_view key, std::string& out) const;
  // Replaces the first such key's value (keeping its spelling) or appends
  // the key to the section, creating the section at the end of the file.
  // Line breaks in `value` become blanks: a value is one line.
  void Write(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of that key in that section.
  void DeleteKey(std::string_view section, std::string_view key);

  // Something was written or deleted since Parse.
  bool Modified() const { return modified_; }
  // Section names in file order (duplicates once), and a section's keys.
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

 private:
  struct Line {
    std::string text;
    // Parsed forms; kind decides which are meaningful.
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::string name;  // section or key name
    // A converted file's line as it was read, while it is unchanged.
    std::string original;
    bool unchanged = false;
  };
  bool Converted() const { return bom_ && text_ == IniText::MarkedUtf8; }
  static Line Classify(std::string text);
  // Index of the first line of key in section, or npos.
  std::size_t FindKey(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
  std::string newline_ = "\r\n";
  IniText text_;
  bool bom_ = false;
  bool modified_ = false;
};

}  // namespace vorlane::config
