// The rows of the data calls, handed to their sinks off the threads that
// call the module.  Each calling thread is a lane: it makes its data calls
// through RowOutput, which reads the rows out of the module's list on that
// thread and hands them, through a CallQueue, to a writer thread that counts
// them and gives them to the sinks.
//
// The writer sinks (the --format writer) are one for all lanes, or one per
// lane, each on a thread of its own: CSV, JSON Lines and the packet texts
// need nothing of other lanes' rows and write whole rows, so several can
// write at once (through a sink function that takes turns); the table sizes
// its columns on all rows and has one.  The shared sinks (MQTT, --expect)
// get every row too, from one writer thread at a time.  The rows of a lane
// keep their order in every sink.
//
//   std::vector<std::unique_ptr<RowSink>> writers;
//   writers.push_back(std::make_unique<WriterSink>(MakeWriter(OutputFormat::Csv, out)));
//   writers.back()->Begin(columns);
//   RowOutput rows({.lanes = 1}, std::move(writers), nullptr, nullptr, factsOf);
//   rows.ProcessData(session, 0, {1, "COM1"}, 0, "", bytes);   // on lane 0's thread
//   std::vector<SinkResult> done = rows.Finish();               // everything written
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/plugin.h"
#include "output/call_queue.h"
#include "output/row_sink.h"

namespace vlhost {

struct RowOutputSettings {
  std::size_t lanes = 1;
  // Only the fields of these names are read out of the rows (all when empty).
  std::vector<std::string> keepOnly;
  // No row is taken after this many.
  std::optional<uint64_t> maxRows;
};

class RowOutput {
 public:
  // A data call that returned below 0, one at a time, in order per lane:
  // call "ProcessData" or "GetData", source the name of the source called
  // (empty for a GetData reference).
  using CallFailed = std::function<void(const char* call, int32_t rc, const std::string& source)>;
  // The name of a source by its identifier and whether its rows may wait
  // for a sink's room, for the rows of a GetData reference; called on the
  // writers' threads.
  struct SourceFacts {
    std::string name;
    bool canWait = false;
  };
  using FactsOf = std::function<SourceFacts(uint32_t dataSourceId)>;

  // writers: begun already; one, or one per lane.  shared: may be null.
  RowOutput(RowOutputSettings settings, std::vector<std::unique_ptr<RowSink>> writers, RowFanOut* shared,
            CallFailed failed, FactsOf factsOf);
  RowOutput(const RowOutput&) = delete;
  RowOutput& operator=(const RowOutput&) = delete;
  ~RowOutput();

  // On the lane's thread only.
  void ProcessData(const Session& session, std::size_t lane, const RowOrigin& source, uint32_t clientId,
                   std::string_view clientName, std::string_view bytes);
  // source: the source asked, or an empty name for a reference of message
  // 1810, whose rows name their source.
  void GetData(const Session& session, std::size_t lane, const RowOrigin& source, uint32_t reference,
               uint32_t clientId);

  // The rows asked for are all taken: no more calls are needed.
  bool LimitReached() const { return limitReached_; }
  // The shared sinks' Poll, between the writers' rows.
  void PollShared();
  // The writers take what waits now: a calling thread says so before it
  // waits for more bytes, so that live rows do not wait for more to come.
  void Nudge();
  // Writes everything handed over, ends the writers' threads, then the
  // writer sinks' results, in order; once every lane made its last call.
  // Rethrows what a writer threw.
  std::vector<SinkResult> Finish();

  uint64_t packets() const { return packets_; }

 private:
  struct Lane;
  CallQueue& QueueOf(std::size_t lane) { return *queues_[queues_.size() > 1 ? lane : 0]; }
  std::size_t LaneIn(std::size_t lane) const { return queues_.size() > 1 ? 0 : lane; }
  CallBatch& Begin(std::size_t lane, const char* call, const RowOrigin& source);
  void Write(RowSink& writer, CallBatch& batch);
  // How many of n rows may still be taken.
  std::size_t TakeRows(std::size_t n);

  RowOutputSettings settings_;
  std::vector<std::unique_ptr<RowSink>> writers_;
  RowFanOut* shared_;
  CallFailed callFailed_;
  FactsOf factsOf_;
  std::mutex sharedMutex_;  // the writers take turns at the shared sinks and callbacks
  std::vector<std::unique_ptr<CallQueue>> queues_;  // one per writer
  std::map<const RowSink*, RowSet> rowsOf_;        // each writer's rows, unpacked
  std::atomic<uint64_t> packets_{0}, rows_{0};
  std::atomic<bool> limitReached_{false};
  bool finished_ = false;
};

}  // namespace vlhost
