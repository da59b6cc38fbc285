// The results of data calls on their way from the threads that call the
// module to the one thread that formats and writes their rows.
//
// Each calling thread has a lane of a few batches of its own.  It takes a
// free one (waiting while all of them are full or being written), fills it
// with a call's result and hands it over.  Memory stays bounded, and a
// writer slower than the module holds the module back instead of growing a
// backlog.  The writer takes batches in the order they were handed over, so
// the batches of a lane, and the rows of a source called from one thread,
// keep their order.  A written batch goes back to its lane as it is, and
// its storage is used again: filling it allocates nothing once it has held
// rows that large.
//
//   CallQueue q(/*lanes=*/1, [&](CallBatch& b) { write(b); }, [&] { writer->Drain(); });
//   CallBatch& b = q.Take(0);       // waits for a free batch
//   session.ProcessData(b.result, ...);
//   q.Hand(0, b);                   // written on the writer's thread, in order
//   q.Finish();                     // everything handed over is written
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/plugin.h"

namespace vlhost {

struct CallBatch {
  DataResult result;
  const char* call = "";  // "ProcessData" or "GetData"
  // The source called; an empty name for a GetData reference, whose rows
  // name their source.
  uint32_t sourceId = 0;
  std::string sourceName;
  bool canWait = false;  // as RowOrigin's
  std::size_t lane = 0;
};

class CallQueue {
 public:
  using Write = std::function<void(CallBatch&)>;
  // Called on the writer's thread whenever it has written what waited,
  // before it waits, and then every idleMs while nothing comes.
  using Idle = std::function<void()>;
  static constexpr std::size_t kBatchesPerLane = 16;
  // Handed-over batches that wake a sleeping writer.
  static constexpr std::size_t kWakeAt = 4;

  CallQueue(std::size_t lanes, Write write, Idle idle, uint32_t idleMs = 50);
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;
  // Finishes when Finish was not called, without throwing.
  ~CallQueue();

  std::size_t lanes() const { return lanes_.size(); }
  // A free batch of the lane, for the lane's own thread only; waits while
  // none is free.  Its result still holds what it held when written.
  CallBatch& Take(std::size_t lane);
  // Hands a batch taken from the lane to the writer.
  void Hand(std::size_t lane, CallBatch& batch);
  // A sleeping writer takes what waits now, without waiting for more: a
  // lane's thread calls it before it waits itself.
  void Nudge();
  // Waits until every batch handed over so far is written.
  void Wait();
  // Writes what was handed over and ends the writer's thread; rethrows
  // the first exception that a write threw (the batches after it are
  // not written).
  void Finish();
  // The batches of a lane, for settings that hold for all of them.
  template <typename F>
  void ForEachBatch(std::size_t lane, F f) {
    for (auto& b : lanes_.at(lane).batches) f(*b);
  }

 private:
  struct Lane {
    std::vector<std::unique_ptr<CallBatch>> batches;
    std::vector<CallBatch*> free;
  };
  void Run();

  Write write_;
  Idle idle_;
  uint32_t idleMs_;
  std::mutex mutex_;
  std::condition_variable handed_;  // the writer waits here
  std::condition_variable freed_;   // the lanes and Wait wait here
  std::vector<Lane> lanes_;
  std::deque<CallBatch*> queue_;
  bool writing_ = false;  // the writer holds a batch
  bool ready_ = false;    // the writer is to take what waits
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace vlhost
