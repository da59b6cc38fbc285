// docs/settings.md against the configuration table: its table of keys is
// the table's own (every key, none more, the same types, defaults, ranges
// and help), each range is the one the dialog's control enforces, and
// --check (CHECK-SETTINGS) lets exactly that range pass.  On a difference
// the test prints the table of keys as it must read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "config/cfg_options.h"
#include "config/ini_file.h"
#include "module/settings_check.h"
#include "support/ui_dialog_support.h"
#include "ui/forms/controls.h"

namespace vorlane::testing {
namespace {

constexpr const char* kTableBegin = "<!-- keys: begin -->";
constexpr const char* kTableEnd = "<!-- keys: end -->";

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The side bar's caption of a page of the notebook.
std::string PageCaption(std::string_view page) {
  static const std::pair<std::string_view, const char*> kPages[] = {
      {"p_0_0", "Requests"},    {"p_1_0", "Data packet"}, {"p_1_1", "Translation"}, {"p_1_2", "Filter"},
      {"p_1_3", "Data parsing"}, {"p_1_4", "Data format"}, {"p_1_5", "Preview"}};
  for (const auto& [name, caption] : kPages)
    if (name == page) return caption;
  return {};
}

std::string Control(std::string_view member) { return std::string(member.substr(0, member.find('_'))); }

// Where the dialog shows a setting: its control and the page it is on.
std::string ControlCell(ui::options::OptionsDialog& d, std::string_view member) {
  const std::string name = Control(member);
  ui::forms::Component* c = d.FindComponent(name);
  if (!c) return "the dialog's own bounds";
  std::string page;
  for (auto* w = dynamic_cast<ui::forms::Control*>(c); w; w = w->Parent())
    if (!PageCaption(w->Name()).empty()) page = PageCaption(w->Name());
  return "`" + name + "`" + (page.empty() ? std::string() : " (" + page + ")");
}

std::string TypeCell(std::string_view kind) {
  if (kind == "Integer") return "whole number";
  if (kind == "Float") return "number";
  if (kind == "Boolean") return "True or False";
  if (kind == "String") return "text";
  if (kind == "StringList") return "lines";
  return "name";  // Checksum, ChecksumPlace
}

std::string RangeCell(const config::SettingFacts& f) {
  if (f.range.limited) return Number(f.range.min) + " to " + Number(f.range.max);
  if (f.kind == "Boolean") return "True, False";
  if (f.kind == "Checksum" || f.kind == "ChecksumPlace") {
    std::string names;
    for (const std::string& n : f.kind == "Checksum" ? config::PacketChecksumNames() : config::ChecksumPlaceNames())
      names += (names.empty() ? "" : ", ") + n;
    return names;
  }
  return "any";
}

// The table of keys as docs/settings.md must hold it.
std::string KeyTable(ui::options::OptionsDialog& d) {
  config::IniFile defaults;
  defaults.Parse(ReadSource("tests/config/golden/defaults.ini"));
  std::string out = "| INI key | Section | Type | Default | Range | Dialog control | What it does |\n"
                    "|---|---|---|---|---|---|---|\n";
  for (const config::SettingFacts& f : config::DataSourceSettingFacts()) {
    std::string_view key = f.key;
    std::string section = "Common";
    if (std::size_t slash = key.find('\\'); slash != std::string_view::npos) {
      section = std::string(key.substr(0, slash));
      key.remove_prefix(slash + 1);
    }
    std::string value;
    defaults.Read(section, std::string(key), value);
    out += "| `" + std::string(key) + "` | " + section + " | " + TypeCell(f.kind) + " | " +
           (value.empty() ? std::string("(empty)") : "`" + value + "`") + " | " + RangeCell(f) + " | " +
           ControlCell(d, f.member) + " | " + std::string(f.help) + " |\n";
  }
  return out;
}

TEST_F(DialogTest, TheReferenceHoldsEveryKeyOfTheTableAndNoOther) {
  auto d = Make();
  const std::string doc = ReadSource("docs/settings.md");
  std::size_t begin = doc.find(kTableBegin), end = doc.find(kTableEnd);
  ASSERT_NE(begin, std::string::npos) << "docs/settings.md has no " << kTableBegin;
  ASSERT_NE(end, std::string::npos) << "docs/settings.md has no " << kTableEnd;
  begin = doc.find('\n', begin) + 1;
  const std::string expected = KeyTable(*d);
  EXPECT_EQ(doc.substr(begin, end - begin), expected) << "the table of keys in docs/settings.md must read:\n" << expected;
}

// A range in the table is the control's: a spin edit's limits, a combo
// box's entries; a spin edit's limits are a range in the table.
TEST_F(DialogTest, EveryRangeIsTheLimitOfItsControl) {
  auto d = Make();
  for (const config::SettingFacts& f : config::DataSourceSettingFacts()) {
    SCOPED_TRACE(f.key);
    ui::forms::Component* c = d->FindComponent(Control(f.member));
    if (auto* spin = dynamic_cast<ui::forms::SpinEdit*>(c)) {
      ASSERT_TRUE(f.range.limited) << "the dialog limits it, the table does not";
      EXPECT_EQ(spin->MinValue(), f.range.min);
      EXPECT_EQ(spin->MaxValue(), f.range.max);
    } else if (auto* combo = dynamic_cast<ui::forms::ComboBox*>(c); combo && f.range.limited) {
      EXPECT_EQ(f.range.min, 0);
      EXPECT_EQ(f.range.max, static_cast<double>(combo->Items().size()) - 1);
    } else {
      EXPECT_FALSE(f.range.limited) << "a range no control enforces";
    }
  }
}

// --check lets the range pass and names each value beyond it.
TEST(SettingsReference, CheckTakesTheRangesOfTheTable) {
  RegistrySandbox sandbox;
  const std::string ini = sandbox.File("range.ini");
  for (const config::SettingFacts& f : config::DataSourceSettingFacts()) {
    if (!f.range.limited) continue;
    std::string_view key = f.key;
    std::string section = "Common";
    if (std::size_t slash = key.find('\\'); slash != std::string_view::npos) {
      section = std::string(key.substr(0, slash));
      key.remove_prefix(slash + 1);
    }
    for (double v : {f.range.min - 1, f.range.min, f.range.max, f.range.max + 1}) {
      const std::string text = "[" + section + "]\r\n" + std::string(key) + "=" + Number(v) + "\r\n";
      WriteFile(ini, text);
      bool named = false;
      for (const module::SettingsFinding& finding : module::CheckIniSettings(text, "", ini))
        named |= finding.text.find("is outside " + Number(f.range.min) + " to " + Number(f.range.max)) != std::string::npos;
      EXPECT_EQ(named, v < f.range.min || v > f.range.max) << text;
    }
  }
}

}  // namespace
}  // namespace vorlane::testing
