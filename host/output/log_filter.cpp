/*
 * Drops log lines by level and folds repeats: Add formats a line, compares it with the last one
 * printed and either counts or prints it.
 */
#include "output/log_filter.h"

namespace vlhost {

bool LogFilter::Shows(int lineLevel) const {
  switch (level_) {
    case LogLevel::Error: return lineLevel == 0;
    case LogLevel::Warning: return lineLevel == 0 || lineLevel == 1;
    case LogLevel::Info:
    case LogLevel::Debug: return true;
  }
  return true;
}

void LogFilter::Add(const LogLine& line) {
  if (!Shows(line.level)) return;
  std::string text = FormatLogLine(line);
  if (!last_.empty() && text == last_) {
    ++repeats_;
    return;
  }
  // The count belongs to the line before, so it is printed ahead of the new one.
  Finish();
  print_(text);
  last_ = std::move(text);
}

void LogFilter::Finish() {
  if (repeats_)
    print_("the last line repeated " + std::to_string(repeats_) + (repeats_ == 1 ? " time" : " times"));
  // last_ stays, so the same line is still counted, not printed again, after Finish.
  repeats_ = 0;
}

}  // namespace vlhost
