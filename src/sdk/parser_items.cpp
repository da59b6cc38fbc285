#include "sdk/parser_items.h"

#include "base/text.h"

#include "sdk/system.h"
#include "sdk/ole.h"
#include "base/ole_date.h"
#include "sdk/params_list.h"
#include "base/thread_lists.h"

namespace vorlane::sdk {

namespace {

constexpr std::string_view kTypeNames[kNoDataType] = {
    "String", "Memo",    "Bytes", "Blob",  "Boolean", "Float",    "Smallint", "Word",    "Integer",
    "Date",   "Time",    "DateTime", "DWord", "Byte", "Shortint", "Int64",    "Currency"};

// Fields between "|"; a "|" at the very end opens no further field.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  return fields;
}

}  // namespace

uint8_t TypeIndex(std::string_view name) {
  for (uint8_t i = 0; i < kNoDataType; ++i)
    if (base::SameText(name, kTypeNames[i])) return i;
  return kNoDataType;
}

std::string_view TypeName(unsigned index) { return index < kNoDataType ? kTypeNames[index] : std::string_view(); }

void AddStandardItems(std::vector<ParserItem>& items, bool withClientID) {
  static const struct {
    const char* name;
    const char* caption;
    uint8_t type;
  } kStandard[] = {
      {"FULL_DATA_PACKET", "Full data packet", 0},
      {"DATA_PACKET", "Data packet", 0},
      {"DATE_TIME_STAMP", "Datetime stamp", 11},
      {"DATA_SOURCE_ID", "Data source ID", 8},
      {"DATA_SOURCE_NAME", "Data source name", 0},
      {"DATA_SOURCE_FULL_NAME", "Data source full name", 0},
      {"CLIENTID", "Client ID", 8},
  };
  for (const auto& s : kStandard) {
    if (!withClientID && std::string_view(s.name) == "CLIENTID") continue;
    AddItem(items, s.name, s.caption, "", s.type);
  }
}

int AddItem(std::vector<ParserItem>& items, std::string name, std::string caption,
            std::string extra, uint8_t dataType) {
  items.push_back({std::move(name), std::move(caption), dataType, std::move(extra)});
  return static_cast<int>(items.size()) - 1;
}

int AddStandardValues(VlParamsList* row, double stamp, std::string_view fullPacket,
                      std::string_view packet, int32_t dataSourceID, std::string_view dataSourceName,
                      std::string_view dataSourceFullName, uint32_t clientID,
                      std::string_view clientName) {
  // Every row carries these names: shared, so no row allocates them.
  static const SharedName kFullPacket("FULL_DATA_PACKET"), kPacket("DATA_PACKET"),
      kStamp("DATE_TIME_STAMP"), kSourceId("DATA_SOURCE_ID"), kFullName("DATA_SOURCE_FULL_NAME"),
      kClientId("CLIENTID"), kSourceName("DATA_SOURCE_NAME");
  int added = 0;
  auto add = [&](const SharedName& name, Variant v) {
    if (AddShared(row, name, v.get())) ++added;
  };
  if (!fullPacket.empty()) add(kFullPacket, Variant::Text(fullPacket));
  if (!packet.empty()) add(kPacket, Variant::Text(packet));
  add(kStamp, Variant::Date(stamp));
  add(kSourceId, Variant::Int(dataSourceID));
  add(kFullName, Variant::Text(dataSourceFullName));
  if (clientID != 0) {
    add(kClientId, Variant::Int(static_cast<int32_t>(clientID)));
    add(kSourceName, Variant::Text(clientName));
  } else {
    add(kSourceName, Variant::Text(dataSourceName));
  }
  return added;
}

std::string WriteItemsText(const std::vector<ParserItem>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += "\r\n";
    const ParserItem& it = items[i];
    out += it.Caption;
    out += '|';
    out += it.Name;
    out += '|';
    out += TypeName(it.DataType);
    out += '|';
    out += it.Extra;
  }
  return out;
}

void ReadItemsText(std::vector<ParserItem>& items, std::string_view text, bool replace) {
  if (replace) items.clear();
  for (const std::string& line : base::SplitLines(text)) {
    std::vector<std::string_view> f = SplitFields(line);
    if (f.size() < 2) continue;
    ParserItem item;
    item.Caption = f[0];
    item.Name = f[1];
    item.DataType = f.size() >= 3 ? TypeIndex(f[2]) : kNoDataType;
    if (f.size() >= 4) item.Extra = f[3];
    items.push_back(std::move(item));
  }
}

}  // namespace vorlane::sdk
