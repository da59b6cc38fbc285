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
#include <string>
#include <string_view>
#include <vector>

#include "plugin/thread_lists.h"

namespace vorlane::query {

enum class RequestKind : uint8_t { Once = 0, Every = 1, Time = 2, PortOpen = 3, HotKey = 4 };

struct TTimeSlot {
  double Time = 0;  // time of day as a fraction of a day
  bool Done = false;
};

// A compiled request.  The hot key binding (module reference and hot key
// component) belongs to the hot-key service and is attached by it.
struct TRequestItem {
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
  std::string Caption;  // the request string as written, or the BUTTON caption
  std::vector<TTimeSlot> TimeSlots;
  std::string LastSent;
  int32_t BtnLeft = 0, BtnTop = 0, BtnWidth = 0, BtnHeight = 0;

  bool HasButton() const { return BtnWidth != 0 && BtnHeight != 0; }
};

using RequestList = plugin::TThreadObjectList<TRequestItem>;

struct RequestCompileOptions {
  // Hot keys are system-wide, so only the first worker built keeps them.
  bool dropHotKeys = false;
  // Port-open requests start with this LastTick, so they wait for the next
  // port opening rather than going out at once.
  uint32_t nowTick = 0;
};

struct CompiledRequests {
  std::vector<std::unique_ptr<TRequestItem>> items;  // in definition order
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
