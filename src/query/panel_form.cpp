#include "query/panel_form.h"

namespace vorlane::query {

PanelForm::PanelForm(std::shared_ptr<ModuleLink> module) : module_(std::move(module)) {
  // FormCreate: the stored position, or the design position.
  {
    std::lock_guard<std::mutex> lock(module_->mutex);
    if (module_->module) module_->module->LoadPanelSettings(&Props, this);
  }
  window_ = platform::PanelWindow::Create(*this, kBorderWidth, Left, Top, kDesignClientWidth, kDesignClientHeight);
}

PanelForm::~PanelForm() = default;

const std::vector<config::PropertyInfo>& PanelForm::Properties() const {
  static const std::vector<config::PropertyInfo> table = {config::IntegerProperty("Left", &PanelForm::Left),
                                                          config::IntegerProperty("Top", &PanelForm::Top)};
  return table;
}

void PanelForm::AddButton(PanelButtonSpec button) {
  if (!window_) return;
  window_->AddButton({button.left, button.top, button.left + button.width, button.top + button.height},
                     button.caption);
  links_.push_back(std::move(button.link));
}

void PanelForm::Present(const std::string& caption, int32_t clientWidth, int32_t clientHeight) {
  if (!window_) return;
  window_->SetCaption(caption);
  window_->SetClientSize(clientWidth, clientHeight);
  window_->Show();
  // CenterOnOwner's arithmetic on the panel's outer bounds.
  platform::WindowHandle owner = 0;
  {
    std::lock_guard<std::mutex> lock(module_->mutex);
    if (module_->module) owner = module_->module->OwnerWindow();
  }
  platform::Rect o, b = window_->Bounds();
  if (owner && platform::WindowRect(owner, o)) {
    int32_t w = b.right - b.left, h = b.bottom - b.top;
    window_->SetPosition(o.left + ((o.right - o.left) - w) / 2, o.top + ((o.bottom - o.top) - h) / 2);
  }
  platform::Rect now = window_->Bounds();
  Left = now.left;
  Top = now.top;
}

void PanelForm::PanelButtonClicked(std::size_t index) {
  if (index >= links_.size() || !links_[index]) return;
  std::string data;
  QueryHost* ignored = nullptr;
  if (!links_[index]->Read(data, ignored)) {
    // Its request is gone: the button never sends again.
    window_->SetButtonEnabled(index, false);
    return;
  }
  // The module that built the panel sends, data source 0, macros as written.
  std::lock_guard<std::mutex> lock(module_->mutex);
  if (module_->module) SendFromUser(*module_->module, data, module_->warning);
}

void PanelForm::PanelMoveEnded() {
  platform::Rect b = window_->Bounds();
  Left = b.left;
  Top = b.top;
  std::lock_guard<std::mutex> lock(module_->mutex);
  if (module_->module) module_->module->SavePanelSettings(&Props, this);
}

void PanelForm::PanelCloseRequested() {
  {
    std::lock_guard<std::mutex> lock(module_->mutex);
    if (module_->buttonPanel == this) module_->buttonPanel = nullptr;
  }
  // The close action frees the panel, its window and its buttons.
  delete this;
}

}  // namespace vorlane::query
