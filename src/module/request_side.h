// The request side of a module instance: builds every
// worker's request list from the configuration, binds the hot keys, builds
// the button panel, restarts the schedulers, and answers "PORT-OPEN".
//
//   module::RequestSide requests(plugin, parsing);
//   requests.SetupRequests(&cfg);        // an apply with the query role
//   requests.RestartSchedulers();        // the apply's last step
//   requests.Pass(worker, /*answer=*/true);   // a packet of the worker was parsed
//   int r = requests.Event("PORT-OPEN");
//
// Hot keys and panel buttons never act on a freed request: each holds the
// request's RequestLink, which the request ends when it is freed (see
// request_items.h).  A panel whose requests were freed without a rebuild
// (lists rebuilt with the query role off, its worker removed) stays open;
// its buttons then send nothing and grey out when clicked.
#pragma once

#include <memory>
#include <string>

#include "module/module_hosts.h"
#include "module/parsing_core.h"
#include "query/panel_form.h"
#include "query/request_scheduler.h"

namespace vorlane::config {
class DataSourceSettings;
}

namespace vorlane::module {

class RequestSide {
 public:
  RequestSide(plugin::ModuleBase& module, module::ParsingCore& parsing);
  ~RequestSide();
  RequestSide(const RequestSide&) = delete;
  RequestSide& operator=(const RequestSide&) = delete;

  // Request lists of all workers (the last created first, hot keys only in
  // that one), then, with the query role active, the panel anew.
  void SetupRequests(const config::DataSourceSettings* cfg);
  void CloseButtonPanel();
  void RestartSchedulers();
  // Empties every worker's list (the final UNLOAD): no key stays registered.
  void ClearRequests();
  // The host's EVENT command: 0; "PORT-OPEN" with the query role resets
  // every worker.
  int Event(const std::string& eventType);
  // A pass for the worker; after `answer`, RequestAnswered first.
  void Pass(module::DataSourceWorker& worker, bool answer);

  // The panel in force (ButtonPanel), 0 when none.
  platform::WindowHandle ButtonPanelHandle() const;
  query::SendWarning& Warning() { return link_->warning; }

 private:
  void BuildRequestList(module::DataSourceWorker& worker, const config::DataSourceSettings* cfg, bool dropHotKeys);
  void BindHotKey(query::RequestItem& r);

  plugin::ModuleBase& module_;
  PluginQueryHost host_;
  module::ParsingCore& parsing_;
  std::shared_ptr<query::ModuleLink> link_;
};

// The OnKeyDown handler of every request hot key: the request's bytes at
// once through "fSendData" with data source 0.
void RequestHotKeyDown(query::GlobalHotKey& sender, query::ModuleLink& link);

}  // namespace vorlane::module
