// vorlane-host as a function: parse the arguments, load the module, open the
// data sources, feed them through the module and print its rows, then
// unload.  Every failure ends as one line "vorlane-host: ..." on the error
// stream and an exit code (io.h, ExitCode); nothing is thrown out of it.
//
//   Console c = SystemConsole();
//   return RunHost(io::Arguments(argc, argv), c);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vlhost {

struct Console {
  // Rows; false (with the reason) when they cannot be written.
  std::function<bool(std::string_view, std::string& error)> out;
  std::function<void(std::string_view)> err;  // log lines, progress, summary, errors
  bool outTerminal = false;
  bool errTerminal = false;
};
Console SystemConsole();

// args: the whole command line, program name first.
int RunHost(const std::vector<std::string>& args, const Console& console);

}  // namespace vlhost
