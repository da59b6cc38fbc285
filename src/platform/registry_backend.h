// What each backend provides to the portable half of platform/registry.h.
#pragma once

#include "platform/registry.h"

namespace vorlane::platform::detail {
// Shows the box to the user (no hook is installed).
void ShowNativeErrorBox(const MessageBoxRequest& request);
}  // namespace vorlane::platform::detail
