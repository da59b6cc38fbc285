// The send functions the module looks up by name in the host's program
// ("HANDLE") at LOAD.  Linked into every program that passes its own handle,
// so each one exports them.
#include <vorlane/sdk.h>

#include <cstring>
#include <string_view>
#include <type_traits>

#include "client/send_router.h"

#if defined(_WIN32)
// Plain names for the stdcall-decorated symbols, so no linker option is needed.
__asm__(".section .drectve\n"
        ".ascii \" -export:fSendData=fSendData@20\"\n"
        ".ascii \" -export:fSendByte=fSendByte@16\"\n"
        ".ascii \" -export:fSendString=fSendString@16\"\n"
        ".text\n");
#define VLHOST_EXPORT
#else
// The link puts exactly these names in the program's dynamic symbols
// (exports.list), where dlsym on dlopen(NULL) finds them.
#define VLHOST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

VLHOST_EXPORT int32_t VL_STDCALL fSendData(uint32_t hostTag, uint32_t dataSourceId, uint32_t zero, const void* bytes,
                                           int32_t count) {
  (void)zero;
  if (count < 0 || (count > 0 && !bytes)) return -1;
  return vlhost::RouteSend(hostTag, dataSourceId,
                           std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(count)));
}

VLHOST_EXPORT int32_t VL_STDCALL fSendByte(uint32_t hostTag, uint32_t dataSourceId, uint32_t zero, uint32_t value) {
  (void)zero;
  char b = static_cast<char>(value & 0xFF);
  int32_t n = vlhost::RouteSend(hostTag, dataSourceId, std::string_view(&b, 1));
  return n < 0 ? n : 1;
}

VLHOST_EXPORT int32_t VL_STDCALL fSendString(uint32_t hostTag, uint32_t dataSourceId, uint32_t zero, const char* text) {
  (void)zero;
  if (!text) return -1;
  return vlhost::RouteSend(hostTag, dataSourceId, std::string_view(text, std::strlen(text)));
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&fSendData), VlSendDataFn>);
static_assert(std::is_same_v<decltype(&fSendByte), VlSendByteFn>);
static_assert(std::is_same_v<decltype(&fSendString), VlSendStringFn>);
