/*
 * Keeps rows, log lines and the progress line from mixing when several threads write. One mutex
 * guards the error stream, the log filter and the progress flag, another lets row writers take
 * turns; where both are needed, the output mutex is taken first.
 */
#include "app/run_console.h"

namespace vlhost {

void RunConsole::Err(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.Finish();
  ErrLocked(line);
}

// Needs mutex_ held: the log filter's callback comes here while Log or Err has it, and locking
// again would deadlock.
void RunConsole::ErrLocked(const std::string& line) {
  ClearProgressLocked();
  console_.err(line + "\n");
}

void RunConsole::Log(const LogLine& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.Add(line);
}

void RunConsole::PrintLog(std::string_view text) {
  for (const LogLine& l : ParseLogText(text)) Log(l);
}

void RunConsole::FinishLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.Finish();
}

bool RunConsole::Out(std::string_view text) {
  if (text.empty()) return true;
  std::lock_guard<std::mutex> out(outMutex_);
  if (outputError_) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (console_.outTerminal) ClearProgressLocked();
  }
  std::string why;
  if (console_.out(text, why)) return true;
  // The first failure sticks, and later calls write nothing.
  outputError_ = why.empty() ? std::string("failed") : why;
  outputFailed_ = true;
  return false;
}

void RunConsole::Progress(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  console_.err(text);
  progressShown_ = true;
}

void RunConsole::ClearProgressLocked() {
  if (!progressShown_) return;
  console_.err("\r\x1b[K");
  progressShown_ = false;
}

}  // namespace vlhost
