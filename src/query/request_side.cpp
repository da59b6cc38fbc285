#include "query/request_side.h"

#include <algorithm>
#include <vector>

#include "config/cfg_options.h"
#include "plugin/plugin_base.h"

namespace vorlane::query {

namespace {

bool QueryRoleActive(const plugin::TdekPlugin& m) { return m.IsRoleActive(VL_MTT_DATA_QUERY); }

// Takes every request out of the list (under its lock) for freeing outside it.
std::vector<std::unique_ptr<TRequestItem>> TakeAll(RequestList& list) {
  std::vector<std::unique_ptr<TRequestItem>> old;
  plugin::WriteGuard guard(list.Lock());
  auto& items = list.Unlocked();
  while (items.Count() > 0) old.emplace_back(items.Extract(items.Count() - 1));
  return old;
}

}  // namespace

void RequestHotKeyDown(TdekGlobalHotKey& sender, ModuleLink& link) {
  auto& key = static_cast<TRequestItemHotKey&>(sender);
  if (!key.Link) return;
  std::string data;
  plugin::TdekPlugin* module = nullptr;
  // The request's own module; nothing once the request is freed.
  if (!key.Link->Read(data, module) || !module) return;
  SendFromUser(*module, data, link.warning);
}

TRequestSide::TRequestSide(plugin::TdekPlugin& module, parser::TParsingCore& parsing)
    : module_(module), parsing_(parsing), link_(std::make_shared<ModuleLink>()) {
  link_->module = &module;
}

TRequestSide::~TRequestSide() {
  CloseButtonPanel();
  std::lock_guard<std::mutex> lock(link_->mutex);
  link_->module = nullptr;
  link_->buttonPanel = nullptr;
}

void TRequestSide::BindHotKey(TRequestItem& r) {
  TRequestItemHotKey& key = r.EnsureHotKeyComponent();
  r.Module = &module_;
  key.SetHotKey(static_cast<uint16_t>(r.Interval));
  key.Link = r.Link();
  // Handler data: the module (through its link, which also carries the
  // one warning about a host without "fSendData").
  key.OnKeyDown = [link = link_](TdekGlobalHotKey& sender, uint16_t&, uint8_t) { RequestHotKeyDown(sender, *link); };
  key.SetActive(true);
}

void TRequestSide::BuildRequestList(parser::TSerialPortDM& worker, const config::TDataSourceCfg* cfg,
                                    bool dropHotKeys) {
  worker.Queue.SetEnabled(false);
  // Emptied before the new list is built, so an old key is unregistered
  // before a new one with the same combination registers.  Freed outside
  // the lock.
  TakeAll(worker.RequestList).clear();
  if (!cfg || !QueryRoleActive(module_)) return;
  worker.MinRequestInterval = MinRequestInterval(cfg->spIntBetween_Value);
  CompiledRequests compiled =
      CompileRequests(cfg->Requests_Hint, {dropHotKeys, Stamp(platform::Clock().TickCount())});
  for (auto& r : compiled.items)
    if (r->Kind == RequestKind::HotKey) BindHotKey(*r);
  {
    plugin::WriteGuard guard(worker.RequestList.Lock());
    for (auto& r : compiled.items) worker.RequestList.Unlocked().Add(r.release());
  }
  for (const std::string& w : compiled.warnings) module_.Log(1, w);
}

void TRequestSide::SetupRequests(const config::TDataSourceCfg* cfg) {
  std::string names;
  std::vector<PanelButtonSpec> buttons;
  bool first = true;
  parsing_.ForEachWorkerLastFirst([&](parser::TSerialPortDM& worker) {
    BuildRequestList(worker, cfg, /*dropHotKeys=*/!first);
    if (!names.empty()) names += ", ";
    names += worker.Identity().name;
    if (first) {
      // The first worker's buttons, taken now under its lock; each holds
      // its request's link, never the request.
      plugin::WriteGuard guard(worker.RequestList.Lock());
      for (TRequestItem* r : worker.RequestList.Unlocked())
        if (r->HasButton())
          buttons.push_back({r->Caption, r->BtnLeft, r->BtnTop, r->BtnWidth, r->BtnHeight, r->Link()});
    }
    first = false;
  });
  if (!QueryRoleActive(module_)) return;
  CloseButtonPanel();
  if (buttons.empty()) return;
  auto* panel = new TFormPanel(link_);
  if (!panel->HasWindow()) {
    delete panel;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->buttonPanel = panel;
  }
  int32_t right = 0, bottom = 0;
  for (PanelButtonSpec& b : buttons) {
    right = std::max(right, b.left + b.width);
    bottom = std::max(bottom, b.top + b.height);
    panel->AddButton(std::move(b));
  }
  panel->Present(names, right, bottom);
}

void TRequestSide::CloseButtonPanel() {
  platform::WindowHandle window = 0;
  {
    std::lock_guard<std::mutex> lock(link_->mutex);
    if (link_->buttonPanel) window = link_->buttonPanel->Handle();
    link_->buttonPanel = nullptr;
  }
  // Outside the lock: the panel's close handler takes it.  The handler
  // frees the panel.
  if (window) platform::ClosePanelWindow(window);
}

void TRequestSide::RestartSchedulers() {
  parsing_.ForEachWorkerLastFirst([&](parser::TSerialPortDM& worker) { RestartScheduler(worker, link_->warning); });
}

void TRequestSide::ClearRequests() {
  parsing_.ForEachWorkerLastFirst([&](parser::TSerialPortDM& worker) {
    worker.Queue.SetEnabled(false);
    TakeAll(worker.RequestList).clear();
  });
}

int TRequestSide::Event(const std::string& eventType) {
  if (!QueryRoleActive(module_) || eventType != "PORT-OPEN") return 0;
  parsing_.ForEachWorkerLastFirst(
      [&](parser::TSerialPortDM& worker) { ResetForPortOpen(worker, QueryRoleActive(module_)); });
  return 0;
}

void TRequestSide::Pass(parser::TSerialPortDM& worker, bool answer) {
  if (answer) RequestAnswered(worker);
  ProcessRequestQueue(worker, false, link_->warning);
}

platform::WindowHandle TRequestSide::ButtonPanelHandle() const {
  std::lock_guard<std::mutex> lock(link_->mutex);
  return link_->buttonPanel ? link_->buttonPanel->Handle() : 0;
}

}  // namespace vorlane::query
