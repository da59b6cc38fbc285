// Request definition text, compiled as the first worker and as a later one.
//   fields: options (4 bytes of the start tick), definitions
#include "fuzz_support.h"
#include "query/request_items.h"

using namespace vorlane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = fuzz::Fields(data, size, 2);
  fuzz::ByteReader head(f[0]);
  uint32_t tick = head.U32();
  for (bool drop : {false, true}) {
    query::CompiledRequests c = query::CompileRequests(f[1], {.dropHotKeys = drop, .nowTick = tick});
    for (const auto& item : c.items) {
      fuzz::Require(item && item->DataLen == static_cast<int32_t>(item->Data.size()), "DataLen is the length");
      fuzz::Require(!drop || item->Kind != query::RequestKind::HotKey, "hot keys dropped");
    }
  }
  double ms = 0;
  std::memcpy(&ms, f[0].size() >= 8 ? f[0].data() : "\0\0\0\0\0\0\0\0", 8);
  (void)query::MinRequestInterval(ms);
  return 0;
}
