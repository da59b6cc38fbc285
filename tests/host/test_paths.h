// Where the host's tests find what they use: the programs and fixture
// libraries beside the test program, the examples in the source tree.
#pragma once

#include <string>

namespace hosttest {

// The test program's folder, with its separator.
std::string ProgramDir();
// A file beside the test program: "vorlane-host" gives vorlane-host.exe
// on Windows; a library name gives its platform file name.
std::string Program(const std::string& name);
std::string Library(const std::string& name);  // "host_fixture_partial" -> libhost_fixture_partial.so
// A file of the source tree, e.g. "examples/scale/scale.ini".
std::string Source(const std::string& relative);

}  // namespace hosttest
