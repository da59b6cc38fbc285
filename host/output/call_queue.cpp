#include "output/call_queue.h"

#include <chrono>
#include <utility>

namespace vlhost {

CallQueue::CallQueue(std::size_t lanes, Write write, Idle idle, uint32_t idleMs)
    : write_(std::move(write)), idle_(std::move(idle)), idleMs_(idleMs), lanes_(lanes ? lanes : 1) {
  for (std::size_t l = 0; l < lanes_.size(); ++l) {
    Lane& lane = lanes_[l];
    for (std::size_t i = 0; i < kBatchesPerLane; ++i) {
      lane.batches.push_back(std::make_unique<CallBatch>());
      lane.batches.back()->lane = l;
      lane.free.push_back(lane.batches.back().get());
    }
  }
  thread_ = std::thread([this] { Run(); });
}

CallQueue::~CallQueue() {
  try {
    Finish();
  } catch (...) {
    // The owner did not ask; what failed is already lost.
  }
}

CallBatch& CallQueue::Take(std::size_t lane) {
  std::unique_lock<std::mutex> lock(mutex_);
  Lane& l = lanes_.at(lane);
  if (l.free.empty()) {
    // The writer is behind: it goes on at once, and says when it has
    // written a good part of the lane's batches, not after each.
    ready_ = true;
    handed_.notify_one();
    freed_.wait(lock, [&] { return !l.free.empty(); });
  }
  CallBatch* b = l.free.back();
  l.free.pop_back();
  return *b;
}

void CallQueue::Hand(std::size_t lane, CallBatch& batch) {
  std::lock_guard<std::mutex> lock(mutex_);
  batch.lane = lane;
  queue_.push_back(&batch);
  // A sleeping writer is woken for a few batches at once: waking a thread
  // costs more than writing a batch.
  if (queue_.size() >= kWakeAt || lanes_[lane].free.empty()) {
    ready_ = true;
    handed_.notify_one();
  }
}

void CallQueue::Nudge() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return;
  ready_ = true;
  handed_.notify_one();
}

void CallQueue::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_ = true;
  handed_.notify_one();
  freed_.wait(lock, [&] { return queue_.empty() && !writing_; });
}

void CallQueue::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  handed_.notify_one();
  if (thread_.joinable()) thread_.join();
  freed_.notify_all();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void CallQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Batches that wait longer than idleMs are written anyway.
    handed_.wait_for(lock, std::chrono::milliseconds(idleMs_), [&] { return ready_ || stop_; });
    ready_ = false;
    while (!queue_.empty()) {
      CallBatch* b = queue_.front();
      queue_.pop_front();
      writing_ = true;
      lock.unlock();
      // After a failed write the rest is only given back: the run ends.
      if (!error_) {
        try {
          write_(*b);
        } catch (...) {
          error_ = std::current_exception();
        }
      }
      lock.lock();
      writing_ = false;
      Lane& l = lanes_[b->lane];
      l.free.push_back(b);
      if (l.free.size() >= (kBatchesPerLane + 1) / 2 || queue_.empty()) freed_.notify_all();
    }
    if (stop_) return;
    lock.unlock();
    if (idle_ && !error_) idle_();
    lock.lock();
  }
}

}  // namespace vlhost
