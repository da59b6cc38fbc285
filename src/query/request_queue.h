// The requests of one data source and what the scheduler needs of the module
// that owns them.  A data-source worker is a RequestQueue; the scheduler,
// hot keys and the button panel reach the module only through QueryHost, so
// the request side knows nothing of the host boundary.
//
//   class Worker : public query::RequestQueue { ... };   // Worker(host, 7)
//   query::ProcessRequestQueue(worker, false, warning);   // one pass
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/timer.h"
#include "query/request_items.h"
#include "vorlane/sdk.h"

namespace vorlane::config {
class PropertyObject;
}

namespace vorlane::query {

// The module as its requests, hot keys and panel reach it.
class QueryHost {
 public:
  // The data-query role is switched on.
  virtual bool QueryRoleActive() const = 0;
  // A line to the host's log at level 0 (error), 1 (warning) or 2.
  virtual void LogLine(int level, const std::string& line) = 0;
  // The host's send functions, null when the host exports none, and the
  // tag that goes with every send.
  virtual VlSendDataFn SendDataFunction() const = 0;
  virtual VlSendByteFn SendByteFunction() const = 0;
  virtual uint32_t SendTag() const = 0;
  // The panel's own settings, at the module's settings location.
  virtual bool LoadPanelSettings(const std::vector<std::string>* map, config::PropertyObject* target) = 0;
  virtual bool SavePanelSettings(const std::vector<std::string>* map, config::PropertyObject* target) = 0;
  // The window the panel centres on, 0 when none.
  virtual platform::WindowHandle OwnerWindow() const = 0;

 protected:
  ~QueryHost() = default;
};

inline constexpr uint32_t kQueueIntervalMs = 50;

class RequestQueue {
 public:
  RequestQueue(QueryHost& host, int32_t dataSourceId)
      : host_(host), dataSourceId_(dataSourceId), Queue(kQueueIntervalMs, false, [this] {
          if (OnQueueTimer) OnQueueTimer(*this);
        }) {}
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  QueryHost& Host() const { return host_; }
  int32_t DataSourceID() const { return dataSourceId_; }

 private:
  QueryHost& host_;
  int32_t dataSourceId_;

 public:
  // The compiled requests in definition order; its lock serialises the
  // scheduler's passes.
  query::RequestList RequestList{true};
  // Minimal interval between request cycles, ms; tick at which the last
  // cycle ended (0: none).
  std::atomic<uint32_t> MinRequestInterval{0};
  std::atomic<uint32_t> LastCycleTick{0};
  // The Queue timer's tag: index of the request the scheduler is busy with,
  // -1 for none.
  std::atomic<int32_t> QueueTag{-1};
  // Runs the Queue timer's pass; set once, before the timer is first enabled.
  std::function<void(RequestQueue&)> OnQueueTimer;
  // Declared last: it goes first, so no pass runs on freed requests.
  platform::Timer Queue;  // 50 ms, disabled at creation
};

}  // namespace vorlane::query
