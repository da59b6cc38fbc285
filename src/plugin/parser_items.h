// Published parser items: the names and types of the values a module
// produces, and the item list text the host reads with ITEMS and sets with
// SET-ITEMS.
//
//   std::vector<TParserItem> items;
//   ReadItemsText(items, "Temperature|TEMP|Float|0", /*replace=*/true);
//   WriteItemsText(items);  // "Temperature|TEMP|Float|0"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::plugin {

inline constexpr uint8_t kNoDataType = 17;

struct TParserItem {
  std::string Name;
  std::string Caption;
  uint8_t DataType = kNoDataType;
  std::string Extra;
};

// Index of a data type name, ignoring case; 17 for unknown or empty.
uint8_t TypeIndex(std::string_view name);
// Name of a data type index; empty for 17 and above.
std::string_view TypeName(unsigned index);

std::string WriteItemsText(const std::vector<TParserItem>& items);
void ReadItemsText(std::vector<TParserItem>& items, std::string_view text, bool replace);

}  // namespace vorlane::plugin
