// What a run says on the console: rows on standard output, and on the
// error stream the module's log lines (through the log filter), the host's
// own lines and a progress line that any other text first clears.  Safe to
// call from message callbacks and the send router.
//
//   RunConsole c(console, LogLevel::Info);
//   c.Err("note: ...");            // "note: ...\n" on the error stream
//   if (!c.Out(rows)) ...          // output failed: c.outputError() says why
//   c.Progress("fed 2.0 MiB ...");
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "output/log_filter.h"

namespace vlhost {

class RunConsole {
 public:
  RunConsole(const Console& console, LogLevel level)
      : console_(console), log_(level, [this](const std::string& line) { ErrLocked(line); }) {}

  void Err(const std::string& line);
  void Log(const LogLine& line);
  // Lines each ended by CR LF, as the module's log text comes.
  void PrintLog(std::string_view text);
  // The end of the module's lines: a repeat count still held is printed.
  void FinishLog();
  // False once standard output failed: the run ends at once, as nobody
  // sees what it would still parse.  Callers on several threads take turns.
  bool Out(std::string_view text);
  // Once the writers are done.
  const std::optional<std::string>& outputError() const { return outputError_; }
  bool outputFailed() const { return outputFailed_; }
  // Replaces the progress line (text starting "\r\x1b[K").
  void Progress(const std::string& text);
  bool errTerminal() const { return console_.errTerminal; }
  bool outTerminal() const { return console_.outTerminal; }

 private:
  void ErrLocked(const std::string& line);
  void ClearProgressLocked();

  Console console_;
  std::mutex mutex_;
  LogFilter log_;
  bool progressShown_ = false;
  std::mutex outMutex_;
  std::optional<std::string> outputError_;
  std::atomic<bool> outputFailed_{false};
};

}  // namespace vlhost
