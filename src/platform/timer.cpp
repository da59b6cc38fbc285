// The backend-independent half of the timers: the guarded state and Timer.
#include "platform/timer.h"

#include <utility>

#include "platform/timer_backend.h"

namespace vorlane::platform {

namespace detail {

TimerCore::TimerCore(uint32_t intervalMs, bool enabled, Timer::Callback callback)
    : callback_(std::move(callback)), interval_(intervalMs), enabled_(enabled) {}

bool TimerCore::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Setting the value in force returns false, so Timer does not call ScheduleChanged and the
  // current period runs on.
  if (enabled_ == enabled) return false;
  enabled_ = enabled;
  ++generation_;
  return true;
}

bool TimerCore::SetInterval(uint32_t intervalMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (interval_ == intervalMs) return false;
  interval_ = intervalMs;
  ++generation_;
  return true;
}

bool TimerCore::Enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

uint32_t TimerCore::Interval() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return interval_;
}

void TimerCore::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++paused_;
}

void TimerCore::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A surplus Resume is ignored; a negative count would cancel out the next Pause.
  if (paused_ > 0) --paused_;
}

TimerCore::Schedule TimerCore::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // All three values are read under one lock and so belong together. A pause does not show here;
  // Fire checks it separately.
  return {enabled_ && interval_ > 0 && !retired_, interval_, generation_};
}

// The members are used again after the callback, so whoever calls this must keep the core alive
// even if the callback destroys its Timer. True also when the callback threw.
bool TimerCore::Fire() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Testing and claiming inCallback_ under one lock stops a second thread, and also a nested
    // call from within the callback.
    if (retired_ || !enabled_ || interval_ == 0 || paused_ > 0 || inCallback_) return false;
    inCallback_ = true;
    callbackThread_ = std::this_thread::get_id();
  }
  try {
    // Runs without the mutex, so the callback can change, pause or destroy its own timer.
    callback_();
  } catch (...) {
    // Unwinding into the system's dispatch of the timer message is fatal.
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inCallback_ = false;
    callbackThread_ = {};
  }
  idle_.notify_all();
  return true;
}

void TimerCore::Retire() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Set before the wait, so no new callback can start meanwhile. The wait releases the mutex,
  // which a running Fire needs to clear inCallback_.
  retired_ = true;
  ++generation_;
  // Inside its own callback there is nothing to wait for (and waiting would
  // never end).
  idle_.wait(lock, [&] { return !inCallback_ || callbackThread_ == std::this_thread::get_id(); });
}

}  // namespace detail

Timer::Timer(uint32_t intervalMs, bool enabled, Callback onTimer)
    : core_(detail::CreateTimer(intervalMs, enabled, std::move(onTimer))) {}

Timer::~Timer() {
  // Retiring comes first, so no callback can start while the backend frees the timer's resources.
  core_->Retire();
  detail::DestroyTimer(core_);
}

void Timer::SetEnabled(bool enabled) {
  if (core_->SetEnabled(enabled)) detail::ScheduleChanged(core_);
}

bool Timer::Enabled() const { return core_->Enabled(); }

void Timer::SetInterval(uint32_t intervalMs) {
  if (core_->SetInterval(intervalMs)) detail::ScheduleChanged(core_);
}

uint32_t Timer::Interval() const { return core_->Interval(); }

void Timer::Pause() { core_->Pause(); }
void Timer::Resume() { core_->Resume(); }

}  // namespace vorlane::platform
