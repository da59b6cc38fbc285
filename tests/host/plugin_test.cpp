// The host's driving of a module through its exports: which libraries it
// refuses and why, the protocol of a session with the real module, what
// the module reports back (items, rows, output text, log lines), and the
// send functions the host exports for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "io/host_io.h"
#include "module_fixture.h"
#include "client/plugin.h"
#include "client/send_router.h"
#include "test_paths.h"

namespace vlhost {
namespace {

// Turns a refused load into its message and checks the exit code on the way. A module that loads
// gives an empty string, in which the callers' searches find nothing, so an unexpected success
// fails their tests.
std::string LoadError(const std::string& path) {
  try {
    PluginModule::Load(path);
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), kExitModule) << e.what();
    return e.what();
  }
  return "";
}

TEST(HostModuleLoad, RefusesWhatIsNoPlugIn) {
  EXPECT_NE(LoadError(hosttest::ProgramDir() + "no-such-module.dll").find("module not found"), std::string::npos);
  std::string text = hosttest::ProgramDir() + "host_test_not_a_library.dll";
  std::ofstream(text) << "this is text, not a library\n";
  // The second LoadError call runs only when the check fails, because googletest evaluates the
  // streamed message just then.
  EXPECT_NE(LoadError(text).find("cannot load module " + text), std::string::npos) << LoadError(text);
  std::remove(text.c_str());
  std::string none = hosttest::Library("host_fixture_not_plugin");
  EXPECT_NE(LoadError(none).find("is not a plug-in module"), std::string::npos) << LoadError(none);
  std::string partial = hosttest::Library("host_fixture_partial_plugin");
  EXPECT_NE(LoadError(partial).find("missing export GetCustomCommands"), std::string::npos) << LoadError(partial);
  // Both refusals must fit on one line of output, so a line break inside the reason counts as an
  // error.
  for (const std::string& p : {none, partial}) EXPECT_EQ(LoadError(p).find('\n'), std::string::npos);
}

TEST(HostModuleTexts, ItemsLogLinesAndPackets) {
  // Four lines give three items: the one without a "|" is dropped. The last has only two parts and
  // no line end, and is still accepted with an empty type.
  std::vector<PublishedItem> items =
      ParseItemsText("Full data packet|FULL_DATA_PACKET|String|\r\nTemperature (TEMP)|TEMP|Float|0\r\nbad line\r\nx|Y");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].caption, "Temperature (TEMP)");
  EXPECT_EQ(items[1].name, "TEMP");
  EXPECT_EQ(items[1].typeName, "Float");
  EXPECT_EQ(items[1].extra, "0");
  EXPECT_EQ(items[2].name, "Y");
  EXPECT_EQ(items[2].typeName, "");

  struct Case {
    std::string line;
    int level;
    bool flagged;
    const char* text;
  };
  // The first byte carries the level plus one in its low bits and a flag in its top bit: 0x83 is
  // flagged with 3 - 1 = 2. Text without such a byte gets level -1 and keeps its first character.
  const Case cases[] = {{"\x01Vorlane. bad", 0, false, "Vorlane. bad"},
                        {"\x02warn", 1, false, "warn"},
                        {"\x83note", 2, true, "note"},
                        {"plain", -1, false, "plain"},
                        {"\x03\xE9t\xE9", 2, false, "\xC3\xA9t\xC3\xA9"}};  // ANSI text comes out as UTF-8
  for (const Case& c : cases) {
    LogLine l = ParseLogLine(c.line);
    EXPECT_EQ(l.level, c.level) << c.line;
    EXPECT_EQ(l.flagged, c.flagged) << c.line;
    EXPECT_EQ(l.text, c.text) << c.line;
  }
  std::vector<LogLine> lines = ParseLogText("\x01one\r\n\x02two\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(FormatLogLine(lines[0]), "[error] one");
  EXPECT_EQ(FormatLogLine(lines[1]), "[warning] two");
  // A device's bytes quoted in a message: a title set through the log.
  EXPECT_EQ(FormatLogLine(ParseLogLine("\x01" "bad value '\x1b]0;pwned\x07'")), "[error] bad value '\\x1B]0;pwned\\x07'");

  // The separator ends a packet rather than standing between two: one at the end adds no empty
  // packet, while one at the start closes an empty first packet.
  EXPECT_EQ(SplitPackets("a<{[::]}>b c<{[::]}>"), (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(SplitPackets("<{[::]}>tail"), (std::vector<std::string>{"", "tail"}));
  // Counting and splitting must agree on the edge cases too: empty text, two separators in a row,
  // and a separator cut short, as in the last entry.
  for (const char* text : {"", "a<{[::]}>b c<{[::]}>", "<{[::]}>tail", "x", "<{[::]}><{[::]}>", "a<{[::]}"})
    EXPECT_EQ(CountPackets(text), SplitPackets(text).size()) << text;
  // Semicolons divide fields and CR LF divides records, so neither may survive inside a name:
  // "a;b\r\nc" becomes "a,b  c", with one space each for CR and LF. The last record has no line
  // end.
  EXPECT_EQ(DataSourcesText({{1, "COM1", "Serial COM1:9600,8N1"}, {2, "a;b\r\nc", "x"}}),
            "1;COM1;Serial COM1:9600,8N1\r\n2;a,b  c;x");
}

TEST(HostModuleSession, TheModuleIntroducesItself) {
  Session s(hosttest::TheModule(), hosttest::NextInstanceId(), 77);
  ModuleInfo info = s.Info();
  // Only the low 16 bits are compared; the upper half may hold anything.
  EXPECT_EQ(info.interfaceVersion & 0xFFFF, 4);
  EXPECT_EQ(info.moduleType, 3);
  EXPECT_EQ(info.description, "Vorlane");
  EXPECT_FLOAT_EQ(info.minVersion, 4.0f);
  EXPECT_TRUE(info.multiThread);
}

// A loaded session on the weather example, with the message window of a
// host: on Windows the module's log lines arrive on it, elsewhere they wait
// for GetLogEx.
class WeatherSession : public ::testing::Test {
 protected:
  void SetUp() override {
    io::MessageSink sink;
    sink.copyData = [this](std::uintptr_t, std::uintptr_t kind, std::string bytes) {
      // Messages of kind 2 get a line end here, so that delivered_ can be joined with the text
      // from TakeLog and split by the same parser. Other kinds are appended as they come.
      if (kind == 2) delivered_ += bytes + "\r\n";
      else delivered_ += bytes;
    };
    loop_ = std::make_unique<io::MainLoop>(std::move(sink));
    session_ = std::make_unique<Session>(hosttest::TheModule(), hosttest::NextInstanceId(), 0x1234);
    LoadSettings settings;
    settings.iniFile = io::FullPath(hosttest::Source("examples/weather-station/weather.ini"));
    // The loop is created before the session so that its window handle can be part of the
    // settings, ready for anything the module reports while loading.
    settings.window = loop_->WindowHandle();
    session_->Load(settings);
    // The tests below rely on these numbers: source 1 is the file, source 2 is the TCP connection
    // with several clients, and other ids are unknown.
    session_->SetState({{1, "weather", "File weather.vcap"}, {2, "tcp", "TCP 127.0.0.1:1"}}, kHostRoles, true);
  }
  // The session goes first because it was given the window handle that belongs to the loop.
  void TearDown() override {
    session_.reset();
    loop_.reset();
  }
  // Every log line so far, delivered or queued.
  std::vector<LogLine> Log() {
    loop_->Wait(0);
    std::string all = delivered_ + session_->TakeLog();
    delivered_.clear();
    return ParseLogText(all);
  }
  // Null means the row has no such field, which differs from a field whose value is of kind Null.
  // The pointer refers to the row's own data, so it must not outlive the result that holds the
  // row.
  const Value* Find(RowView row, const std::string& name) {
    for (const Field& f : row)
      if (f.name == name) return &f.value;
    return nullptr;
  }

  std::unique_ptr<io::MainLoop> loop_;
  std::unique_ptr<Session> session_;
  std::string delivered_;
};

TEST_F(WeatherSession, PublishesTheExampleItemsAfterTheStandardOnes) {
  std::vector<PublishedItem> items = session_->Items();
  std::vector<std::string> names;
  for (const PublishedItem& it : items) names.push_back(it.name);
  if (std::find(names.begin(), names.end(), "TEMP") == names.end()) GTEST_SKIP() << "skipped: parsing not available";
  EXPECT_EQ(names, (std::vector<std::string>{"FULL_DATA_PACKET", "DATA_PACKET", "DATE_TIME_STAMP", "DATA_SOURCE_ID",
                                             "DATA_SOURCE_NAME", "DATA_SOURCE_FULL_NAME", "CLIENTID", "TEMP", "HUM",
                                             "PRESS", "WIND", "WDIR", "RAIN", "TIME"}));
  // Seven standard items come first, so index 7 is TEMP, the first from the example, and index 13
  // is TIME, the last.
  EXPECT_EQ(items[7].typeName, "Float");
  EXPECT_EQ(items[13].typeName, "DateTime");
  EXPECT_EQ(session_->EventsSupported(), "PORT-OPEN");
  EXPECT_EQ(session_->Event("PORT-OPEN", 1), 0);
}

TEST_F(WeatherSession, ARecordInPiecesIsOneRowWithItsText) {
  SKIP_WITHOUT_PARSING();
  // The cut falls inside a number: "W=3" and ".4" must join to 3.4. Nothing is complete before the
  // carriage return, so this call yields no row.
  DataResult first = session_->ProcessData(1, 0, "", "noiseT=21.53;H=40.1;P=1013.25;W=3");
  EXPECT_EQ(first.rc, 0);
  EXPECT_TRUE(first.rows.empty());
  // The "T=1" after the carriage return already belongs to the next record and must not produce a
  // second row.
  DataResult second = session_->ProcessData(1, 0, "", ".4;D=270;R=Yes;TS=17.05.2024 10:15:00\rT=1");
  ASSERT_EQ(second.rows.size(), 1u);
  RowView row = second.rows[0];
  EXPECT_EQ(FormatValue(*Find(row, "TEMP"), ItemType::Float), "21.53");
  EXPECT_EQ(FormatValue(*Find(row, "WDIR"), ItemType::Integer), "270");
  EXPECT_EQ(FormatValue(*Find(row, "RAIN"), ItemType::Boolean), "true");
  EXPECT_EQ(FormatValue(*Find(row, "TIME"), ItemType::DateTime), "2024-05-17T10:15:00");
  EXPECT_EQ(FormatValue(*Find(row, "DATA_SOURCE_NAME"), ItemType::String), "weather");
  EXPECT_EQ(Find(row, "CLIENTID"), nullptr) << "no client on this source";
  ASSERT_NE(Find(row, "DATE_TIME_STAMP"), nullptr);
  EXPECT_EQ(Find(row, "DATE_TIME_STAMP")->kind, Value::Kind::Date);
  // The packet text leaves out the leading noise, the opening "T=" and the closing carriage
  // return. The return code of the call is the length of this text.
  EXPECT_EQ(SplitPackets(second.text), (std::vector<std::string>{"21.53;H=40.1;P=1013.25;W=3.4;D=270;R=Yes;TS=17.05.2024 10:15:00"}));
  EXPECT_EQ(second.rc, static_cast<int32_t>(second.text.size()));
  // Sign mode: nothing waits for a data request, and a row is given once.
  DataResult again = session_->GetData(1, 0);
  EXPECT_TRUE(again.rows.empty());
}

// A host whose sources ended asks how much the module still holds
// unfinished; asking drops nothing, and a complete packet leaves nothing.
TEST_F(WeatherSession, PendingBytesAreTheUnfinishedPacketAndStayThere) {
  SKIP_WITHOUT_PARSING();
  EXPECT_EQ(session_->PendingBytes(1, 0), 0);
  session_->ProcessData(1, 0, "", "T=21.53;H=40.1;P=1013.25;W=3");
  const int32_t pending = session_->PendingBytes(1, 0);
  EXPECT_GT(pending, 0);
  // Asking twice must give the same number; a query that consumed the bytes would return 0 here
  // and lose the start of the record.
  EXPECT_EQ(session_->PendingBytes(1, 0), pending);
  EXPECT_EQ(session_->PendingBytes(1, 5), 0) << "another client holds nothing";
  EXPECT_EQ(session_->ProcessData(1, 0, "", ".4;D=270;R=Yes;TS=17.05.2024 10:15:00\r").rows.size(), 1u);
  EXPECT_EQ(session_->PendingBytes(1, 0), 0);
  session_->ProcessData(1, 0, "", "T=1;H=2");
  const int32_t held = session_->PendingBytes(1, 0);
  EXPECT_GT(held, 0);
  // DropPartial returns how many bytes it discarded, which must match the count reported just
  // before, and leaves the buffer empty.
  EXPECT_EQ(session_->DropPartial(1, 0), held) << "the same bytes";
  EXPECT_EQ(session_->PendingBytes(1, 0), 0);
}

TEST_F(WeatherSession, ClientsOfOneSourceAreKeptApart) {
  SKIP_WITHOUT_PARSING();
  // Both records stop before the seconds, and their endings arrive in turn below. With one buffer
  // for the whole source, the first ":00\r" would complete a mixture of the two.
  session_->ProcessData(2, 1, "10.0.0.1:4001", "T=1;H=1;P=1;W=1;D=1;R=No;TS=17.05.2024 10:15");
  session_->ProcessData(2, 2, "10.0.0.2:4001", "T=2;H=2;P=2;W=2;D=2;R=No;TS=17.05.2024 10:16");
  DataResult a = session_->ProcessData(2, 1, "10.0.0.1:4001", ":00\r");
  DataResult b = session_->ProcessData(2, 2, "10.0.0.2:4001", ":00\r");
  ASSERT_EQ(a.rows.size(), 1u);
  ASSERT_EQ(b.rows.size(), 1u);
  EXPECT_EQ(FormatValue(*Find(a.rows[0], "TEMP"), ItemType::Float), "1");
  EXPECT_EQ(FormatValue(*Find(b.rows[0], "TEMP"), ItemType::Float), "2");
  EXPECT_EQ(FormatValue(*Find(b.rows[0], "CLIENTID"), ItemType::Integer), "2");
  EXPECT_EQ(FormatValue(*Find(b.rows[0], "DATA_SOURCE_NAME"), ItemType::String), "10.0.0.2");
}

TEST_F(WeatherSession, AValueThatCannotBeReadIsLoggedAsAnError) {
  SKIP_WITHOUT_PARSING();
  Log();  // whatever LOAD said
  DataResult r = session_->ProcessData(1, 0, "", "T=warm;H=1;P=1;W=1;D=1;R=No;TS=17.05.2024 10:15:00\r");
  // One unreadable value does not cost the record: the row still arrives, with Null in that field.
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(Find(r.rows[0], "TEMP")->kind, Value::Kind::Null);
  std::vector<LogLine> lines = Log();
  ASSERT_FALSE(lines.empty()) << "the failed conversion is reported";
  EXPECT_EQ(lines[0].level, 0);
  EXPECT_NE(lines[0].text.find("warm"), std::string::npos) << lines[0].text;
  EXPECT_TRUE(Log().empty()) << "a line is delivered once";
}

TEST_F(WeatherSession, AnUnknownDataSourceIsRefused) {
  SKIP_WITHOUT_PARSING();
  // SetUp announced only sources 1 and 2, so 9 gives -1.
  EXPECT_EQ(session_->ProcessData(9, 0, "", "T=1\r").rc, -1);
}

// What a router received.
class RecordingRouter : public SendRouter {
 public:
  int32_t Send(uint32_t hostTag, uint32_t dataSourceId, std::string_view bytes) override {
    calls.push_back({hostTag, dataSourceId, std::string(bytes)});
    return result;
  }
  struct Call {
    uint32_t tag, source;
    std::string bytes;
  };
  std::vector<Call> calls;
  int32_t result = 0;
};

// Looks a function up among the running program's own exports; null means it is not exported. The
// pointer is copied bytewise because a direct cast between object and function pointers is not
// portable C++.
template <typename F>
F ExportedByThisProgram(const char* name) {
  void* p;
#ifdef _WIN32
  FARPROC f = GetProcAddress(GetModuleHandleW(nullptr), name);
  static_assert(sizeof p == sizeof f);
  std::memcpy(&p, &f, sizeof p);
#else
  p = dlsym(reinterpret_cast<void*>(io::ProgramHandle()), name);
#endif
  F out = nullptr;
  std::memcpy(&out, &p, sizeof out);
  return out;
}

TEST(HostSendFunctions, ExportedUnderTheirNamesAndRouted) {
  // The module finds them exactly like this, on the handle passed as "HANDLE".
  auto sendData = ExportedByThisProgram<VlSendDataFn>("fSendData");
  auto sendByte = ExportedByThisProgram<VlSendByteFn>("fSendByte");
  auto sendString = ExportedByThisProgram<VlSendStringFn>("fSendString");
  ASSERT_TRUE(sendData && sendByte && sendString);
  EXPECT_EQ(sendData(1, 2, 0, "abc", 3), -1) << "no router: nothing sent";
  RecordingRouter router;
  router.result = 3;
  SetSendRouter(&router);
  // The length argument counts, not the terminator: all three bytes must arrive, including the
  // zero in the middle.
  EXPECT_EQ(sendData(0x11, 2, 0, "a\0c", 3), 3);
  // Only the low byte of 0x1FF is sent, which is 0xFF. The router answers 3, yet the result is 1,
  // so any success is reported as one byte; sendString below passes the 3 through.
  EXPECT_EQ(sendByte(0x11, 5, 0, 0x1FF), 1) << "one byte sent";
  EXPECT_EQ(sendString(0x11, 0, 0, "hi"), 3);
  // A null pointer with a length and a negative length are both refused before the router is
  // asked, so neither appears among the recorded calls.
  EXPECT_EQ(sendData(0x11, 2, 0, nullptr, 5), -1);
  EXPECT_EQ(sendData(0x11, 2, 0, "x", -1), -1);
  router.result = -1;
  EXPECT_EQ(sendByte(0x11, 5, 0, 'x'), -1) << "a failure stays a failure";
  // The router is a local object, so the global registration must be cleared before the test
  // returns, or it would point to a dead object.
  SetSendRouter(nullptr);
  // Four calls got through: sendData, sendByte, sendString and the sendByte that failed.
  ASSERT_EQ(router.calls.size(), 4u);
  EXPECT_EQ(router.calls[0].tag, 0x11u);
  EXPECT_EQ(router.calls[0].source, 2u);
  EXPECT_EQ(router.calls[0].bytes, std::string("a\0c", 3));
  EXPECT_EQ(router.calls[1].bytes, "\xFF");
  EXPECT_EQ(router.calls[2].source, 0u);
  EXPECT_EQ(router.calls[2].bytes, "hi");
}

}  // namespace
}  // namespace vlhost
