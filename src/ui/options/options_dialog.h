// OptionsDialog: the module's modal options dialog.  It
// reads every value it edits from the settings store through the module's
// property map (its controls are named so that "BegSign.Text" is the edit
// BegSign's text), the person edits the pages, and closing writes the values
// back: all of them after OK, only the dialog's bounds otherwise.  Nothing is
// copied between the dialog and the configuration object; after OK the
// module loads a fresh configuration from the store.
//
//   ui::options::OptionsDialog dialog(plugin, plugin.Properties, plugin.CharCaptions, /*openingPage=*/10);
//   if (dialog.ShowModal() == ui::mrOk) { ... load a new configuration ... }
//
// Pages (side-bar page number h * 10 + b is the notebook page "p_h_b"):
// 0 Requests, 10 Data packet, 11 Characters translation, 12 Filter,
// 13 Data parsing, 14 Data format, 15 Preview (which stores nothing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "ui/forms/column_grid.h"
#include "ui/forms/controls.h"
#include "ui/forms/form.h"
#include "ui/forms/pictures.h"
#include "ui/forms/side_bar.h"
#include "ui/options/options_host.h"
#include "ui/options/toolkit.h"

namespace vorlane::config {
class DataSourceSettings;
}

namespace vorlane::ui::options {

class PacketPage;
class PresetMenu;
class RequestsPage;
class TranslationPage;
class FilterPage;
class FormatPage;
class PreviewPage;
class ItemsPage;

// The side bar's definition: headers and their page buttons with pictures.
inline constexpr const char* kOptionsNavBar =
    "Query\r Requests;0\rParser\r Data packet;1\r Characters translation;2\r Filter;3\r Data parsing;4\r"
    " Data format;5\r Preview;6";

// The filter of both file dialogs.
inline constexpr const char* kOptionsFileFilter =
    "Binding files (*.bnd)|*.bnd|Filter files (*.flt)|*.flt|All files (*.*)|*.*";


// The message text with each "%s" replaced by the next argument in turn.
std::string FormatText(std::string_view pattern, const std::vector<std::string>& args);

class OptionsDialog : public Form {
 public:
  // `properties` is the module's property map, `charCaptions` its 256
  // character names; the dialog opens on page `openingPage` (its Tag).
  OptionsDialog(OptionsHost& module, const std::vector<std::string>& properties,
             const std::vector<std::string>& charCaptions, int32_t openingPage);
  ~OptionsDialog() override;

  // Steps run at every filling from the store (creation, a preset load):
  // bounds remembered, the mapped values loaded, centred over the host's
  // window unless a stored position applied, the structured controls
  // rebuilt from their text carriers, the pages' states refreshed.
  void LoadFromStore();
  // The structured controls' text forms into their carriers (OK, and before
  // a preset is saved).
  void WriteCarriers();
  // The configuration the values now in the dialog make, as OK would store
  // them and the module load them, built without the store and without
  // touching a control (the Preview page).  The carriers' texts come from
  // their structured controls, as WriteCarriers would write them.
  void CurrentConfiguration(config::DataSourceSettings& cfg);
  // A proposal's values into the dialog, as edits: the Data packet, Filter,
  // Data parsing and Data format pages take them and rebuild their
  // structured controls; nothing is stored before OK.
  void TakeProposal(config::DataSourceSettings& cfg);

  // A message text: the caption of the hidden menu item of that name.
  std::string Msg(std::string_view item) const;
  // A system message box owned by the dialog, captioned MsgAttention:
  // questions with Yes and No, rejections with OK and the warning icon.
  bool AskYesNo(std::string_view text);
  void Warn(std::string_view text);

  OptionsHost& Module() const { return module_; }
  // The module's property map the dialog loads and saves itself with.
  const std::vector<std::string>& PropertyMap() const { return properties_; }
  // The module's folder, with its trailing separator (UTF-8, as the file
  // dialogs take it).
  std::string ModulePath() const;

  // --- The frame ----------------------------------------------------------------
  Panel* pBot = nullptr;
  Button *btnPreset = nullptr, *btnOK = nullptr, *btnCancel = nullptr;
  Panel* panSettings = nullptr;
  Label* lblTitle = nullptr;
  Notebook* nb = nullptr;
  SideBar* NavBar = nullptr;
  FileDialog *OpenDialog = nullptr, *SaveDialog = nullptr;
  PopupMenu *popupPreset = nullptr, *PopupMenu2 = nullptr;
  // The item tree, whose Hint carries the item text.
  ParamTree* Param = nullptr;

  RequestsPage& RequestPage() const { return *requests_; }
  PresetMenu& Presets() const { return *presets_; }
  PacketPage& Packet() const { return *packet_; }
  TranslationPage& Translation() const { return *translation_; }
  FilterPage& Filter() const { return *filter_; }
  PreviewPage& Preview() const { return *preview_; }
  ItemsPage& Items() const { return *items_; }

  // An in-place editor got (true) or left (false) the focus: the keys are
  // the editor's meanwhile, and the Escape that ended it does not cancel.
  void SetEditorActive(bool active);

 private:
  void BuildFrame();
  void BuildMessages();
  void FinishCreation();
  void ShowOpeningPage();
  void CancelOnEscape(uint32_t key);
  void SaveOnClose();
  void AcceptEdits();
  // The buttons centred, and the pages' widths and heights that
  // follow the notebook.
  void LayOut();

  OptionsHost& module_;
  std::vector<std::string> properties_;
  ImageList images_ = NavBarPictures();
  std::unique_ptr<PresetMenu> presets_;
  std::unique_ptr<RequestsPage> requests_;
  std::unique_ptr<PacketPage> packet_;
  std::unique_ptr<TranslationPage> translation_;
  std::unique_ptr<FilterPage> filter_;
  std::unique_ptr<FormatPage> format_;
  std::unique_ptr<PreviewPage> preview_;
  std::unique_ptr<ItemsPage> items_;
  // Set when an in-place editor is left, so the Escape that ended the edit
  // does not also cancel the dialog; cleared by every key release.
  bool suppressEscape_ = false;
  // Translates the parser type list after each translation; goes first.
  std::shared_ptr<void> parserTypesWatch_;
};

}  // namespace vorlane::ui::options
