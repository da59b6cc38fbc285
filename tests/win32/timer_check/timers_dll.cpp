// The platform timers packed into a small library of their own, so the check
// sees them as the module uses them: inside a DLL, with the window class
// registered under the DLL's instance handle.
#include <cstdint>

#include "platform/timer.h"

using vorlane::platform::Timer;

extern "C" {

__declspec(dllexport) void* TimerCheckCreate(uint32_t intervalMs, int enabled, void (*callback)(void*),
                                             void* context) {
  return new Timer(intervalMs, enabled != 0, [=] { callback(context); });
}

__declspec(dllexport) void TimerCheckDestroy(void* timer) { delete static_cast<Timer*>(timer); }

__declspec(dllexport) void TimerCheckSetEnabled(void* timer, int enabled) {
  static_cast<Timer*>(timer)->SetEnabled(enabled != 0);
}

__declspec(dllexport) void TimerCheckSetInterval(void* timer, uint32_t intervalMs) {
  static_cast<Timer*>(timer)->SetInterval(intervalMs);
}

}  // extern "C"
