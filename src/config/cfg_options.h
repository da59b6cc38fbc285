// The configuration object: every setting of the module with its
// default, named after the options dialog's control paths with "." replaced
// by "_" (the dialog's BegSign.Text is BegSign_Text), so the settings store
// fills dialog and configuration from the same keys with the same map.
//
//   config::DataSourceSettings cfg(plugin);          // every default set
//   plugin->LoadSettings(&config::DataSourcePropertyMap(), &cfg);
//   double timeout = cfg.spSplitTimeout_Value;   // 500 unless stored
//
// Numbers are doubles (spin-edit values); where a whole number is needed the
// reader truncates toward zero (WholeNumber).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/property_object.h"

namespace vorlane::plugin {
class ModuleBase;
}

namespace vorlane::config {

inline constexpr const char* kShortMarker = ";---short---";

// The check a packet's own last characters carry (parser/checksum.h says
// what each covers); stored as its name.
enum class PacketChecksum : uint8_t { None, NMEA, LRC, CRC16Modbus, CRC16CCITT, XOR8, SUM8 };
// The names, in the order of the enumeration.
const std::vector<std::string>& PacketChecksumNames();

// Where a packet's checksum value sits: before the end sign, as the last
// characters of the body, or in the trailer, the fixed number of bytes that
// follow the end sign (parser/checksum.h says what each kind covers there);
// stored as its name.
enum class ChecksumPlace : uint8_t { BeforeEndSign, Trailer };
const std::vector<std::string>& ChecksumPlaceNames();

// The data-source configuration, one line per setting, in the order of the
// property map:
//   SETTING(kind, member, default, stored key)   a published property and
//                                                its map line
//   LINE(text)                                   a map line naming no value
// A setting's map line is "path,stored key", the path being the member
// with "_" as "." (the dialog's control path).  Kinds: Integer (int32_t),
// Float (double), Boolean, String, StringList (a list the object owns:
// read-only, the store replaces its text), Checksum (PacketChecksum, stored
// by name), ChecksumPlace (stored by name).  The stored keys are what
// installed hosts hold in their INI files and registries: never rename one.
// clang-format off
#define VORLANE_DATA_SOURCE_TABLE(SETTING, LINE)                                                                   \
  SETTING(Integer,    Left,                          465,                           "Left")                        \
  SETTING(Integer,    Top,                           277,                           "Top")                         \
  SETTING(Integer,    Height,                        415,                           "Height")                      \
  SETTING(Integer,    Width,                         436,                           "Width")                       \
  LINE(kShortMarker)                                                                                               \
  SETTING(String,     OpenDialog_FileName,           "",                            "Open files dir")              \
  SETTING(Integer,    OpenDialog_FilterIndex,        1,                             "Open files dir filter index") \
  SETTING(String,     SaveDialog_FileName,           "",                            "Save files dir")              \
  SETTING(Integer,    SaveDialog_FilterIndex,        1,                             "Save files dir filter index") \
  SETTING(String,     Param_Hint,                    "",                            "Parser config")               \
  SETTING(Float,      spIntBetween_Value,            0,                             "Interval between requests")   \
  SETTING(String,     Requests_Hint,                 "",                            "Requests")                    \
  SETTING(String,     BegSign_Text,                  "",                            "Start string")                \
  SETTING(Boolean,    chkBegSignRE_Checked,          false,                         "Start string RE")             \
  SETTING(String,     EndSign_Text,                  "#0D",                         "End string")                  \
  SETTING(Boolean,    chkEndSignRE_Checked,          false,                         "End string RE")               \
  SETTING(Boolean,    chkParseFull_Checked,          false,                         "Parse full packet")           \
  SETTING(Float,      LenSign_Value,                 0,                             "String length")               \
  SETTING(Float,      spMinInt_Value,                0,                             "Min interval")                \
  SETTING(String,     CharToDelete_Text,             "",                            "Chars to delete")             \
  SETTING(Boolean,    LeftTrim_Checked,              false,                         "Left trim")                   \
  SETTING(Boolean,    RightTrim_Checked,             false,                         "Right trim")                  \
  SETTING(String,     FmtDate_Text,                  "DD.MM.YYYY",                  "Date format")                 \
  SETTING(String,     FmtTime_Text,                  "HH\":\"NN\":\"SS",            "Time format")                 \
  SETTING(String,     FmtDateTime_Text,              "DD.MM.YYYY HH\":\"NN\":\"SS", "Date and time format")        \
  SETTING(Boolean,    chkUseNowTime_Checked,         false,                         "Use current time")            \
  SETTING(Boolean,    chkUseNowDate_Checked,         false,                         "Use current date")            \
  SETTING(Float,      spLocaleID_Value,              1033,                          "Locale ID")                   \
  SETTING(String,     Filters_Hint,                  "",                            "Filter")                      \
  SETTING(Boolean,    rbSplitSignCharacters_Checked, true,                          "Split by sign characters")    \
  SETTING(Boolean,    rbSplitTime_Checked,           false,                         "Split by timeout")            \
  SETTING(Float,      spSplitTimeout_Value,          500,                           "Split timeout")               \
  SETTING(Float,      spSignTimeout_Value,           5000,                          "Sign timeout")                \
  SETTING(Boolean,    chkRestartAtSign_Checked,      false,                         "Restart at start sign")       \
  SETTING(Float,      spMaxLen_Value,                0,                             "Maximum length")              \
  SETTING(Float,      spMinLen_Value,                0,                             "Minimum length")              \
  SETTING(Checksum,   comboChecksum_Text,            PacketChecksum::None,          "Checksum")                    \
  SETTING(Float,      spTrailerLen_Value,            0,                             "Trailer length")              \
  SETTING(ChecksumPlace, comboChecksumPlace_Text,    ChecksumPlace::BeforeEndSign,  "Checksum position")           \
  LINE("")                                                                                                         \
  SETTING(StringList, MapTransl0_Strings,            {},                            "Translation\\Map0")           \
  SETTING(StringList, MapTransl1_Strings,            {},                            "Translation\\Map1")           \
  SETTING(StringList, MapTransl2_Strings,            {},                            "Translation\\Map2")           \
  SETTING(Integer,    comboTransDirection_Tag,       0,                             "Translation\\Type")           \
  SETTING(Integer,    comboChar_Tag,                 0,                             "Translation\\Character")      \
  LINE(" ")                                                                                                        \
  LINE(" ")
// clang-format on

#define VORLANE_CFG_TYPE_Integer int32_t
#define VORLANE_CFG_TYPE_Float double
#define VORLANE_CFG_TYPE_Boolean bool
#define VORLANE_CFG_TYPE_String std::string
#define VORLANE_CFG_TYPE_StringList LineList
#define VORLANE_CFG_TYPE_Checksum PacketChecksum
#define VORLANE_CFG_TYPE_ChecksumPlace ChecksumPlace

// Holds the values and their defaults.
class ProxyCodeObject : public ProxyCodeCustomObject {
 public:
  ProxyCodeObject();
  ~ProxyCodeObject() override;
  ProxyCodeObject(const ProxyCodeObject&) = delete;
  ProxyCodeObject& operator=(const ProxyCodeObject&) = delete;

  const std::vector<PropertyInfo>& Properties() const override;

  // Published properties, in the table's order, with their defaults.
#define VORLANE_CFG_MEMBER(kind, member, value, key) VORLANE_CFG_TYPE_##kind member = value;
#define VORLANE_CFG_NO_MEMBER(text)
  VORLANE_DATA_SOURCE_TABLE(VORLANE_CFG_MEMBER, VORLANE_CFG_NO_MEMBER)
#undef VORLANE_CFG_MEMBER
#undef VORLANE_CFG_NO_MEMBER

 protected:
  static std::vector<PropertyInfo> OwnProperties();
};

// The module's configuration: the values plus the three
// compiled character translation tables.
class DataSourceSettings : public ProxyCodeObject {
 public:
  // The module passes itself as the owner.
  explicit DataSourceSettings(plugin::ModuleBase* owner = nullptr);
  ~DataSourceSettings() override;

  // The translation maps compiled from the three string lists live with the
  // rest of the compiled parsing state, which is swapped in as a whole.
  plugin::ModuleBase* Owner() const { return owner_; }

 private:
  plugin::ModuleBase* owner_;
};

// A configuration number as a whole number: truncated toward zero (500.9
// gives 500), clamped to the 32-bit range.
int32_t WholeNumber(double value);

// The lines of the module's property map `Properties`, in order:
// the four bounds, ";---short---", the settings, an empty line, the
// Translation keys and two single blanks.
const std::vector<std::string>& DataSourcePropertyMap();

}  // namespace vorlane::config
