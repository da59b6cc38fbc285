// Conversion of extracted text into the typed value of a parser item.
//
//   ConversionSettings s;               // templates, locale, trims
//   sdk::Variant v;
//   std::string error;
//   if (!ConvertValue(" 21,5 ", kTypeFloat, s, v, &error)) {
//     log.Log(0, ConversionErrorLine(" 21,5 ", kTypeFloat, s, error));
//   }
//
// Pure: no logging here; a failure returns false, sets the value to Null
// and, when `error` is given, the message the caller logs.  The logged line
// wraps that message: for Date, Time and DateTime the `MsgCovertError`
// caption with the trimmed text, the template and the message, for every
// other type the `LogPar` caption with the message; ConversionErrorLine
// builds it.
//
// Rules per type:
//   String, Memo   translation table 1 (stringTable), then the optional
//                  trims of leading / trailing codes <= 32
//   Bytes, Blob    the text as it is
//   Boolean        true for "1", "True", "yes" (any case); never fails
//   Float          trimmed; "." and "," both read as the decimal separator
//                  ("21,5" and "21.5" are 21.5; "1,2.5" fails)
//   Smallint, Word, Integer, DWord, Byte, Shortint
//                  trimmed; a 32-bit signed decimal, not checked against the
//                  type's own range (Byte "1000" is 1000)
//   Int64          trimmed; a 64-bit signed decimal
//   Currency       "." and "," as for Float; four decimal places, rounded
//                  half to even; blanks (code 32) around the number allowed
//   Date, Time, DateTime
//                  trimmed; read with the matching template (date_template.h)
// An index above 16 converts as String, as the item compiler treats it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "parser/date_template.h"
#include "platform/locale.h"
#include "sdk/ole.h"

namespace vorlane::parser {

class CharacterMap;

enum DataTypeIndex : uint8_t {
  kTypeString = 0,
  kTypeMemo = 1,
  kTypeBytes = 2,
  kTypeBlob = 3,
  kTypeBoolean = 4,
  kTypeFloat = 5,
  kTypeSmallint = 6,
  kTypeWord = 7,
  kTypeInteger = 8,
  kTypeDate = 9,
  kTypeTime = 10,
  kTypeDateTime = 11,
  kTypeDWord = 12,
  kTypeByte = 13,
  kTypeShortint = 14,
  kTypeInt64 = 15,
  kTypeCurrency = 16,
};

// The three templates of a configuration, compiled for its locale data.
struct CompiledDateTemplates {
  DateTemplate date, time, dateTime;
  const platform::LocaleData* locale;  // the data they were compiled with
};

// What a conversion needs from the configuration in force.
struct ConversionSettings {
  const CharacterMap* stringTable = nullptr;  // applied to String and Memo texts
  bool leftTrim = false;
  bool rightTrim = false;
  std::string dateFormat;      // template of Date items
  std::string timeFormat;      // template of Time items
  std::string dateTimeFormat;  // template of DateTime items
  uint32_t localeId = 1033;
  bool useNowTime = false;
  bool useNowDate = false;
  char decimalSeparator = '.';  // of the user's number format
  // Locale data of localeId, read once when the configuration is applied
  // (platform::ReadLocaleData); when empty, every date conversion reads it.
  std::shared_ptr<const platform::LocaleData> locale;
  // The templates above compiled with `locale` (PrepareDateTemplates); when
  // absent, or made for other templates, every date conversion compiles its
  // template anew.
  std::shared_ptr<const CompiledDateTemplates> dateTemplates;
};

// Compiles the date, time and date-time templates for settings.locale
// (read here when absent), once for all conversions.
void PrepareDateTemplates(ConversionSettings& settings);

bool ConvertValue(std::string_view text, uint8_t dataType, const ConversionSettings& settings,
                  sdk::Variant& out, std::string* error);

// Captions of the module's message items (a language file may replace them).
inline constexpr std::string_view kLogParCaption = "Error occurred while parameter formatting (%s)";
inline constexpr std::string_view kMsgCovertErrorCaption =
    "Error occurred while converting date/time string value '%s' with the template %s (%s)";

// The log line (level 0) of a failed conversion of `text`, whose message was
// `error`.  With an item name the message names the item (and, for a date
// type, the template) before the error: "(RMC_DATE: template DDMMYY, day: ''
// is not a valid integer value)" inside the caption.
std::string ConversionErrorLine(std::string_view text, uint8_t dataType,
                                const ConversionSettings& settings, std::string_view error,
                                std::string_view logParCaption = kLogParCaption,
                                std::string_view msgCovertErrorCaption = kMsgCovertErrorCaption,
                                std::string_view itemName = {});

// Fills the "%s" of a caption with `args` in order ("%%" is one "%"); a
// missing argument reads as empty, surplus ones are dropped, any other "%"
// sequence is kept as written.
std::string FillCaption(std::string_view caption, std::initializer_list<std::string_view> args);

// The text with leading and trailing codes <= 32 removed.
std::string_view TrimControls(std::string_view text);

}  // namespace vorlane::parser
