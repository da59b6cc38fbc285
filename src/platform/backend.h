// What each backend provides to the portable half of the platform layer.
#pragma once

#include "platform/platform.h"

namespace vorlane::platform {
IClock& SystemClock();
}  // namespace vorlane::platform
