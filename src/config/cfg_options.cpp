/*
 * Expands the settings table three ways: into property descriptors bound to members, into
 * "path,key" map lines and into plain facts. Each expansion defines one macro for settings and one
 * for bare map lines, then undefines both. The finished tables are function-local statics, built
 * on the first call and shared by reference afterwards.
 */
#include "config/cfg_options.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace vorlane::config {

namespace {

// "path,key": the member's name with "_" as ".", the control path the
// options dialog fills from the same map.
std::string MapLineOf(std::string_view member, std::string_view key) {
  std::string line(member);
  for (char& c : line)
    if (c == '_') c = '.';
  // Joined after the replacement, so only the member part changes: BegSign_Text with "Start
  // string" gives "BegSign.Text,Start string".
  line += ',';
  line += key;
  return line;
}

template <class T>
PropertyInfo ChecksumProperty(std::string name, PacketChecksum T::*field) {
  return EnumProperty(std::move(name), field, PacketChecksumNames());
}

template <class T>
PropertyInfo ChecksumPlaceProperty(std::string name, ChecksumPlace T::*field) {
  return EnumProperty(std::move(name), field, ChecksumPlaceNames());
}

}  // namespace

const std::vector<std::string>& ChecksumPlaceNames() {
  // Listed in enumerator order: BeforeEndSign is 0, Trailer is 1.
  static const std::vector<std::string> names = {"BeforeEndSign", "Trailer"};
  return names;
}

const std::vector<std::string>& PacketChecksumNames() {
  static const std::vector<std::string> names = {"None", "NMEA", "LRC", "CRC16Modbus", "CRC16CCITT", "XOR8", "SUM8"};
  return names;
}

ProxyCodeObject::ProxyCodeObject() = default;
ProxyCodeObject::~ProxyCodeObject() = default;

std::vector<PropertyInfo> ProxyCodeObject::OwnProperties() {
  using T = ProxyCodeObject;
  // The kind is pasted into the factory's name, so Integer calls IntegerProperty; a new kind needs
  // such a function and a VORLANE_CFG_TYPE_ macro.
  return {
#define VORLANE_CFG_PROPERTY(kind, member, value, key, range, help) kind##Property(#member, &T::member),
#define VORLANE_CFG_NO_PROPERTY(text)
      VORLANE_DATA_SOURCE_TABLE(VORLANE_CFG_PROPERTY, VORLANE_CFG_NO_PROPERTY)
#undef VORLANE_CFG_PROPERTY
#undef VORLANE_CFG_NO_PROPERTY
  };
}

const std::vector<PropertyInfo>& ProxyCodeObject::Properties() const {
  static const std::vector<PropertyInfo> table = WithBaseProperties(OwnProperties());
  return table;
}

DataSourceSettings::DataSourceSettings(plugin::ModuleBase* owner) : owner_(owner) {}

DataSourceSettings::~DataSourceSettings() = default;

int32_t WholeNumber(double value) {
  // NaN compares false with both limits below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  double t = std::trunc(value);
  // The limits come before the cast because converting an out-of-range double is undefined; 3e9
  // gives 2147483647.
  if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(t);
}

const std::vector<std::string>& DataSourcePropertyMap() {
  static const std::vector<std::string> map = {
#define VORLANE_CFG_MAP_SETTING(kind, member, value, key, range, help) MapLineOf(#member, key),
#define VORLANE_CFG_MAP_LINE(text) std::string(text),
      VORLANE_DATA_SOURCE_TABLE(VORLANE_CFG_MAP_SETTING, VORLANE_CFG_MAP_LINE)
#undef VORLANE_CFG_MAP_SETTING
#undef VORLANE_CFG_MAP_LINE
  };
  return map;
}

const std::vector<SettingFacts>& DataSourceSettingFacts() {
  // Map-only lines expand to nothing here, so an index into the facts does not match one into the
  // property map.
  static const std::vector<SettingFacts> facts = {
#define VORLANE_CFG_FACTS(kind, member, value, key, range, help) SettingFacts{#member, key, #kind, range, help},
#define VORLANE_CFG_NO_FACTS(text)
      VORLANE_DATA_SOURCE_TABLE(VORLANE_CFG_FACTS, VORLANE_CFG_NO_FACTS)
#undef VORLANE_CFG_FACTS
#undef VORLANE_CFG_NO_FACTS
  };
  return facts;
}

}  // namespace vorlane::config
