// A date/time template and a value, read under one of the built-in locales;
// the first byte picks the locale and the start values.
//   fields: options byte + template, value
#include <string>

#include "fuzz_support.h"
#include "parser/date_template.h"
#include "parser/value_types.h"
#include "platform/locale.h"

using namespace vorlane;

namespace {

const platform::LocaleData& Locale(uint8_t pick) {
  static const platform::LocaleData locales[] = {
      platform::ReadLocaleData(1033), platform::ReadLocaleData(2057), platform::ReadLocaleData(1031),
      platform::ReadLocaleData(1036), platform::ReadLocaleData(1049)};
  return locales[pick % 5];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = fuzz::Fields(data, size, 2);
  fuzz::ByteReader head(f[0]);
  uint8_t options = head.Byte();
  std::string_view format = head.Rest();
  const platform::LocaleData& locale = Locale(options >> 2);
  double out = 0;
  std::string error;
  bool ok = parser::ReadDateTime(format, f[1], locale, options & 1, options & 2, out, &error);
  fuzz::Require(ok || !error.empty(), "a failure says why");
  (void)parser::ExpandDateTemplate(format, locale);
  (void)parser::TimePictureToTemplate(format);
  // The same template through the value conversion of Date, Time and DateTime items.
  parser::ConversionSettings s;
  s.dateFormat = s.timeFormat = s.dateTimeFormat = std::string(format);
  s.locale = std::make_shared<const platform::LocaleData>(locale);
  for (uint8_t type : {parser::kTypeDate, parser::kTypeTime, parser::kTypeDateTime}) {
    sdk::Variant v;
    std::string e;
    if (!parser::ConvertValue(f[1], type, s, v, &e)) (void)parser::ConversionErrorLine(f[1], type, s, e);
  }
  return 0;
}
