// Conversion of extracted text into the typed value of a parser item.
//
//   ConversionSettings s;               // templates, locale, trims
//   plugin::Variant v;
//   std::string error;
//   if (!ConvertValue(" 21,5 ", kTypeFloat, s, v, &error)) { ... log error ... }
//
// Pure: no logging here; a failure returns false and, when `error` is given,
// the message the caller logs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/ole.h"

namespace vorlane::parser {

class TdekTranslationTable;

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

// What a conversion needs from the configuration in force.
struct ConversionSettings {
  const TdekTranslationTable* stringTable = nullptr;  // applied to String and Memo texts
  bool leftTrim = false;
  bool rightTrim = false;
  std::string dateFormat;      // template of Date items
  std::string timeFormat;      // template of Time items
  std::string dateTimeFormat;  // template of DateTime items
  uint32_t localeId = 1033;
  bool useNowTime = false;
  bool useNowDate = false;
  char decimalSeparator = '.';  // of the user's number format
};

bool ConvertValue(std::string_view text, uint8_t dataType, const ConversionSettings& settings,
                  plugin::Variant& out, std::string* error);

}  // namespace vorlane::parser
