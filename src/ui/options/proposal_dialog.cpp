/*
 * Builds a fixed-size modal question with a read-only text area and two buttons, and reports
 * whether it was accepted. The constructor lays out the controls, and Execute fills in the texts
 * of one question before it enters the modal loop, so the same dialog can ask again with other
 * texts.
 */
#include "ui/options/proposal_dialog.h"

namespace vorlane::ui::options {

ProposalDialog::ProposalDialog(platform::WindowHandle owner) : Form("frmProposal") {
  SetOwnerWindow(owner);
  SetCaption("Settings proposed for the sample");
  SetSizeable(false);
  SetKeyPreview(true);
  const platform::Rect frame = platform::FormFrame(0);
  // SetBounds takes the outer size, so the frame's borders are added to the client size.
  const int32_t w = kClientWidth + frame.left + frame.right, h = kClientHeight + frame.top + frame.bottom;
  platform::Rect over;
  // An owner from 100 to 900 and a width of 470 give a left edge of 100 + (800 - 470) / 2 = 265.
  if (owner && platform::WindowRect(owner, over))
    SetBounds(over.left + (over.right - over.left - w) / 2, over.top + (over.bottom - over.top - h) / 2, w, h);
  else
    SetBounds(0, 0, w, h);

  // The buttons start at 320 - 35 = 285. The memo is 285 - 30 - 50 = 205 high and ends at 235; the
  // question takes 243 to 277.
  constexpr int32_t kMargin = 10, kButtonTop = kClientHeight - 35;
  lblProposalHead = &Create<Label>("lblProposalHead", this);
  lblProposalHead->SetBounds(kMargin, kMargin, kClientWidth - 2 * kMargin, 16);
  // An "&" in the text is then shown as itself.
  lblProposalHead->SetShowAccelChar(false);
  memProposal = &Create<Memo>("memProposal", this);
  memProposal->SetBounds(kMargin, 30, kClientWidth - 2 * kMargin, kButtonTop - 30 - 50);
  memProposal->SetReadOnly(true);
  // Two lines: a translation of the question may be longer than one.
  lblProposalQuestion = &Create<Label>("lblProposalQuestion", this);
  lblProposalQuestion->SetBounds(kMargin, kButtonTop - 42, kClientWidth - 2 * kMargin, 34);
  lblProposalQuestion->SetWordWrap(true);
  lblProposalQuestion->SetShowAccelChar(false);
  btnYes = &Create<Button>("btnYes", this);
  btnYes->SetCaption("Yes");
  btnYes->SetBounds(kClientWidth - 170, kButtonTop, 75, 25);
  btnYes->SetModalResult(mrOk);
  btnYes->SetDefault(true);
  btnNo = &Create<Button>("btnNo", this);
  btnNo->SetCaption("No");
  btnNo->SetBounds(kClientWidth - 85, kButtonTop, 75, 25);
  btnNo->SetModalResult(mrCancel);
  // On the release, so the key does not go on to the window below once
  // this one is gone.
  OnKeyUp = [this](Form&, uint32_t key) {
    if (key == key::Escape) btnNo->Click();
  };
  OnShow = [this](Form&) { btnYes->SetFocus(); };
}

bool ProposalDialog::Execute(const ProposalQuestion& q) {
  SetCaption(q.title);
  lblProposalHead->SetCaption(q.head);
  memProposal->SetText(q.decisions);
  lblProposalQuestion->SetCaption(q.question);
  // A modal result other than mrOk counts as No.
  return ShowModal() == mrOk;
}

}  // namespace vorlane::ui::options
