// The library's export table, and what this host provides for the module to
// rely on (undecorated send functions, a message window that records and can
// stall).
#include "host.h"

#include <set>

using namespace vlhost;

namespace {

TEST(Exports, EachNameSitsAtItsOrdinal) {
  // The loop below would pass on an empty table, so the slot count is settled first.
  ASSERT_EQ(exportSlots().size(), 12u);
  for (const ExportSlot& s : exportSlots()) {
    SCOPED_TRACE(s.name);
    EXPECT_NE(s.byName, nullptr);
    // loadModule looks each name up a second time by its place in its own name list, so
    // ProcessData, fourth there, must come back unchanged for ordinal 4.
    EXPECT_EQ(s.byOrdinal, s.byName) << "ordinal " << s.ordinal;
  }
}

// A host binds by name or by ordinal; anything beyond the twelve (decorated
// duplicates, run-time symbols) would shift or pollute that table.
TEST(Exports, DirectoryHoldsExactlyTheTwelveUndecoratedNames) {
  // A module handle is the address the image is mapped at, and the offsets in its headers count
  // from there.
  auto* base = reinterpret_cast<const unsigned char*>(moduleHandle());
  ASSERT_NE(base, nullptr);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  EXPECT_EQ(exports->Base, 1u);
  // Functions counts address slots, gaps included, while names counts the named ones. With base 1
  // and twelve of both, the ordinals run from 1 to 12 with no unnamed slot among them.
  EXPECT_EQ(exports->NumberOfFunctions, 12u);
  ASSERT_EQ(exports->NumberOfNames, 12u);
  auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> names;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
  // The linker sorts the name table alphabetically, not by ordinal, so the two sides are compared
  // as sets.
  std::set<std::string> expected;
  for (const ExportSlot& s : exportSlots()) expected.insert(s.name);
  EXPECT_EQ(names, expected);
}

TEST(HostProgram, ExportsTheSendFunctionsUnderPlainNames) {
  HMODULE self = hostModule();
  auto sendData = as<VlSendDataFn>(GetProcAddress(self, "fSendData"));
  auto sendByte = as<VlSendByteFn>(GetProcAddress(self, "fSendByte"));
  auto sendString = as<VlSendStringFn>(GetProcAddress(self, "fSendString"));
  ASSERT_NE(sendData, nullptr);
  ASSERT_NE(sendByte, nullptr);
  ASSERT_NE(sendString, nullptr);
  // "ApplicationName" must name a module the module can find in the process.
  EXPECT_EQ(GetModuleHandleA(hostFileName().c_str()), self);

  // The send log is shared by the whole program and keeps earlier calls, so a new tag is what
  // limits sendCalls to this test.
  const uint32_t tag = 0x77000000u + freshInstanceId();  // unique across repeats
  // The NUL in the middle counts as data: four bytes go in and four must be logged, where a copy
  // made as a C string would stop after "ab".
  EXPECT_EQ(sendData(tag, 7, 0, "ab\0c", 4), 4);
  EXPECT_EQ(sendByte(tag, 7, 0, 0x41), 1);
  EXPECT_EQ(sendString(tag, 7, 0, "xyz"), 3);
  // A forced result changes only what the sender is told. The call is still logged, which is why
  // four calls are expected below. The setting is global and has to be cleared for later tests.
  setSendResult(-1);
  EXPECT_EQ(sendData(tag, 8, 0, "z", 1), -1);
  setSendResult(std::nullopt);

  std::vector<SendCall> calls = sendCalls(tag);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].function, "fSendData");
  EXPECT_EQ(calls[0].bytes, std::string("ab\0c", 4));
  EXPECT_EQ(calls[0].dataSourceId, 7u);
  EXPECT_EQ(calls[1].function, "fSendByte");
  EXPECT_EQ(calls[1].bytes, "A");
  EXPECT_EQ(calls[2].function, "fSendString");
  EXPECT_EQ(calls[3].dataSourceId, 8u);
}

TEST(HostProgram, MessageWindowRecordsAndCanStopAnswering) {
  MessageWindow& w = hostWindow();
  ASSERT_TRUE(IsWindow(w.hwnd()));
  const WPARAM tag = 0x77000000u + freshInstanceId();
  const char line[] = "line\r\n";
  // The length 6 covers "line" with CR and LF but not the terminating NUL, so the NUL must not
  // show up in the recorded bytes.
  COPYDATASTRUCT cds{2, 6, const_cast<char*>(line)};
  DWORD_PTR answer = 0;
  ASSERT_NE(SendMessageTimeoutW(w.hwnd(), VL_WM_COPYDATA, tag, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                                1000, &answer),
            0);
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  // The sent message was recorded before its call returned, and posted messages keep their order,
  // so the positions checked below are fixed.
  PostMessageW(w.hwnd(), VL_WM_LOG_WAITING, tag, 0);
  PostMessageW(w.hwnd(), VL_WM_DATA_WAITING, tag, 0x1234);
  // The count includes the message already sent, hence 3 for two posts.
  ASSERT_TRUE(w.waitFor(tag, 3, 5000));
  std::vector<HostMessage> got = w.received(tag);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].msg, static_cast<UINT>(VL_WM_COPYDATA));
  EXPECT_EQ(got[0].copyKind, 2u);
  EXPECT_EQ(got[0].bytes, "line\r\n");
  EXPECT_EQ(got[1].msg, static_cast<UINT>(VL_WM_LOG_WAITING));
  EXPECT_EQ(got[2].msg, static_cast<UINT>(VL_WM_DATA_WAITING));
  EXPECT_EQ(got[2].lParam, 0x1234);

  // stall returns once the window's thread is about to sleep, so the 100 ms limit below runs out
  // well inside the 800 ms pause.
  w.stall(800);
  EXPECT_EQ(SendMessageTimeoutW(w.hwnd(), VL_WM_COPYDATA, tag, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                                100, &answer),
            0)
      << "a stalled host must not answer";
  SendMessageW(w.hwnd(), WM_NULL, 0, 0);  // back once the stall is over
}

}  // namespace
