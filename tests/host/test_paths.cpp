#include "test_paths.h"

#include "io/host_io.h"

#ifndef VLHOST_SOURCE_DIR
#error "VLHOST_SOURCE_DIR must name the source tree"
#endif

namespace hosttest {

std::string ProgramDir() {
  std::string p = vlhost::io::DefaultModulePath();
  return p.substr(0, p.find_last_of("/\\") + 1);
}

std::string Program(const std::string& name) {
#ifdef _WIN32
  return ProgramDir() + name + ".exe";
#else
  return ProgramDir() + name;
#endif
}

std::string Library(const std::string& name) {
#ifdef _WIN32
  return ProgramDir() + name + ".dll";
#else
  return ProgramDir() + "lib" + name + ".so";
#endif
}

std::string Source(const std::string& relative) {
  std::string path = std::string(VLHOST_SOURCE_DIR) + "/" + relative;
#ifdef _WIN32
  // Built on the Unix side and run under Wine, whose drive Z: is the Unix root.
  if (!path.empty() && path[0] == '/') {
    path = "Z:" + path;
    for (char& c : path)
      if (c == '/') c = '\\';
  }
#endif
  return path;
}

}  // namespace hosttest
