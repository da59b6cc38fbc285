// The options dialog's Preview page ("p_1_5"): sample data, typed with "#XX"
// codes for any byte or loaded from a file, and what the values now in the
// dialog do to it: the packets cut from it, why each one was dropped or the
// row it gives, and the log lines a data call would write.  A capture file
// (";vorlane-capture 1", then timed pieces) loads as its text, any other
// file as a capture of its bytes at one instant (parser::CaptureText); when
// the pieces arrive is parser::PreviewSample's.  The page stores nothing and never touches the
// configuration in use: the dialog's values become a configuration of the
// page's own (CurrentConfiguration) that parser::PreviewRun compiles and
// runs with the module's own code.
//
//   ui::options::PreviewPage page(dialog, *dialog.Find<ui::forms::Page>("p_1_5"));
//   // the timer: a change anywhere is seen within kPollMs, a run starts
//   // once the values have been quiet for kQuietMs and goes on in slices
//
// A change of any value while a run is going cancels it.  The page watches
// the values only while it is the page shown (nothing else shows results);
// a capture is read up to kMaxCaptureBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser/preview.h"
#include "parser/suggest.h"
#include "platform/timer.h"
#include "ui/forms/controls.h"
#include "ui/options/proposal_dialog.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {

class OptionsDialog;

class PreviewPage {
 public:
  static constexpr uint32_t kPollMs = 50;
  static constexpr uint32_t kQuietMs = 300;
  // Work per timer tick: at most this long, and at most this many bytes.
  static constexpr uint32_t kSliceMs = 25;
  static constexpr std::size_t kSliceBytes = 256 * 1024;
  static constexpr std::size_t kMaxCaptureBytes = 4 * 1024 * 1024;
  // Details shown: of at most this many packets, in at most about this many
  // lines of the list (a list of many thousand rows fills slowly).
  static constexpr std::size_t kShownPackets = 500;
  static constexpr std::size_t kShownLines = 2000;

  PreviewPage(OptionsDialog& dialog, Page& page);
  ~PreviewPage();
  PreviewPage(const PreviewPage&) = delete;
  PreviewPage& operator=(const PreviewPage&) = delete;

  // The timer's work, public so tests can run it without a message loop.
  void Tick();
  void LoadSample();
  // Proposes settings for the sample, shows what was decided and why (in
  // the dialog's language), and on Yes hands them to the dialog's pages
  // (OptionsDialog::TakeProposal) and runs the preview on them at once.
  void SuggestSettings();
  // The question Suggest asks about a proposal, in the dialog's language.
  ProposalQuestion SuggestQuestion(const parser::Suggestion& s) const;
  // The load button keeps to the right edge of its panel, Suggest beside it.
  void Layout();

  // Runs begun so far, and whether one is going now.
  int RunsStarted() const { return runsStarted_; }
  bool Running() const { return run_ && !run_->Done(); }
  const parser::PreviewRun* LastRun() const { return run_.get(); }

  Panel* pPreviewButtons = nullptr;
  Label* lblPreviewData = nullptr;
  Button* btnPreviewLoad = nullptr;
  Button* btnPreviewSuggest = nullptr;
  Memo* memPreviewData = nullptr;
  ListView* lvPreview = nullptr;
  Memo* memPreviewLog = nullptr;  // the log lines in full, read-only
  Label* lblPreviewStatus = nullptr;
  FileDialog* PreviewDialog = nullptr;
  // How Suggest asks; the proposal dialog over the options dialog unless
  // replaced.
  ProposalPrompt AskProposal;

 private:
  // The values that decide the result, as one text: a change of it is a
  // change of the preview.
  std::string Snapshot(const config::DataSourceSettings& cfg) const;
  void Start(const config::DataSourceSettings& cfg);
  // A run of the values now in the dialog, without waiting for them to settle.
  void RunNow();
  // A text of the suggestion (parser::SuggestTexts) as the language has it.
  std::string SuggestWords(std::string_view text) const;
  std::string SuggestSentence(const parser::SuggestPhrase& phrase) const;
  void ShowProgress();
  void ShowResult();

  OptionsDialog& dialog_;
  Page& page_;
  std::string seen_;     // the snapshot last looked at
  std::string ran_;      // the snapshot of the run shown or going
  uint32_t changedAt_ = 0;
  bool changed_ = false;
  int runsStarted_ = 0;
  std::unique_ptr<parser::PreviewRun> run_;
  std::vector<int> badLines_;  // capture lines of the run that are no piece
  platform::Timer timer_;
};

}  // namespace vorlane::ui::options
