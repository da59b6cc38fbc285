#include "ui/options/page_requests.h"

#include <vector>

#include "platform/widgets.h"
#include "base/thread_lists.h"
#include "ui/options/options_dialog.h"
#include "ui/options/page_parts.h"
#include "ui/options/request_dialog.h"

namespace vorlane::ui::options {

namespace {

constexpr int32_t kHelp = 40;

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t bar = line.find('|');
    fields.push_back(line.substr(0, bar));
    if (bar == std::string_view::npos) return fields;
    line.remove_prefix(bar + 1);
  }
}

}  // namespace

std::string RequestTextFromList(const ListView& list) {
  std::string text;
  for (int32_t row = 0; row < list.Count(); ++row)
    text += std::string(list.Checked(row) ? "1" : "0") + "|" + list.Caption(row) + "|" + list.SubItem(row, 0) + "\r\n";
  return text;
}

void RequestTextToList(std::string_view text, ListView& list) {
  for (std::string_view line : base::SplitLineViews(text)) {
    std::vector<std::string_view> f = Fields(line);
    if (f.size() < 3) continue;
    list.AddRow({{std::string(f[1]), std::string(f[2])}, f[0] == "1"});
  }
}

RequestsPage::RequestsPage(OptionsDialog& dialog, Page& page) : dialog_(dialog) {
  page.SetHelpContext(kHelp);

  pReqButtons = &dialog.Create<Panel>("pReqButtons", &page);
  pReqButtons->SetBounds(0, 0, 0, 62);
  pReqButtons->SetDock(Dock::Bottom);
  lblIntBetween = &dialog.Create<Label>("lblIntBetween", pReqButtons);
  lblIntBetween->SetCaption("Minimal interval between requests (ms)");
  lblIntBetween->SetBounds(0, 12, 220, 13);
  spIntBetween = &dialog.Create<SpinEdit>("spIntBetween", pReqButtons);
  spIntBetween->SetBounds(226, 8, 90, 21);
  spIntBetween->SetRange(0, 60000);
  spIntBetween->SetHelpContext(kHelp);

  // Wide: room for longer captions of a translation.
  btnAddReq = &AddButton(dialog, *pReqButtons, "btnAddReq", "Add request", {0, 35, 110}, kHelp);
  btnDelReq = &AddButton(dialog, *pReqButtons, "btnDelReq", "Delete request", {115, 35, 110}, kHelp);
  btnDelReq->SetEnabled(false);
  const FileButtons files = AddFileButtons(dialog, *pReqButtons, "btnOpenReq", "btnSaveReq", 35, kHelp);
  btnOpenReq = files.open;
  btnSaveReq = files.save;

  RequestsPopup = &dialog.Create<PopupMenu>("RequestsPopup");
  pmAddReq = &RequestsPopup->Create<MenuItem>("pmAddReq", "Add item");
  pmChangeReq = &RequestsPopup->Create<MenuItem>("pmChangeReq", "Change request");
  RequestsPopup->Create<MenuItem>("pmReqSep1", "-");
  pmDelReq = &RequestsPopup->Create<MenuItem>("pmDelReq", "Delete item");
  RequestsPopup->Create<MenuItem>("pmReqSep2", "-");
  pmClearReq = &RequestsPopup->Create<MenuItem>("pmClearReq", "Clear items list");

  Requests = &dialog.Create<ListView>("Requests", &page);
  Requests->SetShowHint(false);  // the hint carries the request text
  Requests->SetDock(Dock::Fill);
  Requests->SetCheckBoxes(true);
  Requests->Set(prop::Columns, StringList{"Enabled/Request string", "Interval"});
  Requests->SetHelpContext(kHelp);
  Requests->SetPopupMenu(RequestsPopup);

  btnAddReq->OnClick = [this](Component&) { AddRequest(); };
  pmAddReq->OnClick = [this](Component&) { AddRequest(); };
  pmChangeReq->OnClick = [this](Component&) { ChangeRequest(); };
  Requests->OnDblClick = [this](Component&) { ChangeRequest(); };
  btnDelReq->OnClick = [this](Component&) { DeleteRequest(); };
  pmDelReq->OnClick = [this](Component&) { DeleteRequest(); };
  pmClearReq->OnClick = [this](Component&) { ClearRequests(); };
  Requests->OnClick = [this](Component&) { UpdateDeleteButton(); };
  Requests->OnChange = [this](Component&) { UpdateButtons(); };
  RequestsPopup->OnPopup = [this](Component&) { EnableMenuItems(); };
  btnOpenReq->OnClick = [this](Component&) { LoadRequestFile(); };
  btnSaveReq->OnClick = [this](Component&) { SaveRequestFile(); };
  pReqButtons->OnResize = [this](Component&) { Layout(); };
}

ListView::Row RequestsPage::RowFrom(const RequestDialog& request) {
  return {{request.RequestString(), request.ModeText()}, true};
}

void RequestsPage::AddRequest() {
  auto request = PrepareRequestDialog(dialog_, [this](Form& f) { dialog_.Module().TranslateForm(f); });
  if (request->ShowModal() != mrOk) return;
  Requests->AddRow(RowFrom(*request));
  UpdateDeleteButton();
}

void RequestsPage::ChangeRequest() {
  const int32_t row = Requests->ItemIndex();
  if (row < 0) return;
  auto request = PrepareRequestDialog(dialog_, [this](Form& f) { dialog_.Module().TranslateForm(f); });
  request->Open(Requests->Caption(row), Requests->SubItem(row, 0));
  if (request->ShowModal() == mrOk) Requests->SetRow(row, RowFrom(*request));
}

void RequestsPage::DeleteRequest() {
  if (!dialog_.AskYesNo(dialog_.Msg("MsgAreYousure"))) return;
  Requests->DeleteRow(Requests->ItemIndex());
  UpdateDeleteButton();
}

void RequestsPage::ClearRequests(bool ask) {
  if (ask && !dialog_.AskYesNo(dialog_.Msg("MsgAreYousure"))) return;
  Requests->Clear();
  UpdateDeleteButton();
}

void RequestsPage::UpdateButtons() {
  UpdateSaveButton();
  // The selection also moves by keyboard, without a click.
  UpdateDeleteButton();
}

void RequestsPage::EnableMenuItems() {
  const bool selected = Requests->ItemIndex() >= 0;
  pmDelReq->SetEnabled(selected);
  pmChangeReq->SetEnabled(selected);
  pmClearReq->SetEnabled(Requests->Count() > 0);
}

void RequestsPage::UpdateDeleteButton() { btnDelReq->SetEnabled(Requests->ItemIndex() >= 0); }

void RequestsPage::UpdateSaveButton() { btnSaveReq->SetEnabled(Requests->Count() > 0); }

void RequestsPage::LoadRequestFile() {
  if (Requests->Count() > 0 && dialog_.AskYesNo(dialog_.Msg("MsgClearBefore"))) ClearRequests(false);
  std::string bytes;
  if (LoadFile(dialog_, *dialog_.OpenDialog, bytes)) RequestTextToList(platform::AnsiToUtf8(bytes), *Requests);
}

void RequestsPage::SaveRequestFile() {
  SaveFile(dialog_, *dialog_.SaveDialog, [this] {
    Requests->SetHint(RequestTextFromList(*Requests));
    return platform::Utf8ToAnsi(Requests->Hint());
  });
}

void RequestsPage::Layout() {
  PlaceFileButtons(*pReqButtons, *btnOpenReq, *btnSaveReq);
  spIntBetween->SetBounds(pReqButtons->ClientWidth() - spIntBetween->Width(), spIntBetween->Top(),
                          spIntBetween->Width(), spIntBetween->Height());
}

}  // namespace vorlane::ui::options
