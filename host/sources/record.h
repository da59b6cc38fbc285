// --record: what each data source delivers, kept as a capture that
// --file ... --replay plays back and the options dialog's Preview page
// loads.  One capture per source, so each one replays on its own:
//
//   CaptureRecorder r(RecordPath("s.vcap", 0, 1), "COM1", io::NowMs);
//   r.Add("T=21.5#0D");   // "+PAUSE_MS BYTES": the pause since the last piece
//   r.Tick();             // call often: writes out what is held, once a second
//   r.Finish();
//
// The capture starts ";vorlane-capture 1" and a comment naming the source;
// every call's bytes become one piece line, with the milliseconds since the
// previous piece (the first: since the recorder was made).
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace vlhost {

// The file of source index (from 0) of count: the path itself for a single
// source; otherwise "-N" (N from 1) before the extension:
// RecordPath("run.vcap", 1, 3) == "run-2.vcap".
std::string RecordPath(const std::string& path, std::size_t index, std::size_t count);

class CaptureRecorder {
 public:
  using Clock = std::function<uint64_t()>;  // steady milliseconds
  static constexpr uint64_t kFlushMs = 1000;
  // Creates or replaces the file; HostError(kExitSource) when it cannot.
  CaptureRecorder(const std::string& path, const std::string& sourceName, Clock clock);
  CaptureRecorder(const CaptureRecorder&) = delete;
  CaptureRecorder& operator=(const CaptureRecorder&) = delete;
  ~CaptureRecorder();

  // HostError(kExitOutput) when the file cannot be written.
  void Add(std::string_view bytes);
  // The device went away here (kOutageMarker and why).
  void Outage(std::string_view why);
  void Tick();
  void Finish();
  const std::string& path() const { return path_; }

 private:
  void Flush();

  std::string path_;
  Clock clock_;
  std::ofstream file_;
  uint64_t last_ = 0;       // time of the previous piece
  uint64_t lastFlush_ = 0;
  bool dirty_ = false;
  std::string line_;  // the piece being written
};

}  // namespace vlhost
