// The module's log lines on their way to standard error: those below the
// chosen level are dropped, and a line that repeats the one before is
// counted instead of printed, so a noisy device gives a few lines, not
// tens of thousands.
//
//   LogFilter f(LogLevel::Warning, [](const std::string& s) { std::cerr << s << "\n"; });
//   f.Add({0, false, "Vorlane. bad value"});   // "[error] Vorlane. bad value"
//   f.Add({0, false, "Vorlane. bad value"});   // counted
//   f.Finish();                                 // "the last line repeated 1 time"
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "client/plugin.h"

namespace vlhost {

// --log-level: error: the module's errors only; warning: and its warnings;
// info: every line of the module (the default); debug: and what the host
// sends to the devices (as --verbose).
enum class LogLevel { Error, Warning, Info, Debug };

class LogFilter {
 public:
  using Print = std::function<void(const std::string&)>;
  LogFilter(LogLevel level, Print print) : level_(level), print_(std::move(print)) {}

  // Whether lines of this kind are shown: a module line's level (0 error,
  // 1 warning, 2 note, -1 none).
  bool Shows(int lineLevel) const;
  void Add(const LogLine& line);
  // Says how often the last line repeated, if it did; before any other
  // text goes to standard error, and at the end.
  void Finish();

 private:
  LogLevel level_;
  Print print_;
  std::string last_;  // the last line printed, formatted
  uint64_t repeats_ = 0;
};

}  // namespace vlhost
