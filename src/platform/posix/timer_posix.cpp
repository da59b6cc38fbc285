// POSIX timers: a registry of timers measured on platform::Clock(), fired
// by FireDue, so tests decide exactly when time passes.  A host that wants
// them to run by themselves (timeout-mode packets, request schedules) sets
// VORLANE_TIMER_THREAD=1 before loading the library: a background thread
// then fires them as they fall due.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/timer.h"
#include "platform/timer_backend.h"

namespace vorlane::platform {

namespace {

class PosixTimer final : public detail::TimerCore {
 public:
  using TimerCore::TimerCore;
  // Guarded by the registry's mutex.  A schedule generation other than the
  // one the period was started for means a change not yet seen here: the
  // period restarts, even if another thread's FireDue sees it first.
  uint32_t periodStart = 0;
  uint64_t periodGeneration = 0;

  void StartPeriod(uint32_t now, uint64_t generation) {
    periodStart = now;
    periodGeneration = generation;
  }
};

class Registry {
 public:
  void Add(const std::shared_ptr<PosixTimer>& timer) {
    std::lock_guard<std::mutex> lock(mutex_);
    timer->StartPeriod(Clock().TickCount(), timer->Current().generation);
    timers_.push_back(timer);
  }
  void Restart(PosixTimer& timer) {
    std::lock_guard<std::mutex> lock(mutex_);
    timer.StartPeriod(Clock().TickCount(), timer.Current().generation);
  }
  void Remove(const detail::TimerCore* timer) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(timers_, [&](const auto& t) { return t.get() == timer; });
  }

  std::size_t FireDue() {
    std::vector<std::shared_ptr<PosixTimer>> due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      uint32_t now = Clock().TickCount();
      for (const auto& t : timers_) {
        auto s = t->Current();
        if (s.generation != t->periodGeneration) {
          t->StartPeriod(now, s.generation);
          continue;
        }
        if (s.running && now - t->periodStart >= s.intervalMs) {
          // The next period counts from now, whether or not the callback
          // runs (a paused timer loses this tick).
          t->periodStart = now;
          due.push_back(t);
        }
      }
    }
    // Outside the lock: callbacks create, change and destroy timers.
    std::size_t fired = 0;
    for (const auto& t : due)
      if (t->Fire()) ++fired;
    return fired;
  }

  std::optional<uint32_t> UntilNextDue() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t now = Clock().TickCount();
    std::optional<uint32_t> next;
    for (const auto& t : timers_) {
      auto s = t->Current();
      if (!s.running) continue;
      uint32_t elapsed = s.generation == t->periodGeneration ? now - t->periodStart : 0;
      uint32_t left = elapsed >= s.intervalMs ? 0 : s.intervalMs - elapsed;
      if (!next || left < *next) next = left;
    }
    return next;
  }

  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<PosixTimer>> timers_;
};

// Never destroyed: a timer owned by a static object may outlive it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

bool TimerThreadWanted() {
  const char* v = std::getenv("VORLANE_TIMER_THREAD");
  return v && *v && std::strcmp(v, "0") != 0;
}

// Started once, with the first timer; never stopped, like the registry.
void StartTimerThreadOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!TimerThreadWanted()) return;
    std::thread([] {
      for (;;) {
        std::optional<uint32_t> next = TheRegistry().UntilNextDue();
        uint32_t wait = next ? std::min<uint32_t>(*next, 10) : 10;
        if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        TheRegistry().FireDue();
      }
    }).detach();
  });
}

}  // namespace

namespace detail {

std::shared_ptr<TimerCore> CreateTimer(uint32_t intervalMs, bool enabled, Timer::Callback callback) {
  auto timer = std::make_shared<PosixTimer>(intervalMs, enabled, std::move(callback));
  TheRegistry().Add(timer);
  StartTimerThreadOnce();
  return timer;
}

void ScheduleChanged(const std::shared_ptr<TimerCore>& timer) {
  TheRegistry().Restart(static_cast<PosixTimer&>(*timer));
}

void DestroyTimer(const std::shared_ptr<TimerCore>& timer) { TheRegistry().Remove(timer.get()); }

}  // namespace detail

std::size_t TimerService::FireDue() { return TheRegistry().FireDue(); }
std::optional<uint32_t> TimerService::UntilNextDue() { return TheRegistry().UntilNextDue(); }
std::size_t TimerService::Count() { return TheRegistry().Count(); }

TimerService& Timers() {
  static TimerService service;
  return service;
}

}  // namespace vorlane::platform
