// The portable half of platform/registry.h: value helpers, the message box
// hook and whole-file reading.
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/registry.h"
#include "platform/registry_backend.h"

namespace vorlane::platform {

namespace {

// Guards g_hook, and is held only while the hook is copied or replaced, not while it runs.
std::mutex g_hookMutex;
std::function<void(const MessageBoxRequest&)> g_hook;

}  // namespace

const char* RegistryHiveName(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegistryHive::CurrentUser: return "HKEY_CURRENT_USER";
    case RegistryHive::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegistryHive::Users: return "HKEY_USERS";
    case RegistryHive::CurrentConfig: return "HKEY_CURRENT_CONFIG";
  }
  return "";
}

RegistryValue RegistryValue::DWord(uint32_t v) {
  RegistryValue r;
  r.type = kRegDWord;
  // Shifting puts the low byte first whatever the host's byte order: 465 is 0x1D1 and is stored as
  // D1 01 00 00.
  for (int i = 0; i < 4; ++i) r.data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return r;
}

RegistryValue RegistryValue::Binary(const void* bytes, std::size_t size) {
  RegistryValue r;
  r.type = kRegBinary;
  // The explicit size keeps zero bytes inside the data.
  r.data.assign(static_cast<const char*>(bytes), size);
  return r;
}

bool RegistryValue::AsDWord(uint32_t& out) const {
  // On a wrong type or length, out keeps its old value.
  if (type != kRegDWord || data.size() != 4) return false;
  out = 0;
  // Without the unsigned char step a byte such as D1 could be negative as a char and would set all
  // the higher bits.
  for (int i = 0; i < 4; ++i) out |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  return true;
}

void SetMessageBoxHook(std::function<void(const MessageBoxRequest&)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}

void ShowErrorMessageBox(const std::string& text) {
  MessageBoxRequest request{text, ApplicationTitle()};
  std::function<void(const MessageBoxRequest&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // Calling a copy outside the lock lets a hook install another hook or show a further box
    // without deadlock. A hook replaced at this moment may still receive this one request.
    hook = g_hook;
  }
  if (hook) {
    hook(request);
    return;
  }
  detail::ShowNativeErrorBox(request);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  // Cleared first, so a file that cannot be opened leaves out empty; an empty file also does, but
  // returns true.
  out.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace vorlane::platform
