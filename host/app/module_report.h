// The text of --info and --items: what the module says about itself, and
// the items it publishes as an aligned table.
//
//   ModuleInfoText(info, "/opt/vorlane.so")  // "module: /opt/vorlane.so\ndescription: ...\n"
//   ItemsTable(items)                        // "NAME  TYPE  CAPTION\nTEMP  Float  Temperature\n"
#pragma once

#include <string>
#include <vector>

#include "client/plugin.h"

namespace vlhost {

std::string ModuleInfoText(const ModuleInfo& info, const std::string& fullPath);
std::string ItemsTable(const std::vector<PublishedItem>& items);

}  // namespace vlhost
