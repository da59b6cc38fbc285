/*
 * Passes the columns, packet texts and polls to each sink in the order added, and gathers one
 * result per sink at the end.
 */
#include "output/row_sink.h"

namespace vlhost {

SinkResult WriterSink::Finish() {
  writer_->Flush(true);
  SinkResult r;
  if (writer_->failed()) r.error = "the rows could not all be written";
  return r;
}

void RowFanOut::Add(std::unique_ptr<RowSink> sink) {
  // Read once, before the move empties sink: one that shows packets must say so before it is
  // added.
  wantsPackets_ = wantsPackets_ || sink->WantsPackets();
  sinks_.push_back(std::move(sink));
}

void RowFanOut::Begin(const std::vector<Column>& columns) {
  for (auto& s : sinks_) s->Begin(columns);
}

void RowFanOut::Packets(const RowOrigin& from, const std::vector<std::string>& packets) {
  for (auto& s : sinks_)
    if (s->WantsPackets()) s->Packets(from, packets);
}

void RowFanOut::Poll() {
  for (auto& s : sinks_) s->Poll();
}

std::vector<SinkResult> RowFanOut::Finish() {
  std::vector<SinkResult> out;
  for (auto& s : sinks_) out.push_back(s->Finish());
  return out;
}

}  // namespace vlhost
