#include "ui/options/options_dialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "config/cfg_options.h"
#include "config/settings_store.h"
#include "platform/widgets.h"
#include "ui/options/page_filter.h"
#include "ui/options/page_format.h"
#include "ui/options/page_items.h"
#include "ui/options/page_packet.h"
#include "ui/options/page_preview.h"
#include "ui/options/page_requests.h"
#include "ui/options/presets.h"
#include "ui/options/page_translation.h"
#include "ui/forms/store_view.h"
#include "ui/forms/translator.h"

namespace vorlane::ui::options {

namespace {

// The hidden menu items whose captions are the dialog's message and label
// texts, so that the language translation reaches them.
constexpr const char* kMessages[][2] = {
    {"MsgAttention", "Attention"},
    {"MsgAreYousure", "Are You sure?"},
    {"MsgInvalidPar", "An invalid parameter value %s. A value should be a positive number."},
    {"MsgRegExprError", "An invalid regular expression %s [%s]. Please, use valid regexp syntax."},
    {"MsgClearBefore", "Are You want to clear a list before file loading?"},
    {"ItemName", "Item name"},
    {"ItemType", "Parser's type"},
    {"ItemDataType", "Data type"},
    {"ItemDefault", "Default value"},
    {"ITEMS1", "ITEMS"},
    {"EnterName", "Enter item name"},
    {"EnterSep", "Enter fields delimiter"},
    {"EnterDesc", "Enter item description"},
    {"EnterDef", "Enter default value"},
    {"EnterRegExp", "Enter regular expression"},
    {"ItemFixPos", "Fixed position"},
    {"ItemFixedLen", "Fixed length"},
    {"ItemFieldsDel", "Fields delimiter"},
    {"ItemDelPos", "Ordinal number"},
    {"ItemRegExp", "Regular expression"},
    {"ItemRegExpPos", "Entrance position"},
    // The file errors of the filter (and later the item and request) files.
    {"MsgCannotOpen", "Cannot open file \"%s\"."},
    {"MsgCannotCreate", "Cannot create file \"%s\". %s"},
};

// The notebook's pages: name, help context.
constexpr struct {
  const char* name;
  int32_t help;
} kPages[] = {{"p_0_0", 40}, {"p_1_0", 182}, {"p_1_1", 0}, {"p_1_2", 185}, {"p_1_3", 185}, {"p_1_4", 186}, {"p_1_5", 0}};

// High enough for the Data packet page, its tallest.
constexpr int32_t kNotebookMinWidth = 320, kNotebookMinHeight = 428;

std::string ChangeExtension(const std::string& file, const std::string& ext) {
  std::size_t dot = file.find_last_of('.');
  std::size_t sep = file.find_last_of("/\\");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return file + ext;
  return file.substr(0, dot) + ext;
}

}  // namespace

std::string FormatText(std::string_view pattern, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
      if (next < args.size()) out += args[next++];
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

OptionsDialog::OptionsDialog(OptionsHost& module, const std::vector<std::string>& properties,
                       const std::vector<std::string>& charCaptions, int32_t openingPage)
    : Form("frmOption"), module_(module), properties_(properties) {
  SetTag(openingPage);
  SetCaption("Data block parser");
  // Tall enough for the notebook's minimum (the Data packet page) at once,
  // so an empty store still centres the dialog.
  SetBounds(465, 277, 344, 551);
  SetKeyPreview(true);
  SetHelpButton(true);
  SetHelpContext(60);
  SetOwnerWindow(module.OwnerWindow());
  BuildFrame();
  BuildMessages();
  presets_ = std::make_unique<PresetMenu>(*this, *popupPreset);
  requests_ = std::make_unique<RequestsPage>(*this, *Find<Page>("p_0_0"));
  packet_ = std::make_unique<PacketPage>(*this, *Find<Page>("p_1_0"));
  translation_ = std::make_unique<TranslationPage>(*this, *Find<Page>("p_1_1"), charCaptions);
  filter_ = std::make_unique<FilterPage>(*this, *Find<Page>("p_1_2"));
  format_ = std::make_unique<FormatPage>(*this, *Find<Page>("p_1_4"));
  items_ = std::make_unique<ItemsPage>(*this, *Find<Page>("p_1_3"));
  Param = items_->Param;
  preview_ = std::make_unique<PreviewPage>(*this, *Find<Page>("p_1_5"));
  FinishCreation();
}

OptionsDialog::~OptionsDialog() {
  // The pages go before the controls do, and taking the controls down lays
  // out what remains: no handler may run then.
  std::function<void(Component&)> quiet = [&quiet](Component& c) {
    if (auto* control = dynamic_cast<Control*>(&c)) control->OnResize = nullptr;
    for (const auto& owned : c.Components()) quiet(*owned);
  };
  quiet(*this);
  OnShow = nullptr;
  OnClose = nullptr;
  OnKeyUp = nullptr;
}

void OptionsDialog::BuildFrame() {
  pBot = &Create<Panel>("pBot", this);
  pBot->SetDock(Dock::Bottom);
  pBot->SetBounds(0, 0, 0, 46);
  pBot->SetHelpContext(80);
  auto& line = Create<Bevel>("bvlBottom", pBot);
  line.SetBounds(0, 0, 0, 2);
  line.SetDock(Dock::Top);
  auto button = [&](const char* name, const char* caption, int32_t width) {
    auto& b = Create<Button>(name, pBot);
    b.SetCaption(caption);
    b.SetBounds(0, 16, width, 25);
    return &b;
  };
  // Wider than "Load & Save" needs: room for a translation's longer words.
  btnPreset = button("btnPreset", "Load && Save", 130);
  btnOK = button("btnOK", "OK", 75);
  btnOK->SetModalResult(mrOk);
  btnCancel = button("btnCancel", "Cancel", 75);
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetDefault(true);

  panSettings = &Create<Panel>("panSettings", this);
  panSettings->SetDock(Dock::Fill);
  panSettings->SetBorderWidth(4);
  lblTitle = &Create<Label>("lblTitle", panSettings);
  lblTitle->SetBounds(0, 0, 0, 28);
  lblTitle->SetDock(Dock::Top);
  lblTitle->SetCenterVertically(true);
  lblTitle->SetShowAccelChar(false);
  lblTitle->SetFont(platform::FontSpec{"Arial", -19, false, platform::kDefaultCharset});
  auto& titleLine = Create<Bevel>("bvlTitle", panSettings);
  titleLine.SetBounds(0, 0, 0, 2);
  titleLine.SetDock(Dock::Top);
  nb = &Create<Notebook>("nb", panSettings);
  nb->SetDock(Dock::Fill);
  for (const auto& p : kPages) Create<Page>(p.name, nb).SetHelpContext(p.help);

  OpenDialog = &Create<FileDialog>("OpenDialog", false);
  SaveDialog = &Create<FileDialog>("SaveDialog", true);
  for (FileDialog* d : {OpenDialog, SaveDialog}) {
    d->SetFilter(kOptionsFileFilter);
    d->hideReadOnly = true;
  }
  SaveDialog->overwritePrompt = true;

  popupPreset = &Create<PopupMenu>("popupPreset");
  btnPreset->OnClick = [this](Component&) {
    int32_t x = 0, y = btnPreset->Height();
    btnPreset->ClientToScreen(x, y);
    popupPreset->Popup(x, y);
  };
  btnOK->OnClick = [this](Component&) { AcceptEdits(); };
  pBot->OnResize = [this](Component&) { LayOut(); };
  // Also on a change of height alone, which leaves the bottom panel's size.
  nb->OnResize = [this](Component&) { LayOut(); };
}

void OptionsDialog::BuildMessages() {
  PopupMenu2 = &Create<PopupMenu>("PopupMenu2");
  for (const auto& [name, text] : kMessages) {
    auto& item = PopupMenu2->Create<MenuItem>(name, text);
    item.Set(prop::Visible, false);
  }
}

void OptionsDialog::FinishCreation() {
  // The character lists got the module's names when the page was built.
  SetHelpFile(platform::AnsiToUtf8(module_.ModulePath() + ChangeExtension(module_.ModuleFileName(), ".chm")));
  NavBar = &Create<SideBar>(*this, true, lblTitle, nb, &images_, kOptionsNavBar);
  SetCaption(module_.Title());

  if (module_.Translator())
    parserTypesWatch_ = module_.Translator()->WatchAfterTranslate([this](FormTranslator& tr) {
      Items().ParserTypes = tr.TranslateString(module_.Language().empty() ? "NONE" : module_.Language(), kParserTypeList, "EN");
    });
  module_.TranslateForm(*this);
  const uint8_t charset = packet_->lblp1_0_1->Font().charset;
  platform::FontSpec title = lblTitle->Font();
  title.charset = charset;
  lblTitle->SetFont(title);
  platform::FontSpec pages = nb->Font();
  pages.charset = charset;
  nb->SetFont(pages);

  Filter().Filters->OnEditorEnter = [this](Component&) { SetEditorActive(true); };
  Filter().Filters->OnEditorExit = [this](Component&) { SetEditorActive(false); };
  OnShow = [this](Form&) { ShowOpeningPage(); };
  OnClose = [this](Form&) { SaveOnClose(); };
  OnKeyUp = [this](Form&, uint32_t key) { CancelOnEscape(key); };

  LayOut();
  SetMinSize(Width() - nb->Width() + kNotebookMinWidth, Height() - nb->Height() + kNotebookMinHeight);
  LoadFromStore();
}

void OptionsDialog::LoadFromStore() {
  module_.RememberDialogBounds(*this);
  {
    StoreView view(*this);
    module_.LoadSettings(&properties_, &view);
    view.Commit();
  }
  // The notebook's minimum size holds for stored bounds too: the
  // configuration's own defaults (436 x 415) are smaller than the dialog.
  if (Width() < MinWidth() || Height() < MinHeight())
    SetBounds(Left(), Top(), std::max(Width(), MinWidth()), std::max(Height(), MinHeight()));
  if (!module_.DialogBoundsChanged(*this)) module_.CenterOnOwner(*this);
  ListView& requests = *RequestPage().Requests;
  requests.Clear();
  RequestTextToList(requests.Hint(), requests);
  Param->Clear();
  Items().ItemTextToTree(Param->Hint());
  Items().UpdateDelButton();
  Items().UpdateSaveButton();
  FilterTextToGrid(Filter().Filters->Hint(), *Filter().Filters);
  Filter().UpdateButtons();
  Packet().EnableForSplitMode();
  Translation().ShowRemembered();
}

void OptionsDialog::WriteCarriers() {
  RequestPage().Requests->SetHint(RequestTextFromList(*RequestPage().Requests));
  Param->EndEditing();
  Param->SetHint(Items().ItemTextFromTree());
  Filter().Filters->EndEditing();
  Filter().Filters->SetHint(FilterTextFromGrid(*Filter().Filters));
}

void OptionsDialog::CurrentConfiguration(config::DataSourceSettings& cfg) {
  {
    StoreView view(*this);
    config::CopyMappedProperties(properties_, &view, &cfg);
  }
  cfg.Filters_Hint = platform::Utf8ToAnsi(FilterTextFromGrid(*Filter().Filters));
  cfg.Param_Hint = platform::Utf8ToAnsi(Items().ItemTextFromTree());
}

void OptionsDialog::TakeProposal(config::DataSourceSettings& cfg) {
  // The map's lines of the values a proposal makes; the rest (requests,
  // translation maps, the minimal interval, bounds) stays as edited.
  static constexpr std::string_view kProposed[] = {
      "BegSign.Text",   "chkBegSignRE.Checked",  "EndSign.Text",          "chkEndSignRE.Checked",
      "chkParseFull.Checked", "LenSign.Value",  "CharToDelete.Text",     "LeftTrim.Checked",
      "RightTrim.Checked", "FmtDate.Text",      "FmtTime.Text",          "FmtDateTime.Text",
      "spLocaleID.Value", "rbSplitSignCharacters.Checked", "rbSplitTime.Checked", "spSplitTimeout.Value",
      "comboChecksum.Text", "spTrailerLen.Value", "comboChecksumPlace.Text"};
  std::vector<std::string> lines;
  for (const std::string& line : properties_) {
    std::string_view path = std::string_view(line).substr(0, line.find(','));
    if (std::find(std::begin(kProposed), std::end(kProposed), path) != std::end(kProposed)) lines.push_back(line);
  }
  {
    StoreView view(*this);
    config::CopyMappedProperties(lines, &cfg, &view);
    view.Commit();
  }
  Param->Clear();
  Items().ItemTextToTree(platform::AnsiToUtf8(cfg.Param_Hint));
  Items().UpdateDelButton();
  Items().UpdateSaveButton();
  FilterTextToGrid(platform::AnsiToUtf8(cfg.Filters_Hint), *Filter().Filters);
  Filter().UpdateButtons();
  Packet().EnableForSplitMode();
}

void OptionsDialog::ShowOpeningPage() {
  NavBar->SetActiveNavBarPage(Tag());
  RequestPage().UpdateSaveButton();
  Items().UpdateSaveButton();
}

void OptionsDialog::AcceptEdits() { WriteCarriers(); }

void OptionsDialog::SaveOnClose() {
  StoreView view(*this);
  if (ModalResult() == mrOk)
    module_.SaveSettings(&properties_, &view);
  else
    module_.SaveShortSettings(&properties_, &view);
}

void OptionsDialog::CancelOnEscape(uint32_t key) {
  const bool suppressed = suppressEscape_;
  suppressEscape_ = false;
  if (key == key::Escape && !suppressed) btnCancel->Click();
}

void OptionsDialog::SetEditorActive(bool active) {
  // The keys belong to the editor while it is open.
  SetKeyPreview(!active);
  if (!active) suppressEscape_ = true;
}

void OptionsDialog::LayOut() {
  const int32_t okLeft = static_cast<int32_t>(std::nearbyint(pBot->ClientWidth() / 2.0 - btnOK->Width() / 2.0));
  btnOK->SetBounds(okLeft, btnOK->Top(), btnOK->Width(), btnOK->Height());
  btnCancel->SetBounds(okLeft + btnOK->Width() + 4, btnCancel->Top(), btnCancel->Width(), btnCancel->Height());
  btnPreset->SetBounds(okLeft - btnPreset->Width() - 4, btnPreset->Top(), btnPreset->Width(), btnPreset->Height());
  if (!requests_ || !packet_ || !translation_ || !filter_ || !items_) return;
  RequestPage().Layout();
  Filter().Layout();
  Items().Layout();
  Packet().Layout(nb->ClientWidth());
  Translation().Layout(nb->ClientWidth(), nb->ClientHeight());
}

std::string OptionsDialog::Msg(std::string_view item) const {
  Component* c = PopupMenu2 ? PopupMenu2->FindComponent(item) : nullptr;
  return c ? c->GetString(prop::Caption) : std::string();
}

bool OptionsDialog::AskYesNo(std::string_view text) {
  return Ask(text, Msg("MsgAttention"), platform::MessageButtons::YesNo, platform::MessageIcon::Question) ==
         platform::MessageAnswer::Yes;
}

void OptionsDialog::Warn(std::string_view text) {
  Ask(text, Msg("MsgAttention"), platform::MessageButtons::Ok, platform::MessageIcon::Warning);
}

std::string OptionsDialog::ModulePath() const { return platform::AnsiToUtf8(module_.ModulePath()); }

}  // namespace vorlane::ui::options
