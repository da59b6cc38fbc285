// The state of one timer, shared by its Timer, the backend and a callback in
// flight, and the hooks each backend provides.  Private to the platform layer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/timer.h"

namespace vorlane::platform::detail {

class TimerCore {
 public:
  TimerCore(uint32_t intervalMs, bool enabled, Timer::Callback callback);
  virtual ~TimerCore() = default;
  TimerCore(const TimerCore&) = delete;
  TimerCore& operator=(const TimerCore&) = delete;

  // Both return true when the state changed; the backend then re-arms.
  bool SetEnabled(bool enabled);
  bool SetInterval(uint32_t intervalMs);
  bool Enabled() const;
  uint32_t Interval() const;
  void Pause();
  void Resume();

  // What the system timer should be.  `generation` grows with every change,
  // so a backend that applies changes later can tell that one happened.
  struct Schedule {
    bool running = false;  // enabled, interval above 0, not retired
    uint32_t intervalMs = 0;
    uint64_t generation = 0;
  };
  Schedule Current() const;

  // Runs the callback unless the timer is retired, disabled, paused or
  // already in its callback.  True when it ran.
  bool Fire();
  // After this returns no callback starts; one running on another thread
  // has finished.
  void Retire();

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  Timer::Callback callback_;
  uint32_t interval_;
  bool enabled_;
  int paused_ = 0;
  uint64_t generation_ = 0;
  bool retired_ = false;
  bool inCallback_ = false;
  std::thread::id callbackThread_;
};

// Backend hooks, called by Timer.
std::shared_ptr<TimerCore> CreateTimer(uint32_t intervalMs, bool enabled, Timer::Callback callback);
// After a change of SetEnabled / SetInterval.
void ScheduleChanged(const std::shared_ptr<TimerCore>& timer);
// After Retire: forget the timer and free its system resources.
void DestroyTimer(const std::shared_ptr<TimerCore>& timer);

}  // namespace vorlane::platform::detail
