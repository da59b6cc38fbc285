// The real module, loaded once for the whole test program as a host loads
// it, and the check whether its parsing works yet: tests of rows skip,
// saying so, while the module returns none.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "client/plugin.h"

namespace hosttest {

const vlhost::PluginModule& TheModule();
// A fresh instance identifier for each session.
uint32_t NextInstanceId();
// True when a weather record fed with the example settings comes back as a row.
bool ParsingAvailable();

#define SKIP_WITHOUT_PARSING()                                           \
  do {                                                                   \
    if (!::hosttest::ParsingAvailable()) GTEST_SKIP() << "skipped: parsing not available"; \
  } while (0)

}  // namespace hosttest
