// Periodic timers that call back on the thread that created them.
//
//   platform::Timer queue(50, /*enabled=*/false, [&] { ProcessRequestQueue(false); });
//   queue.SetEnabled(true);          // from any thread
//   {
//     platform::TimerPause pause(queue);   // no callback while it lives
//     ...
//   }
//
// On Win32 a timer is a system timer of a hidden message-only window owned by
// the creating thread; its callback runs from that thread's message loop (no
// loop, no callbacks).  On POSIX nothing fires by itself: tests call
// Timers().FireDue() after moving the platform clock, and the callbacks run on
// the thread that calls it.
//
// Contract, both backends:
// - SetEnabled / SetInterval may be called from any thread.  Enabling or a new
//   interval restarts the period; setting the value in force changes nothing.
// - Interval 0 means the timer does not run, enabled or not.
// - A callback never overlaps itself; it does not start after SetEnabled(false)
//   has returned (one already running finishes).
// - Exceptions leaving a callback are swallowed: they must not unwind through
//   the system's message dispatch.
// - A Timer may be destroyed from inside its own callback.  Once the
//   destructor has returned the callback never runs again; called on another
//   thread while the callback runs, the destructor waits for it to finish, so
//   it must not hold a lock that the callback takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorlane::platform {

namespace detail {
class TimerCore;
}

class Timer {
 public:
  using Callback = std::function<void()>;

  Timer(uint32_t intervalMs, bool enabled, Callback onTimer);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetEnabled(bool enabled);
  bool Enabled() const;
  void SetInterval(uint32_t intervalMs);
  uint32_t Interval() const;

  // Suppresses callbacks without changing the enabled state, so a pause
  // never undoes an enable or disable made meanwhile by another thread.
  // Pauses nest; ticks that fall into a pause are dropped.
  void Pause();
  void Resume();

 private:
  std::shared_ptr<detail::TimerCore> core_;
};

// Scoped Pause / Resume.
class TimerPause {
 public:
  explicit TimerPause(Timer& timer) : timer_(timer) { timer_.Pause(); }
  ~TimerPause() { timer_.Resume(); }
  TimerPause(const TimerPause&) = delete;
  TimerPause& operator=(const TimerPause&) = delete;

 private:
  Timer& timer_;
};

// --- POSIX backend only: the hooks by which tests drive the timers ---------
// A timer is due when at least its interval has passed on platform::Clock()
// since it was enabled or last fired.  It fires at most once per FireDue,
// however far the clock moved, as a window never holds two WM_TIMER messages
// for one timer; its next period then counts from the current tick.
class TimerService {
 public:
  // Runs, on the calling thread, every due timer, in creation order.
  // Returns how many callbacks ran.
  std::size_t FireDue();
  // Milliseconds until the next running timer is due (0 when one is due
  // now); none when no timer runs.
  std::optional<uint32_t> UntilNextDue();
  // Timers that exist (enabled or not).
  std::size_t Count();
};
TimerService& Timers();

}  // namespace vorlane::platform
