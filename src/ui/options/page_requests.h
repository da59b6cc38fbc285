// The options dialog's Requests page ("p_0_0"): the query requests as a list
// with a check box per row (checked = enabled), the request string as the
// row's caption and the mode text beside it, edited one at a time in the
// request dialog, loaded from and saved to request files; and the minimal
// interval between requests.
//
// Request text (the carrier Requests.Hint, and the lines of a request file):
// one line per row, in list order, "1" (checked) or "0", "|", the request
// string, "|", the mode text, CR LF.  Nothing is escaped: a "|" typed into a
// request string ends it when the text is read back.
//
//   ui::RequestTextToList("1|#01#03|EVERY-2-1,TIMEOUT-500\r\n", *page.Requests);
//   page.Requests->Caption(0);                 // "#01#03"
//   ui::RequestTextFromList(*page.Requests);   // the same line again
//
// Request files hold that text in the ANSI code page.
#pragma once

#include <string>
#include <string_view>

#include "ui/forms/controls.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {

class OptionsDialog;
class RequestDialog;

std::string RequestTextFromList(const ListView& list);
// Adds a row per line of at least three "|"-separated fields, after the rows
// present; further fields are ignored, shorter lines skipped.
void RequestTextToList(std::string_view text, ListView& list);

class RequestsPage {
 public:
  RequestsPage(OptionsDialog& dialog, Page& page);

  // The buttons, the list's menu and a double click on a row run these.
  void AddRequest();
  void ChangeRequest();
  void DeleteRequest();
  // From the menu it asks first; a file load has asked its own question.
  void ClearRequests(bool ask = true);
  void UpdateButtons();
  void EnableMenuItems();
  void LoadRequestFile();
  void SaveRequestFile();

  // Delete needs a selected row; Save needs a row.
  void UpdateDeleteButton();
  void UpdateSaveButton();
  // The file buttons keep to the right edge of their panel, the interval to
  // the right edge of the page.
  void Layout();

  ListView* Requests = nullptr;
  Panel* pReqButtons = nullptr;
  Label* lblIntBetween = nullptr;
  SpinEdit* spIntBetween = nullptr;
  Button *btnAddReq = nullptr, *btnDelReq = nullptr;
  ImageButton *btnOpenReq = nullptr, *btnSaveReq = nullptr;
  PopupMenu* RequestsPopup = nullptr;
  MenuItem *pmAddReq = nullptr, *pmChangeReq = nullptr, *pmDelReq = nullptr, *pmClearReq = nullptr;

 private:
  // The list row an add or a change ends with: enabled, with the dialog's
  // string and mode text.
  static ListView::Row RowFrom(const RequestDialog& request);

  OptionsDialog& dialog_;
};

}  // namespace vorlane::ui::options
