// The command dispatcher behind ExecutePluginCommand: the commands every
// module answers (roles, settings, items, events, custom commands), then the
// module's own through OnExecuteCustomCommand and OnEvent.
#include "plugin/module_base.h"

#include <charconv>
#include <cstring>

#include "base/errors.h"
#include "base/text.h"
#include "sdk/ole.h"
#include "sdk/params_list.h"

namespace vorlane::plugin {

namespace {

// Takes one optional sign, then decimal digits or '$' and hex digits: " -$10 " gives -16. On
// failure out keeps its old value.
bool ParseInt32(std::string_view s, int32_t& out) {
  s = base::Trim(s);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // from_chars stops at the first character that is no digit, so the end test rejects "12x". A
  // second sign as in "+-5" fails too, since the target is unsigned.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  // Range first: a larger magnitude would overflow the negation or wrap
  // back into range.
  if (v > 0x80000000ull) return false;
  int64_t signed_v = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  // The magnitude 2147483648 passes the test above for the sake of -2147483648; without the minus
  // it is rejected here.
  if (signed_v < INT32_MIN || signed_v > INT32_MAX) return false;
  out = static_cast<int32_t>(signed_v);
  return true;
}

}  // namespace

int ModuleBase::ExecuteCommand(const std::string& command, VlCallRec* rec) {
  // Held for the whole command, handlers included; being recursive, it lets a handler run a
  // further command on the same thread.
  std::lock_guard<std::recursive_mutex> lock(CommandLock);
  ApplyLanguageParam(rec);
  sdk::Variant v;
  ReadParam(rec, "MessagesProcessorHandle", v.get());
  // An absent parameter keeps the handle an earlier command set.
  if (!sdk::VariantIsAbsent(v.get())) HostWindow = HandleValue(v.get());
  ReadParam(rec, "OWNERFORM", v.get());
  if (!sdk::VariantIsAbsent(v.get())) OwnerForm = HandleValue(v.get());
  return RunCommand(command, rec);
}

// Returns -1 for a missing or unsuitable parameter and -3 for an error. Branches without a try of
// their own rely on ExecutePluginCommand, which also turns exceptions into -3.
int ModuleBase::RunCommand(const std::string& command, VlCallRec* rec) {
  if (command == "LOAD") {
    try {
      Load(rec);
    } catch (...) {
      return -3;
    }
    return 0;
  }
  if (command == "UNLOAD") {
    try {
      Unload(rec);
    } catch (...) {
      return -3;
    }
    return 0;
  }
  if (command == "SET-ITEMS") {
    sdk::Variant v;
    ReadParam(rec, "ITEMS", v.get());
    if (!sdk::VariantIsText(v.get())) return -1;
    sdk::ReadItemsText(ParserItems, sdk::VariantToText(v.get()), true);
    OnSetParserItems();
    return 0;
  }
  if (command == "SET-STATE") return SetState(rec);
  if (command == "ITEMS") {
    // The host must have put RESULT in the list beforehand; without it the handler is not run and
    // ItemsText stays as it was.
    if (!sdk::Find(rec->Params, "RESULT")) return -1;
    OnBeforeGetParserItems();
    ItemsText = sdk::WriteItemsText(ParserItems);
    sdk::SetValue(rec->Params, "RESULT", sdk::Variant::Text(ItemsText).get(), false);
    return 0;
  }
  if (command == "EVENTS-SUPPORT") {
    sdk::SetValue(rec->Params, "RESULT", sdk::Variant::Text(EventsSupported).get(), false);
    return 0;
  }
  if (command == "EVENT") {
    sdk::Variant v;
    ReadParam(rec, "EVENT-TYPE", v.get());
    if (sdk::VariantIsAbsent(v.get())) return -1;
    try {
      std::string type = sdk::VariantToText(v.get());
      return OnEvent(type, rec);
    } catch (...) {
      return -3;
    }
  }
  if (command == "SAVE-SETTINGS-NOW") return SettingsCommand(rec, false);
  if (command == "LOAD-SETTINGS-NOW") return SettingsCommand(rec, true);
  try {
    return OnExecuteCustomCommand(command, rec);
  } catch (...) {
    return -3;
  }
}

int ModuleBase::SetState(VlCallRec* rec) {
  sdk::Variant v;
  ReadParam(rec, "DATA-SOURCES-IN-CFG", v.get());
  // Absent keeps the previous sources; present replaces them all, even with an empty text.
  if (!sdk::VariantIsAbsent(v.get())) {
    DataSources.clear();
    for (const std::string& line : base::SplitLines(sdk::VariantToText(v.get()))) {
      std::vector<std::string_view> fields;
      std::string_view rest = line;
      for (;;) {
        std::size_t semi = rest.find(';');
        fields.push_back(base::Trim(rest.substr(0, semi)));
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
      }
      ConfiguredSource ds;
      // "7; COM1; Main port" gives ID 7, Name "COM1" and FullName "Main port". fields[0] exists
      // even for an empty line, because the loop pushes before it tests for the end. A line with
      // no valid number, or with -1, is skipped.
      if (!ParseInt32(fields[0], ds.ID) || ds.ID == -1) continue;
      if (fields.size() > 1) ds.Name = fields[1];
      if (fields.size() > 2) ds.FullName = fields[2];
      DataSources.push_back(std::move(ds));
    }
  }
  ReadParam(rec, "RESULT", v.get());
  if (sdk::VariantIsAbsent(v.get())) return -1;
  int64_t state = sdk::VariantToInt(v.get());
  // ModuleTypes 0x05 sets roles 0 and 2 and leaves the others alone; any state but 1 switches a
  // role off.
  for (int role = 0; role < 8; ++role)
    if (rec->ModuleTypes & (1u << role)) ModuleState[role] = state == 1;
  OnStateChanged(rec->ModuleTypes);
  return 0;
}

int ModuleBase::SettingsCommand(VlCallRec* rec, bool load) {
  // The instance's own IniFile is the same before and after, errors or not.
  struct Restore {
    ModuleBase& plugin;
    std::string saved;
    ~Restore() { plugin.IniFile = saved; }
  } restore{*this, IniFile};
  ReadIniFileParam(rec->Params, true);
  if (load) {
    OnLoadSettingsNow();
    // A load reads from the file the call names, then saves into the instance's own file, so the
    // name must be put back before the save. Without load, the save goes to the named file.
    IniFile = restore.saved;
  }
  OnSaveSettingsNow();
  return -2;
}

}  // namespace vorlane::plugin
