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
#include <string_view>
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

// The values a number setting may take; `limited` false: any.
struct SettingRange {
  bool limited = false;
  double min = 0, max = 0;
};
#define VORLANE_RANGE(lo, hi) (::vorlane::config::SettingRange{true, lo, hi})
#define VORLANE_ANY_VALUE (::vorlane::config::SettingRange{})

// The data-source configuration, one line per setting, in the order of the
// property map:
//   SETTING(kind, member, default, stored key, range, help)
//                                                a published property and
//                                                its map line
//   LINE(text)                                   a map line naming no value
// A setting's map line is "path,stored key", the path being the member
// with "_" as "." (the dialog's control path).  Kinds: Integer (int32_t),
// Float (double), Boolean, String, StringList (a list the object owns:
// read-only, the store replaces its text), Checksum (PacketChecksum, stored
// by name), ChecksumPlace (stored by name).  The stored keys are what
// installed hosts hold in their INI files and registries: never rename one.
// Range: VORLANE_RANGE(min, max), the values the dialog's control accepts
// and --check lets pass, or VORLANE_ANY_VALUE; help: one line for the
// settings reference (docs/settings.md is checked against this table).
// clang-format off
#define VORLANE_DATA_SOURCE_TABLE(SETTING, LINE) \
  SETTING(Integer,    Left,                          465,                            "Left",                         VORLANE_ANY_VALUE,           "Left edge of the options dialog, in pixels") \
  SETTING(Integer,    Top,                           277,                            "Top",                          VORLANE_ANY_VALUE,           "Top edge of the options dialog, in pixels") \
  SETTING(Integer,    Height,                        415,                            "Height",                       VORLANE_ANY_VALUE,           "Height of the options dialog, in pixels") \
  SETTING(Integer,    Width,                         436,                            "Width",                        VORLANE_ANY_VALUE,           "Width of the options dialog, in pixels") \
  LINE(kShortMarker) \
  SETTING(String,     OpenDialog_FileName,           "",                             "Open files dir",               VORLANE_ANY_VALUE,           "The file last opened from the dialog (its folder is offered next time)") \
  SETTING(Integer,    OpenDialog_FilterIndex,        1,                              "Open files dir filter index",  VORLANE_ANY_VALUE,           "The file type last chosen when opening a file") \
  SETTING(String,     SaveDialog_FileName,           "",                             "Save files dir",               VORLANE_ANY_VALUE,           "The file last saved from the dialog") \
  SETTING(Integer,    SaveDialog_FilterIndex,        1,                              "Save files dir filter index",  VORLANE_ANY_VALUE,           "The file type last chosen when saving a file") \
  SETTING(String,     Param_Hint,                    "",                             "Parser config",                VORLANE_ANY_VALUE,           "The parser items, one item line each (see The item line)") \
  SETTING(Float,      spIntBetween_Value,            0,                              "Interval between requests",    VORLANE_RANGE(0, 60000),     "Pause in ms between two requests sent one after the other") \
  SETTING(String,     Requests_Hint,                 "",                             "Requests",                     VORLANE_ANY_VALUE,           "The requests, one request line each (see Requests)") \
  SETTING(String,     BegSign_Text,                  "",                             "Start string",                 VORLANE_ANY_VALUE,           "Start sign of a packet, #XX codes or a regular expression; empty: none") \
  SETTING(Boolean,    chkBegSignRE_Checked,          false,                          "Start string RE",              VORLANE_ANY_VALUE,           "The start sign is a regular expression") \
  SETTING(String,     EndSign_Text,                  "#0D",                          "End string",                   VORLANE_ANY_VALUE,           "End sign of a packet, #XX codes or a regular expression") \
  SETTING(Boolean,    chkEndSignRE_Checked,          false,                          "End string RE",                VORLANE_ANY_VALUE,           "The end sign is a regular expression") \
  SETTING(Boolean,    chkParseFull_Checked,          false,                          "Parse full packet",            VORLANE_ANY_VALUE,           "Filters and items see the packet with its signs, not only what lies between them") \
  SETTING(Float,      LenSign_Value,                 0,                              "String length",                VORLANE_RANGE(0, 65535),     "Control length: a packet (signs included) of any other length is dropped; 0: no check") \
  SETTING(Float,      spMinInt_Value,                0,                              "Min interval",                 VORLANE_RANGE(0, 9999999),   "Minimal interval in ms: a packet sooner than this after the last one is dropped; 0: none") \
  SETTING(String,     CharToDelete_Text,             "",                             "Chars to delete",              VORLANE_ANY_VALUE,           "Characters removed from every packet before anything else, #XX codes") \
  SETTING(Boolean,    LeftTrim_Checked,              false,                          "Left trim",                    VORLANE_ANY_VALUE,           "String and Memo values lose leading characters of code 32 or below") \
  SETTING(Boolean,    RightTrim_Checked,             false,                          "Right trim",                   VORLANE_ANY_VALUE,           "String and Memo values lose trailing characters of code 32 or below") \
  SETTING(String,     FmtDate_Text,                  "DD.MM.YYYY",                   "Date format",                  VORLANE_ANY_VALUE,           "Template of Date values (see Date and time templates)") \
  SETTING(String,     FmtTime_Text,                  "HH\":\"NN\":\"SS",             "Time format",                  VORLANE_ANY_VALUE,           "Template of Time values") \
  SETTING(String,     FmtDateTime_Text,              "DD.MM.YYYY HH\":\"NN\":\"SS",  "Date and time format",         VORLANE_ANY_VALUE,           "Template of DateTime values") \
  SETTING(Boolean,    chkUseNowTime_Checked,         false,                          "Use current time",             VORLANE_ANY_VALUE,           "Time parts a value lacks come from the current time instead of 0") \
  SETTING(Boolean,    chkUseNowDate_Checked,         false,                          "Use current date",             VORLANE_ANY_VALUE,           "Date parts a value lacks come from the current date instead of 30.12.1899") \
  SETTING(Float,      spLocaleID_Value,              1033,                           "Locale ID",                    VORLANE_RANGE(1, 30000),     "Windows locale identifier: the date and time separators and month names templates use") \
  SETTING(String,     Filters_Hint,                  "",                             "Filter",                       VORLANE_ANY_VALUE,           "The filter rules, one rule line each (see Filter rules)") \
  SETTING(Boolean,    rbSplitSignCharacters_Checked, true,                           "Split by sign characters",     VORLANE_ANY_VALUE,           "Packets are cut at start and end signs") \
  SETTING(Boolean,    rbSplitTime_Checked,           false,                          "Split by timeout",             VORLANE_ANY_VALUE,           "Packets are cut at a pause in the stream instead") \
  SETTING(Float,      spSplitTimeout_Value,          500,                            "Split timeout",                VORLANE_RANGE(10, 65535),    "Timeout mode: a pause longer than this many ms ends the packet") \
  SETTING(Float,      spSignTimeout_Value,           5000,                           "Sign timeout",                 VORLANE_RANGE(0, 65535),     "Sign mode: an unfinished packet older than this many ms is dropped; 0: never") \
  SETTING(Boolean,    chkRestartAtSign_Checked,      false,                          "Restart at start sign",        VORLANE_ANY_VALUE,           "A further start sign before the end sign begins the packet anew") \
  SETTING(Float,      spMaxLen_Value,                0,                              "Maximum length",               VORLANE_RANGE(0, 65535),     "A longer packet (signs included) is dropped; 0: no maximum") \
  SETTING(Float,      spMinLen_Value,                0,                              "Minimum length",               VORLANE_RANGE(0, 65535),     "A shorter packet (signs included) is dropped; 0: no minimum") \
  SETTING(Checksum,   comboChecksum_Text,            PacketChecksum::None,           "Checksum",                     VORLANE_ANY_VALUE,           "The check a packet carries; a packet that fails it is dropped (see Checksums)") \
  SETTING(Float,      spTrailerLen_Value,            0,                              "Trailer length",               VORLANE_RANGE(0, 4),         "Bytes after the end sign that belong to the packet (a check byte after ETX); 0: none") \
  SETTING(ChecksumPlace, comboChecksumPlace_Text,    ChecksumPlace::BeforeEndSign,   "Checksum position",            VORLANE_ANY_VALUE,           "Where the checksum value sits: at the end of the body, or in the trailer") \
  LINE("") \
  SETTING(StringList, MapTransl0_Strings,            {},                             "Translation\\Map0",            VORLANE_ANY_VALUE,           "Character map of data packets, after the characters to delete (see Character maps)") \
  SETTING(StringList, MapTransl1_Strings,            {},                             "Translation\\Map1",            VORLANE_ANY_VALUE,           "Character map of String and Memo values, before their trims") \
  SETTING(StringList, MapTransl2_Strings,            {},                             "Translation\\Map2",            VORLANE_ANY_VALUE,           "Character map of the raw bytes, before packets are cut") \
  SETTING(Integer,    comboTransDirection_Tag,       0,                              "Translation\\Type",            VORLANE_RANGE(0, 2),         "The map the translation page showed last (0 packets, 1 String values, 2 raw bytes)") \
  SETTING(Integer,    comboChar_Tag,                 0,                              "Translation\\Character",       VORLANE_RANGE(0, 255),       "The character code the translation page showed last") \
  LINE(" ") \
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
#define VORLANE_CFG_MEMBER(kind, member, value, key, range, help) VORLANE_CFG_TYPE_##kind member = value;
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

// What the table says of one setting, for the reference and --check.
struct SettingFacts {
  std::string_view member;  // BegSign_Text
  std::string_view key;     // "Start string"; "Translation\\Map0" in a sub-key
  std::string_view kind;    // Integer, Float, Boolean, String, StringList, Checksum
  SettingRange range;
  std::string_view help;
};
// Every setting, in the table's order.
const std::vector<SettingFacts>& DataSourceSettingFacts();

// A configuration number as a whole number: truncated toward zero (500.9
// gives 500), clamped to the 32-bit range.
int32_t WholeNumber(double value);

// The lines of the module's property map `Properties`, in order:
// the four bounds, ";---short---", the settings, an empty line, the
// Translation keys and two single blanks.
const std::vector<std::string>& DataSourcePropertyMap();

}  // namespace vorlane::config
