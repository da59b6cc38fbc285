// vorlane-host --suggest FILE: the module proposes settings for the bytes
// of FILE (raw bytes, or a capture with its pauses) and they are printed as
// an INI file that --ini reads as it is, the reasons as comments.
//
//   vorlane-host --suggest scale.vcap > scale.ini
//   vorlane-host --ini scale.ini --file scale.vcap
//
// The module is reached through its exports only: ExecutePluginCommand with
// the command "SUGGEST", "SAMPLE" (the capture text, or the raw bytes in
// "#XX" text) and the items "RESULT" and "WHY" for the answer.
// Exit: 0 settings printed; 1 nothing sensible found (why, on the error
// stream) or the module has no such command; 2 the file cannot be read, is
// empty or is a capture with a line that is no piece; 3 the module cannot
// be used; 5 the settings cannot be written.
#pragma once

#include "app/app.h"
#include "app/cli.h"

namespace vlhost {

int RunSuggest(const Options& o, const Console& console, const std::string& program);

}  // namespace vlhost
