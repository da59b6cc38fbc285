/*
 * Builds two console texts from what a module reports: a block of labelled lines, and a table
 * whose columns are measured over the items before a line is written.
 */
#include "app/module_report.h"

#include <algorithm>
#include <cstdio>

namespace vlhost {

std::string ModuleInfoText(const ModuleInfo& info, const std::string& fullPath) {
  std::string roles;
  static const char* const kRoles[] = {"query", "parser", "export", "events", "logging", "filter", "device", "menu"};
  // Bit i stands for kRoles[i], so a moduleType of 5 (bits 0 and 2) prints "query, export"; higher
  // bits are ignored.
  for (int i = 0; i < 8; ++i)
    if (info.moduleType & (1 << i)) roles += (roles.empty() ? "" : ", ") + std::string(kRoles[i]);
  char minVersion[32];
  std::snprintf(minVersion, sizeof minVersion, "%g", static_cast<double>(info.minVersion));
  // The low 16 bits are printed before the dot: 0x00020001 shows as "1.2".
  return "module: " + fullPath + "\ndescription: " + info.description + "\ninterface: " +
         std::to_string(info.interfaceVersion & 0xFFFF) + "." + std::to_string((info.interfaceVersion >> 16) & 0xFFFF) +
         "\nroles: " + roles + "\nminimum host version: " + minVersion +
         "\nmulti-threaded calls: " + (info.multiThread ? "yes" : "no") + "\n";
}

std::string ItemsTable(const std::vector<PublishedItem>& items) {
  // Starts at the length of the headings NAME and TYPE; with a longest name of 7, NAME is followed
  // by 7 - 4 + 2 = 5 spaces.
  std::size_t wName = 4, wType = 4;
  for (const PublishedItem& it : items) {
    wName = std::max(wName, it.name.size());
    wType = std::max(wType, it.typeName.size());
  }
  std::string out;
  auto line = [&](const std::string& a, const std::string& b, const std::string& c) {
    out += a + std::string(wName - std::min(wName, a.size()) + 2, ' ') + b +
           std::string(wType - std::min(wType, b.size()) + 2, ' ') + c + "\n";
  };
  line("NAME", "TYPE", "CAPTION");
  for (const PublishedItem& it : items) line(it.name, it.typeName, it.caption);
  return out;
}

}  // namespace vlhost
