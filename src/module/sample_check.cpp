/*
 * Runs a configuration over a sample and reports what keeps it from giving rows or item values.
 * CheckSample cuts the sample into pieces, steps a PreviewRun to its end and hands the finished
 * run to the checks, which only read it. Signs are searched in the joined bytes, drops are judged
 * by the counts, and items by the packets the run kept. Findings are collected through one
 * callback, with the INI line of the setting concerned, or 0 where no setting is named.
 */
#include "module/sample_check.h"

#include <string>

#include "base/text.h"
#include "config/cfg_options.h"
#include "parser/byte_codes.h"
#include "parser/checksum.h"
#include "parser/drop_counts.h"
#include "parser/preview.h"

namespace vorlane::module {

namespace {

// Enough to judge the items of any sample the Preview takes.
constexpr std::size_t kKeptPackets = 100000;

using Add = std::function<void(int, std::string)>;

// The cut comes before the encoding, so the limit counts raw bytes: 41 bytes show the first 40 and
// "...", and the text can be longer than 40 characters where a byte is written as a code.
std::string Shown(std::string_view bytes) {
  std::string s = parser::EncodeByteCodes(bytes.substr(0, 40));
  return bytes.size() > 40 ? s + "..." : s;
}

void CheckSigns(const parser::PreviewRun& run, const config::DataSourceSettings& cfg, const std::string& bytes,
                const std::function<int(std::string_view)>& lineOf, const Add& add) {
  const parser::FramingUnit& framing = *run.Runtime().framing;
  // The sample is translated before the search, so a sign is looked for in the translated bytes
  // and not in those of the capture.
  const std::string raw = framing.tables[2].Translate(bytes);
  parser::RegexMatch scratch;
  // Searches the whole joined sample at once, so a sign that falls across two pieces still counts
  // as seen.
  auto seen = [&](const parser::SignMatcher& sign) {
    std::size_t offset = 0;
    std::string matched;
    return sign.Find(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), offset, matched, scratch) ==
           parser::SignSearch::Found;
  };
  const std::string size = std::to_string(raw.size()) + " bytes";
  if (framing.start && !seen(*framing.start))
    add(lineOf("BegSign.Text"), "the start sign \"" + cfg.BegSign_Text + "\" is never seen in the sample (" + size + ")");
  if (framing.end && !seen(*framing.end))
    add(lineOf("EndSign.Text"), "the end sign \"" + cfg.EndSign_Text + "\" is never seen in the sample (" + size + ")");
}

void CheckDrops(const parser::PreviewRun& run, const config::DataSourceSettings& cfg,
                const std::function<int(std::string_view)>& lineOf, const Add& add) {
  const parser::DropCounts& d = run.Drops();
  const auto frames = [&](parser::PacketDrop why) { return d.frames[static_cast<std::size_t>(why)]; };
  // One cause must account for all frames: 34 filter drops in 34 frames are reported, 33 in 34 are
  // not. The test for more than zero frames is needed because 0 == 0 would match an empty run.
  if (d.Frames() > 0 && frames(parser::PacketDrop::Filter) == d.Frames())
    add(lineOf("Filters.Hint"), "the filter rules drop every packet of the sample (" + std::to_string(d.Frames()) + ")");
  if (d.Frames() > 0 && frames(parser::PacketDrop::Checksum) == d.Frames())
    add(lineOf("comboChecksum.Text"), "the checksum " + std::string(parser::ChecksumName(cfg.comboChecksum_Text)) +
                                          " fails on every packet of the sample (first: expected " + d.checksumExpected +
                                          ", found " + d.checksumFound + ")");
  // Bytes went in but no frame was counted; the pending bytes, if there are some, are given as the
  // reason.
  if (d.Frames() == 0 && run.BytesTotal() > 0)
    add(0, "the sample gives no packet" +
               (run.Pending() ? " (" + std::to_string(run.Pending()) + " bytes wait for the end of one)" : std::string()));
}

// The template a date type reads with; null for the other types.
const std::string* TemplateOf(const config::DataSourceSettings& cfg, uint8_t type) {
  if (type == parser::kTypeDate) return &cfg.FmtDate_Text;
  if (type == parser::kTypeTime) return &cfg.FmtTime_Text;
  if (type == parser::kTypeDateTime) return &cfg.FmtDateTime_Text;
  return nullptr;
}

// Items that never get a value from the sample's rows, and why.
void CheckItems(const parser::PreviewRun& run, const config::DataSourceSettings& cfg, int at, const Add& add) {
  const parser::FramingUnit& framing = *run.Runtime().framing;
  std::size_t rows = 0;
  for (const parser::PreviewPacket& p : run.Packets()) rows += p.accepted;
  // Without an accepted packet every item would be reported as empty, which would say nothing
  // about the items.
  if (rows == 0) return;
  int number = 0;
  for (const parser::ItemRule* item : framing.items) {
    // Counted before the skip below, so the number stays the item's place in the list even when
    // earlier items are not checked.
    ++number;
    if (base::Trim(item->ItemName).empty() || item->ParserType == parser::kParserDefaultValue) continue;
    bool valued = false;
    std::string note, log;
    for (const parser::PreviewPacket& p : run.Packets()) {
      if (!p.accepted) continue;
      // One value in one accepted row is enough. Standard columns are passed over even if they
      // share the item's name.
      for (const parser::PreviewValue& v : p.row)
        if (!v.standard && v.name == item->ItemName && v.kind != "Null" && v.kind != "Empty") valued = true;
      // A note belongs to the item when it starts with the name, a colon and a blank: for item T,
      // "T: no match" leaves "no match". The first such note is kept.
      for (const std::string& n : p.notes)
        if (note.empty() && n.rfind(item->ItemName + ": ", 0) == 0) note = n.substr(item->ItemName.size() + 2);
      for (const std::string& l : p.log)
        if (log.empty() && l.find(item->ItemName) != std::string::npos) log = l;
      if (valued) break;
    }
    if (valued) continue;
    std::string text = "item " + std::to_string(number) + " " + item->ItemName + " never gets a value from the sample's " +
                       std::to_string(rows) + " row" + (rows == 1 ? "" : "s");
    const std::string* format = TemplateOf(cfg, item->DataType);
    // The most specific reason wins: the item's own note, then a failing date template, then a
    // bare log line.
    if (!note.empty()) text += ": " + note;
    else if (format && !log.empty()) text += ": the template \"" + *format + "\" fails on every value (" + log + ")";
    else if (!log.empty()) text += " (" + log + ")";
    add(at, text);
  }
}

}  // namespace

std::vector<SettingsFinding> CheckSample(const config::DataSourceSettings& cfg, const parser::MessageCaptions& captions,
                                         std::string_view sample, const std::function<int(std::string_view)>& lineOf,
                                         std::string& summary) {
  std::vector<SettingsFinding> out;
  Add add = [&](int line, std::string text) { out.push_back({line, std::move(text)}); };
  std::vector<int> badLines;
  std::vector<parser::PreviewPiece> pieces = parser::PreviewSample(sample, &badLines);
  for (int line : badLines)
    add(0, "line " + std::to_string(line) + " of the sample is not \"+PAUSE BYTES\" and was left out");
  // Joined before the pieces are moved into the run, because CheckSigns needs the bytes
  // afterwards.
  std::string bytes;
  for (const parser::PreviewPiece& p : pieces) bytes += p.bytes;
  parser::PreviewRun run(cfg, captions, std::move(pieces), kKeptPackets);
  // Repeated until Step reports the end; the checks below count on a finished run.
  while (!run.Step(1u << 20)) {
  }
  for (const std::string& line : run.Log()) add(0, "the sample: " + Shown(line));
  if (cfg.rbSplitSignCharacters_Checked) CheckSigns(run, cfg, bytes, lineOf, add);
  CheckDrops(run, cfg, lineOf, add);
  CheckItems(run, cfg, lineOf("Param.Hint"), add);
  summary = parser::DropSummary(run.Drops());
  return out;
}

}  // namespace vorlane::module
