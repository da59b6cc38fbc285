// The configuration object: every setting of the module with its
// default, named after the options dialog's control paths with "." replaced
// by "_" (the dialog's BegSign.Text is BegSign_Text), so the settings store
// fills dialog and configuration from the same keys with the same map.
//
//   config::TDataSourceCfg cfg(plugin);          // every default set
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
class TdekPlugin;
}

namespace vorlane::config {

// Holds the values and their defaults (unit CfgOptionsProxy).
class TProxyCodeObject : public TProxyCodeCustomObject {
 public:
  TProxyCodeObject();
  ~TProxyCodeObject() override;
  TProxyCodeObject(const TProxyCodeObject&) = delete;
  TProxyCodeObject& operator=(const TProxyCodeObject&) = delete;

  const std::vector<PropertyInfo>& Properties() const override;

  // Published properties, in declaration order, with their defaults.
  int32_t Left = 465;
  int32_t Top = 277;
  int32_t Height = 415;
  int32_t Width = 436;
  std::string OpenDialog_FileName;
  int32_t OpenDialog_FilterIndex = 1;
  std::string SaveDialog_FileName;
  int32_t SaveDialog_FilterIndex = 1;
  std::string Param_Hint;
  double spIntBetween_Value = 0;
  std::string Requests_Hint;
  std::string BegSign_Text;
  bool chkBegSignRE_Checked = false;
  std::string EndSign_Text = "#0D";
  bool chkEndSignRE_Checked = false;
  bool chkParseFull_Checked = false;
  double LenSign_Value = 0;
  double spMinInt_Value = 0;
  std::string CharToDelete_Text;
  bool LeftTrim_Checked = false;
  bool RightTrim_Checked = false;
  std::string FmtDate_Text = "DD.MM.YYYY";
  std::string FmtTime_Text = "HH\":\"NN\":\"SS";
  std::string FmtDateTime_Text = "DD.MM.YYYY HH\":\"NN\":\"SS";
  bool chkUseNowTime_Checked = false;
  bool chkUseNowDate_Checked = false;
  double spLocaleID_Value = 1033;
  std::string Filters_Hint;
  bool rbSplitSignCharacters_Checked = true;
  bool rbSplitTime_Checked = false;
  double spSplitTimeout_Value = 500;
  double spSignTimeout_Value = 5000;
  // Owned by the object; read-only properties (the store replaces the
  // text, never the list).
  TStringList MapTransl0_Strings;
  TStringList MapTransl1_Strings;
  TStringList MapTransl2_Strings;
  int32_t comboTransDirection_Tag = 0;
  int32_t comboChar_Tag = 0;

 protected:
  static std::vector<PropertyInfo> OwnProperties();
};

// The module's configuration (unit PluginDM): the values plus the three
// compiled character translation tables.
class TDataSourceCfg : public TProxyCodeObject {
 public:
  // The module passes itself as the owner.
  explicit TDataSourceCfg(plugin::TdekPlugin* owner = nullptr);
  ~TDataSourceCfg() override;

  // The translation maps compiled from the three string lists live with the
  // rest of the compiled parsing state, which is swapped in as a whole.
  plugin::TdekPlugin* Owner() const { return owner_; }

 private:
  plugin::TdekPlugin* owner_;
};

// A configuration number as a whole number: truncated toward zero (500.9
// gives 500), clamped to the 32-bit range.
int32_t WholeNumber(double value);

// The lines of the module's property map `Properties`, in order:
// the four bounds, ";---short---", the settings, an empty line, the
// Translation keys and two single blanks.
const std::vector<std::string>& DataSourcePropertyMap();

inline constexpr const char* kShortMarker = ";---short---";

}  // namespace vorlane::config
