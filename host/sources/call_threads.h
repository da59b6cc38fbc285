// Data calls on threads of their own: with several sources the module is
// called for each source on one of a few threads (up to the number of
// cores), each source always on the same one, so the module works on as
// many sources at once as there are threads while every source's calls
// keep their order.  The module's contract allows one data source per
// thread at a time; a source never moves to another thread.
//
// Jobs are posted by one thread (the host's loop) and run in the order
// they were posted to their thread.  Each source may have a limited number
// of bytes waiting; a loop that cannot post waits for the room, or goes on
// and is told through roomMade once half of it is free again.
//
//   CallThreads t(/*threads=*/4, /*sources=*/8, [&] { loop.Wake(); });
//   if (!t.TryPost(s, bytes.size(), [&, s, b = std::move(bytes)](std::size_t thread) { feed(thread, s, b); }))
//     ...  // the source's queue is full: later
//   t.Finish();  // runs what was posted, ends the threads; rethrows a job's exception
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vlhost {

class CallThreads {
 public:
  // The thread index the job runs on, the same for every job of a source.
  using Job = std::function<void(std::size_t thread)>;
  static constexpr std::size_t kQueueBytes = 1u << 20;  // per source

  // idle: called on a thread when it has run every job it had.
  CallThreads(std::size_t threads, std::size_t sources, std::function<void()> roomMade,
              std::function<void()> idle = nullptr);
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;
  ~CallThreads();  // drops what waits and finishes, without throwing

  std::size_t threads() const { return threads_.size(); }
  std::size_t ThreadOf(std::size_t source) const { return source % threads_.size(); }
  // False, posting nothing, while the source has kQueueBytes or more waiting.
  bool TryPost(std::size_t source, std::size_t bytes, Job job);
  // Waits for room first.
  void Post(std::size_t source, std::size_t bytes, Job job);
  // Waits until every job posted so far has run.
  void Wait();
  // No job waits or runs.
  bool Idle();
  // Drops the jobs that wait (the running ones end as they do).
  void Drop();
  // Rethrows the first exception a job threw (the thread then runs no
  // more jobs), once.
  void Rethrow();
  // Runs what was posted, ends the threads, then Rethrow().
  void Finish();

 private:
  struct Queued {
    std::size_t source;
    std::size_t bytes;
    Job job;
  };
  struct Worker {
    std::deque<Queued> jobs;
    bool running = false;
    std::thread thread;
  };
  void Run(std::size_t index);

  std::function<void()> roomMade_;
  std::function<void()> idle_;
  std::mutex mutex_;
  std::condition_variable posted_;  // the workers wait here
  std::condition_variable done_;    // Post and Wait wait here
  std::vector<Worker> threads_;
  std::vector<std::size_t> queued_;  // bytes waiting, per source
  std::vector<bool> refused_;        // TryPost refused since the last roomMade
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace vlhost
