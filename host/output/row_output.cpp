#include "output/row_output.h"

#include <algorithm>
#include <exception>

namespace vlhost {

RowOutput::RowOutput(RowOutputSettings settings, std::vector<std::unique_ptr<RowSink>> writers, RowFanOut* shared,
                     CallFailed failed, FactsOf factsOf)
    : settings_(std::move(settings)), writers_(std::move(writers)), shared_(shared), callFailed_(std::move(failed)),
      factsOf_(std::move(factsOf)) {
  if (settings_.lanes == 0) settings_.lanes = 1;
  const bool perLane = writers_.size() > 1;
  // Every writer's rows before any writer's thread starts.
  for (auto& w : writers_) rowsOf_[w.get()];
  for (auto& w : writers_) {
    RowSink* writer = w.get();
    queues_.push_back(std::make_unique<CallQueue>(
        perLane ? 1 : settings_.lanes, [this, writer](CallBatch& b) { Write(*writer, b); },
        // Before it waits a writer hands on what it gathered: live rows
        // do not wait for more to come.
        [writer] { writer->Poll(); }));
  }
  for (std::size_t lane = 0; lane < settings_.lanes; ++lane)
    QueueOf(lane).ForEachBatch(LaneIn(lane), [&](CallBatch& b) {
      b.result.pack = true;
      if (!settings_.keepOnly.empty()) b.result.packed.KeepOnly(settings_.keepOnly);
    });
  if (settings_.maxRows && *settings_.maxRows == 0) limitReached_ = true;
}

RowOutput::~RowOutput() {
  try {
    Finish();
  } catch (...) {
    // Finish was not asked for: the run ends another way.
  }
}

CallBatch& RowOutput::Begin(std::size_t lane, const char* call, const RowOrigin& source) {
  CallBatch& b = QueueOf(lane).Take(LaneIn(lane));
  b.call = call;
  b.sourceId = source.sourceId;
  b.sourceName.assign(source.sourceName);
  b.canWait = source.canWait;
  return b;
}

void RowOutput::ProcessData(const Session& session, std::size_t lane, const RowOrigin& source, uint32_t clientId,
                            std::string_view clientName, std::string_view bytes) {
  CallBatch& b = Begin(lane, "ProcessData", source);
  session.ProcessData(b.result, source.sourceId, clientId, clientName, bytes);
  QueueOf(lane).Hand(LaneIn(lane), b);
}

void RowOutput::GetData(const Session& session, std::size_t lane, const RowOrigin& source, uint32_t reference,
                        uint32_t clientId) {
  CallBatch& b = Begin(lane, "GetData", source);
  session.GetData(b.result, reference, clientId);
  QueueOf(lane).Hand(LaneIn(lane), b);
}

std::size_t RowOutput::TakeRows(std::size_t n) {
  // Once a batch, not once a row: the writers of several lanes share the count.
  if (!settings_.maxRows) {
    rows_ += n;
    return n;
  }
  uint64_t taken = rows_;
  uint64_t take = 0;
  do {
    take = std::min<uint64_t>(n, *settings_.maxRows - std::min(taken, *settings_.maxRows));
  } while (!rows_.compare_exchange_weak(taken, taken + take));
  if (taken + take >= *settings_.maxRows) limitReached_ = true;
  return static_cast<std::size_t>(take);
}

void RowOutput::Write(RowSink& writer, CallBatch& b) {
  // A call made after the last row asked for was taken counts for nothing,
  // as if it had not been made.
  if (limitReached_) return;
  const DataResult& r = b.result;
  RowSet& rows = rowsOf_.at(&writer);
  r.packed.Unpack(rows);
  if (r.rc < 0 && callFailed_) {
    std::lock_guard<std::mutex> lock(sharedMutex_);
    callFailed_(b.call, r.rc, b.sourceName);
  }
  SourceFacts other;
  if (b.sourceName.empty() && factsOf_) other = factsOf_(r.dataSourceId);
  const RowOrigin origin = b.sourceName.empty() ? RowOrigin{r.dataSourceId, other.name, other.canWait}
                                                : RowOrigin{b.sourceId, b.sourceName, b.canWait};
  // A data request's text is the last packet a timer completed for the
  // client, which the client still holds when no new rows came: only text
  // that came with rows is new.  The rows tell how many packets there were,
  // one row each.
  const bool dataRequest = std::string_view(b.call) == "GetData";
  const bool sharedPackets = shared_ && shared_->WantsPackets();
  if (!r.text.empty() && (!dataRequest || !rows.empty())) {
    // Only a sink that shows the packets needs them; the others count them.
    if (writer.WantsPackets() || sharedPackets) {
      std::vector<std::string> packets = SplitPackets(r.text);
      if (!dataRequest) packets_ += packets.size();
      if (writer.WantsPackets()) writer.Packets(origin, packets);
      if (sharedPackets) {
        std::lock_guard<std::mutex> lock(sharedMutex_);
        shared_->Packets(origin, packets);
      }
    } else if (!dataRequest) {
      packets_ += CountPackets(r.text);
    }
  }
  if (dataRequest) packets_ += rows.size();
  const std::size_t taken = TakeRows(rows.size());
  for (std::size_t i = 0; i < taken; ++i) {
    const RowView row = rows[i];
    writer.Row(origin, row);
    if (shared_) {
      std::lock_guard<std::mutex> lock(sharedMutex_);
      shared_->Row(origin, row);
    }
  }
}

void RowOutput::Nudge() {
  for (auto& q : queues_) q->Nudge();
}

void RowOutput::PollShared() {
  if (!shared_) return;
  std::lock_guard<std::mutex> lock(sharedMutex_);
  shared_->Poll();
}

std::vector<SinkResult> RowOutput::Finish() {
  if (finished_) return {};
  finished_ = true;
  std::exception_ptr error;
  for (auto& q : queues_) {
    try {
      q->Finish();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  std::vector<SinkResult> results;
  for (auto& w : writers_) results.push_back(w->Finish());
  if (error) std::rethrow_exception(error);
  return results;
}

}  // namespace vlhost
