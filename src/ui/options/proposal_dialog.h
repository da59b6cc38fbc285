// ProposalDialog: the question Suggest asks.  What was proposed for the
// sample and why, a decision a line in a read-only list that wraps and
// scrolls (so no sentence is cut off, however many there are or however
// long a language makes them), then whether to apply it: Yes or No.
// Return is Yes, Escape is No.
//
//   ui::options::ProposalDialog ask(DialogOwner(optionsDialog));
//   if (ask.Execute({"Settings proposed for the sample", "Proposed for the sample:",
//                    "End sign: every frame ends with ETX (90 %)", "Apply these settings ...?"})) take();
#pragma once

#include <functional>
#include <string>

#include "ui/forms/controls.h"
#include "ui/forms/form.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {

// The texts of the question, in the language shown.
struct ProposalQuestion {
  std::string title;      // the window's caption
  std::string head;       // the line above the decisions
  std::string decisions;  // a decision a line, lines ended by CR LF
  std::string question;   // what Yes does
};

class ProposalDialog : public Form {
 public:
  static constexpr int32_t kClientWidth = 460, kClientHeight = 320;

  // Centred over `owner` when that window has a rectangle.
  explicit ProposalDialog(platform::WindowHandle owner = 0);

  // True on Yes.
  bool Execute(const ProposalQuestion& q);

  Label* lblProposalHead = nullptr;
  Memo* memProposal = nullptr;
  Label* lblProposalQuestion = nullptr;
  Button *btnYes = nullptr, *btnNo = nullptr;
};

// How the Preview asks about a proposal; true on Yes.  Tests answer
// through one of these instead of a window.
using ProposalPrompt = std::function<bool(const ProposalQuestion& q)>;

}  // namespace vorlane::ui::options
