#include "ui/options/page_preview.h"

#include <algorithm>

#include "vorlane/capture.h"

#include "config/cfg_options.h"
#include "parser/byte_codes.h"
#include "parser/suggest.h"
#include "platform/platform.h"
#include "platform/widgets.h"
#include "ui/options/options_dialog.h"
#include "ui/options/page_parts.h"

namespace vorlane::ui::options {

namespace {

// The page's texts, hidden menu items of the dialog's message menu so the
// language translation reaches them.
constexpr const char* kMessages[][2] = {
    {"PrvAccepted", "accepted"},
    {"PrvDropped", "dropped"},
    // The reasons in the words of the data source's drop counts
    // (parser/drop_counts.h), which the host's summary prints.
    {"PrvLength", "control length"},
    {"PrvInterval", "minimal interval"},
    {"PrvFilter", "filtered (rule %s)"},
    {"PrvRestarted", "restarted at a start sign"},
    {"PrvTooShort", "too short"},
    {"PrvTooLong", "too long"},
    {"PrvChecksum", "checksum (expected %s, found %s)"},
    {"PrvTrailerChecksum", "checksum in the trailer (expected %s, found %s)"},
    {"PrvExpired", "sign timeout"},
    {"PrvBytesDropped", "%s bytes %s."},
    {"PrvBeforeStart", "before a start sign"},
    {"PrvOverflow", "buffer overflow"},
    {"PrvLog", "log"},
    {"PrvNote", "note"},
    {"PrvStatus", "%s packets: %s accepted, %s dropped; %s log lines"},
    {"PrvShown", "(details of the first %s)"},
    {"PrvPending", "%s bytes wait for the end of a packet."},
    {"PrvWorking", "Working: %s of %s bytes..."},
    {"PrvBadLine", "Line %s of the capture is not \"+PAUSE BYTES\" and was left out."},
    {"PrvCut", "The file \"%s\" is larger than %s bytes; only its first %s bytes are previewed."},
    // One line each: a language file's entries have no line breaks.
    {"PrvSuggestTitle", "Settings proposed for the sample"},
    {"PrvSuggestHead", "Proposed for the sample:"},
    {"PrvSuggestApply", "Apply these settings to the Data packet, Filter, Data parsing and Data format pages?"},
    {"PrvSuggestNone", "No settings could be proposed for the sample: %s."},
};

// The hidden menu item that carries the suggestion's text number i.
std::string SuggestItemName(std::size_t i) { return "PrvSuggestText" + std::to_string(i + 1); }

// The decisions shown in the question, at most this many.
constexpr std::size_t kShownDecisions = 24;

// Settings that place the dialog or its file dialogs, or belong to the
// request side: they change nothing a packet goes through.
bool IsIrrelevant(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "Left", "Top", "Height", "Width", "OpenDialog_FileName", "OpenDialog_FilterIndex", "SaveDialog_FileName",
      "SaveDialog_FilterIndex", "spIntBetween_Value", "Requests_Hint", "comboTransDirection_Tag", "comboChar_Tag"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Shown in one line of the list, at most this long.
std::string Shown(std::string_view text) {
  constexpr std::size_t kMax = 200;
  std::string out = parser::EncodeByteCodes(text.substr(0, kMax));
  if (text.size() > kMax) out += "...";
  return out;
}

std::string Line(const std::string& a, const std::string& b, const std::string& c) {
  std::string line = a;
  line += '\t';
  line += b;
  line += '\t';
  line += c;
  return line;
}

}  // namespace

PreviewPage::PreviewPage(OptionsDialog& dialog, Page& page)
    : dialog_(dialog), page_(page), timer_(kPollMs, true, [this] { Tick(); }) {
  for (const auto& [name, text] : kMessages) {
    auto& item = dialog.PopupMenu2->Create<MenuItem>(name, text);
    item.Set(prop::Visible, false);
  }
  const std::vector<std::string_view>& suggestTexts = parser::SuggestTexts();
  for (std::size_t i = 0; i < suggestTexts.size(); ++i) {
    auto& item = dialog.PopupMenu2->Create<MenuItem>(SuggestItemName(i), std::string(suggestTexts[i]));
    item.Set(prop::Visible, false);
  }

  // Top to bottom: the sample's caption and the buttons, the sample, the
  // packets, the log lines in full, the status line (controls docked at the
  // bottom stack in their order).
  pPreviewButtons = &dialog.Create<Panel>("pPreviewButtons", &page);
  // Two rows: the caption, then the buttons at the right (a narrow page has
  // no room for the caption and both buttons in one).
  pPreviewButtons->SetBounds(0, 0, 0, 48);
  pPreviewButtons->SetDock(Dock::Top);
  lblPreviewData = &dialog.Create<Label>("lblPreviewData", pPreviewButtons);
  lblPreviewData->SetCaption("Sample data (#XX for any byte):");
  lblPreviewData->SetBounds(0, 2, 300, 13);
  btnPreviewLoad = &dialog.Create<Button>("btnPreviewLoad", pPreviewButtons);
  btnPreviewLoad->SetCaption("Load capture...");
  btnPreviewLoad->SetBounds(0, 19, 125, 25);  // room for a translation's longer caption
  btnPreviewSuggest = &dialog.Create<Button>("btnPreviewSuggest", pPreviewButtons);
  btnPreviewSuggest->SetCaption("Suggest");
  btnPreviewSuggest->SetBounds(0, 19, 75, 25);
  memPreviewData = &dialog.Create<Memo>("memPreviewData", &page);
  memPreviewData->SetBounds(0, 0, 0, 64);
  memPreviewData->SetDock(Dock::Top);
  auto& gap = dialog.Create<Panel>("pPreviewGap", &page);
  gap.SetBounds(0, 0, 0, 4);
  gap.SetDock(Dock::Top);

  memPreviewLog = &dialog.Create<Memo>("memPreviewLog", &page);
  memPreviewLog->SetBounds(0, 0, 0, 46);
  memPreviewLog->SetDock(Dock::Bottom);
  memPreviewLog->SetReadOnly(true);

  // Four lines: the counts, what waits and what was left out wrap rather
  // than being cut off in a longer language.
  lblPreviewStatus = &dialog.Create<Label>("lblPreviewStatus", &page);
  lblPreviewStatus->SetBounds(0, 0, 0, 56);
  lblPreviewStatus->SetDock(Dock::Bottom);
  lblPreviewStatus->SetWordWrap(true);
  lblPreviewStatus->SetShowAccelChar(false);
  lvPreview = &dialog.Create<ListView>("lvPreview", &page);
  lvPreview->SetDock(Dock::Fill);
  lvPreview->Set(prop::Columns, StringList{"Packet / item", "Result / value", "Reason / kind"});

  PreviewDialog = &dialog.Create<FileDialog>("PreviewDialog", false);
  PreviewDialog->SetFilter("All files (*.*)|*.*|Text files (*.txt)|*.txt");
  PreviewDialog->hideReadOnly = true;
  PreviewDialog->fileMustExist = true;

  AskProposal = [this](const ProposalQuestion& q) {
    ProposalDialog ask(DialogOwner(dialog_));
    dialog_.Module().TranslateForm(ask);
    return ask.Execute(q);
  };
  btnPreviewLoad->OnClick = [this](Component&) { LoadSample(); };
  btnPreviewSuggest->OnClick = [this](Component&) { SuggestSettings(); };
  pPreviewButtons->OnResize = [this](Component&) { Layout(); };
  Layout();  // the panel may already have its final width
}

PreviewPage::~PreviewPage() { timer_.SetEnabled(false); }

void PreviewPage::Layout() {
  btnPreviewLoad->SetBounds(std::max(0, pPreviewButtons->ClientWidth() - btnPreviewLoad->Width()),
                            btnPreviewLoad->Top(), btnPreviewLoad->Width(), btnPreviewLoad->Height());
  btnPreviewSuggest->SetBounds(std::max(0, btnPreviewLoad->Left() - 4 - btnPreviewSuggest->Width()),
                               btnPreviewSuggest->Top(), btnPreviewSuggest->Width(), btnPreviewSuggest->Height());
  // The caption has its row's whole width.
  lblPreviewData->SetBounds(lblPreviewData->Left(), lblPreviewData->Top(),
                            std::max(0, pPreviewButtons->ClientWidth() - lblPreviewData->Left()), lblPreviewData->Height());
}

std::string PreviewPage::SuggestWords(std::string_view text) const {
  const std::vector<std::string_view>& texts = parser::SuggestTexts();
  const auto at = std::find(texts.begin(), texts.end(), text);
  if (at == texts.end()) return platform::AnsiToUtf8(text);
  return dialog_.Msg(SuggestItemName(static_cast<std::size_t>(at - texts.begin())));
}

std::string PreviewPage::SuggestSentence(const parser::SuggestPhrase& phrase) const {
  // The arguments are the sample's own bytes, numbers and names.
  std::vector<std::string> args;
  for (const std::string& a : phrase.args) args.push_back(platform::AnsiToUtf8(a));
  return FormatText(SuggestWords(phrase.pattern), args);
}

ProposalQuestion PreviewPage::SuggestQuestion(const parser::Suggestion& s) const {
  std::string decided;
  for (std::size_t i = 0; i < s.decisions.size() && i < kShownDecisions; ++i) {
    const parser::SuggestDecision& d = s.decisions[i];
    // An item's topic is its name, which stays as it is.
    decided += d.type.empty() ? SuggestWords(d.topic) : platform::AnsiToUtf8(d.topic) + ": " + d.type;
    decided += ": ";
    for (std::size_t k = 0; k < d.reason.size(); ++k) decided += (k ? "; " : "") + SuggestSentence(d.reason[k]);
    decided += " (" + std::to_string(d.confidence) + " %)\r\n";
  }
  if (s.decisions.size() > kShownDecisions) decided += "...\r\n";
  return {dialog_.Msg("PrvSuggestTitle"), dialog_.Msg("PrvSuggestHead"), decided, dialog_.Msg("PrvSuggestApply")};
}

void PreviewPage::SuggestSettings() {
  parser::Suggestion s = parser::Suggest(parser::PreviewSample(platform::Utf8ToAnsi(memPreviewData->Text())));
  if (!s.found) {
    dialog_.Warn(FormatText(dialog_.Msg("PrvSuggestNone"), {SuggestSentence(s.why)}));
    return;
  }
  if (!AskProposal || !AskProposal(SuggestQuestion(s))) return;
  dialog_.TakeProposal(*s.config);
  // What the proposal does to the sample, at once: the person asked for it.
  RunNow();
}

void PreviewPage::RunNow() {
  config::DataSourceSettings cfg;
  dialog_.CurrentConfiguration(cfg);
  std::string snapshot = Snapshot(cfg);
  seen_ = snapshot;
  changed_ = false;
  Start(cfg);
  ran_ = std::move(snapshot);
}

std::string PreviewPage::Snapshot(const config::DataSourceSettings& cfg) const {
  std::string s;
  for (const config::PropertyInfo& p : cfg.Properties()) {
    if (IsIrrelevant(p.name)) continue;
    s += p.name;
    s += '=';
    if (p.getOrdinal) {
      s += std::to_string(p.getOrdinal(cfg));
    } else if (p.getFloat) {
      s += std::to_string(p.getFloat(cfg));
    } else if (p.getString) {
      s += p.getString(cfg);
    } else if (p.getObject) {
      if (auto* list = dynamic_cast<config::LineList*>(p.getObject(cfg))) s += list->Text();
    }
    s += '\n';
  }
  s += memPreviewData->Text();
  return s;
}

void PreviewPage::Tick() {
  // Only the page shown shows results; it catches up when it is shown again.
  if (!dialog_.nb || dialog_.nb->ActivePage() != page_.Name()) return;
  config::DataSourceSettings cfg;
  dialog_.CurrentConfiguration(cfg);
  std::string snapshot = Snapshot(cfg);
  const uint32_t now = platform::Clock().TickCount();
  if (snapshot != seen_) {
    // Wait for the values to settle; what is running is out of date.
    seen_ = std::move(snapshot);
    changedAt_ = now;
    changed_ = true;
    if (Running()) {
      run_.reset();
      ran_.clear();
    }
    return;
  }
  if (changed_ && now - changedAt_ >= kQuietMs) {
    changed_ = false;
    if (snapshot != ran_) {
      Start(cfg);
      ran_ = std::move(snapshot);
    }
  }
  if (!Running()) return;
  const uint32_t began = now;
  const std::size_t from = run_->BytesDone();
  bool done = false;
  while (!done) {
    done = run_->Step(parser::kPreviewPiece);
    if (run_->BytesDone() - from >= kSliceBytes || platform::Clock().TickCount() - began >= kSliceMs) break;
  }
  if (done)
    ShowResult();
  else
    ShowProgress();
}

void PreviewPage::Start(const config::DataSourceSettings& cfg) {
  parser::MessageCaptions captions = dialog_.Module().ParsingCaptions();
  badLines_.clear();
  std::vector<parser::PreviewPiece> pieces =
      parser::PreviewSample(platform::Utf8ToAnsi(memPreviewData->Text()), &badLines_);
  run_ = std::make_unique<parser::PreviewRun>(cfg, captions, std::move(pieces), kShownPackets);
  ++runsStarted_;
}

void PreviewPage::ShowProgress() {
  lblPreviewStatus->SetCaption(FormatText(dialog_.Msg("PrvWorking"), {std::to_string(run_->BytesDone()),
                                                                       std::to_string(run_->BytesTotal())}));
}

void PreviewPage::ShowResult() {
  const parser::PreviewRun& run = *run_;
  StringList lines;
  const std::string kIndent = "    ";
  const std::string logText = dialog_.Msg("PrvLog");
  const std::string noteText = dialog_.Msg("PrvNote");
  for (const std::string& line : run.Log()) lines.push_back(Line(logText, Shown(line), ""));
  std::size_t shown = 0;
  for (const parser::PreviewPacket& p : run.Packets()) {
    if (lines.size() >= kShownLines) break;
    ++shown;
    std::string reason;
    switch (p.drop) {
      case parser::PacketDrop::None: break;
      case parser::PacketDrop::Length: reason = dialog_.Msg("PrvLength"); break;
      case parser::PacketDrop::MinInterval: reason = dialog_.Msg("PrvInterval"); break;
      case parser::PacketDrop::Filter:
        reason = FormatText(dialog_.Msg("PrvFilter"), {std::to_string(p.filterRule)});
        break;
      case parser::PacketDrop::Restarted: reason = dialog_.Msg("PrvRestarted"); break;
      case parser::PacketDrop::TooShort: reason = dialog_.Msg("PrvTooShort"); break;
      case parser::PacketDrop::TooLong: reason = dialog_.Msg("PrvTooLong"); break;
      case parser::PacketDrop::Checksum:
        reason = FormatText(dialog_.Msg(p.checksumInTrailer ? "PrvTrailerChecksum" : "PrvChecksum"),
                            {p.checksumExpected, p.checksumFound});
        break;
      case parser::PacketDrop::Expired: reason = dialog_.Msg("PrvExpired"); break;
      case parser::PacketDrop::BeforeStart:
      case parser::PacketDrop::Overflow: break;  // counted, not listed
    }
    const std::string result = dialog_.Msg(p.accepted ? "PrvAccepted" : "PrvDropped");
    // Bytes a restart cut off are no packet and have no number.
    std::string head = p.number ? "#" + std::to_string(p.number) + " " : "- ";
    head += Shown(p.text);
    lines.push_back(Line(head, result, reason));
    for (const parser::PreviewValue& v : p.row)
      if (!v.standard) lines.push_back(Line(kIndent + v.name, Shown(v.value), v.type.empty() ? v.kind : v.type));
    for (const std::string& line : p.log) lines.push_back(Line(kIndent + logText, Shown(line), ""));
    for (const std::string& note : p.notes) lines.push_back(Line(kIndent + noteText, Shown(note), ""));
  }
  lvPreview->Set(prop::Items, std::move(lines));
  std::string log;
  for (const std::string& line : run.Log()) (log += parser::EncodeByteCodes(line)) += "\r\n";
  for (std::size_t i = 0; i < shown; ++i)
    for (const std::string& line : run.Packets()[i].log) {
      log += "#";
      log += std::to_string(run.Packets()[i].number);
      log += ": ";
      log += parser::EncodeByteCodes(line);
      log += "\r\n";
    }
  memPreviewLog->SetText(log);

  const parser::PreviewCounts& c = run.Counts();
  std::string status = FormatText(dialog_.Msg("PrvStatus"),
                                  {std::to_string(c.packets), std::to_string(c.accepted),
                                   std::to_string(c.packets - c.accepted), std::to_string(c.logLines)});
  // The list holds what restarts cut off beside the packets.
  if (c.packets + c.restarts > shown) status += " " + FormatText(dialog_.Msg("PrvShown"), {std::to_string(shown)});
  // Sentences of their own, on lines of their own.
  auto sentence = [&status](const std::string& more) {
    status += "\r\n";
    status += more;
  };
  if (run.Pending() > 0) sentence(FormatText(dialog_.Msg("PrvPending"), {std::to_string(run.Pending())}));
  const parser::DropCounts& drops = run.Drops();
  for (auto [drop, word] : {std::pair{parser::PacketDrop::BeforeStart, "PrvBeforeStart"}, std::pair{parser::PacketDrop::Overflow, "PrvOverflow"}})
    if (uint64_t n = drops.bytes[static_cast<std::size_t>(drop)])
      sentence(FormatText(dialog_.Msg("PrvBytesDropped"), {std::to_string(n), dialog_.Msg(word)}));
  if (!badLines_.empty()) sentence(FormatText(dialog_.Msg("PrvBadLine"), {std::to_string(badLines_.front())}));
  lblPreviewStatus->SetCaption(status);
}

void PreviewPage::LoadSample() {
  std::string bytes;
  if (!LoadFile(dialog_, *PreviewDialog, bytes)) return;
  if (bytes.size() > kMaxCaptureBytes) {
    // Said, not done quietly: rows missing at the end would look like a
    // configuration that drops them.
    bytes.resize(kMaxCaptureBytes);
    const std::string limit = std::to_string(kMaxCaptureBytes);
    dialog_.Warn(FormatText(dialog_.Msg("PrvCut"), {PreviewDialog->FileName(), limit, limit}));
  }
  if (capture::IsCapture(bytes)) {
    // A capture is text already, its pieces one a line; the memo breaks
    // lines at CR LF.
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r') continue;
      if (bytes[i] == '\n') text += '\r';
      text += bytes[i];
    }
    memPreviewData->SetText(platform::AnsiToUtf8(text));
    return;
  }
  // Any other file as a capture of its bytes at one instant: as codes every
  // byte survives the memo and reads back exactly, in short lines.
  memPreviewData->SetText(parser::CaptureText(bytes));
}

}  // namespace vorlane::ui::options
