// VorlaneModule: this module's concrete instance class.  It sets the module's
// identity and implements the module base's handlers; the registry creates
// one per InstanceID.
//
// Life: created inactive without a configuration; the first LOAD creates the
// configuration, loads it from the store and applies it; SET-STATE makes one
// worker per data source and re-applies for the roles it names; the final
// UNLOAD frees the configuration and makes the instance inactive again.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "config/cfg_options.h"
#include "module/parsing_core.h"
#include "plugin/module_base.h"
#include "module/request_side.h"

namespace vorlane::module {

class VorlaneModule : public plugin::ModuleBase {
 public:
  explicit VorlaneModule(VlCallRec* rec);
  ~VorlaneModule() override;

  // The property map of the configuration (the string holder `Properties`).
  std::vector<std::string> Properties = config::DataSourcePropertyMap();
  // The current configuration: created and loaded at the first LOAD, freed
  // at the final UNLOAD; null outside.
  std::unique_ptr<config::DataSourceSettings> Config;
  // From creation until loaded, and again after unloading.
  std::atomic<bool> Inactive{true};
  // Display texts of the 256 character codes, for the translation page.
  std::vector<std::string> CharCaptions;
  ParsingCore Parsing{*this};
  // The request side: request lists, schedulers, hot keys, button panel.
  // After Parsing, so it goes first (the panel closes before the workers go).
  module::RequestSide Requests{*this, Parsing};

  // Loads every property of cfg from the store, then compiles what the role
  // mask selects (bit 0 the request side, bit 1 the parsing side; 256 and
  // above count as 255).
  void ApplyConfiguration(config::DataSourceSettings& cfg, uint32_t roleMask);

  // The handlers: what the module base calls.
  void OnCreate() override;
  // The parsing side's message items (LogPar, MsgCovertError,
  // MsgRegExprError, LogPreProc) go through the language translation.
  void AddTranslatedComponents(ui::forms::Component& texts) override;
  void TakeTranslatedTexts(const ui::forms::Component& texts) override;
  // The options dialog, and after OK a fresh configuration from the store
  // it wrote.
  bool HasOptionsDialog() const override { return true; }
  bool OnShowOptionsDialog(VlCallRec* rec) override;
  void OnLoad(VlCallRec* rec) override;
  void OnUnload(VlCallRec* rec) override;
  void OnStateChanged(uint8_t moduleTypes) override;
  void OnBeforeGetParserItems() override;
  void OnSaveSettingsNow() override;
  void OnLoadSettingsNow() override;
  int32_t OnProcessData(VlCallRec* rec) override;
  int32_t OnGetData(VlCallRec* rec) override;
  // Hosts reach the settings check ("CHECK-SETTINGS"), the partial-packet
  // drop and count ("DROP-PARTIAL", "PENDING-BYTES") and the suggestion
  // engine ("SUGGEST") through commands of their own; every other name
  // stays "not handled".
  int OnExecuteCustomCommand(const std::string& command, VlCallRec* rec) override;
  // The request side's events ("PORT-OPEN").
  int OnEvent(const std::string& eventType, VlCallRec* rec) override;

 private:
  // "SUGGEST": a configuration proposed from "SAMPLE" (a capture text or
  // "#XX" text) as a settings text in "RESULT"; "WHY" says why there is
  // none.  0 with a proposal, 1 without, -1 when SAMPLE is no text or the
  // host gave no RESULT item to fill.
  int HandleSuggest(VlCallRec* rec);
};

// "ASCII 13 | 'CR'", "ASCII 65 | 'A'", "ASCII 200" ...
std::vector<std::string> BuildCharCaptions();

}  // namespace vorlane::module
