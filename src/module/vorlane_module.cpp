/*
 * Connects the host's calls to the two halves of the module, Requests and Parsing. A static
 * initializer registers the factory, so the host gets this class once the library has loaded.
 * Loading, state changes, settings reloads and an accepted options dialog all meet in
 * ApplyConfiguration, which fills a settings object from the store and compiles it for the chosen
 * roles. Config holds the settings in force and is null before loading and after unloading, so the
 * handlers that use it test it first. Inactive keeps packets away from the parser until loading
 * has finished.
 */
#include "module/vorlane_module.h"

#include "module/client_reset.h"
#include "module/packet_counts.h"
#include "module/settings_check.h"

#include "parser/item_extraction.h"
#include "parser/suggest.h"
#include "sdk/params_list.h"
#include "sdk/parser_items.h"
#include "platform/widgets.h"
#include "ui/forms/controls.h"
#include "ui/forms/translator.h"
#include "ui/options/options_dialog.h"

namespace vorlane::module {

namespace {

plugin::ModuleBase* CreateModule(VlCallRec* rec) { return new VorlaneModule(rec); }

// The module's own class replaces the base class when the library loads.
const bool g_registered = (plugin::SetPluginClass(&CreateModule), true);

// Above 255, so ApplyConfiguration passes it on as 255.
constexpr uint32_t kApplyEverything = 0xFFFF;

}  // namespace

// The index in the result is the character code, so the order and the count of 256 must stay.
// Codes 0 to 32 get an abbreviation, 33 to 127 the character itself, and from 128 on only the
// number: 32 gives "ASCII 32 | 'SP'", 128 gives "ASCII 128".
std::vector<std::string> BuildCharCaptions() {
  static const char* const kAbbreviations[33] = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
      "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP"};
  std::vector<std::string> captions;
  captions.reserve(256);
  for (int code = 0; code < 256; ++code) {
    std::string c = "ASCII " + std::to_string(code);
    if (code <= 32)
      c += std::string(" | '") + kAbbreviations[code] + "'";
    else if (code <= 127)
      c += std::string(" | '") + static_cast<char>(code) + "'";
    captions.push_back(std::move(c));
  }
  return captions;
}

VorlaneModule::VorlaneModule(VlCallRec* rec) : ModuleBase(rec) {
  MinVersion = 4.0f;
  Description = "Vorlane";
  LogTitle = "Vorlane";
  ModuleType = plugin::RoleBit(VL_MTT_DATA_QUERY) | plugin::RoleBit(VL_MTT_DATA_PARSER);
  ModuleOptions = 0;
  EventsSupported = "PORT-OPEN";
  IsMultiThreadSupported = true;
  // Set in the body because the callback uses both members, and Requests is constructed after
  // Parsing. Requests learns only whether the pass came from an accepted packet.
  Parsing.OnRequestPass = [this](DataSourceWorker& worker, RequestPass why) {
    Requests.Pass(worker, why == RequestPass::PacketAccepted);
  };
  // The filter grid's column headers and drop-down entries are translated too.
  for (const char* name : {"Columns", "Header", "ComboItems"}) Translator->ComponentProperties.push_back(name);
  (void)g_registered;
}

VorlaneModule::~VorlaneModule() = default;

int VorlaneModule::OnExecuteCustomCommand(const std::string& command, VlCallRec* rec) {
  if (command == "CHECK-SETTINGS") return RunCheckSettingsCommand(rec);
  if (command == "DROP-PARTIAL") return DropPartialPacket(Parsing, rec);
  if (command == "PENDING-BYTES") return CountPendingBytes(Parsing, rec);
  if (command == VL_CMD_PACKET_COUNTS) return RunPacketCountsCommand(Parsing, rec);
  if (command == "SUGGEST") return HandleSuggest(rec);
  return ModuleBase::OnExecuteCustomCommand(command, rec);
}

int VorlaneModule::HandleSuggest(VlCallRec* rec) {
  sdk::Variant sample;
  plugin::ReadParam(rec, "SAMPLE", sample.get());
  if (!sdk::VariantIsText(sample.get()) || !sdk::Find(rec->Params, "RESULT")) return -1;
  parser::Suggestion s = parser::Suggest(parser::PreviewSample(sdk::VariantToText(sample.get())));
  // RESULT is written without a proposal too, as empty text, so the caller must go by the return
  // value or WHY.
  sdk::SetValue(rec->Params, "RESULT", sdk::Variant::Text(s.found ? parser::SuggestionIni(s) : "").get(), false);
  sdk::SetValue(rec->Params, "WHY", sdk::Variant::Text(parser::PhraseText(s.why)).get(), false);
  return s.found ? 0 : 1;
}

void VorlaneModule::AddTranslatedComponents(ui::forms::Component& texts) {
  // A fresh object supplies the built-in texts. Taking them from Parsing.Captions would feed
  // already translated texts into the next translation.
  const parser::MessageCaptions original;
  auto& menu = texts.Create<ui::forms::PopupMenu>("PopupMenu1");
  menu.Create<ui::forms::MenuItem>("LogPar", platform::AnsiToUtf8(original.logPar));
  menu.Create<ui::forms::MenuItem>("MsgCovertError", platform::AnsiToUtf8(original.msgCovertError));
  menu.Create<ui::forms::MenuItem>("MsgRegExprError", platform::AnsiToUtf8(original.msgRegExprError));
  menu.Create<ui::forms::MenuItem>("LogPreProc", platform::AnsiToUtf8(original.logPreProc));
}

void VorlaneModule::TakeTranslatedTexts(const ui::forms::Component& texts) {
  // Log lines are ANSI, as the host reads them.
  auto text = [&](const char* item) { return platform::Utf8ToAnsi(texts.Find(item)->GetString(ui::forms::prop::Caption)); };
  // The four item names must match those created in AddTranslatedComponents, since the result of
  // Find is dereferenced directly.
  Parsing.Captions.logPar = text("LogPar");
  Parsing.Captions.msgCovertError = text("MsgCovertError");
  Parsing.Captions.msgRegExprError = text("MsgRegExprError");
  Parsing.Captions.logPreProc = text("LogPreProc");
}

void VorlaneModule::OnCreate() {
  Inactive = true;
  CharCaptions = BuildCharCaptions();
}

void VorlaneModule::ApplyConfiguration(config::DataSourceSettings& cfg, uint32_t roleMask) {
  // Values missing from the store keep what the object holds.
  LoadSettings(&Properties, &cfg);
  // Capped before the conversion: 65535 and 256 both go in as 255, not as their low eight bits.
  uint8_t roles = plugin::MaskToModuleTypes(roleMask > 255 ? 255 : roleMask);
  const bool query = (roles & plugin::RoleBit(VL_MTT_DATA_QUERY)) != 0;
  if (query) {
    // Request lists and panel first; a failure is logged and the apply goes on.
    auto fail = [this](const std::string& what) {
      std::string line = Parsing.Captions.logPreProc;
      // A translated text may have lost its "%s"; the line is then logged without the reason.
      std::size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, what);
      Log(0, line);
    };
    try {
      Requests.SetupRequests(&cfg);
    } catch (const std::exception& e) {
      fail(e.what());
    } catch (...) {
      fail("unknown error");
    }
  }
  // Runs even when the request setup above failed, because those exceptions end in the handlers.
  if (roles & plugin::RoleBit(VL_MTT_DATA_PARSER)) Parsing.Apply(cfg);
  // Last, so the schedulers start on the new lists and parsing state.
  if (query) Requests.RestartSchedulers();
}

void VorlaneModule::OnLoad(VlCallRec*) {
  auto cfg = std::make_unique<config::DataSourceSettings>(this);
  // Applied before Config takes ownership and Inactive is cleared, so an exception here leaves the
  // module unloaded as far as the other handlers can tell.
  ApplyConfiguration(*cfg, kApplyEverything);
  Config = std::move(cfg);
  Inactive = false;
}

void VorlaneModule::OnUnload(VlCallRec*) {
  // Set before the parsing state is reset, so packets arriving from now on are turned away first.
  Inactive = true;
  Parsing.Reset();
  Config.reset();
  // The request lists go with the compiled lists (no hot key stays
  // registered for an unloaded module), then the panel.
  Requests.ClearRequests();
  Requests.CloseButtonPanel();
}

void VorlaneModule::OnStateChanged(uint8_t moduleTypes) {
  // Workers are matched up before the apply, and also when there is no configuration yet.
  Parsing.ReconcileWorkers();
  if (Config) ApplyConfiguration(*Config, plugin::ModuleTypesToMask(moduleTypes));
}

// Rebuilds the list from scratch: the standard items, then one for each item compiled from
// Param_Hint. Without a configuration the old list stays.
void VorlaneModule::OnBeforeGetParserItems() {
  if (!Config) return;
  ParserItems.clear();
  sdk::AddStandardItems(ParserItems, true);
  for (const auto& item : parser::CompileItems(Config->Param_Hint)) {
    // Description "Level" with name "L" shows as "Level (L)"; an empty description shows "L", and
    // one equal to the name is not repeated.
    std::string caption = item->Description.empty() ? item->ItemName : item->Description;
    if (!item->Description.empty() && item->Description != item->ItemName)
      caption = item->Description + " (" + item->ItemName + ")";
    sdk::AddItem(ParserItems, item->ItemName, caption, "0", sdk::TypeIndex(item->DataTypeName));
  }
}

void VorlaneModule::OnSaveSettingsNow() {
  if (Config) SaveSettings(&Properties, Config.get());
}

void VorlaneModule::OnLoadSettingsNow() {
  // Reloads into the existing object, so a value missing from the store keeps its current setting.
  if (Config) ApplyConfiguration(*Config, kApplyEverything);
}

bool VorlaneModule::OnShowOptionsDialog(VlCallRec* rec) {
  const bool query = (rec->ModuleTypes & plugin::RoleBit(VL_MTT_DATA_QUERY)) != 0;
  PluginOptionsHost host(*this, &Parsing.Captions);
  ui::options::OptionsDialog dialog(host, Properties, CharCaptions, query ? 0 : 10);
  if (dialog.ShowModal() != ui::forms::mrOk) return false;
  // A new object, unlike in OnLoadSettingsNow: a value missing from the store falls back to its
  // initial one instead of the previous setting.
  auto cfg = std::make_unique<config::DataSourceSettings>(this);
  // Commands read Config under the command lock; the swap takes it too.
  std::lock_guard<std::recursive_mutex> lock(CommandLock);
  // The old Config stays in place until the new one has been applied.
  ApplyConfiguration(*cfg, kApplyEverything);
  Config = std::move(cfg);
  return true;
}

// Returns -1 without compiled state, 0 while inactive, -3 after an exception, and otherwise what
// the parser returns. The order matters: with neither state nor activity the answer is -1.
int32_t VorlaneModule::OnProcessData(VlCallRec* rec) {
  // No compiled state means no configuration: before LOAD or after UNLOAD.
  if (!Parsing.Runtime()) return -1;
  if (Inactive) return 0;
  try {
    return Parsing.ProcessData(rec);
  } catch (...) {
    return -3;
  }
}

int32_t VorlaneModule::OnGetData(VlCallRec* rec) { return Parsing.GetData(rec); }

int VorlaneModule::OnEvent(const std::string& eventType, VlCallRec*) { return Requests.Event(eventType); }

}  // namespace vorlane::module
