// Published parser items: the names and types of the values a module
// produces, and the item list text the host reads with ITEMS and sets with
// SET-ITEMS.
//
//   std::vector<ParserItem> items;
//   ReadItemsText(items, "Temperature|TEMP|Float|0", /*replace=*/true);
//   WriteItemsText(items);  // "Temperature|TEMP|Float|0"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorlane/sdk.h"

namespace vorlane::sdk {

inline constexpr uint8_t kNoDataType = 17;

struct ParserItem {
  std::string Name;
  std::string Caption;
  uint8_t DataType = kNoDataType;
  std::string Extra;
};

// Index of a data type name, ignoring case; 17 for unknown or empty.
uint8_t TypeIndex(std::string_view name);
// Name of a data type index; empty for 17 and above.
std::string_view TypeName(unsigned index);

// Appends the standard items (packet texts, time stamp, data source, and
// with withClientID the client identifier), each with an empty Extra.
void AddStandardItems(std::vector<ParserItem>& items, bool withClientID);
int AddItem(std::vector<ParserItem>& items, std::string name, std::string caption,
            std::string extra, uint8_t dataType);

std::string WriteItemsText(const std::vector<ParserItem>& items);
void ReadItemsText(std::vector<ParserItem>& items, std::string_view text, bool replace);

// Adds the standard values of one packet to a row; returns how many.
// `stamp` is the packet's time as an OLE date.
int AddStandardValues(VlParamsList* row, double stamp, std::string_view fullPacket,
                      std::string_view packet, int32_t dataSourceID, std::string_view dataSourceName,
                      std::string_view dataSourceFullName, uint32_t clientID,
                      std::string_view clientName);

}  // namespace vorlane::sdk
