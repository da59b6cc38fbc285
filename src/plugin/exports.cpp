// The twelve entry points.  No error escapes any of them: each turns errors
// into its return value, or swallows them where it has none.
#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "base/errors.h"
#include "plugin/instance_registry.h"
#include "sdk/ole.h"
#include "sdk/params_list.h"
#include "plugin/module_base.h"
#include "vorlane/sdk.h"

#if defined(_WIN32)
#define VL_EXPORT_ATTR __declspec(dllexport)
#else
#define VL_EXPORT_ATTR __attribute__((visibility("default")))
#endif

using namespace vorlane::plugin;
namespace base = vorlane::base;
namespace sdk = vorlane::sdk;

namespace {

constexpr int32_t kInterfaceVersion = 4;  // major 4 in the low word, minor 0 in the high word

// Throws instead of returning a code, so an unusable list reaches the host as the caller's -3.
void RequireParams(const VlCallRec* rec) {
  if (!sdk::IsUsableList(rec->Params)) throw base::PluginError(base::kInvalidCallParameters);
}

// Waits while every flag is set.  True when the last look found one clear.
template <typename Flags>
bool WaitWhileAllSet(uint32_t timeoutMs, Flags allSet, bool ignoreTermination) {
  auto& clock = vorlane::platform::Clock();
  uint32_t start = clock.TickCount();
  bool first = true;
  for (;;) {
    int evaluation = allSet() ? 1 : 0;
    // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32 ms.
    uint32_t elapsed = clock.TickCount() - start;
    // The first look costs no delay. Later rounds pause after looking, so the answer can be 50 ms
    // old and the caller has to check its flags again.
    if (!first) {
      try {
        vorlane::platform::ProcessPendingMessages();
      } catch (...) {
      }
      clock.Sleep(50);
    }
    first = false;
    // A timeout of 0 means no limit. Running out of time, or the application ending, gives false
    // because the flags were still set.
    if (evaluation < 1 || (timeoutMs > 0 && elapsed >= timeoutMs) ||
        (!ignoreTermination && vorlane::platform::ApplicationTerminating()))
      return evaluation == 0;
  }
}

bool Addresses(const VlCallRec* rec, VlModuleType role) { return (rec->ModuleTypes & RoleBit(role)) != 0; }

void LogIfSet(ModuleBase& p, int level, const std::string& text) {
  if (!text.empty()) p.Log(level, text);
}

// With no rows, or with the lists closed, the result fields stay as the handler left them.
void HandRowsOver(ModuleBase& p, VlCallRec* rec) {
  VlParamsList* rows = p.DataRows.Mine();
  if (rows && rows->Count > 0) {
    rec->ResultKind = VL_RESULTKIND_ROWS;
    rec->ResultValue = reinterpret_cast<intptr_t>(rows);
  }
}

int32_t ProcessDataStep(ModuleBase& p, VlCallRec* rec) {
  rec->ResultValue = 0;
  RequireParams(rec);
  // Kept for the comparison at the end: a handler returns output by pointing rec->Data at
  // something else.
  void* input = rec->Data;
  int result = 0;
  if (rec->ModuleTypes != 0) {
    // An empty list counts as no data, which lets the export test below catch it; a data query
    // still receives its empty list.
    if (rec->DataKind == VL_DATAKIND_LIST && !Addresses(rec, VL_MTT_DATA_QUERY)) {
      auto* list = static_cast<VlParamsList*>(rec->Data);
      if (!list || (sdk::IsUsableList(list) && list->Count == 0)) rec->Data = nullptr;
    }
    bool exporting = Addresses(rec, VL_MTT_DATA_EXPORT);
    if (exporting && !rec->Data) {
      LogIfSet(p, 1, p.MessageText(&ModuleBase::MsgNoData));
    } else {
      if (exporting && rec->DataKind == VL_DATAKIND_LIST)
        sdk::EnsureRowEnd(static_cast<VlParamsList*>(rec->Data));
      try {
        result = p.OnProcessData(rec);
        HandRowsOver(p, rec);
        if (result > 0 && !rec->Data) result = 0;
        if (exporting || Addresses(rec, VL_MTT_EVENTS_HANDLING)) {
          // A negative result is logged as a failed write, just like an exception, but reaches the
          // host unchanged.
          if (result < 0)
            LogIfSet(p, 1, p.MessageText(&ModuleBase::MsgWriteCompleteError));
          else
            LogIfSet(p, 2, p.MessageText(&ModuleBase::MsgWriteComplete));
        }
      } catch (...) {
        result = -3;
        LogIfSet(p, 1, p.MessageText(&ModuleBase::MsgWriteCompleteError));
      }
    }
  }
  // The host must never read its own input back as output, nor a length
  // without the text it measures.
  if (rec->Data == input) {
    rec->Data = nullptr;
    if (result > 0) result = 0;
  }
  return result;
}

// DataSourceID may arrive holding a reference posted by PostNotification. After
// PostNotification(7, 2), the matching call has its DataSourceID replaced by 7 and its ClientID
// set to 2 before OnGetData runs; without a match both stay as the host sent them.
int32_t GetDataStep(ModuleBase& p, VlCallRec* rec) {
  rec->ResultValue = 0;
  if (rec->ModuleTypes == 0) return 0;
  rec->Data = nullptr;
  int result = 0;
  try {
    if (PendingNotifications* list = p.NotificationList()) {
      auto& entries = list->LockList();
      for (int i = 0; i < entries.Count(); ++i) {
        if (entries[i]->Reference() == rec->DataSourceID) {
          rec->DataSourceID = static_cast<uint32_t>(entries[i]->Value1);
          rec->ClientID = static_cast<uint32_t>(entries[i]->Value2);
          // The values are copied out first because the entry goes here, which makes a reference
          // good for one call. The list is then cut from the front to 50 entries.
          entries.Delete(i);
          while (entries.Count() > 50) entries.Delete(0);
          break;
        }
      }
      // Released before OnGetData, so a slow handler does not hold up threads that post
      // notifications.
      list->UnlockList();
    }
    result = p.OnGetData(rec);
    HandRowsOver(p, rec);
    if (result > 0 && !rec->Data) result = 0;
  } catch (...) {
    result = -3;
    LogIfSet(p, 1, p.MessageText(&ModuleBase::MsgWriteCompleteError));
  }
  return result;
}

int32_t GetEventsStep(ModuleBase& p, VlCallRec* rec) {
  auto reference = reinterpret_cast<intptr_t>(p.EventRows);
  // ResultValue is input here. A call with any other value receives the address of EventRows; a
  // call that passes this address back says the rows were read, and they are cleared.
  if (rec->ResultValue == reference) {
    if (p.EventRows) sdk::Clear(p.EventRows);
  } else {
    rec->ResultKind = VL_RESULTKIND_ROWS;
    rec->ResultValue = reference;
  }
  return 0;
}

// The frame shared by the three data calls.
template <typename Step>
int32_t DataCall(VlCallRec* rec, bool resetResult, Step step) {
  try {
    if (!CheckCallRec(rec)) return -1;
    std::shared_ptr<ModuleBase> p = FindPlugin(rec);
    if (!p) return -1;
    // Waits only while an UNLOAD is pending and other calls still run. A closing instance with no
    // running call ends the wait at once and is turned away by the next test.
    bool waited = WaitWhileAllSet(
        ModuleBase::kDataCallWaitMs, [&] { return p->Busy.load() > 0 && p->Closing.load(); }, false);
    if (!waited || p->Closing.load()) return -1;
    // The destructor lowers the count on every way out, exceptions included. Declared after p, it
    // runs before this call gives up its hold on the instance.
    struct BusyMark {
      ModuleBase& plugin;
      explicit BusyMark(ModuleBase& q) : plugin(q) { ++plugin.Busy; }
      ~BusyMark() { --plugin.Busy; }
    } busy(*p);
    // Marked busy first, then checked: an UNLOAD that began meanwhile either
    // sees this call and waits for it, or this call sees it and leaves.
    if (p->Closing.load()) return -1;
    // GetEvents passes false, since its step has to see the ResultValue the host sent.
    if (resetResult) rec->ResultValue = 0;
    try {
      return step(*p, rec);
    } catch (...) {
      return -3;
    }
  } catch (...) {
    return -3;
  }
}

}  // namespace

extern "C" {

VL_EXPORT_ATTR int32_t VL_STDCALL GetPluginIntfVersion(void) { return kInterfaceVersion; }

VL_EXPORT_ATTR int32_t VL_STDCALL GetModuleType(VlCallRec* rec) {
  try {
    auto p = FindPlugin(rec);
    if (!p) return 0;
    // Role mask in the low word, options in the high word: mask 0x05 with options 2 gives 131077.
    return static_cast<int32_t>(ModuleTypesToMask(p->ModuleType) + 65536u * p->ModuleOptions);
  } catch (...) {
    return 0;
  }
}

VL_EXPORT_ATTR const char* VL_STDCALL GetModuleDescription(VlCallRec* rec) {
  try {
    auto p = FindPlugin(rec);
    if (!p) return nullptr;
    // The pointer is borrowed from the instance: it ends with the instance or with a change of
    // Description.
    return p->Description.c_str();
  } catch (...) {
    return nullptr;
  }
}

VL_EXPORT_ATTR float VL_STDCALL GetAppMinVersion(VlCallRec* rec) {
  try {
    auto p = FindPlugin(rec);
    return p ? p->MinVersion : -1.0f;
  } catch (...) {
    return -1.0f;
  }
}

VL_EXPORT_ATTR uint8_t VL_STDCALL MultiThreadSupport(VlCallRec* rec) {
  try {
    auto p = FindPlugin(rec);
    return p && p->IsMultiThreadSupported ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

VL_EXPORT_ATTR int32_t VL_STDCALL ExecutePluginCommand(VlCallRec* rec) {
  try {
    if (!CheckCallRec(rec)) return -1;
    auto p = FindPlugin(rec);
    if (!p) return -1;
    // Checked after the lookup, so a first call with an unusable list returns -3 yet leaves a new
    // instance behind.
    RequireParams(rec);
    sdk::Variant command;
    ReadParam(rec, "COMMAND", command.get());
    if (sdk::VariantIsAbsent(command.get())) return -1;
    std::string text = sdk::VariantToText(command.get());
    return p->ExecuteCommand(text, rec);
  } catch (...) {
    return -3;
  }
}

VL_EXPORT_ATTR void VL_STDCALL ShowOptionsDialog(VlCallRec* rec) {
  try {
    if (!rec) return;
    rec->ResultKind = VL_RESULTKIND_INT;
    rec->ResultSize = 4;
    // Set before the lookup, so it stands when no instance is found.
    rec->ResultValue = VL_DIALOG_NO_INSTANCE;
    auto p = FindPlugin(rec);
    if (!p) return;
    if (!p->HasOptionsDialog()) {
      rec->ResultValue = VL_DIALOG_NONE;
      return;
    }
    // Overwritten once the dialog returns; it remains if reading the parameters throws.
    rec->ResultValue = 4;
    if (sdk::IsUsableList(rec->Params)) {
      p->ReadIniFileParam(rec->Params, true);
      p->ApplyLanguageParam(rec);
      sdk::Variant owner;
      ReadParam(rec, "OWNERFORM", owner.get());
      if (!sdk::VariantIsAbsent(owner.get())) p->OwnerForm = HandleValue(owner.get());
    }
    // Stays false when the dialog throws, which the host then sees as cancelled.
    bool success = false;
    try {
      success = p->OnShowOptionsDialog(rec);
    } catch (...) {
    }
    rec->ResultValue = success ? VL_DIALOG_ACCEPTED : VL_DIALOG_CANCELLED;
    if (success) {
      if (InstanceRegistry* r = Instances()) {
        const std::string path = p->RegistryPath;
        ModuleBase* self = p.get();
        // Instances sharing this RegistryPath reload what the dialog changed. They run under the
        // registry's shared lock, and errors are caught one by one so that one failing instance
        // does not keep the rest from reloading.
        r->ForEach([&](ModuleBase& other) {
          if (&other == self || other.RegistryPath != path) return;
          try {
            other.OnLoadSettingsNow();
          } catch (...) {
          }
        });
      }
    }
  } catch (...) {
  }
}

VL_EXPORT_ATTR int32_t VL_STDCALL ProcessData(VlCallRec* rec) {
  return DataCall(rec, true, ProcessDataStep);
}

VL_EXPORT_ATTR int32_t VL_STDCALL GetData(VlCallRec* rec) { return DataCall(rec, true, GetDataStep); }

VL_EXPORT_ATTR int32_t VL_STDCALL GetEvents(VlCallRec* rec) {
  return DataCall(rec, false, GetEventsStep);
}

// The instance of a call that copies text into the host's buffer, its
// result made an integer (the length needed) of 0 first; null without one.
namespace {
std::shared_ptr<ModuleBase> TextCallInstance(VlCallRec* rec) {
  if (!rec) return nullptr;
  rec->ResultValue = 0;
  rec->ResultKind = VL_RESULTKIND_INT;
  return FindPlugin(rec);
}
}  // namespace

VL_EXPORT_ATTR int32_t VL_STDCALL GetLogEx(VlCallRec* rec) {
  try {
    auto p = TextCallInstance(rec);
    if (!p) return 0;
    int32_t needed = 0;
    // A null buffer counts as capacity 0, so the call just reports the length needed.
    int32_t capacity = rec->Data ? rec->DataSize : 0;
    int32_t n = p->TakeQueuedLog(static_cast<char*>(rec->Data), capacity, needed);
    rec->ResultValue = needed;
    return n;
  } catch (...) {
    return 0;
  }
}

VL_EXPORT_ATTR int32_t VL_STDCALL GetCustomCommands(VlCallRec* rec) {
  try {
    auto p = TextCallInstance(rec);
    if (!p || !(p->ModuleType & RoleBit(VL_MTT_MENU_EXT))) return 0;
    // One line per command, five fields: texts "Open", "" and "x" with numbers 1 and 0 give
    // "Open||x|1|0" and a line end, 13 bytes.
    std::string text;
    for (const auto& c : p->CustomCommands)
      text += c.Text1 + "|" + c.Text2 + "|" + c.Text3 + "|" + std::to_string(c.Number1) + "|" +
              std::to_string(c.Number2) + "\r\n";
    rec->ResultValue = static_cast<intptr_t>(text.size());
    // The length is already in ResultValue, so a host whose buffer is missing or too small gets 0
    // and can call again. The copied text has no terminating zero.
    if (text.empty() || !rec->Data || static_cast<int64_t>(text.size()) > rec->DataSize) return 0;
    std::memcpy(rec->Data, text.data(), text.size());
    return static_cast<int32_t>(text.size());
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
