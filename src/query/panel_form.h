// PanelForm: the floating button panel, a topmost tool
// window with one button per request that has a BUTTON option.
//
//   auto* panel = new PanelForm(link);          // FormCreate: stored position
//   panel->AddButton(button);                    // per request, in list order
//   panel->Present("COM2, COM1", right, bottom);  // caption, client size, shown
//
// The panel frees itself when it is closed (close box, or CloseButtonPanel's
// close message), as a form whose close action is caFree.  It reaches its
// module only through the shared ModuleLink, which the module clears when it
// goes, so a panel that outlives its module (a close that could not be
// delivered) never touches it.  A button holds a RequestLink, not its
// request: once the request is freed the button sends nothing and greys out
// when clicked.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/property_object.h"
#include "platform/panel_window.h"
#include "query/request_items.h"
#include "query/request_scheduler.h"

namespace vorlane::query {

class PanelForm;

// The module as its panel and hot keys reach it.
struct ModuleLink {
  std::mutex mutex;
  QueryHost* module = nullptr;           // null once the module is gone
  PanelForm* buttonPanel = nullptr;     // the module's ButtonPanel
  SendWarning warning;
};

// One button of the panel: what the request gave it.
struct PanelButtonSpec {
  std::string caption;
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::shared_ptr<RequestLink> link;
};

class PanelForm final : public config::PropertyObject, private platform::PanelEvents {
 public:
  static constexpr int32_t kDesignLeft = 425, kDesignTop = 240;
  static constexpr int32_t kDesignClientWidth = 381, kDesignClientHeight = 244;
  static constexpr int32_t kBorderWidth = 3;

  explicit PanelForm(std::shared_ptr<ModuleLink> module);
  ~PanelForm() override;

  // False when the system gave no window.
  bool HasWindow() const { return window_ != nullptr; }
  platform::WindowHandle Handle() const { return window_ ? window_->Handle() : 0; }
  void AddButton(PanelButtonSpec button);
  // Caption, client size, shown, brought to the front, and centred over the
  // module's OwnerForm when it has one.
  void Present(const std::string& caption, int32_t clientWidth, int32_t clientHeight);

  // Published: the outer position on the screen.
  int32_t Left = kDesignLeft;
  int32_t Top = kDesignTop;
  // The string holder Props.
  std::vector<std::string> Props{"Left,Panel\\Left", "Top,Panel\\Top"};

  const std::vector<config::PropertyInfo>& Properties() const override;

 private:
  void PanelButtonClicked(std::size_t index) override;
  void PanelMoveEnded() override;
  void PanelCloseRequested() override;

  std::shared_ptr<ModuleLink> module_;
  std::unique_ptr<platform::PanelWindow> window_;
  std::vector<std::shared_ptr<RequestLink>> links_;
};

}  // namespace vorlane::query
