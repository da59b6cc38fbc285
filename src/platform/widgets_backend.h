// What each backend provides behind the portable half of widgets.h: the
// system's own message box, file dialog and menu, asked only when no test
// responder is installed.
#pragma once

#include "platform/widgets.h"

namespace vorlane::platform {
MessageAnswer SystemAskUser(const MessageRequest& request);
FileAnswer SystemChooseFile(const FileRequest& request);
int32_t SystemShowMenu(const MenuRequest& request);
bool SystemShowHelp(const HelpRequest& request);
}  // namespace vorlane::platform
