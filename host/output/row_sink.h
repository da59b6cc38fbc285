// Where the rows of a run go.  A sink is told the columns once, then gets
// every row in the order the module gave it (per source: a later row of a
// source never comes before an earlier one), and at the end Finish() hands
// on what it still holds and says what went wrong.  The run's writer, the
// MQTT publisher and --expect are sinks; RowFanOut gives each row to all
// of them.
//
//   RowFanOut rows;
//   rows.Add(std::make_unique<WriterSink>(MakeWriter(OutputFormat::Csv, out)));
//   rows.Begin(columns);
//   rows.Row({1, "COM1"}, row);     // every sink, in the order added
//   rows.Poll();                    // between rounds of the main loop
//   for (const SinkResult& r : rows.Finish()) ...
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/output.h"

namespace vlhost {

// The data source a row came from.
struct RowOrigin {
  uint32_t sourceId = 0;
  std::string_view sourceName;
  // A file, a capture or standard input: its rows may wait for a sink's
  // room; a live device's cannot.
  bool canWait = false;
};

struct SinkResult {
  std::string error;    // empty: everything it received was handed on
  std::string summary;  // a line for the run's summary, may be empty
  int status = 0;       // the exit status its error asks for; 0: that of rows not written (5)
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Begin(const std::vector<Column>& columns) = 0;
  virtual void Row(const RowOrigin& from, RowView row) = 0;
  // Whether the sink shows the accepted packet texts (Packets is then called).
  virtual bool WantsPackets() const { return false; }
  // The accepted packets of one data call, before its rows.
  virtual void Packets(const RowOrigin& from, const std::vector<std::string>& packets) {
    (void)from;
    (void)packets;
  }
  // Called between rounds of the main loop: a sink hands on what waits.
  virtual void Poll() {}
  // The last call.
  virtual SinkResult Finish() = 0;
};

// The run's output writer as a sink.
class WriterSink : public RowSink {
 public:
  // header false: the writer's rows follow another writer's, which wrote it.
  explicit WriterSink(std::unique_ptr<RowWriter> writer, bool header = true)
      : writer_(std::move(writer)), header_(header) {}
  void Begin(const std::vector<Column>& columns) override {
    if (header_) writer_->Begin(columns);
    else writer_->BeginWithoutHeader(columns);
  }
  void Row(const RowOrigin&, RowView row) override { writer_->Row(row); }
  bool WantsPackets() const override { return wantsPackets_; }
  void Packets(const RowOrigin&, const std::vector<std::string>& packets) override { writer_->Packets(packets); }
  void Poll() override { writer_->Flush(false); }
  SinkResult Finish() override;
  // Text format: the writer shows the packets.
  void ShowPackets() { wantsPackets_ = true; }
  uint64_t rowsWritten() const { return writer_->rowsWritten(); }

 private:
  std::unique_ptr<RowWriter> writer_;
  bool header_;
  bool wantsPackets_ = false;
};

class RowFanOut {
 public:
  void Add(std::unique_ptr<RowSink> sink);
  void Begin(const std::vector<Column>& columns);
  void Row(const RowOrigin& from, RowView row) {
    for (auto& s : sinks_) s->Row(from, row);
  }
  bool empty() const { return sinks_.empty(); }
  bool WantsPackets() const { return wantsPackets_; }
  void Packets(const RowOrigin& from, const std::vector<std::string>& packets);
  void Poll();
  // Every sink's result, in the order they were added.
  std::vector<SinkResult> Finish();

 private:
  std::vector<std::unique_ptr<RowSink>> sinks_;
  bool wantsPackets_ = false;
};

}  // namespace vlhost
