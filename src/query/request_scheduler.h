// The request scheduler of one data-source worker: which request
// is due, its date/time macros, and its bytes out through the host's
// "fSendData" / "fSendByte"; waiting for the answer packet or the timeout,
// the minimal interval between cycles, byte-by-byte sending.
//
//   query::SendWarning warning;                     // one per module
//   query::RestartScheduler(worker, warning);       // after an apply
//   ... the worker's Queue timer runs ProcessRequestQueue(worker, false, warning)
//   query::RequestAnswered(worker);                 // a packet was parsed
//   query::ResetForPortOpen(worker, roleActive);    // "PORT-OPEN"
//
// Edge cases, and why they go the way they do:
// - A LastTick of 0 means "never": a once or every request with LastTick 0
//   is due whatever the uptime (taken as a tick, "now - 0 > Interval" would
//   hold an every request back until the tick count passes its period), and
//   a LastCycleTick of 0 holds nothing back.  Ticks stored into those fields
//   are never 0 (a tick of 0 is stored as 1).
// - A host without "fSendData" or "fSendByte": nothing is sent; the request
//   goes through its cycle as if the host had taken it (so no request stalls
//   the others, and none is retried against a function that can never
//   appear), and the module logs one warning line, once.
// - The port-opening reset and the restart also clear Waiting and BytePos of
//   every request: with the tag at -1 no request is busy, so every once,
//   port-open and every request is due again and sent in list order.
// - Macro widths above 255 are taken as 255.
// - The Queue timer is re-armed from any thread through platform::Timer,
//   which carries a change made on another thread over to the timer's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "query/request_queue.h"

namespace vorlane::query {

inline constexpr int64_t kSlotWindowMs = 10000;
inline constexpr std::string_view kMacroPattern = R"(\[\[([SNHDMYUZ]{1,3})(\d*)\]\])";
inline constexpr char kMsgNoSendFunction[] = "The host exports no %s: query requests are not sent";

// A tick to store: 0 stands for "never", so a real tick of 0 is stored as 1.
inline uint32_t Stamp(uint32_t tick) { return tick != 0 ? tick : 1; }

// Says once per module that the host lacks a send function.
class SendWarning {
 public:
  // Logs the warning (level 1) the first time only.
  void Missing(QueryHost& module, const char* function);
  bool Said() const { return said_.load(); }

 private:
  std::atomic<bool> said_{false};
};

// One scheduler pass over the worker's requests.
void ProcessRequestQueue(RequestQueue& worker, bool resetFirst, SendWarning& warning);
// A packet of the worker's data source was parsed: it answers the request
// the scheduler waits for, whichever that is.
void RequestAnswered(RequestQueue& worker);
// After an apply with the query role: the cycle state cleared, then a pass
// with ResetFirst.
void RestartScheduler(RequestQueue& worker, SendWarning& warning);
// The host opened a port: everything is due again from the next timer pass.
void ResetForPortOpen(RequestQueue& worker, bool queryRoleActive);

// The request string with its date and time macros replaced, at `now`:
// "T[[HDZ2]][[NDZ2]]" at 09:05 gives "T0905".
std::string ExpandMacros(std::string_view data, const platform::LocalDateTime& now);

// Hot keys and panel buttons: the request's bytes at once through
// "fSendData" with data source 0; the result is not examined.
void SendFromUser(QueryHost& module, const std::string& data, SendWarning& warning);

}  // namespace vorlane::query
