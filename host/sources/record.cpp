/*
 * Writes a source's bytes to a capture file as they arrive. Add and Outage append to the stream,
 * and Tick flushes it at intervals. A failed write is not looked at on the spot but surfaces as a
 * HostError at the next Flush. Finish flushes and closes; the destructor falls back on it.
 */
#include "sources/record.h"

#include "sources/capture.h"
#include "io/host_io.h"

namespace vlhost {

std::string RecordPath(const std::string& path, std::size_t index, std::size_t count) {
  if (count <= 1) return path;
  std::size_t sep = path.find_last_of("/\\");
  std::size_t dot = path.rfind('.');
  // A dot counts only inside the file name and not as its first character: index 0 of 2 turns
  // "a.b/run" into "a.b/run-1" and ".vcap" into ".vcap-1".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep) || dot == (sep == std::string::npos ? 0 : sep + 1))
    dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(index + 1) + path.substr(dot);
}

CaptureRecorder::CaptureRecorder(const std::string& path, const std::string& sourceName, Clock clock)
    : path_(path), clock_(std::move(clock)) {
  file_.open(io::Utf8Path(path), std::ios::binary | std::ios::trunc);
  if (!file_) throw HostError(kExitSource, "cannot create the recording " + path);
  file_ << vorlane::capture::Header("source: " + sourceName);
  Flush();
  last_ = lastFlush_ = clock_();
}

CaptureRecorder::~CaptureRecorder() {
  try {
    Finish();
  } catch (const HostError&) {
    // Reported by the Finish the host calls; a destructor must not throw.
  }
}

void CaptureRecorder::Add(std::string_view bytes) {
  if (bytes.empty() || !file_.is_open()) return;
  uint64_t now = clock_();
  // A clock that steps back gives a pause of 0, not a huge unsigned number.
  uint64_t pause = now > last_ ? now - last_ : 0;
  last_ = now;
  line_.clear();
  vorlane::capture::AppendPiece(line_, pause, bytes);
  file_ << line_;
  dirty_ = true;
  Tick();
}

void CaptureRecorder::Outage(std::string_view why) {
  if (!file_.is_open()) return;
  std::string text(why);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  file_ << kOutageMarker << ' ' << text << '\n';
  dirty_ = true;
  Tick();
}

void CaptureRecorder::Tick() {
  // After a flush at 5000, a piece added at 5400 is held until a call at 6000 or later.
  if (dirty_ && clock_() - lastFlush_ >= kFlushMs) Flush();
}

void CaptureRecorder::Flush() {
  file_.flush();
  if (!file_) throw HostError(kExitOutput, "cannot write the recording " + path_);
  dirty_ = false;
  lastFlush_ = clock_();
}

void CaptureRecorder::Finish() {
  if (!file_.is_open()) return;
  Flush();
  file_.close();
  if (!file_) throw HostError(kExitOutput, "cannot write the recording " + path_);
}

}  // namespace vlhost
