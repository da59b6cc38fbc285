// The clock in force and the terminating flag are the same on every backend.
#include <atomic>

#include "platform/platform.h"
#include "platform/backend.h"

namespace vorlane::platform {

namespace {
std::atomic<IClock*> g_clock{nullptr};
std::atomic<bool> g_terminating{false};
}  // namespace

IClock& Clock() {
  IClock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : SystemClock();
}

void SetClock(IClock* clock) { g_clock.store(clock, std::memory_order_release); }

bool ApplicationTerminating() { return g_terminating.load(std::memory_order_acquire); }
void SetApplicationTerminating(bool terminating) {
  g_terminating.store(terminating, std::memory_order_release);
}

}  // namespace vorlane::platform
