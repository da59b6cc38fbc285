// Parser item definition text and one packet: the items are compiled, then
// the packet's row is taken as the packet path takes it.
//   fields: definition text, packet
#include <memory>

#include "fuzz_support.h"
#include "parser/item_extraction.h"
#include "parser/character_map.h"
#include "platform/locale.h"
#include "sdk/params_list.h"

using namespace vorlane;

namespace {

const parser::ConversionSettings& Settings() {
  static const parser::CharacterMap strings;
  static const parser::ConversionSettings settings = [] {
    parser::ConversionSettings s;
    s.stringTable = &strings;
    s.leftTrim = s.rightTrim = true;
    s.dateFormat = "DD.MM.YYYY";
    s.timeFormat = "HH\":\"NN\":\"SS";
    s.dateTimeFormat = "DD.MM.YYYY HH\":\"NN\":\"SS";
    s.locale = std::make_shared<const platform::LocaleData>(platform::ReadLocaleData(1033));
    return s;
  }();
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = fuzz::Fields(data, size, 2);
  base::ObjectList<parser::ItemRule> items(true);
  parser::CompileItems(f[0], items);
  VlParamsList* row = sdk::CreateList(sdk::ListKind::Rows);
  parser::RegexMatch scratch;
  parser::ExtractPacketValues(items, f[1], Settings(), row, scratch);
  sdk::NewRow(row);
  fuzz::Require(sdk::IsUsableList(row) && row->Count >= 1, "a row ended by $NEW_ROW$");
  sdk::DestroyList(row);
  return 0;
}
