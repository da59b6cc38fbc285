#include "module/request_side.h"

#include <algorithm>
#include <vector>

#include "config/cfg_options.h"
#include "plugin/module_base.h"

namespace vorlane::module {

namespace {

// Takes every request out of the list (under its lock) for freeing outside it.
std::vector<std::unique_ptr<query::RequestItem>> TakeAll(query::RequestList& list) {
  std::vector<std::unique_ptr<query::RequestItem>> old;
  base::WriteGuard guard(list.Lock());
  auto& items = list.Unlocked();
  while (items.Count() > 0) old.emplace_back(items.Extract(items.Count() - 1));
  return old;
}

}  // namespace

void RequestHotKeyDown(query::GlobalHotKey& sender, query::ModuleLink& link) {
  auto& key = static_cast<query::RequestHotKey&>(sender);
  if (!key.Link) return;
  std::string data;
  query::QueryHost* module = nullptr;
  // The request's own module; nothing once the request is freed.
  if (!key.Link->Read(data, module) || !module) return;
  query::SendFromUser(*module, data, link.warning);
}

RequestSide::RequestSide(plugin::ModuleBase& module, module::ParsingCore& parsing)
    : module_(module), host_(module), parsing_(parsing), link_(std::make_shared<query::ModuleLink>()) {
  link_->module = &host_;
}

RequestSide::~RequestSide() {
  CloseButtonPanel();
  std::lock_guard<std::mutex> lock(link_->mutex);
  link_->module = nullptr;
  link_->buttonPanel = nullptr;
}

void RequestSide::BindHotKey(query::RequestItem& r) {
  query::RequestHotKey& key = r.EnsureHotKeyComponent();
  r.Module = &host_;
  key.SetHotKey(static_cast<uint16_t>(r.Interval));
  key.Link = r.Link();
  // Handler data: the module (through its link, which also carries the
  // one warning about a host without "fSendData").
  key.OnKeyDown = [link = link_](query::GlobalHotKey& sender, uint16_t&, uint8_t) { RequestHotKeyDown(sender, *link); };
  key.SetActive(true);
}

void RequestSide::BuildRequestList(module::DataSourceWorker& worker, const config::DataSourceSettings* cfg,
                                    bool dropHotKeys) {
  worker.Queue.SetEnabled(false);
  // Emptied before the new list is built, so an old key is unregistered
  // before a new one with the same combination registers.  Freed outside
  // the lock.
  TakeAll(worker.RequestList).clear();
  if (!cfg || !host_.QueryRoleActive()) return;
  worker.MinRequestInterval = query::MinRequestInterval(cfg->spIntBetween_Value);
  query::CompiledRequests compiled =
      query::CompileRequests(cfg->Requests_Hint, {dropHotKeys, query::Stamp(platform::Clock().TickCount())});
  for (auto& r : compiled.items)
    if (r->Kind == query::RequestKind::HotKey) BindHotKey(*r);
  {
    base::WriteGuard guard(worker.RequestList.Lock());
    for (auto& r : compiled.items) worker.RequestList.Unlocked().Add(r.release());
  }
  for (const std::string& w : compiled.warnings) module_.Log(1, w);
}

void RequestSide::SetupRequests(const config::DataSourceSettings* cfg) {
  std::string names;
  std::vector<query::PanelButtonSpec> buttons;
  bool first = true;
  parsing_.ForEachWorkerLastFirst([&](module::DataSourceWorker& worker) {
    BuildRequestList(worker, cfg, /*dropHotKeys=*/!first);
    if (!names.empty()) names += ", ";
    names += worker.Identity().name;
    if (first) {
      // The first worker's buttons, taken now under its lock; each holds
      // its request's link, never the request.
      base::WriteGuard guard(worker.RequestList.Lock());
      for (query::RequestItem* r : worker.RequestList.Unlocked())
        if (r->HasButton())
          buttons.push_back({r->Caption, r->BtnLeft, r->BtnTop, r->BtnWidth, r->BtnHeight, r->Link()});
    }
    first = false;
  });
  if (!host_.QueryRoleActive()) return;
  CloseButtonPanel();
  if (buttons.empty()) return;
  auto* panel = new query::PanelForm(link_);
  if (!panel->HasWindow()) {
    delete panel;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->buttonPanel = panel;
  }
  int32_t right = 0, bottom = 0;
  for (query::PanelButtonSpec& b : buttons) {
    right = std::max(right, b.left + b.width);
    bottom = std::max(bottom, b.top + b.height);
    panel->AddButton(std::move(b));
  }
  panel->Present(names, right, bottom);
}

void RequestSide::CloseButtonPanel() {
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

void RequestSide::RestartSchedulers() {
  parsing_.ForEachWorkerLastFirst([&](module::DataSourceWorker& worker) { query::RestartScheduler(worker, link_->warning); });
}

void RequestSide::ClearRequests() {
  parsing_.ForEachWorkerLastFirst([&](module::DataSourceWorker& worker) {
    worker.Queue.SetEnabled(false);
    TakeAll(worker.RequestList).clear();
  });
}

int RequestSide::Event(const std::string& eventType) {
  if (!host_.QueryRoleActive() || eventType != "PORT-OPEN") return 0;
  parsing_.ForEachWorkerLastFirst(
      [&](module::DataSourceWorker& worker) { query::ResetForPortOpen(worker, host_.QueryRoleActive()); });
  return 0;
}

void RequestSide::Pass(module::DataSourceWorker& worker, bool answer) {
  if (answer) query::RequestAnswered(worker);
  query::ProcessRequestQueue(worker, false, link_->warning);
}

platform::WindowHandle RequestSide::ButtonPanelHandle() const {
  std::lock_guard<std::mutex> lock(link_->mutex);
  return link_->buttonPanel ? link_->buttonPanel->Handle() : 0;
}

}  // namespace vorlane::module
