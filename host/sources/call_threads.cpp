/*
 * Runs posted jobs on a fixed set of threads, each with its own queue, a source's jobs staying on
 * one thread and in order. One mutex guards the queues, the byte counts, the stop flag and the
 * first exception; it is released while a job or callback runs, so these may post or query. A
 * job's exception is kept until Rethrow or Finish hands it to the caller.
 */
#include "sources/call_threads.h"

#include <algorithm>
#include <utility>

namespace vlhost {

// Zero threads become one, as ThreadOf divides by the count. threads_ keeps its size from here on,
// so the references held by Run stay valid.
CallThreads::CallThreads(std::size_t threads, std::size_t sources, std::function<void()> roomMade,
                         std::function<void()> idle)
    : roomMade_(std::move(roomMade)), idle_(std::move(idle)), threads_(threads ? threads : 1), queued_(sources, 0), refused_(sources, false) {
  for (std::size_t i = 0; i < threads_.size(); ++i) threads_[i].thread = std::thread([this, i] { Run(i); });
}

CallThreads::~CallThreads() {
  // Without a Finish the run ends another way: what waits is not called.
  Drop();
  try {
    Finish();
  } catch (...) {
    // Nobody asks any more.
  }
}

bool CallThreads::TryPost(std::size_t source, std::size_t bytes, Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested before the bytes are added, so one job may pass the limit: with 1048575 bytes
    // waiting, a job of 4096 is still taken, and the next is refused.
    if (queued_.at(source) >= kQueueBytes) {
      refused_[source] = true;
      return false;
    }
    queued_[source] += bytes;
    threads_[ThreadOf(source)].jobs.push_back({source, bytes, std::move(job)});
  }
  // All workers share this condition, so waking just one could wake a worker without a job and
  // leave the right one asleep.
  posted_.notify_all();
  return true;
}

void CallThreads::Post(std::size_t source, std::size_t bytes, Job job) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return queued_.at(source) < kQueueBytes || stop_; });
    queued_[source] += bytes;
    threads_[ThreadOf(source)].jobs.push_back({source, bytes, std::move(job)});
  }
  posted_.notify_all();
}

void CallThreads::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] {
    return std::none_of(threads_.begin(), threads_.end(), [](const Worker& w) { return w.running || !w.jobs.empty(); });
  });
}

bool CallThreads::Idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::none_of(threads_.begin(), threads_.end(), [](const Worker& w) { return w.running || !w.jobs.empty(); });
}

void CallThreads::Drop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Worker& w : threads_) {
      // A running job has already left the deque; Run gives back its bytes.
      for (const Queued& q : w.jobs) queued_[q.source] -= q.bytes;
      w.jobs.clear();
    }
  }
  done_.notify_all();
}

void CallThreads::Rethrow() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out, so it is thrown once and later jobs run again.
    e = std::exchange(error_, nullptr);
  }
  if (e) std::rethrow_exception(e);
}

void CallThreads::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  posted_.notify_all();
  done_.notify_all();
  for (Worker& w : threads_)
    if (w.thread.joinable()) w.thread.join();
  Rethrow();
}

void CallThreads::Run(std::size_t index) {
  Worker& w = threads_[index];
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    posted_.wait(lock, [&] { return !w.jobs.empty() || stop_; });
    // Stopping ends the thread only once its queue is empty, so Finish still runs what was posted.
    if (w.jobs.empty()) return;
    Queued q = std::move(w.jobs.front());
    w.jobs.pop_front();
    w.running = true;
    // error_ is shared, so a failure on one thread makes the others skip their jobs too. Skipped
    // jobs still give back their bytes below, which frees a waiting Post.
    const bool failed = error_ != nullptr;
    lock.unlock();
    // After a failure the host ends: what is still queued is dropped.
    if (!failed) {
      try {
        q.job(index);
      } catch (...) {
        lock.lock();
        if (!error_) error_ = std::current_exception();
        lock.unlock();
      }
    }
    q.job = nullptr;  // what it holds goes before the lock is taken
    lock.lock();
    queued_[q.source] -= q.bytes;
    // Told once half the queue is free, not for every job: the loop posts
    // a good piece then, not one chunk a time.
    if (refused_[q.source] && queued_[q.source] <= kQueueBytes / 2 && roomMade_) {
      refused_[q.source] = false;
      lock.unlock();
      roomMade_();
      lock.lock();
    }
    if (w.jobs.empty() && idle_) {
      lock.unlock();
      idle_();
      lock.lock();
    }
    // Cleared only after the callbacks, so Wait does not return while one still runs.
    w.running = false;
    done_.notify_all();
  }
}

}  // namespace vlhost
