#include "ui/options/page_parts.h"

#include "platform/registry.h"

#include "platform/widgets.h"
#include "ui/options/options_dialog.h"
#include "ui/forms/pictures.h"

namespace vorlane::ui::options {

namespace {

void Prepare(OptionsDialog& dialog, FileDialog& files, const std::optional<FileType>& type) {
  if (type) {
    files.SetFilterIndex(type->filterIndex);
    files.SetDefaultExt(type->defaultExt);
  }
  files.SetInitialDir(dialog.ModulePath());
}

}  // namespace

Button& AddButton(OptionsDialog& dialog, Panel& panel, const char* name, const char* caption, ButtonPlace place,
                  int32_t helpContext) {
  auto& b = dialog.Create<Button>(name, &panel);
  b.SetCaption(caption);
  b.SetBounds(place.left, place.top, place.width, 25);
  b.SetHelpContext(helpContext);
  return b;
}

FileButtons AddFileButtons(OptionsDialog& dialog, Panel& panel, const char* openName, const char* saveName, int32_t top,
                           int32_t helpContext) {
  const ImageList pictures = ButtonPictures();
  auto picture = [&](const char* name, const char* hint, ButtonPicture which) {
    auto& b = dialog.Create<ImageButton>(name, &panel);
    b.SetHint(hint);
    b.SetBounds(0, top, 25, 25);
    b.SetHelpContext(helpContext);
    b.SetImage(*pictures.At(static_cast<int32_t>(which)));
    return &b;
  };
  FileButtons buttons{picture(openName, "Load from file", ButtonPicture::Open), nullptr};
  buttons.save = picture(saveName, "Save to file", ButtonPicture::Save);
  buttons.save->SetEnabled(false);
  return buttons;
}

void PlaceFileButtons(const Panel& panel, ImageButton& open, ImageButton& save) {
  const int32_t saveLeft = panel.ClientWidth() - save.Width() - 2;
  save.SetBounds(saveLeft, save.Top(), save.Width(), save.Height());
  open.SetBounds(saveLeft - open.Width() - 5, open.Top(), open.Width(), open.Height());
}

bool LoadFile(OptionsDialog& dialog, FileDialog& open, std::string& bytes, std::optional<FileType> type) {
  Prepare(dialog, open, type);
  if (!open.Execute()) return false;
  if (platform::ReadWholeFile(platform::Utf8ToAnsi(open.FileName()), bytes)) return true;
  dialog.Warn(FormatText(dialog.Msg("MsgCannotOpen"), {open.FileName()}));
  return false;
}

void SaveFile(OptionsDialog& dialog, FileDialog& save, const std::function<std::string()>& bytes,
              std::optional<FileType> type) {
  Prepare(dialog, save, type);
  if (!save.Execute()) return;
  const std::string data = bytes();
  std::string error;
  if (!platform::ReplaceFileAtomically(platform::Utf8ToAnsi(save.FileName()), data, error))
    dialog.Warn(FormatText(dialog.Msg("MsgCannotCreate"), {save.FileName(), error}));
}

}  // namespace vorlane::ui::options
