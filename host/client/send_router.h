// Where the host's exported send functions deliver: the module calls
// "fSendData" / "fSendByte" / "fSendString" (send_exports.cpp, linked into
// each program) and they hand the bytes to the router the running host set.
//
//   class Devices : public SendRouter { int32_t Send(...) override; } devices;
//   SetSendRouter(&devices);      // ... module calls fSendData ...
//   SetSendRouter(nullptr);       // waits for a send under way
#pragma once

#include <cstdint>
#include <string_view>

namespace vlhost {

class SendRouter {
 public:
  virtual ~SendRouter() = default;
  // Bytes written (>= 0), or below 0 when nothing was sent.
  virtual int32_t Send(uint32_t hostTag, uint32_t dataSourceId, std::string_view bytes) = 0;
};

void SetSendRouter(SendRouter* router);
// -1 when no router is set.
int32_t RouteSend(uint32_t hostTag, uint32_t dataSourceId, std::string_view bytes);

}  // namespace vlhost
