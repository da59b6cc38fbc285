// --options: the module's own options dialog for a settings file or
// registry path, as a host application shows it: loaded with those
// settings, the dialog owned by a window of the host; OK saves the settings
// where they came from (SAVE-SETTINGS-NOW), Cancel leaves them untouched.
//
//   int status = ShowOptions(session, settings, log);
//   // kExitOk: accepted and saved; kExitCancelled: cancelled
//
// The dialog is a window of the Windows build; where the host has no
// window (POSIX) it says so (HostError(kExitUsage)).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/plugin.h"

namespace vlhost {

// HostError(kExitUsage) on a build without windows.
void RequireDialogs();
int ShowOptions(Session& session, const LoadSettings& settings, const std::function<void(const std::string&)>& log);

}  // namespace vlhost
