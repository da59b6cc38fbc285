// Functional check of the Win32 timers in real time, run under Wine:
//   wine ./timer_check.exe
// Timers live on a thread with a message loop; the main thread changes and
// destroys them from outside.  Rates are checked with wide margins; the whole
// run takes about two seconds and never more than a few.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr char kLibrary[] = "timer_check_timers.dll";
constexpr char kWindowClass[] = "VorlaneTimerWindow";
constexpr UINT kRunTask = WM_APP + 1;

using CreateFn = void* (*)(uint32_t, int, void (*)(void*), void*);
using DestroyFn = void (*)(void*);
using SetEnabledFn = void (*)(void*, int);
using SetIntervalFn = void (*)(void*, uint32_t);

CreateFn Create;
DestroyFn Destroy;
SetEnabledFn SetEnabled;
SetIntervalFn SetInterval;

int g_failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++g_failures;
}

void CheckRange(long value, long low, long high, const char* what) {
  char line[200];
  std::snprintf(line, sizeof line, "%s = %ld (expected %ld..%ld)", what, value, low, high);
  Check(value >= low && value <= high, line);
}

// A thread with a message loop that runs tasks handed to it.
class LoopThread {
 public:
  LoopThread() {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // make the queue
      id_ = GetCurrentThreadId();
      SetEvent(ready);
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kRunTask) {
          auto* task = reinterpret_cast<std::function<void()>*>(msg.lParam);
          (*task)();
          SetEvent(reinterpret_cast<HANDLE>(msg.wParam));
          continue;
        }
        DispatchMessageA(&msg);
      }
    });
    WaitForSingleObject(ready, 5000);
    CloseHandle(ready);
  }
  ~LoopThread() {
    PostThreadMessageA(id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  DWORD id() const { return id_; }
  // Runs `task` on the loop thread and waits for it.
  void Run(std::function<void()> task) {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    PostThreadMessageA(id_, kRunTask, reinterpret_cast<WPARAM>(done), reinterpret_cast<LPARAM>(&task));
    WaitForSingleObject(done, 5000);
    CloseHandle(done);
  }

 private:
  std::thread thread_;
  std::atomic<DWORD> id_{0};
};

struct Probe {
  std::atomic<long> count{0};
  std::atomic<DWORD> wrongThread{0};
  DWORD expectedThread = 0;
  static void OnTimer(void* self) {
    auto* p = static_cast<Probe*>(self);
    ++p->count;
    if (GetCurrentThreadId() != p->expectedThread) p->wrongThread = GetCurrentThreadId();
  }
};

void CheckRates(LoopThread& loop) {
  // The worker's three timers, and a fourth enabled and disabled from here.
  Probe queue, packets, sweep, remote;
  Probe* probes[] = {&queue, &packets, &sweep, &remote};
  for (Probe* p : probes) p->expectedThread = loop.id();
  void* timers[4] = {};
  loop.Run([&] {
    timers[0] = Create(50, 1, &Probe::OnTimer, &queue);
    timers[1] = Create(20, 1, &Probe::OnTimer, &packets);
    timers[2] = Create(300, 1, &Probe::OnTimer, &sweep);
    timers[3] = Create(25, 0, &Probe::OnTimer, &remote);
  });
  Sleep(200);
  Check(remote.count == 0, "a disabled timer does not fire");
  SetEnabled(timers[3], 1);  // from a thread that is not the owner
  Sleep(400);
  SetEnabled(timers[3], 0);
  Sleep(50);  // a callback that had already started may still count
  long remoteAfterDisable = remote.count;
  Sleep(600);
  // 1250 ms for the worker's timers.  Real Windows rounds short intervals up
  // to its tick, so the lower bounds are loose.
  CheckRange(queue.count, 8, 28, "50 ms timer in 1250 ms");
  CheckRange(packets.count, 15, 70, "20 ms timer in 1250 ms");
  CheckRange(sweep.count, 2, 5, "300 ms timer in 1250 ms");
  CheckRange(remoteAfterDisable, 5, 18, "25 ms timer enabled from another thread for 400 ms");
  Check(remote.count == remoteAfterDisable, "no callback after a disable from another thread");
  bool ownThread = true;
  for (Probe* p : probes) ownThread = ownThread && p->wrongThread == 0;
  Check(ownThread, "callbacks run on the thread that created the timers");

  // A new interval, set from outside, takes effect.
  long before = sweep.count;
  SetInterval(timers[2], 40);
  Sleep(400);
  CheckRange(sweep.count - before, 4, 11, "interval changed from 300 to 40 ms, over 400 ms");

  // Destroyed from this thread while they run on the loop thread.
  for (void* t : timers) Destroy(t);
  long counts[4];
  for (int i = 0; i < 4; ++i) counts[i] = probes[i]->count;
  Sleep(150);
  bool quiet = true;
  for (int i = 0; i < 4; ++i) quiet = quiet && probes[i]->count == counts[i];
  Check(quiet, "no callback after the destructor returned on another thread");
}

struct SelfDestroying {
  void* timer = nullptr;
  std::atomic<long> count{0};
  static void OnTimer(void* self) {
    auto* s = static_cast<SelfDestroying*>(self);
    if (++s->count == 3) Destroy(s->timer);
  }
};

struct Slow {
  HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> ended{false};
  std::atomic<long> count{0};
  static void OnTimer(void* self) {
    auto* s = static_cast<Slow*>(self);
    if (++s->count > 1) return;
    SetEvent(s->entered);
    Sleep(200);
    s->ended = true;
  }
};

void CheckDestruction(LoopThread& loop) {
  SelfDestroying self;
  loop.Run([&] { self.timer = Create(20, 1, &SelfDestroying::OnTimer, &self); });
  Sleep(300);
  Check(self.count == 3, "a timer destroyed in its third callback fired three times");

  Slow slow;
  void* timer = nullptr;
  loop.Run([&] { timer = Create(20, 1, &Slow::OnTimer, &slow); });
  Check(WaitForSingleObject(slow.entered, 1000) == WAIT_OBJECT_0, "the slow callback started");
  Destroy(timer);
  Check(slow.ended, "the destructor waited for the callback running on the owner thread");
  long after = slow.count;
  Sleep(100);
  Check(slow.count == after, "and no callback followed it");
  CloseHandle(slow.entered);

  // The last timers of the thread are gone, destroyed in a callback and from
  // another thread: its window follows once the thread has read its messages.
  bool windowLeft = true;
  loop.Run([] {});
  loop.Run([&] { windowLeft = FindWindowExA(HWND_MESSAGE, nullptr, kWindowClass, nullptr) != nullptr; });
  Check(!windowLeft, "the hidden window goes with the thread's last timer");
}

}  // namespace

int main() {
  DWORD start = GetTickCount();
  HMODULE library = LoadLibraryA(kLibrary);
  if (!library) {
    std::printf("FAIL: cannot load %s\n", kLibrary);
    return 2;
  }
  Create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(library, "TimerCheckCreate")));
  Destroy = reinterpret_cast<DestroyFn>(reinterpret_cast<void*>(GetProcAddress(library, "TimerCheckDestroy")));
  SetEnabled = reinterpret_cast<SetEnabledFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "TimerCheckSetEnabled")));
  SetInterval = reinterpret_cast<SetIntervalFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "TimerCheckSetInterval")));
  if (!Create || !Destroy || !SetEnabled || !SetInterval) {
    std::printf("FAIL: exports missing from %s\n", kLibrary);
    return 2;
  }
  {
    LoopThread loop;
    CheckRates(loop);
    CheckDestruction(loop);
  }
  WNDCLASSEXA info{};
  info.cbSize = sizeof info;
  Check(GetClassInfoExA(library, kWindowClass, &info) != FALSE,
        "the window class is registered under the library's instance");
  Check(GetClassInfoExA(GetModuleHandleA(nullptr), kWindowClass, &info) == FALSE,
        "and not under the program's");
  FreeLibrary(library);
  Check(GetClassInfoExA(library, kWindowClass, &info) == FALSE,
        "the window class is unregistered when the library unloads");
  DWORD took = GetTickCount() - start;
  CheckRange(static_cast<long>(took), 0, 3000, "run time in ms");
  std::printf("%s (%d failed)\n", g_failures ? "FAILED" : "PASSED", g_failures);
  return g_failures ? 1 : 0;
}
