// vorlane-host run in the test's own process, with what it printed.
//
//   HostRunResult r = Host({"--ini", ini, "--check"});   // r.code, r.out, r.err
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace vlhost {

struct HostRunResult {
  int code = -1;
  std::string out, err;
};

// `args` without the program's name; `errTerminal`: standard error shows as
// a terminal, where the host draws its progress line.
inline HostRunResult Host(std::vector<std::string> args, bool errTerminal = false) {
  HostRunResult r;
  Console c;
  c.errTerminal = errTerminal;
  c.out = [&r](std::string_view s, std::string&) {
    r.out += s;
    return true;
  };
  c.err = [&r](std::string_view s) { r.err += s; };
  args.insert(args.begin(), "vorlane-host");
  r.code = RunHost(args, c);
  return r;
}

}  // namespace vlhost
