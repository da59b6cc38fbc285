/*
 * One mutex guards the router pointer and stays held through Send, so sends run one at a time and
 * Send must not call back into either function.
 */
#include "client/send_router.h"

#include <mutex>

namespace vlhost {

namespace {
std::mutex g_mutex;
SendRouter* g_router = nullptr;
}  // namespace

void SetSendRouter(SendRouter* router) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_router = router;
}

int32_t RouteSend(uint32_t hostTag, uint32_t dataSourceId, std::string_view bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_router) return -1;
  try {
    return g_router->Send(hostTag, dataSourceId, bytes);
  } catch (...) {
    return -1;  // nothing may unwind into the module
  }
}

}  // namespace vlhost
