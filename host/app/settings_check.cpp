/*
 * Asks the module to judge a settings file and turns its reply into printed findings and an exit
 * status. The session call sends the command and reads back the result and the sample's summary,
 * the parser splits the result into findings, and the last function prints them under the name the
 * user knows the file by.
 */
#include "app/settings_check.h"

#include <charconv>

#include "output/output.h"

namespace vlhost {

std::vector<SettingsFinding> ParseFindings(std::string_view text) {
  std::vector<SettingsFinding> out;
  while (!text.empty()) {
    std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    SettingsFinding f;
    std::size_t bar = line.find('|');
    auto [p, ec] = std::from_chars(line.data(), line.data() + (bar == std::string_view::npos ? 0 : bar), f.line);
    if (bar == std::string_view::npos || ec != std::errc() || p != line.data() + bar) {
      f.line = 0;
      f.text = std::string(line);
    } else {
      f.text = std::string(line.substr(bar + 1));
    }
    out.push_back(std::move(f));
  }
  return out;
}

int Session::CheckSettings(const std::string& iniFile, const std::string& sectionPrefix, const std::string& sample,
                           std::string& result, std::string& summary) {
  ParamsList p;
  p.Text("COMMAND", "CHECK-SETTINGS").Text("INI-FILE", iniFile).Text("INISectionPrefix", sectionPrefix).Null("RESULT");
  // SUMMARY is asked for only along with a sample; without one the summary ends up empty.
  if (!sample.empty()) p.Text("SAMPLE", sample).Null("SUMMARY");
  int32_t rc = Command(p);
  // On failure both strings stay as the caller passed them, so rc has to be looked at first.
  if (rc == 0) result = p.TextOf("RESULT").value_or("");
  if (rc == 0) summary = p.TextOf("SUMMARY").value_or("");
  return rc;
}

int CheckSettingsFile(Session& session, const std::string& shownName, const std::string& fullPath,
                      const std::string& sectionPrefix, const std::string& sample,
                      const std::function<bool(std::string_view)>& out) {
  std::string text, summary;
  int rc = session.CheckSettings(fullPath, sectionPrefix, sample, text, summary);
  // Code -2 means the command is not offered, a matter of the module; other nonzero codes are put
  // down to the settings file and get the usage status.
  if (rc == -2) throw HostError(kExitModule, "the module offers no settings check (CHECK-SETTINGS)");
  if (rc != 0) throw HostError(kExitUsage, "the module cannot read " + shownName + " (CHECK-SETTINGS returned " + std::to_string(rc) + ")");
  std::vector<SettingsFinding> findings = ParseFindings(text);
  std::string lines;
  for (const SettingsFinding& f : findings)
    // Names and values are the file's: a control byte among them must not
    // reach the terminal as one.
    lines += shownName + (f.line ? ":" + std::to_string(f.line) : std::string()) + ": " + EscapeControls(f.text) + "\n";
  if (findings.empty()) lines = shownName + ": no findings\n";
  // The counts say what the sample gave, findings or not.
  if (!summary.empty()) lines += shownName + ": the sample: " + summary + "\n";
  out(lines);
  // Only findings decide the status, so a summary that tells of dropped frames still ends with
  // kExitOk when there are none.
  return findings.empty() ? kExitOk : kExitFailed;
}

}  // namespace vlhost
