/*
 * Runs the sample on the page through the parser with the dialog's current settings and lists what
 * became of the packets. A timer drives it: each tick compares a snapshot of settings and sample
 * with the last one, waits until it has settled, starts a run and then advances it in short slices
 * so the window keeps responding. A change drops a run in progress, and nothing advances while
 * another page is shown. Loading a capture only fills the memo; the following ticks notice the new
 * text.
 */
#include "ui/page_preview.h"

#include <algorithm>

#include "config/cfg_options.h"
#include "parser/byte_codes.h"
#include "parser/plugin_dm.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/widgets.h"
#include "ui/options_dialog.h"

namespace vorlane::ui {

namespace {

// The page's texts, hidden menu items of the dialog's message menu so the
// language translation reaches them.
constexpr const char* kMessages[][2] = {
    {"PrvAccepted", "accepted"},
    {"PrvDropLength", "dropped: length check"},
    {"PrvDropInterval", "dropped: minimal interval"},
    {"PrvDropFilter", "dropped: filter rule %s"},
    {"PrvLog", "log"},
    {"PrvStatus", "%s packets: %s accepted, %s dropped; %s log lines"},
    {"PrvShown", "(details of the first %s)"},
    {"PrvPending", "%s bytes wait for the end of a packet."},
    {"PrvWorking", "Working: %s of %s bytes..."},
};

// Settings that place the dialog or its file dialogs, or belong to the
// request side: they change nothing a packet goes through.
bool IsIrrelevant(std::string_view name) {
  // Snapshot leaves these names out, so changing one of them does not start a new run. The match
  // is exact, including case.
  static constexpr std::string_view kNames[] = {
      "Left", "Top", "Height", "Width", "OpenDialog_FileName", "OpenDialog_FilterIndex", "SaveDialog_FileName",
      "SaveDialog_FilterIndex", "spIntBetween_Value", "Requests_Hint", "comboTransDirection_Tag", "comboChar_Tag"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Shown in one line of the list, at most this long.
std::string Shown(std::string_view text) {
  // Counts bytes before they are encoded, so a text with many codes is shown longer than this. The
  // dots appear from 201 bytes on.
  constexpr std::size_t kMax = 200;
  std::string out = parser::EncodeByteCodes(text.substr(0, kMax));
  if (text.size() > kMax) out += "...";
  return out;
}

// A tab separates the list's three columns.
std::string Line(const std::string& a, const std::string& b, const std::string& c) { return a + "\t" + b + "\t" + c; }

}  // namespace

PreviewPage::PreviewPage(TfrmOption& dialog, Page& page)
    : dialog_(dialog), page_(page), timer_(kPollMs, true, [this] { Tick(); }) {
  // The names are the ones later passed to Msg when the status and the results are put together.
  for (const auto& [name, text] : kMessages) {
    auto& item = dialog.PopupMenu2->Create<MenuItem>(name, text);
    item.Set(prop::Visible, false);
  }

  lblPreviewData = &dialog.Create<Label>("lblPreviewData", &page);
  lblPreviewData->SetCaption("Sample data (#XX for any byte):");
  lblPreviewData->SetBounds(0, 0, 0, 17);
  lblPreviewData->SetDock(Dock::Top);
  memPreviewData = &dialog.Create<Memo>("memPreviewData", &page);
  memPreviewData->SetBounds(0, 0, 0, 72);
  memPreviewData->SetDock(Dock::Top);

  pPreviewButtons = &dialog.Create<Panel>("pPreviewButtons", &page);
  pPreviewButtons->SetBounds(0, 0, 0, 30);
  pPreviewButtons->SetDock(Dock::Top);
  btnPreviewLoad = &dialog.Create<Button>("btnPreviewLoad", pPreviewButtons);
  btnPreviewLoad->SetCaption("Load capture...");
  btnPreviewLoad->SetBounds(0, 3, 100, 25);
  lblPreviewStatus = &dialog.Create<Label>("lblPreviewStatus", pPreviewButtons);
  lblPreviewStatus->SetBounds(106, 3, 210, 25);
  lblPreviewStatus->SetCenterVertically(true);
  lblPreviewStatus->SetShowAccelChar(false);

  lvPreview = &dialog.Create<ListView>("lvPreview", &page);
  // Docked last, so the list takes the space the three rows above it leave.
  lvPreview->SetDock(Dock::Fill);
  lvPreview->Set(prop::Columns, StringList{"Packet / item", "Value", "Result / kind"});

  PreviewDialog = &dialog.Create<FileDialog>("PreviewDialog", false);
  PreviewDialog->SetFilter("All files (*.*)|*.*|Text files (*.txt)|*.txt");
  PreviewDialog->hideReadOnly = true;
  PreviewDialog->fileMustExist = true;

  btnPreviewLoad->OnClick = [this](Component&) { btnPreviewLoadClick(); };
  pPreviewButtons->OnResize = [this](Component&) {
    const int32_t left = lblPreviewStatus->Left();
    // The label reaches to the panel's right edge: with its left at 106, a panel 400 wide gives
    // 294. A panel narrower than 106 gives 0 instead of a negative width.
    lblPreviewStatus->SetBounds(left, lblPreviewStatus->Top(), std::max(0, pPreviewButtons->ClientWidth() - left),
                                lblPreviewStatus->Height());
  };
}

// The timer's callback uses this object, so it is stopped before the members go.
PreviewPage::~PreviewPage() { timer_.SetEnabled(false); }

// Puts the settings and the sample into one text that is only compared for equality, never read
// back.
std::string PreviewPage::Snapshot(const config::TDataSourceCfg& cfg) const {
  std::string s;
  for (const config::PropertyInfo& p : cfg.Properties()) {
    if (IsIrrelevant(p.name)) continue;
    s += p.name;
    s += '=';
    // The first accessor a property has decides how its value is written.
    if (p.getOrdinal) {
      s += std::to_string(p.getOrdinal(cfg));
    } else if (p.getFloat) {
      s += std::to_string(p.getFloat(cfg));
    } else if (p.getString) {
      s += p.getString(cfg);
    } else if (p.getObject) {
      // A string list adds its lines; any other object adds just its name.
      if (auto* list = dynamic_cast<config::TStringList*>(p.getObject(cfg))) s += list->Text();
    }
    s += '\n';
  }
  // With the sample included, editing it counts as a change like any setting.
  s += memPreviewData->Text();
  return s;
}

void PreviewPage::Tick() {
  // Only the page shown shows results; it catches up when it is shown again.
  if (!dialog_.nb || dialog_.nb->ActivePage() != page_.Name()) return;
  config::TDataSourceCfg cfg;
  dialog_.CurrentConfiguration(cfg);
  std::string snapshot = Snapshot(cfg);
  const uint32_t now = platform::Clock().TickCount();
  if (snapshot != seen_) {
    // Wait for the values to settle; what is running is out of date.
    seen_ = std::move(snapshot);
    changedAt_ = now;
    changed_ = true;
    // The remembered text of the dropped run is cleared too. Otherwise going back to the same
    // settings would look already done and no run would start. After a finished run it is kept,
    // since the list still shows that result.
    if (Running()) {
      run_.reset();
      ran_.clear();
    }
    return;
  }
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32.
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
  // One step is made before the limits are tested, so every slice moves forward. The loop ends on
  // completion, on enough bytes or on enough time, and completion reached together with a limit is
  // still seen below.
  while (!done) {
    done = run_->Step(parser::kPreviewPiece);
    if (run_->BytesDone() - from >= kSliceBytes || platform::Clock().TickCount() - began >= kSliceMs) break;
  }
  if (done)
    ShowResult();
  else
    ShowProgress();
}

void PreviewPage::Start(const config::TDataSourceCfg& cfg) {
  parser::MessageCaptions captions;
  // A module of another type leaves the captions at their defaults.
  if (auto* module = dynamic_cast<parser::TaPlugin*>(&dialog_.Module())) captions = module->Parsing.Captions;
  // The order matters: "#FF" becomes a single byte that is not valid UTF-8, so the text is
  // converted before its codes are decoded.
  std::string bytes = parser::DecodeByteCodes(platform::Utf8ToAnsi(memPreviewData->Text()));
  run_ = std::make_unique<parser::PreviewRun>(cfg, captions, std::move(bytes), kShownPackets);
  ++runsStarted_;
}

void PreviewPage::ShowProgress() {
  lblPreviewStatus->SetCaption(FormatText(dialog_.Msg("PrvWorking"), {std::to_string(run_->BytesDone()),
                                                                       std::to_string(run_->BytesTotal())}));
}

void PreviewPage::ShowResult() {
  const parser::PreviewRun& run = *run_;
  StringList lines;
  const std::string indent = "    ";
  const std::string logText = dialog_.Msg("PrvLog");
  // Log lines that belong to no packet come first; a packet's own follow its values.
  for (const std::string& line : run.Log()) lines.push_back(Line(logText, Shown(line), ""));
  for (const parser::PreviewPacket& p : run.Packets()) {
    std::string result;
    switch (p.drop) {
      case parser::PacketDrop::None: result = dialog_.Msg("PrvAccepted"); break;
      case parser::PacketDrop::Length: result = dialog_.Msg("PrvDropLength"); break;
      case parser::PacketDrop::MinInterval: result = dialog_.Msg("PrvDropInterval"); break;
      case parser::PacketDrop::Filter:
        result = FormatText(dialog_.Msg("PrvDropFilter"), {std::to_string(p.filterRule)});
        break;
    }
    lines.push_back(Line("#" + std::to_string(p.number) + " " + Shown(p.text), "", result));
    for (const parser::PreviewValue& v : p.row)
      if (!v.standard) lines.push_back(Line(indent + v.name, Shown(v.value), v.kind));
    for (const std::string& line : p.log) lines.push_back(Line(indent + logText, Shown(line), ""));
  }
  lvPreview->Set(prop::Items, std::move(lines));

  const parser::PreviewCounts& c = run.Counts();
  std::string status = FormatText(dialog_.Msg("PrvStatus"),
                                  {std::to_string(c.packets), std::to_string(c.accepted),
                                   std::to_string(c.packets - c.accepted), std::to_string(c.logLines)});
  // The counts cover the whole sample while details are kept for a limited number of packets, so
  // the status says when the list is shorter.
  if (c.packets > run.Packets().size())
    status += " " + FormatText(dialog_.Msg("PrvShown"), {std::to_string(run.Packets().size())});
  if (run.Pending() > 0) status += " " + FormatText(dialog_.Msg("PrvPending"), {std::to_string(run.Pending())});
  lblPreviewStatus->SetCaption(status);
}

void PreviewPage::btnPreviewLoadClick() {
  FileDialog& open = *PreviewDialog;
  open.SetInitialDir(dialog_.ModulePath());
  if (!open.Execute()) return;
  std::string bytes;
  // On failure the person is warned and the sample stays as it was.
  if (!platform::ReadWholeFile(platform::Utf8ToAnsi(open.FileName()), bytes)) {
    dialog_.Warn(FormatText(dialog_.Msg("MsgCannotOpen"), {open.FileName()}));
    return;
  }
  // A longer capture is cut to its beginning, not refused.
  if (bytes.size() > kMaxCaptureBytes) bytes.resize(kMaxCaptureBytes);
  // As codes every byte survives the memo and reads back exactly; the
  // capture's line breaks stay lines.
  memPreviewData->SetText(parser::EncodeByteCodes(bytes, true));
}

}  // namespace vorlane::ui
