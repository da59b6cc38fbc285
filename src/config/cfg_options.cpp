/*
 * Describes the data source settings in two tables and converts floating-point settings to
 * integers. One table binds property names to members of TProxyCodeObject, with a helper chosen by
 * value type. The other pairs dotted names such as "BegSign.Text" with descriptive names such as
 * "Start string". A dotted name matches a property once its dot is read as an underscore, so a
 * renamed or added setting has to be changed in both tables. Both are built on first use and then
 * shared.
 */
#include "config/cfg_options.h"

#include <cmath>
#include <limits>

namespace vorlane::config {

TProxyCodeObject::TProxyCodeObject() = default;
TProxyCodeObject::~TProxyCodeObject() = default;

// Lists the properties this class adds itself; Properties passes them through WithBaseProperties.
// The entries hold member pointers, not addresses within one object, so a single table serves
// every instance. The helper has to suit the member's type: here _Value entries are floats,
// _Checked entries Booleans, _Tag entries integers and _Strings entries string lists.
std::vector<PropertyInfo> TProxyCodeObject::OwnProperties() {
  using T = TProxyCodeObject;
  return {
      IntegerProperty("Left", &T::Left),
      IntegerProperty("Top", &T::Top),
      IntegerProperty("Height", &T::Height),
      IntegerProperty("Width", &T::Width),
      StringProperty("OpenDialog_FileName", &T::OpenDialog_FileName),
      IntegerProperty("OpenDialog_FilterIndex", &T::OpenDialog_FilterIndex),
      StringProperty("SaveDialog_FileName", &T::SaveDialog_FileName),
      IntegerProperty("SaveDialog_FilterIndex", &T::SaveDialog_FilterIndex),
      StringProperty("Param_Hint", &T::Param_Hint),
      FloatProperty("spIntBetween_Value", &T::spIntBetween_Value),
      StringProperty("Requests_Hint", &T::Requests_Hint),
      StringProperty("BegSign_Text", &T::BegSign_Text),
      BooleanProperty("chkBegSignRE_Checked", &T::chkBegSignRE_Checked),
      StringProperty("EndSign_Text", &T::EndSign_Text),
      BooleanProperty("chkEndSignRE_Checked", &T::chkEndSignRE_Checked),
      BooleanProperty("chkParseFull_Checked", &T::chkParseFull_Checked),
      FloatProperty("LenSign_Value", &T::LenSign_Value),
      FloatProperty("spMinInt_Value", &T::spMinInt_Value),
      StringProperty("CharToDelete_Text", &T::CharToDelete_Text),
      BooleanProperty("LeftTrim_Checked", &T::LeftTrim_Checked),
      BooleanProperty("RightTrim_Checked", &T::RightTrim_Checked),
      StringProperty("FmtDate_Text", &T::FmtDate_Text),
      StringProperty("FmtTime_Text", &T::FmtTime_Text),
      StringProperty("FmtDateTime_Text", &T::FmtDateTime_Text),
      BooleanProperty("chkUseNowTime_Checked", &T::chkUseNowTime_Checked),
      BooleanProperty("chkUseNowDate_Checked", &T::chkUseNowDate_Checked),
      FloatProperty("spLocaleID_Value", &T::spLocaleID_Value),
      StringProperty("Filters_Hint", &T::Filters_Hint),
      BooleanProperty("rbSplitSignCharacters_Checked", &T::rbSplitSignCharacters_Checked),
      BooleanProperty("rbSplitTime_Checked", &T::rbSplitTime_Checked),
      FloatProperty("spSplitTimeout_Value", &T::spSplitTimeout_Value),
      FloatProperty("spSignTimeout_Value", &T::spSignTimeout_Value),
      StringListProperty("MapTransl0_Strings", &T::MapTransl0_Strings),
      StringListProperty("MapTransl1_Strings", &T::MapTransl1_Strings),
      StringListProperty("MapTransl2_Strings", &T::MapTransl2_Strings),
      IntegerProperty("comboTransDirection_Tag", &T::comboTransDirection_Tag),
      IntegerProperty("comboChar_Tag", &T::comboChar_Tag),
  };
}

// The table is a function-local static, so it is built once, on the first call, even if several
// threads arrive together. The returned reference stays valid until static objects are destroyed
// at program exit.
const std::vector<PropertyInfo>& TProxyCodeObject::Properties() const {
  static const std::vector<PropertyInfo> table = WithBaseProperties(OwnProperties());
  return table;
}

// Stores the owner as given and doesn't check it for null.
TDataSourceCfg::TDataSourceCfg(plugin::TdekPlugin* owner) : owner_(owner) {}

TDataSourceCfg::~TDataSourceCfg() = default;

// Drops the fraction toward zero and clamps to the int32_t range: 2.9 gives 2, -2.9 gives -2 and
// 3e9 gives 2147483647. Infinities end at the matching limit.
int32_t WholeNumber(double value) {
  // NaN has to go first: it fails both range comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  double t = std::trunc(value);
  // The limits are tested as doubles, which hold every int32_t exactly, so only values that fit
  // reach the cast.
  if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(t);
}

// In the paired entries the comma separates the dotted property name from the descriptive one, so
// neither part may contain a comma. The paired entries follow the order of OwnProperties. A double
// backslash in the source is one backslash in the text, as in Translation\Map0.
const std::vector<std::string>& DataSourcePropertyMap() {
  static const std::vector<std::string> map = {
      "Left,Left",
      "Top,Top",
      "Height,Height",
      "Width,Width",
      kShortMarker,
      "OpenDialog.FileName,Open files dir",
      "OpenDialog.FilterIndex,Open files dir filter index",
      "SaveDialog.FileName,Save files dir",
      "SaveDialog.FilterIndex,Save files dir filter index",
      "Param.Hint,Parser config",
      "spIntBetween.Value,Interval between requests",
      "Requests.Hint,Requests",
      "BegSign.Text,Start string",
      "chkBegSignRE.Checked,Start string RE",
      "EndSign.Text,End string",
      "chkEndSignRE.Checked,End string RE",
      "chkParseFull.Checked,Parse full packet",
      "LenSign.Value,String length",
      "spMinInt.Value,Min interval",
      "CharToDelete.Text,Chars to delete",
      "LeftTrim.Checked,Left trim",
      "RightTrim.Checked,Right trim",
      "FmtDate.Text,Date format",
      "FmtTime.Text,Time format",
      "FmtDateTime.Text,Date and time format",
      "chkUseNowTime.Checked,Use current time",
      "chkUseNowDate.Checked,Use current date",
      "spLocaleID.Value,Locale ID",
      "Filters.Hint,Filter",
      "rbSplitSignCharacters.Checked,Split by sign characters",
      "rbSplitTime.Checked,Split by timeout",
      "spSplitTimeout.Value,Split timeout",
      "spSignTimeout.Value,Sign timeout",
      "",
      "MapTransl0.Strings,Translation\\Map0",
      "MapTransl1.Strings,Translation\\Map1",
      "MapTransl2.Strings,Translation\\Map2",
      "comboTransDirection.Tag,Translation\\Type",
      "comboChar.Tag,Translation\\Character",
      " ",
      " ",
  };
  return map;
}

}  // namespace vorlane::config
