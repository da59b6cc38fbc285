// Log lines through the host's real message window: delivered at once as
// copy-data kind 2, queued when the window does not answer, and drained with
// GetLogEx.  An export call with no data is what makes the module log here.
#include <cstring>

#include "host.h"

using namespace vlhost;

namespace {

constexpr uint8_t kExport = role(VL_MTT_DATA_EXPORT);
const std::string kNoDataLine = std::string("\x02") + "Vorlane. No data for processing";

std::vector<HostMessage> OfKind(const std::vector<HostMessage>& all, UINT msg) {
  std::vector<HostMessage> out;
  for (const auto& m : all)
    if (m.msg == msg) out.push_back(m);
  return out;
}

// Loads an instance whose messages go to `window` (the shared test window
// unless another handle is given).
void LoadWith(Instance& inst, HWND window) {
  HostList p = inst.loadParams();
  VlParamsListItem* item = p.find("MessagesProcessorHandle");
  ASSERT_NE(item, nullptr);
  item->Value.u.lVal = static_cast<int32_t>(reinterpret_cast<intptr_t>(window));
  ASSERT_EQ(inst.exec(p), 0);
}

std::string DrainLog(Instance& inst, int32_t capacity, int32_t& result, intptr_t& needed) {
  std::vector<char> buffer(static_cast<size_t>(capacity) + 1, '#');
  VlCallRec r = inst.rec();
  r.Data = capacity ? buffer.data() : nullptr;
  r.DataSize = capacity;
  result = dll().GetLogEx(&r);
  needed = r.ResultValue;
  EXPECT_EQ(buffer[static_cast<size_t>(capacity)], '#') << "written past the host's buffer";
  return std::string(buffer.data(), result > 0 ? static_cast<size_t>(result) : 0);
}

TEST(HostMessaging, OneLineArrivesAsKindTwoWithItsExactBytes) {
  Instance inst;
  LoadWith(inst, hostWindow().hwnd());
  EXPECT_EQ(inst.processData(kExport), 0);
  ASSERT_TRUE(hostWindow().waitFor(inst.hostTag(), 1, 2000));
  auto copies = OfKind(hostWindow().received(inst.hostTag()), WM_COPYDATA);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].copyKind, 2u);
  EXPECT_EQ(copies[0].bytes, kNoDataLine);
  EXPECT_EQ(copies[0].wParam, inst.hostTag());
}

TEST(HostMessaging, AHungWindowQueuesTheLineAndTheBatchGoesFirstNextTime) {
  Instance inst;
  LoadWith(inst, hostWindow().hwnd());
  hostWindow().stall(1600);  // longer than the module's 1000 ms wait
  EXPECT_EQ(inst.processData(kExport), 0);
  // 1809 is posted; it arrives once the window's thread runs again.
  ASSERT_TRUE(hostWindow().waitFor(inst.hostTag(), 1, 5000));
  auto first = hostWindow().received(inst.hostTag());
  ASSERT_EQ(OfKind(first, VL_WM_LOG_WAITING).size(), 1u);
  EXPECT_EQ(OfKind(first, VL_WM_LOG_WAITING)[0].lParam, 0);
  EXPECT_TRUE(OfKind(first, WM_COPYDATA).empty());

  EXPECT_EQ(inst.processData(kExport), 0);
  ASSERT_TRUE(hostWindow().waitFor(inst.hostTag(), 3, 2000));
  auto copies = OfKind(hostWindow().received(inst.hostTag()), WM_COPYDATA);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].copyKind, 1u);
  EXPECT_EQ(copies[0].bytes, kNoDataLine + "\r\n");
  EXPECT_EQ(copies[1].copyKind, 2u);
  EXPECT_EQ(copies[1].bytes, kNoDataLine);
  int32_t result = 0;
  intptr_t needed = -1;
  DrainLog(inst, 1000, result, needed);
  EXPECT_EQ(result, 0) << "the queue went out with the batch";
}

TEST(HostMessaging, UndeliverableLinesQueueUpToTheLatest101AndTheDroppedAreCounted) {
  // A handle no window has: every send fails at once, so 150 failures are quick.
  Instance inst;
  LoadWith(inst, reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFF0000)));
  for (int i = 0; i < 150; ++i) ASSERT_EQ(inst.processData(kExport), 0);
  std::string expected = std::string("\x02") +
                         "Vorlane. 49 earlier log lines were dropped: the host did not collect them in time\r\n";
  for (int i = 0; i < 101; ++i) expected += kNoDataLine + "\r\n";
  const auto bytes = static_cast<intptr_t>(expected.size());
  int32_t result = -1;
  intptr_t needed = 0;
  DrainLog(inst, 0, result, needed);
  EXPECT_EQ(result, 0) << "no buffer";
  EXPECT_EQ(needed, bytes);
  DrainLog(inst, static_cast<int32_t>(needed) - 1, result, needed);
  EXPECT_EQ(result, 0) << "one byte short";
  EXPECT_EQ(needed, bytes) << "the queue is kept";
  std::string text = DrainLog(inst, static_cast<int32_t>(needed), result, needed);
  EXPECT_EQ(result, static_cast<int32_t>(bytes));
  EXPECT_EQ(text, expected);
  DrainLog(inst, 100000, result, needed);
  EXPECT_EQ(result, 0) << "drained";
  EXPECT_EQ(needed, 0);
}

TEST(HostMessaging, GetLogExNeverWritesThroughANullBuffer) {
  Instance inst;
  LoadWith(inst, reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFF0000)));
  inst.processData(kExport);
  VlCallRec r = inst.rec();
  r.Data = nullptr;
  r.DataSize = 4096;
  EXPECT_EQ(dll().GetLogEx(&r), 0);
  EXPECT_GT(r.ResultValue, 0) << "still tells the needed length";
}

}  // namespace
