#include "app/options_dialog.h"

#include <cstdio>
#include <cstring>

namespace vlhost {

void RequireDialogs() {
  // The dialog's owner is the host's window, which only the Windows build has.
  if (!io::MainLoop::HasMessages())
    throw HostError(kExitUsage,
                    "--options opens the module's options dialog, which needs the Windows build "
                    "(vorlane-host.exe with vorlane.dll, on Windows or under Wine)");
}

int32_t Session::ShowOptionsDialog(const LoadSettings& s, std::uintptr_t owner) {
  ParamsList p;
  if (!s.iniFile.empty()) p.Text("INI-FILE", s.iniFile);
  p.Text("LANGUAGE", s.language);
  p.Handle("OWNERFORM", owner);
  VlCallRec r = Rec(p.get(), kHostRoles);
  module_.fn().ShowOptionsDialog(&r);
  return static_cast<int32_t>(r.ResultValue);
}

int32_t Session::SaveSettingsNow(const std::string& iniFile) {
  ParamsList p;
  p.Text("COMMAND", "SAVE-SETTINGS-NOW");
  if (!iniFile.empty()) p.Text("INI-FILE", iniFile);
  return Command(p);
}

int ShowOptions(Session& session, const LoadSettings& settings, const std::function<void(const std::string&)>& log) {
  RequireDialogs();
  // The module keeps the dialog's place and size even when it is
  // cancelled; Cancel is to leave the file as it was, so the host puts
  // the bytes back, or removes a file that was not there before.
  std::string before;
  const bool existed = !settings.iniFile.empty() && io::IsRegularFile(settings.iniFile);
  if (existed) before = io::ReadWholeFile(settings.iniFile);
  io::OwnerWindow owner;
  int32_t result = session.ShowOptionsDialog(settings, owner.handle());
  const std::string where = settings.iniFile.empty() ? "registry path " + settings.registryPath : settings.iniFile;
  if (result == VL_DIALOG_CANCELLED) {
    if (!existed && !settings.iniFile.empty() && io::IsRegularFile(settings.iniFile) &&
        std::remove(settings.iniFile.c_str()) != 0)
      throw HostError(kExitFailed, "cannot remove " + settings.iniFile + ", which the cancelled dialog left");
    if (existed && io::ReadWholeFile(settings.iniFile) != before) {
      std::string error;
      if (!io::ReplaceFile(settings.iniFile, before, error))
        throw HostError(kExitFailed, "cannot put " + settings.iniFile + " back as it was: " + error);
    }
    log("cancelled: " + where + " is unchanged");
    return kExitCancelled;
  }
  if (result != VL_DIALOG_ACCEPTED)
    throw HostError(kExitFailed, "the module shows no options dialog (result " + std::to_string(result) + ")");
  int32_t rc = session.SaveSettingsNow(settings.iniFile);
  // The module answers SAVE-SETTINGS-NOW with -2 once it has saved, as its
  // interface fixes; only other failures are failures.
  if (rc != 0 && rc != -2) throw HostError(kExitFailed, "the module refused SAVE-SETTINGS-NOW (result " + std::to_string(rc) + ")");
  log("saved the settings to " + where);
  return kExitOk;
}

}  // namespace vlhost
