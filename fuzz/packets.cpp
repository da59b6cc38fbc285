// Packet assembly through the exports, as a host drives it: a configuration
// from the input is loaded from an INI file, then the stream goes through
// ProcessData in the chunks the operations choose, for three clients, with
// clock steps, timers and GetData between.
//   fields: INI text (the [Common] section first), operations, stream
// Operation bytes: op = b % 8, n = b / 8 (0..31)
//   0-4 send the next 1 + n bytes   5 switch to client n % 3
//   6   advance the clock by 40 n ms and fire the due timers
//   7   GetData for the current client (or a notification's reference)
#include <string>

#include "fuzz_support.h"
#include "platform/posix/host_window.h"
#include "platform/timer.h"
#include "support/test_support.h"

using namespace vorlane;
using testing::Params;
using testing::Rec;
using testing::V;

namespace {

constexpr uint8_t kParser = 1u << VL_MTT_DATA_PARSER;
constexpr uint8_t kQuery = 1u << VL_MTT_DATA_QUERY;
constexpr std::string_view kSeparator = "<{[::]}>";

// Reads everything a data call handed back, so the sanitizers see any
// dangling or short block, and checks its shape.
void CheckResult(int32_t result, const VlCallRec& r) {
  fuzz::Require(result >= 0, "a data call for a listed source succeeds");
  void* data = V(r.Data);
  if (result > 0) {
    fuzz::Require(data && V(r.DataKind) == VL_DATAKIND_BYTES && V(r.DataSize) == result, "text and length agree");
    std::string_view text(static_cast<const char*>(data), static_cast<std::size_t>(result));
    fuzz::Require(text.ends_with(kSeparator), "the text ends with the separator");
  }
  if (V(r.ResultKind) == VL_RESULTKIND_ROWS) {
    auto* rows = reinterpret_cast<VlParamsList*>(V(r.ResultValue));
    fuzz::Require(sdk::IsUsableList(rows) && sdk::IsRowsList(rows) && rows->Count > 0, "a rows list");
    for (int i = 0; i < rows->Count; ++i) (void)sdk::VariantToText(rows->Items[i]->Value);
    fuzz::Require(sdk::ItemName(rows->Items[rows->Count - 1]) == VL_NEW_ROW, "the last row is ended");
  }
}

struct Session {
  testing::VirtualClock clock;
  platform::posix::FakeHostWindow host;
  uint32_t id;
  uint32_t client = 1;

  explicit Session(uint32_t instance) : id(instance) {}
  ~Session() { testing::Release(id); }

  int32_t Command(Params& p, std::string_view command, uint8_t types = 0) {
    return testing::Command(id, p, command, types);
  }
  VlCallRec Record(Params& p) {
    VlCallRec r = Rec(id, p.get(), kParser);
    r.DataSourceID = 7;
    r.ClientID = client;
    std::snprintf(r.ClientName, sizeof r.ClientName, "10.0.0.%u:4000", client);
    return r;
  }
  void Send(std::string_view bytes) {
    Params p;
    VlCallRec r = Record(p);
    r.DataKind = VL_DATAKIND_BYTES;
    r.Data = const_cast<char*>(bytes.data());
    r.DataSize = static_cast<int32_t>(bytes.size());
    CheckResult(ProcessData(&r), r);
  }
  void Collect() {
    Params p;
    VlCallRec r = Record(p);
    auto posted = host.Posted();
    for (auto it = posted.rbegin(); it != posted.rend(); ++it)
      if (it->message == VL_WM_DATA_WAITING) {
        r.DataSourceID = static_cast<uint32_t>(it->lParam);
        break;
      }
    host.ClearMessages();
    CheckResult(GetData(&r), r);
  }
  void Step(uint32_t ms) {
    clock.Advance(ms);
    platform::Timers().FireDue();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = fuzz::Fields(data, size, 3);
  static uint32_t next = 0x6000;
  const std::string ini = fuzz::Sandbox::Get().File("packets");
  {
    std::string text = "[Common]\r\n";
    text += f[0];
    std::FILE* out = std::fopen(ini.c_str(), "wb");
    fuzz::Require(out != nullptr, "the INI file opens");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  Session s(++next);
  {
    Params p;
    p.Text("RegistryPath", "Software\\Fuzz\\Vorlane")
        .Text("INI-FILE", ini)
        .Int("MessagesProcessorHandle", static_cast<int32_t>(s.host.handle()));
    fuzz::Require(s.Command(p, "LOAD") == 0, "LOAD");
  }
  {
    Params p;
    p.Text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1").Int("RESULT", 1);
    fuzz::Require(s.Command(p, "SET-STATE", kParser | kQuery) == 0, "SET-STATE");
  }
  {
    Params p;
    p.Null("RESULT");
    fuzz::Require(s.Command(p, "ITEMS") == 0, "ITEMS");
  }
  fuzz::ByteReader ops(f[1]);
  std::string_view stream = f[2];
  while (!ops.Empty()) {
    uint8_t b = ops.Byte();
    uint32_t n = b / 8;
    switch (b % 8) {
      case 5: s.client = n % 3; break;
      case 6: s.Step(40 * n); break;
      case 7: s.Collect(); break;
      default: {
        std::string_view chunk = stream.substr(0, 1 + n);
        stream.remove_prefix(chunk.size());
        s.Send(chunk);
      }
    }
  }
  while (!stream.empty()) {
    std::string_view chunk = stream.substr(0, 61);
    stream.remove_prefix(chunk.size());
    s.Send(chunk);
  }
  // Let timeout-mode packets complete and idle clients go, then collect.
  for (int i = 0; i < 4; ++i) {
    s.Step(30000);
    s.Collect();
  }
  Params p;
  p.Text("INI-FILE", ini);
  fuzz::Require(s.Command(p, "UNLOAD") == 0, "UNLOAD");
  return 0;
}
