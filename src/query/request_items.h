// Request definitions compiled into the records a worker's scheduler, hot
// keys and button panel work from.  One definition per line:
// enabled "|" request string "|" mode text, e.g.
//
//   1|#01#03|EVERY-2-1,TIMEOUT-500        every 2 s, wait up to 500 ms
//   1|READ#0D|TIME-08:00:00;*:30:00,BUTTON-Read;10;10;80;25
//   1|T[[HDZ2]]#0D|PORT-OPEN,DELAY-20
//
//   auto compiled = CompileRequests(cfg.Requests_Hint, {.dropHotKeys = !first, .nowTick = tick});
//   compiled.items[0]->Interval == 2000 && compiled.items[0]->Timeout == 500
//   for (const auto& line : compiled.warnings) Log(line, warning level);
//
// Lines that are disabled, have an empty request string or an unknown mode
// are skipped silently; numbers that do not read take their defaults.  The
// only messages are "Invalid time string: " lines for times of day that
// give no valid slot.  Nothing here logs, reads the clock or takes a lock
// except BuildRequestList, which fills a shared list under its lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/thread_lists.h"
#include "query/global_hotkey.h"

namespace vorlane::query {

class QueryHost;

enum class RequestKind : uint8_t { Once = 0, Every = 1, Time = 2, PortOpen = 3, HotKey = 4 };

struct TimeSlot {
  double Time = 0;  // time of day as a fraction of a day
  bool Done = false;
};

struct RequestItem;

// What a hot key or a panel button holds of its request: the request's bytes
// and module, readable while the request lives.  The request ends the link
// when it is freed, so a key or button never acts on a freed request, on any
// thread.
class RequestLink {
 public:
  RequestLink(std::string data, QueryHost* module) : data_(std::move(data)), module_(module) {}
  // False once the request is freed.
  bool Read(std::string& data, QueryHost*& module) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!alive_) return false;
    data = data_;
    module = module_;
    return true;
  }
  bool Alive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return alive_;
  }
  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    alive_ = false;
  }

 private:
  mutable std::mutex mutex_;
  bool alive_ = true;
  std::string data_;
  QueryHost* module_;
};

// A request's hot key: a GlobalHotKey that knows its
// request, which owns it.  Created inactive.
class RequestHotKey : public GlobalHotKey {
 public:
  explicit RequestHotKey(RequestItem* request) : Request(request) { SetActive(false); }
  RequestItem* Request;
  // Set when the key is bound; what the press handler sends from.
  std::shared_ptr<RequestLink> Link;
};

// Ends the request's link when the request goes (declared last in the
// request, so it goes first: no key or button reads a half-freed request).
class RequestLinkHolder {
 public:
  RequestLinkHolder() = default;
  ~RequestLinkHolder() { Reset(); }
  RequestLinkHolder(RequestLinkHolder&& other) noexcept : link_(std::move(other.link_)) {}
  RequestLinkHolder& operator=(RequestLinkHolder&& other) noexcept {
    if (this != &other) {
      Reset();
      link_ = std::move(other.link_);
    }
    return *this;
  }
  const std::shared_ptr<RequestLink>& Get() const { return link_; }
  void Set(std::shared_ptr<RequestLink> link) {
    Reset();
    link_ = std::move(link);
  }
  void Reset() {
    if (link_) link_->End();
    link_.reset();
  }

 private:
  std::shared_ptr<RequestLink> link_;
};

// A compiled request.  The compiler leaves the hot key binding (module
// reference and hot key component) to the query side, which attaches it
// when it installs the list (query/request_setup.h); a request is moved only
// before that.
struct RequestItem {
  std::string Data;  // after byte-code conversion, macros not yet expanded
  int32_t DataLen = 0;
  bool Waiting = false;
  RequestKind Kind = RequestKind::Once;
  // Every: the period in ms; hot key: the shortcut code; otherwise 0.  Tick
  // differences are 32-bit, so the period is too.
  uint32_t Interval = 0;
  int32_t Timeout = 0;  // ms to wait for an answer; 0 = do not wait
  uint32_t LastTick = 0;
  int32_t ByteDelay = 0;  // ms between bytes; 0 = all at once
  int32_t BytePos = 0;
  QueryHost* Module = nullptr;  // set when the hot key is bound
  std::unique_ptr<RequestHotKey> HotKeyComponent;  // kind hot key only, once bound
  std::string Caption;  // the request string as written, or the BUTTON caption
  std::vector<TimeSlot> TimeSlots;
  std::string LastSent;
  int32_t BtnLeft = 0, BtnTop = 0, BtnWidth = 0, BtnHeight = 0;
  RequestLinkHolder LinkHolder;

  bool HasButton() const { return BtnWidth != 0 && BtnHeight != 0; }
  // Setting the kind to hot key creates the (inactive) hot key component,
  // any other kind frees it, the kind in force changes nothing.
  void SetKind(RequestKind kind);
  // The hot key component of a hot-key request, made when missing.
  RequestHotKey& EnsureHotKeyComponent();
  // The link keys and buttons hold, made on first use from Data and Module.
  std::shared_ptr<RequestLink> Link();
};

using RequestList = base::ThreadObjectList<RequestItem>;

struct RequestCompileOptions {
  // Hot keys are system-wide, so only the first worker built keeps them.
  bool dropHotKeys = false;
  // Port-open requests start with this LastTick, so they wait for the next
  // port opening rather than going out at once.
  uint32_t nowTick = 0;
};

struct CompiledRequests {
  std::vector<std::unique_ptr<RequestItem>> items;  // in definition order
  std::vector<std::string> warnings;                 // for the log, warning level
};

CompiledRequests CompileRequests(std::string_view definitions, const RequestCompileOptions& options);

// Replaces the requests of `list` with the compiled ones, under the list's
// lock (the old requests are freed).  Returns the warnings.
std::vector<std::string> BuildRequestList(RequestList& list, std::string_view definitions,
                                          const RequestCompileOptions& options);

// The minimal interval between request cycles from its setting (ms, may have
// a fraction): truncated, and limited to what a tick difference can measure.
uint32_t MinRequestInterval(double settingMs);

}  // namespace vorlane::query
