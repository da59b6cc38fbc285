#include "ui/options/page_format.h"

#include "ui/forms/form.h"

namespace vorlane::ui::options {

FormatPage::FormatPage(Form& form, Page& page) {
  page.SetHelpContext(186);
  auto check = [&](const char* name, const char* caption, Control& parent, int32_t y) {
    auto& c = form.Create<CheckBox>(name, &parent);
    c.SetCaption(caption);
    c.SetBounds(10, y, 296, 17);
    return &c;
  };
  auto label = [&](const char* name, const char* caption, Control& parent, int32_t x, int32_t y, int32_t w) {
    auto& l = form.Create<Label>(name, &parent);
    l.SetCaption(caption);
    l.SetBounds(x, y, w, 13);
    return &l;
  };
  auto edit = [&](const char* name, const char* text, Control& parent, int32_t y) {
    auto& e = form.Create<Edit>(name, &parent);
    e.SetBounds(104, y, 202, 21);
    e.SetText(text);
    return &e;
  };

  auto& text = form.Create<GroupBox>("gbTextFormat", &page);
  text.SetCaption("Text items format");
  text.SetBounds(0, 0, 316, 58);
  LeftTrim = check("LeftTrim", "Trim spaces from left", text, 17);
  RightTrim = check("RightTrim", "Trim spaces from right", text, 36);

  auto& dates = form.Create<GroupBox>("gbDateFormat", &page);
  dates.SetCaption("Date and time format");
  dates.SetBounds(0, 62, 316, 176);
  label("lblFmtDate", "Date items", dates, 10, 22, 90);
  FmtDate = edit("FmtDate", "DD.MM.YYYY", dates, 18);
  label("lblFmtTime", "Time items", dates, 10, 46, 90);
  FmtTime = edit("FmtTime", "HH\":\"NN\":\"SS", dates, 42);
  label("lblFmtDateTime", "DateTime items", dates, 10, 70, 90);
  FmtDateTime = edit("FmtDateTime", "DD.MM.YYYY HH\":\"NN\":\"SS", dates, 66);
  auto* note = label("lblFmtNote",
                     "Note: Any non alpha numerical characters must be quoted. Example: / or : characters you must "
                     "enter as \"/\" or \":\".",
                     dates, 10, 92, 296);
  note->SetWordWrap(true);
  note->SetShowAccelChar(false);
  note->SetBounds(10, 92, 296, 40);
  chkUseNowDate = check("chkUseNowDate", "Use current date for missing parts of date", dates, 134);
  chkUseNowTime = check("chkUseNowTime", "Use current time for missing parts of time", dates, 153);

  label("lblLocaleID", "Locale/language ID", page, 0, 250, 100);
  spLocaleID = &form.Create<SpinEdit>("spLocaleID", &page);
  spLocaleID->SetBounds(104, 246, 90, 21);
  spLocaleID->SetRange(1, 30000);
  spLocaleID->SetHexadecimal(true);
  spLocaleID->SetValue(1033);
  label("lblLocaleDefault", "Default value: 0x409 - English language", page, 0, 272, 316);
}

}  // namespace vorlane::ui::options
