// The parts the list pages of the options dialog (items, requests, filters,
// preview) share: a captioned button, the two picture buttons that load and
// save a list, kept at the right edge of their panel, and the file flows
// behind them (read or written whole, warned of when that fails).
//
//   btnAdd = &AddButton(dialog, *panel, "btnAdd", "Add item", {0, 4, 75}, kHelp);
//   FileButtons files = AddFileButtons(dialog, *panel, "btnOpen", "btnSave", 4, kHelp);  // save disabled
//   panel->OnResize = [=](Component&) { PlaceFileButtons(*panel, *files.open, *files.save); };
//
//   std::string bytes;
//   if (LoadFile(dialog, *dialog.OpenDialog, bytes, FileType{1, "bnd"})) Use(bytes);
//   SaveFile(dialog, *dialog.SaveDialog, [&] { return Bytes(); }, FileType{1, "bnd"});
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/forms/controls.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {

class OptionsDialog;

struct ButtonPlace {
  int32_t left, top, width;  // all buttons of a row are 25 high
};

Button& AddButton(OptionsDialog& dialog, Panel& panel, const char* name, const char* caption, ButtonPlace place,
                  int32_t helpContext);

struct FileButtons {
  ImageButton* open;  // "Load from file"
  ImageButton* save;  // "Save to file", disabled until there is something to save
};

// 25 x 25 each at `top`; PlaceFileButtons puts them in place horizontally.
FileButtons AddFileButtons(OptionsDialog& dialog, Panel& panel, const char* openName, const char* saveName, int32_t top,
                           int32_t helpContext);

// Save 2 pixels from the panel's right edge, open 5 pixels left of save.
void PlaceFileButtons(const Panel& panel, ImageButton& open, ImageButton& save);

// What a file dialog offers a page's own files. A page without its own type
// leaves the filter and extension as the dialog's last use left them.
struct FileType {
  int32_t filterIndex;
  const char* defaultExt;
};

// Runs `open` from the module's folder. True with the chosen file's bytes
// (the ANSI code page, as written); false when cancelled, or when the file
// cannot be read, which is warned of (MsgCannotOpen).
bool LoadFile(OptionsDialog& dialog, FileDialog& open, std::string& bytes, std::optional<FileType> type = {});

// Runs `save` from the module's folder; when a file is chosen, replaces it
// whole with bytes() (asked for only then) and warns when it cannot
// (MsgCannotCreate): the person would take it for saved.
void SaveFile(OptionsDialog& dialog, FileDialog& save, const std::function<std::string()>& bytes,
              std::optional<FileType> type = {});

}  // namespace vorlane::ui::options
