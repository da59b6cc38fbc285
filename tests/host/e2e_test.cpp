// vorlane-host and the device simulator end to end, over real I/O: a
// loopback TCP port and a pseudo-terminal opened as a serial port, the
// native host and the win32 host under Wine.  Every record the device sends
// must come back as exactly one row with its values, whatever the split
// points, and garbage between records must cost no record.
//
// The Wine runs need VORLANE_HOST_WINE=1 and a Wine prefix in WINEPREFIX
// (the test command sets both); the win32 build is found in
// VORLANE_WIN32_DIR, by default build/win32 of the source tree.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "sources/capture.h"
#include "output/csv.h"
#include "broker.h"
#include "db_test_support.h"
#include "device.h"
#include "io/host_io.h"
#include "module_fixture.h"
#include "pg_cluster.h"
#include "process.h"
#include "records.h"
#include "test_paths.h"

namespace vlhost {
namespace {

using hosttest::ProcessResult;
using hosttest::Broker;

// How one host is started: the native program, or the win32 one under Wine.
struct HostKind {
  const char* name;
  bool wine;
};

std::string Win32Dir() {
  const char* dir = std::getenv("VORLANE_WIN32_DIR");
  return dir && *dir ? dir : hosttest::Source("build/win32");
}

bool WineWanted() {
  const char* v = std::getenv("VORLANE_HOST_WINE");
  return v && std::string(v) == "1";
}

// A Unix path as the Wine host reads it: drive Z: is the Unix root.
std::string WinePath(const std::string& unix) {
  std::string p = "Z:" + unix;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

class EndToEnd : public ::testing::TestWithParam<HostKind> {
 protected:
  void SetUp() override {
    if (GetParam().wine) {
      if (!WineWanted()) GTEST_SKIP() << "skipped: Wine runs not asked for (VORLANE_HOST_WINE=1)";
      ASSERT_TRUE(io::IsRegularFile(Win32Dir() + "/vorlane-host.exe")) << "no win32 host in " << Win32Dir();
      const char* prefix = std::getenv("WINEPREFIX");
      ASSERT_TRUE(prefix && *prefix) << "WINEPREFIX names no Wine prefix";
      prefix_ = prefix;
    }
    SKIP_WITHOUT_PARSING();
  }

  std::string Path(const std::string& p) const { return GetParam().wine ? WinePath(p) : p; }
  std::string Example(const std::string& relative) const { return Path(hosttest::Source("examples/" + relative)); }

  // redirect: a shell redirection of the host's output ("> /dev/full",
  // "| head -2"); the result is then the host's exit status still.
  ProcessResult Host(std::vector<std::string> args, uint32_t timeoutMs = 60000, const std::string& redirect = {},
                     const std::function<void(int)>& started = {}) {
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> env;
    if (GetParam().wine) {
      argv = {"wine", Win32Dir() + "/vorlane-host.exe"};
      env = {{"WINEDEBUG", "-all"}};
    } else {
      argv = {hosttest::Program("vorlane-host")};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    // These runs end when their device hangs up, unless a test asks otherwise.
    if (std::find(args.begin(), args.end(), "--reconnect") == args.end()) argv.push_back("--no-reconnect");
    if (!redirect.empty())
      argv.insert(argv.begin(), {"bash", "-c", "\"$@\" " + redirect + "; exit ${PIPESTATUS[0]}", "bash"});
    ProcessResult r = hosttest::RunProcess(argv, env, timeoutMs, {}, started);
    // Wine writes line ends of its own into what passes through it.
    for (std::string* s : {&r.out, &r.err}) std::erase(*s, '\r');
    return r;
  }

  // A serial port name for a pseudo-terminal: the Wine host opens it as a
  // COM port linked into the prefix's dosdevices.
  struct SerialName {
    std::string link;  // for the device to create
    std::string port;  // for --serial
  };
  SerialName Serial() const {
    if (!GetParam().wine) return {"", ""};
    int n = 100 + getpid() % 100;  // clear of real ports and of parallel runs
    return {prefix_ + "/dosdevices/com" + std::to_string(n), "COM" + std::to_string(n)};
  }

  // The device runs on its own thread for the length of one host run.
  ProcessResult WithDevice(vlsim::Endpoint& line, const std::vector<vlsim::Record>& records,
                           const vlsim::DeviceOptions& o, const std::vector<std::string>& hostArgs,
                           vlsim::DeviceReport* report = nullptr) {
    std::vector<std::string> bytes;
    for (const vlsim::Record& r : records) bytes.push_back(r.bytes);
    std::atomic<bool> stop{false};
    vlsim::DeviceReport rep;
    std::thread device([&] { rep = vlsim::RunDevice(line, bytes, o, stop); });
    ProcessResult r = Host(hostArgs);
    stop = true;
    device.join();
    EXPECT_TRUE(rep.hostCame) << "the host never came to the device";
    if (report) *report = rep;
    return r;
  }

  std::string prefix_;
};

// The CSV output holds exactly the rows of the records that carry values,
// in their order, with their values.
::testing::AssertionResult RowsMatch(const std::string& csv, const std::vector<vlsim::Record>& records) {
  std::vector<std::vector<std::string>> rows = ParseCsv(csv);
  std::vector<const vlsim::Record*> expected;
  for (const vlsim::Record& r : records)
    if (!r.values.empty()) expected.push_back(&r);
  if (expected.empty()) return ::testing::AssertionFailure() << "no record carries values";
  if (rows.empty()) return ::testing::AssertionFailure() << "no header in the output";
  const std::vector<std::string>& header = rows[0];
  if (rows.size() - 1 != expected.size())
    return ::testing::AssertionFailure() << rows.size() - 1 << " rows for " << expected.size() << " records:\n" << csv;
  for (std::size_t i = 0; i < expected.size(); ++i)
    for (const auto& [column, value] : expected[i]->values) {
      auto at = std::find(header.begin(), header.end(), column);
      if (at == header.end()) return ::testing::AssertionFailure() << "no column " << column;
      const std::string& got = rows[i + 1][static_cast<std::size_t>(at - header.begin())];
      if (got != value)
        return ::testing::AssertionFailure() << "row " << i + 1 << ", " << column << ": expected '" << value << "', got '"
                                             << got << "' (record " << vlhost::EncodeByteCodes(expected[i]->bytes) << ")";
    }
  return ::testing::AssertionSuccess();
}

// The rows of a run stopped early: the first rows of the records, each with
// its values, and no row that is not one of them.
::testing::AssertionResult RowsArePrefix(const std::string& csv, const std::vector<vlsim::Record>& records) {
  std::vector<std::vector<std::string>> rows = ParseCsv(csv);
  if (rows.size() < 2) return ::testing::AssertionFailure() << "no rows:\n" << csv;
  std::vector<vlsim::Record> prefix(records.begin(),
                                    records.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size() - 1, records.size())));
  if (rows.size() - 1 > records.size()) return ::testing::AssertionFailure() << "more rows than records";
  return RowsMatch(csv, prefix);
}

std::string Columns(const std::vector<vlsim::Record>& records) {
  std::string out;
  for (const vlsim::Record& r : records) {
    if (r.values.empty()) continue;
    for (const auto& [column, value] : r.values) out += (out.empty() ? "" : ",") + column;
    break;
  }
  return out;
}

TEST_P(EndToEnd, WeatherOverTcpWhateverTheSplitsAndTheGarbage) {
  struct Case {
    vlsim::StreamOptions::Split split;
    std::size_t every;
    uint32_t interval, gap;
    double garbage;
    uint64_t seed;
  };
  // One run of bytes cut anywhere; records apart, cut at random or byte by
  // byte with pauses inside them.
  const Case cases[] = {{vlsim::StreamOptions::Split::Random, 0, 0, 0, 0.4, 11},
                        {vlsim::StreamOptions::Split::Random, 0, 8, 1, 0.4, 12},
                        {vlsim::StreamOptions::Split::Bytes, 0, 10, 0, 0.2, 13},
                        {vlsim::StreamOptions::Split::Every, 1000, 0, 0, 0.5, 14}};
  for (const Case& c : cases) {
    // Under Wine two of them: each Wine start costs more than the stream.
    if (GetParam().wine && (c.seed == 12 || c.seed == 14)) continue;
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    std::vector<vlsim::Record> records = vlsim::WeatherRecords(30, c.seed);
    vlsim::DeviceOptions o;
    o.stream.split = c.split;
    o.stream.every = c.every;
    o.stream.intervalMs = c.interval;
    o.stream.gapMs = c.gap;
    o.stream.garbage = c.garbage;
    o.stream.garbageBytes = vlsim::GarbageFor("weather");
    o.stream.seed = c.seed;
    vlsim::TcpEndpoint line;
    ProcessResult r = WithDevice(line, records, o,
                                 {"--ini", Example("weather-station/weather.ini"), "--tcp",
                                  "127.0.0.1:" + std::to_string(line.port()), "--format", "csv", "--columns",
                                  Columns(records) + ",CLIENTID,DATA_SOURCE_NAME", "--linger", "300"});
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(RowsMatch(r.out, records)) << r.err;
    // A TCP source is a client of its own, named by its address.
    EXPECT_NE(r.out.find(",1,127.0.0.1\n"), std::string::npos) << r.out;
  }
}

TEST_P(EndToEnd, ScaleOnASerialPortDropsGarbageAndMovingReadings) {
  std::vector<vlsim::Record> records = vlsim::ScaleRecords(30, 21, /*withUnstable=*/true);
  SerialName name = Serial();
  vlsim::PtyEndpoint line(name.link);
  vlsim::DeviceOptions o;
  o.stream.split = vlsim::StreamOptions::Split::Random;
  o.stream.intervalMs = 5;
  o.stream.garbage = 0.4;
  o.stream.garbageBytes = vlsim::GarbageFor("scale");
  o.stream.seed = 21;
  std::string port = GetParam().wine ? name.port : line.path();
  ProcessResult r = WithDevice(line, records, o,
                               {"--ini", Example("scale/scale.ini"), "--serial", port + ":19200,8N1", "--format", "csv",
                                "--columns", Columns(records), "--linger", "300"});
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(RowsMatch(r.out, records)) << r.err;
}

TEST_P(EndToEnd, BurstsInTimeoutModeComeBackThroughDataRequests) {
  std::vector<vlsim::Record> records = vlsim::BurstRecords(6, 31);
  vlsim::DeviceOptions o;
  // Each burst arrives in pieces 20 ms apart, well inside the 200 ms pause
  // that ends a packet; bursts are 350 ms apart.
  o.stream.split = vlsim::StreamOptions::Split::Every;
  o.stream.every = 5;
  o.stream.gapMs = 20;
  o.stream.intervalMs = 350;
  vlsim::TcpEndpoint line;
  ProcessResult r = WithDevice(line, records, o,
                               {"--ini", Example("vibration-sensor/vibration.ini"), "--tcp",
                                "127.0.0.1:" + std::to_string(line.port()), "--format", "csv", "--columns",
                                Columns(records), "--linger", "800"});
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(RowsMatch(r.out, records)) << r.err;
}

TEST_P(EndToEnd, ARecordedSessionReplaysToTheSameRows) {
  // Timeout mode: which bytes make a packet depends on the pauses, so the
  // replay gives the live rows only when the pauses were kept.
  std::vector<vlsim::Record> records = vlsim::BurstRecords(5, 37);
  vlsim::DeviceOptions o;
  o.stream.split = vlsim::StreamOptions::Split::Every;
  o.stream.every = 7;
  o.stream.gapMs = 20;
  o.stream.intervalMs = 350;
  std::string capture = hosttest::ProgramDir() + "host_test_recorded_" + GetParam().name + ".vcap";
  std::remove(capture.c_str());
  const std::vector<std::string> common = {"--ini", Example("vibration-sensor/vibration.ini"), "--format", "csv",
                                           "--columns", Columns(records), "--linger", "800"};
  vlsim::TcpEndpoint line;
  std::vector<std::string> live = common;
  live.insert(live.end(), {"--tcp", "127.0.0.1:" + std::to_string(line.port()), "--record", Path(capture)});
  ProcessResult r = WithDevice(line, records, o, live);
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(RowsMatch(r.out, records)) << r.err;

  std::vector<std::string> again = common;
  again.insert(again.end(), {"--file", Path(capture), "--replay"});
  ProcessResult replay = Host(again);
  ASSERT_FALSE(replay.timedOut) << replay.err;
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  EXPECT_EQ(replay.out, r.out);
  // Without its pauses the capture is one run of bytes: one packet, not
  // the device's bursts — the pauses are what was recorded.
  std::vector<std::string> flat = common;
  flat.insert(flat.end(), {"--file", Path(capture)});
  EXPECT_NE(Host(flat).out, r.out);
  std::remove(capture.c_str());
}

// A device that goes away mid-packet and comes back: the host opens it
// again, PORT-OPEN requests go out on each open, the half packet from
// before is dropped (so it completes no row with the bytes after), and
// every whole record gives its row once, in order.
class DeviceThatComesBack {
 public:
  // Two sessions of the device; between them, a pause with no device.
  DeviceThatComesBack(std::function<std::unique_ptr<vlsim::Endpoint>()> make, uint32_t awayMs)
      : make_(std::move(make)), awayMs_(awayMs) {}
  std::vector<vlsim::Record> first = vlsim::WeatherRecords(4, 71), second = vlsim::WeatherRecords(4, 72);
  std::vector<vlsim::DeviceReport> reports;

  void Run(const std::atomic<bool>& stop) {
    for (int session = 0; session < 2 && !stop; ++session) {
      std::vector<std::string> bytes;
      for (const vlsim::Record& r : session == 0 ? first : second) bytes.push_back(r.bytes);
      if (session == 0) bytes.push_back("T=99.9;H=1");  // the half packet the loss cuts off
      vlsim::DeviceOptions o;
      o.stream.intervalMs = 20;
      o.holdMs = 300;  // for the PORT-OPEN request to arrive
      std::unique_ptr<vlsim::Endpoint> line = make_();
      reports.push_back(vlsim::RunDevice(*line, bytes, o, stop));
      line.reset();
      if (session == 0) std::this_thread::sleep_for(std::chrono::milliseconds(awayMs_));
    }
  }
  std::vector<vlsim::Record> All() const {
    std::vector<vlsim::Record> all = first;
    all.insert(all.end(), second.begin(), second.end());
    return all;
  }

 private:
  std::function<std::unique_ptr<vlsim::Endpoint>()> make_;
  uint32_t awayMs_;
};

TEST_P(EndToEnd, ADeviceThatGoesAwayIsOpenedAgain) {
  std::string ini = hosttest::ProgramDir() + "host_e2e_reconnect_" + GetParam().name + ".ini";
  {
    std::ofstream f(ini, std::ios::binary);
    f << io::ReadWholeFile(hosttest::Source("examples/weather-station/weather.ini")) << "Requests=1|HELLO#0D|PORT-OPEN\n";
  }
  uint16_t port = 0;
  {
    vlsim::TcpEndpoint probe;  // a free port for both sessions
    port = probe.port();
  }
  SerialName name = Serial();
  std::string ptyLink = GetParam().wine ? name.link : hosttest::ProgramDir() + "host_e2e_tty_" + std::to_string(getpid());
  struct Case {
    const char* what;
    std::function<std::unique_ptr<vlsim::Endpoint>()> make;
    std::string source;  // the --tcp or --serial argument
  } cases[] = {
      {"a TCP server stopped and started again", [&] { return std::make_unique<vlsim::TcpEndpoint>(port); },
       "--tcp=127.0.0.1:" + std::to_string(port)},
      {"a pseudo-terminal closed and made again", [&] { return std::make_unique<vlsim::PtyEndpoint>(ptyLink); },
       "--serial=" + (GetParam().wine ? name.port : ptyLink) + ":9600,8N1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceThatComesBack device(c.make, 700);
    std::atomic<bool> stop{false};
    std::thread run([&] { device.Run(stop); });
    // The first session must be listening before the host connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<vlsim::Record> all = device.All();
    const std::string capture = hosttest::ProgramDir() + "host_e2e_reconnect_" + GetParam().name + ".vcap";
    ProcessResult r = Host({"--ini", Path(ini), c.source, "--reconnect", "--rows", std::to_string(all.size()),
                            "--timeout", "20", "--format", "csv", "--columns", Columns(all), "--linger", "0",
                            "--record", Path(capture)});
    stop = true;
    run.join();
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(RowsMatch(r.out, all)) << r.err;
    // The recording marks the outage: its replay drops the same half packet.
    ProcessResult replay = Host({"--ini", Path(ini), "--file", Path(capture), "--replay", "--format", "csv", "--columns",
                                 Columns(all), "--linger", "0"});
    std::remove(capture.c_str());
    EXPECT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(replay.out, r.out) << replay.err;
    // Once per outage, once per recovery.
    EXPECT_EQ(r.err.find("opening it again"), r.err.rfind("opening it again")) << r.err;
    EXPECT_NE(r.err.find("opening it again"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": open again"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 outage of the sources, 1 unfinished packet dropped"), std::string::npos) << r.err;
    ASSERT_EQ(device.reports.size(), 2u);
    for (const vlsim::DeviceReport& rep : device.reports)
      EXPECT_NE(rep.received.find("HELLO\r"), std::string::npos) << "PORT-OPEN request on each open: " << EncodeByteCodes(rep.received);
  }
  std::remove(ini.c_str());
}


TEST_P(EndToEnd, RowsReachAnMqttBrokerOnceAndInOrderAcrossARestart) {
  if (!io::IsRegularFile("/usr/sbin/mosquitto") && !io::IsRegularFile("/usr/bin/mosquitto"))
    GTEST_SKIP() << "skipped: no mosquitto (scripts/deps.sh installs it)";
  // 20 records 40 ms apart: a run of 0.8 s.
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(20, 81);
  std::vector<CaptureChunk> pieces;
  for (const vlsim::Record& r : records) pieces.push_back({40, r.bytes});
  std::string capture = hosttest::ProgramDir() + "host_e2e_mqtt_" + GetParam().name + ".vcap";
  std::ofstream(capture, std::ios::binary) << vorlane::capture::Write(pieces);
  struct Case {
    const char* what;
    uint32_t downAtMs, upAtMs;  // 0: the broker stays
    std::size_t queue;
  } cases[] = {
      {"broker up throughout", 0, 0, 10000},
      // The host tries again 0.5 s after the loss: the broker is back.
      {"broker stopped mid-run and started again", 250, 700, 10000},
      // A file waits for room in a queue of 4 while the broker is away.
      {"broker away longer than the queue holds", 150, 1000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hosttest::Broker broker;
    broker.Subscribe("wx/#");
    std::thread outage;
    if (c.downAtMs)
      outage = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.downAtMs));
        broker.Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.upAtMs - c.downAtMs));
        broker.Start();
      });
    ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", Path(capture), "--replay", "--format",
                            "jsonl", "--no-standard", "--linger", "0", "--mqtt", broker.Url("wx"), "--mqtt-queue",
                            std::to_string(c.queue), "--mqtt-wait", "10"});
    if (outage.joinable()) outage.join();
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> printed;
    std::size_t start = 0;
    for (std::size_t eol; (eol = r.out.find('\n', start)) != std::string::npos; start = eol + 1)
      printed.push_back("wx/" + std::filesystem::path(capture).filename().string() + " " + r.out.substr(start, eol - start));
    ASSERT_EQ(printed.size(), records.size()) << r.err;
    // A file's rows wait for room in the queue: every row arrives once, in
    // order, whatever the queue holds.
    std::vector<std::string> got = broker.Collect("wx/#", printed.size());
    EXPECT_EQ(got, printed) << r.err;
    EXPECT_NE(r.err.find("MQTT: " + std::to_string(records.size()) + " rows acknowledged"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" dropped"), std::string::npos) << r.err;
    if (c.downAtMs) {
      EXPECT_EQ(r.err.find("MQTT: lost"), r.err.rfind("MQTT: lost")) << "one line per outage:\n" << r.err;
      EXPECT_NE(r.err.find("MQTT: connected to 127.0.0.1 again"), std::string::npos) << r.err;
    }
  }
  std::remove(capture.c_str());
}

// Rows that never reach the broker end the run with status 7 and say how
// many: a broker that is not there, a host that does not resolve, a live
// source faster than a small queue.  A fast file with a healthy broker
// waits for room instead and loses nothing.
TEST_P(EndToEnd, MqttRowsThatMissTheBrokerEndTheRunWithTheirStatus) {
  if (!io::IsRegularFile("/usr/sbin/mosquitto") && !io::IsRegularFile("/usr/bin/mosquitto"))
    GTEST_SKIP() << "skipped: no mosquitto (scripts/deps.sh installs it)";
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(3000, 83);
  std::string capture = hosttest::ProgramDir() + "host_e2e_mqtt_fast_" + GetParam().name + ".vcap";
  {
    std::string bytes;
    for (const vlsim::Record& r : records) bytes += r.bytes;
    std::ofstream(capture, std::ios::binary) << bytes;
  }
  const std::vector<std::string> common = {"--ini", Example("weather-station/weather.ini"), "--format", "jsonl",
                                           "--no-standard", "--linger", "0"};
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), more.begin(), more.end());
    return Host(args, 60000);
  };
  {
    SCOPED_TRACE("a fast file, a healthy broker, a queue of 10");
    Broker broker;
    broker.Subscribe("fast/#");
    ProcessResult r = run({"--file", Path(capture), "--mqtt", broker.Url("fast"), "--mqtt-queue", "10", "--mqtt-wait", "20"});
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("MQTT: 3000 rows acknowledged by the broker\n"), std::string::npos) << r.err;
    EXPECT_EQ(broker.Collect("fast/#", records.size()).size(), records.size());
  }
  uint16_t nobody = 0;
  {
    vlsim::TcpEndpoint probe;  // a port nothing listens on once it is closed
    nobody = probe.port();
  }
  struct Case {
    const char* what;
    std::string url;
  } cases[] = {{"no broker on the port", "mqtt://127.0.0.1:" + std::to_string(nobody) + "/wx"},
               {"a host that does not resolve", "mqtt://no-such-host.invalid/wx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = run({"--file", Path(capture), "--rows", "5", "--mqtt", c.url, "--mqtt-wait", "0.3"});
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, 7) << r.err;
    EXPECT_NE(r.err.find("MQTT: 0 rows acknowledged by the broker, 5 not acknowledged when the run ended"),
              std::string::npos)
        << r.err;
  }
  {
    SCOPED_TRACE("a live source faster than the queue");
    std::vector<std::string> bytes;
    for (std::size_t i = 0; i < 200; ++i) bytes.push_back(records[i].bytes);
    vlsim::DeviceOptions o;
    vlsim::TcpEndpoint line;
    std::atomic<bool> stop{false};
    std::thread device([&] { vlsim::RunDevice(line, bytes, o, stop); });
    ProcessResult r = run({"--tcp", "127.0.0.1:" + std::to_string(line.port()), "--mqtt",
                           "mqtt://127.0.0.1:" + std::to_string(nobody) + "/wx", "--mqtt-queue", "5", "--mqtt-wait", "0.2"});
    stop = true;
    device.join();
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, 7) << r.err;
    EXPECT_NE(r.err.find("195 dropped (the queue of 5 rows was full), 5 not acknowledged"), std::string::npos) << r.err;
  }
  std::remove(capture.c_str());
}

// A source whose name MQTT would refuse still gets its rows to the broker,
// on a topic made valid; the other source's rows are not held up by it.
TEST_P(EndToEnd, RowsOfASourceWithAHostileNameReachTheBroker) {
  if (!io::IsRegularFile("/usr/sbin/mosquitto") && !io::IsRegularFile("/usr/bin/mosquitto"))
    GTEST_SKIP() << "skipped: no mosquitto (scripts/deps.sh installs it)";
  // Under Wine a file name is UTF-16: bytes that are no UTF-8 never reach it.
  if (GetParam().wine) GTEST_SKIP() << "skipped: names that are not UTF-8 are a POSIX matter";
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(20, 85);
  std::string bytes;
  for (const vlsim::Record& r : records) bytes += r.bytes;
  const std::string dir = hosttest::ProgramDir();
  const std::string hostile = dir + "wx\x1b[31m\xff\xfe-1.bin", plain = dir + "plain-1.bin";
  for (const std::string& f : {hostile, plain}) std::ofstream(f, std::ios::binary) << bytes;
  Broker broker;
  broker.Subscribe("hx/#");
  ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", hostile, "--file", plain, "--format",
                          "jsonl", "--no-standard", "--linger", "0", "--mqtt", broker.Url("hx"), "--mqtt-wait", "10"});
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("MQTT: 40 rows acknowledged by the broker\n"), std::string::npos) << r.err;
  std::vector<std::string> got = broker.Collect("hx/#", 40);
  ASSERT_EQ(got.size(), 40u);
  std::size_t fromHostile = 0;
  for (const std::string& g : got) fromHostile += g.rfind("hx/wx_[31m__-1.bin ", 0) == 0;
  EXPECT_EQ(fromHostile, 20u) << got.front();
  for (const std::string& f : {hostile, plain}) std::remove(f.c_str());
}

// While the broker is away the end of a run waits for it (--mqtt-wait); a
// further interrupt ends that wait at once, the rows it leaves counted.
TEST_P(EndToEnd, ASecondInterruptEndsTheWaitForTheBroker) {
  uint16_t nobody = 0;
  {
    vlsim::TcpEndpoint probe;
    nobody = probe.port();
  }
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(2000, 87);
  std::vector<std::string> bytes;
  for (const vlsim::Record& rec : records) bytes.push_back(rec.bytes);
  vlsim::DeviceOptions o;
  o.stream.intervalMs = 20;
  vlsim::TcpEndpoint line;
  std::atomic<bool> stop{false};
  std::thread device([&] { vlsim::RunDevice(line, bytes, o, stop); });
  std::thread interrupter;
  const int first = GetParam().wine ? 2500 : 600;
  ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--tcp", "127.0.0.1:" + std::to_string(line.port()),
                          "--format", "csv", "--mqtt", "mqtt://127.0.0.1:" + std::to_string(nobody) + "/wx",
                          "--mqtt-wait", "600"},
                         60000, {}, [&](int pid) {
                           interrupter = std::thread([pid, first] {
                             std::this_thread::sleep_for(std::chrono::milliseconds(first));
                             kill(pid, SIGINT);
                             std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                             kill(pid, SIGINT);
                           });
                         });
  interrupter.join();
  stop = true;
  device.join();
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_LT(r.elapsedMs, 30000u) << "the second interrupt did not end the wait";
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_NE(r.err.find("(interrupted)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" not acknowledged when the run ended"), std::string::npos) << r.err;
}

// A server that accepts and closes at once: opened again less and less
// often, and said once, not four lines a second.
TEST_P(EndToEnd, AServerThatClosesAtOnceIsReportedOnceAndTriedLessOften) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::thread server([&] {
    while (!stop) {
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      ++connections;
      ::close(conn);
    }
  });
  ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--tcp",
                          "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), "--reconnect", "--timeout", "5"});
  stop = true;
  server.join();
  ::close(listener);
  ASSERT_FALSE(r.timedOut) << r.err;
  // Pauses of 0.5, 1, 2 s...: within 5 s at most five connections (every
  // 0.5 s it would be ten); lost, open again, then the one line for the repeats.
  EXPECT_LE(connections.load(), 5) << r.err;
  EXPECT_GE(connections.load(), 3) << r.err;
  const std::string name = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + ": ";
  std::size_t lines = 0;
  for (std::size_t at = r.err.find(name); at != std::string::npos; at = r.err.find(name, at + 1)) ++lines;
  EXPECT_EQ(lines, 3u) << r.err;
  EXPECT_NE(r.err.find("again before it gave any data"), std::string::npos) << r.err;
}

TEST_P(EndToEnd, TheDemoPrintsTheWeatherRowsAsATable) {
  // What scripts/demo runs.
  ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", Example("weather-station/weather.vcap"),
                          "--format", "table", "--no-standard", "--expect", Example("weather-station/expected.csv"),
                          "--linger", "0"});
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("TEMP    HUM   PRESS    WIND  WDIR  RAIN   TIME\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n -22.3  94.3   987.95  24.9    93  true   2024-05-17T10:15:00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n-15.91  45.4   961.89  10.5   195  false  2024-05-17T10:26:00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("the rows match"), std::string::npos) << r.err;
}

// Streams as real devices send them: NMEA sentences among binary packets
// with a "$" inside, damaged and cut sentences; Modbus ASCII frames with
// a wrong LRC and noise.  The restart at a start sign, the checksums and the
// length bounds leave exactly the clean packets' rows, and nothing is logged.
TEST_P(EndToEnd, RealDeviceStreamsGiveTheRowsOfTheirCleanPackets) {
  for (const char* example : {"nmea-gps/nmea", "modbus-ascii/modbus"}) {
    SCOPED_TRACE(example);
    const std::string dir = std::string(example).substr(0, std::string(example).find('/'));
    ProcessResult r = Host({"--ini", Example(std::string(example) + ".ini"), "--file",
                            Example(std::string(example) + ".vcap"), "--format", "csv", "--no-standard", "--expect",
                            Example(dir + "/expected.csv"), "--linger", "0"});
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("the rows match"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  }
}

TEST_P(EndToEnd, BadInputEndsWithOneMessageAndNeverHangs) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* mentions;
  };
  const std::string notPlugin =
      GetParam().wine ? WinePath(Win32Dir() + "/host_fixture_not_plugin.dll") : hosttest::Library("host_fixture_not_plugin");
  std::vector<Case> cases = {
      {{"--serial", GetParam().wine ? "COM250" : "/dev/ttyNOSUCH9"}, kExitSource, "cannot open serial port"},
      {{"--module", notPlugin, "--file", Example("scale/scale.vcap")}, kExitModule, "is not a plug-in module"},
  };
  // The rest is the same code on both; host_tests.exe checks it in-process under Wine.
  if (!GetParam().wine)
    cases.insert(cases.end(),
                 {{{"--file", Path(hosttest::ProgramDir() + "no-such.vcap")}, kExitSource, "cannot open"},
                  {{"--ini", Example("scale/expected.csv"), "--file", Example("scale/scale.vcap")}, kExitUsage,
                   "expected KEY=VALUE"},
                  {{"--chunk", "5"}, kExitUsage, "--chunk must follow a --file"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ProcessResult r = Host(c.args, 30000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_P(EndToEnd, APolledDeviceAnswersEveryRequest) {
  std::string ini = hosttest::ProgramDir() + "host_e2e_poll.ini";
  {
    std::ofstream f(ini, std::ios::binary);
    f << io::ReadWholeFile(hosttest::Source("examples/weather-station/weather.ini"))
      << "Requests=1|?#0D|EVERY-200-0\n";
  }
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(4, 51);
  vlsim::DeviceOptions o;
  o.pollRequest = "?\r";
  o.waitHostMs = 2500;
  o.stream.split = vlsim::StreamOptions::Split::Random;
  vlsim::TcpEndpoint line;
  vlsim::DeviceReport report;
  ProcessResult r = WithDevice(line, records, o,
                               {"--ini", Path(ini), "--tcp", "127.0.0.1:" + std::to_string(line.port()), "--format",
                                "csv", "--columns", Columns(records), "--rows", "4", "--timeout", "3", "--linger", "0"},
                               &report);
  std::remove(ini.c_str());
  ASSERT_FALSE(r.timedOut) << r.err;
  if (report.received.empty()) GTEST_SKIP() << "skipped: the module sent no request (querying not available)";
  EXPECT_EQ(report.recordsSent, 4u) << "requests seen: " << EncodeByteCodes(report.received);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(RowsMatch(r.out, records)) << r.err;
}

// Rows that cannot be written end the run at once, with a message, exit
// status 5 and a summary that counts only the rows written.
TEST_P(EndToEnd, OutputThatCannotBeWrittenEndsTheRun) {
  const std::vector<std::string> file = {"--ini", Example("weather-station/weather.ini"), "--file",
                                         Example("weather-station/weather.vcap"), "--linger", "0"};
  for (const char* redirect : {"> /dev/full", ">&-"}) {
    SCOPED_TRACE(redirect);
    ProcessResult r = Host(file, 60000, redirect);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, kExitOutput) << r.err;
    EXPECT_NE(r.err.find("cannot write the rows"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" 0 rows"), std::string::npos) << r.err;
  }
  // A reader that goes away: the device would send for a minute.
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(3000, 91);
  vlsim::DeviceOptions o;
  o.stream.intervalMs = 20;
  o.waitHostMs = 20000;
  vlsim::TcpEndpoint line;
  std::atomic<bool> stop{false};
  std::vector<std::string> bytes;
  for (const vlsim::Record& rec : records) bytes.push_back(rec.bytes);
  std::thread device([&] { vlsim::RunDevice(line, bytes, o, stop); });
  ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--tcp", "127.0.0.1:" + std::to_string(line.port()),
                          "--format", "csv", "--columns", "TEMP"},
                         30000, "| head -3 >/dev/null");
  stop = true;
  device.join();
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, kExitOutput) << r.err;
  EXPECT_NE(r.err.find("cannot write the rows"), std::string::npos) << r.err;
}

// A TCP device that ends the connection: one line saying how, an orderly
// close (the end of the source) or a reset (a source error).
TEST_P(EndToEnd, HowATcpDeviceEndedTheConnectionIsSaid) {
  struct Case {
    bool reset;
    const char* line;
    int code;
  };
  for (const Case c : {Case{false, ": closed by the device\n", kExitOk}, Case{true, ": connection reset by the device\n", kExitSource}}) {
    SCOPED_TRACE(c.line);
    // Wine's sockets end the stream in order on a reset (recv gives 0), so
    // only Windows itself and the native host can tell the two apart.
    if (GetParam().wine && c.reset) continue;
    vlsim::TcpEndpoint line;
    std::atomic<bool> stop{false};
    std::thread device([&] {
      if (!line.WaitForHost(20000, stop)) return;
      line.Send("T=1.5;H=2;P=3;W=4;D=5;R=No;TS=17.05.2024 10:15:00\r");
      // Time for the host to read before the line goes.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (c.reset) line.Reset();
      else line.HangUp();
    });
    ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--tcp", "127.0.0.1:" + std::to_string(line.port()),
                            "--format", "csv", "--columns", "TEMP"},
                           30000);
    stop = true;
    device.join();
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_EQ(r.out, "TEMP\n1.5\n") << r.err;
    EXPECT_NE(r.err.find("127.0.0.1:" + std::to_string(line.port()) + c.line), std::string::npos) << r.err;
  }
}

// Ctrl+C and SIGTERM end a run that would go on: the rows so far are
// written, the module unloaded, the summary printed, and the exit status
// tells the shell how the run ended.
// --sqlite and --postgres store what the CSV of the same run shows.
TEST_P(EndToEnd, TheRowsStoredInSqliteAndPostgresEqualTheCsvOfTheSameRun) {
  hosttest::ScratchDir dir;
  const std::string columns = "TEMP,HUM,PRESS,WIND,WDIR,RAIN,TIME";
  const std::string table = std::string("e2e_weather_") + GetParam().name;
  std::vector<std::string> args = {"--ini", Example("weather-station/weather.ini"), "--file",
                                   Example("weather-station/weather.vcap"), "--format", "csv", "--columns", columns,
                                   "--sqlite", Path(dir / "rows.db")};
  hosttest::PgCluster* pg = hosttest::PgCluster::Get();
  if (pg) {
    pg->Exec("DROP TABLE IF EXISTS " + table);
    args.insert(args.end(), {"--postgres", pg->Url(table), "--postgres-password-file", Path(pg->passwordFile())});
  }
  ProcessResult r = Host(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto csv = hosttest::CsvRows(r.out, 5, "1", "0");
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(hosttest::SqliteQuery(dir / "rows.db", "SELECT " + columns + " FROM vorlane_rows ORDER BY row_id"), csv);
  EXPECT_NE(r.err.find("SQLite: " + std::to_string(csv.size()) + " rows stored in " + Path(dir / "rows.db")),
            std::string::npos)
      << r.err;
  if (!pg) GTEST_SKIP() << "PostgreSQL part skipped: no PostgreSQL 15 server could be started";
  // The server's own text forms: a Boolean is t / f, a time stamp shown as the CSV shows it.
  EXPECT_EQ(pg->Query("SELECT \"TEMP\", \"HUM\", \"PRESS\", \"WIND\", \"WDIR\", \"RAIN\", "
                      "to_char(\"TIME\", 'YYYY-MM-DD\"T\"HH24:MI:SS') FROM " + table + " ORDER BY row_id"),
            hosttest::CsvRows(r.out, 5, "t", "f"));
  EXPECT_NE(r.err.find("PostgreSQL: " + std::to_string(csv.size()) + " rows stored"), std::string::npos) << r.err;
}

TEST_P(EndToEnd, AnInterruptEndsTheRunWithItsStatus) {
  struct Case {
    int sig;
    int code;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    // Wine turns SIGINT into Ctrl+C but leaves SIGTERM's default action, so
    // no Windows program it runs ever sees that one.
    if (GetParam().wine && c.sig == SIGTERM) continue;
    SCOPED_TRACE(c.sig);
    std::vector<vlsim::Record> records = vlsim::WeatherRecords(2000, 61);
    std::vector<std::string> bytes;
    for (const vlsim::Record& rec : records) bytes.push_back(rec.bytes);
    vlsim::DeviceOptions o;
    o.stream.intervalMs = 20;
    vlsim::TcpEndpoint line;
    std::atomic<bool> stop{false};
    std::thread device([&] { vlsim::RunDevice(line, bytes, o, stop); });
    std::thread interrupter;
    ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--tcp", "127.0.0.1:" + std::to_string(line.port()),
                            "--format", "csv", "--columns", Columns(records)},
                           30000, {}, [&](int pid) {
                             interrupter = std::thread([pid, c, wine = GetParam().wine] {
                               std::this_thread::sleep_for(std::chrono::milliseconds(wine ? 2500 : 600));
                               kill(pid, c.sig);
                             });
                           });
    interrupter.join();
    stop = true;
    device.join();
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_TRUE(RowsArePrefix(r.out, records)) << r.err;
    EXPECT_NE(r.err.find("(interrupted)"), std::string::npos) << r.err;
  }
}

// A file fed in chunks of any size gives every row: chunks larger than the
// module's client buffer are not cut short, one-byte chunks all arrive.
TEST_P(EndToEnd, ChunksOfAnySizeLoseNothing) {
  struct Case {
    const char* chunk;
    std::size_t records;
  };
  const Case cases[] = {{"67108864", 10000}, {"1", 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("--chunk ") + c.chunk);
    std::vector<vlsim::Record> records = vlsim::WeatherRecords(c.records, 81);
    std::string file = hosttest::ProgramDir() + "host_e2e_chunks_" + GetParam().name + ".bin";
    {
      std::ofstream f(file, std::ios::binary);
      for (const vlsim::Record& r : records) f << r.bytes;
    }
    ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", Path(file), "--chunk", c.chunk,
                            "--format", "csv", "--columns", Columns(records), "--linger", "0"});
    std::remove(file.c_str());
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(RowsMatch(r.out, records)) << r.err.substr(0, 2000);
  }
}

// A device that sends as fast as loopback carries, far faster than the
// module parses: the host reads only as fast as it parses, so its memory
// stays flat, and its time limit ends the run on time however much waits.
TEST_P(EndToEnd, AFloodingDeviceIsHeldBackAndTheTimeLimitHolds) {
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(200, 71);
  std::string block;
  while (block.size() < (1u << 20))
    for (const vlsim::Record& r : records) block += r.bytes;
  // Bounded, so that a host that queues everything cannot take the machine.
  constexpr std::size_t kFloodBytes = 400u << 20;
  vlsim::TcpEndpoint line;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> sent{0};
  std::thread device([&] {
    if (!line.WaitForHost(30000, stop)) return;
    while (!stop && sent < kFloodBytes && line.Send(block)) sent += block.size();
    line.HangUp();
  });
  // The same host on a few rows: what it needs without the flood.
  ProcessResult base = Host({"--ini", Example("weather-station/weather.ini"), "--file",
                             Example("weather-station/weather.vcap"), "--linger", "0"});
  const double limitS = 2.0;
  ProcessResult r = Host({"--ini", Example("weather-station/weather.ini"), "--tcp",
                          "127.0.0.1:" + std::to_string(line.port()), "--format", "csv", "--columns", "TEMP",
                          "--timeout", "2", "--linger", "0"},
                         90000);
  stop = true;
  line.HangUp();
  device.join();
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::printf("[   INFO   ] %s host, flooded for %.1f s: %zu MiB sent, peak memory %llu MiB (%llu MiB without the flood), "
              "run took %llu ms\n",
              GetParam().name, limitS, sent.load() >> 20, static_cast<unsigned long long>(r.peakKb >> 10),
              static_cast<unsigned long long>(base.peakKb >> 10), static_cast<unsigned long long>(r.elapsedMs));
  EXPECT_LT(r.peakKb, base.peakKb + (64u << 10)) << "memory grows with what the device sends";
  EXPECT_LT(sent.load(), kFloodBytes) << "the host read everything the device sent";
  EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 100) << r.err;
  // The run ends within half a second of its limit; the rest is starting
  // and unloading (Wine takes longer to start).
  EXPECT_LT(r.elapsedMs, static_cast<uint64_t>(limitS * 1000) + (GetParam().wine ? 3000 : 1000)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Hosts, EndToEnd, ::testing::Values(HostKind{"native", false}, HostKind{"wine", true}),
                         [](const ::testing::TestParamInfo<HostKind>& i) { return std::string(i.param.name); });

// Standard input is a data source of the native host (the Wine one reads it
// too, but through Wine's own pipe handling; the file and port runs cover it).
TEST(EndToEndNative, StandardInputIsADataSource) {
  SKIP_WITHOUT_PARSING();
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(15, 41);
  std::string input;
  for (const vlsim::Record& r : records) input += r.bytes;
  ProcessResult r = hosttest::RunProcess({hosttest::Program("vorlane-host"), "--ini",
                                          hosttest::Source("examples/weather-station/weather.ini"), "--stdin", "--format",
                                          "csv", "--columns", Columns(records), "--linger", "0"},
                                         {}, 30000, input);
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(RowsMatch(r.out, records)) << r.err;
}

// A capture is read as it is fed: a large one takes no more memory than a
// small one (a 300 MB capture took 1.17 GB when read whole).
// Under AddressSanitizer freed memory is held back (256 MB by default)
// before it is used again, so a run's peak memory would be the sanitizer's;
// with a small quarantine it is the host's again.
std::vector<std::pair<std::string, std::string>> PeakMemoryEnv() {
#if defined(__SANITIZE_ADDRESS__)
  const char* own = std::getenv("ASAN_OPTIONS");
  std::string options = own ? own : "";
  return {{"ASAN_OPTIONS", options + (options.empty() ? "" : ":") + "quarantine_size_mb=4"}};
#else
  return {};
#endif
}

TEST(EndToEndNative, ALargeCaptureIsStreamedAtFlatMemory) {
  SKIP_WITHOUT_PARSING();
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(500, 101);
  std::vector<CaptureChunk> pieces;
  for (const vlsim::Record& r : records) pieces.push_back({0, r.bytes});
  std::string block = vorlane::capture::Write(pieces);
  block = block.substr(block.find('\n') + 1);  // the pieces without the first line
  std::string file = hosttest::ProgramDir() + "host_e2e_large.vcap";
  {
    std::ofstream f(file, std::ios::binary);
    f << vorlane::capture::kHeader << "\n";
    for (std::size_t n = 0; n < (20u << 20); n += block.size()) f << block;
  }
  auto run = [](const std::string& capture) {
    return hosttest::RunProcess({hosttest::Program("vorlane-host"), "--ini",
                                 hosttest::Source("examples/weather-station/weather.ini"), "--file", capture, "--format",
                                 "csv", "--columns", "WDIR", "--linger", "0", "-q"},
                                PeakMemoryEnv(), 120000);
  };
  ProcessResult small = run(hosttest::Source("examples/weather-station/weather.vcap"));
  ProcessResult large = run(file);
  std::remove(file.c_str());
  ASSERT_FALSE(large.timedOut) << large.err;
  EXPECT_EQ(large.exitCode, 0) << large.err.substr(0, 2000);
  std::printf("[   INFO   ] 20 MiB capture: peak memory %llu MiB (%llu MiB for the example), %llu ms\n",
              static_cast<unsigned long long>(large.peakKb >> 10), static_cast<unsigned long long>(small.peakKb >> 10),
              static_cast<unsigned long long>(large.elapsedMs));
  EXPECT_LT(large.peakKb, small.peakKb + (16u << 10));
  EXPECT_GT(std::count(large.out.begin(), large.out.end(), '\n'), 100000);

  // The same bytes as one piece line: read in parts as well.
  std::string bytes;
  for (const vlsim::Record& r : records) bytes += r.bytes;
  const std::string line = EncodeByteCodes(bytes);
  std::ptrdiff_t copies = 0;
  {
    std::ofstream f(file, std::ios::binary);
    f << kMagic << " 1\n+0 ";
    for (std::size_t n = 0; n < (20u << 20); n += line.size(), ++copies) f << line;
    f << "\n";
  }
  ProcessResult oneLine = run(file);
  std::remove(file.c_str());
  ASSERT_FALSE(oneLine.timedOut) << oneLine.err;
  EXPECT_EQ(oneLine.exitCode, 0) << oneLine.err.substr(0, 2000);
  std::printf("[   INFO   ] 20 MiB capture of one line: peak memory %llu MiB\n",
              static_cast<unsigned long long>(oneLine.peakKb >> 10));
  EXPECT_LT(oneLine.peakKb, small.peakKb + (16u << 10));
  EXPECT_EQ(std::count(oneLine.out.begin(), oneLine.out.end(), '\n'),
            1 + copies * static_cast<std::ptrdiff_t>(records.size()));
}

// The module locks an INI file across processes while it reads it; the
// lock leaves no file behind once released.
TEST(EndToEndNative, TheSettingsLockLeavesNoFileBehind) {
  SKIP_WITHOUT_PARSING();
  std::string dir = hosttest::ProgramDir() + "host_e2e_locks";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  ProcessResult r = hosttest::RunProcess({hosttest::Program("vorlane-host"), "--ini",
                                          hosttest::Source("examples/scale/scale.ini"), "--file",
                                          hosttest::Source("examples/scale/scale.vcap"), "--linger", "0"},
                                         {{"VORLANE_LOCK_DIR", dir}}, 30000);
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.size() << " lock files left, e.g. " << (left.empty() ? "" : left[0]);
  std::filesystem::remove_all(dir);
}

// A device that never stops: the host ends on its time limit or on
// Ctrl+C, and still unloads and reports what it got.
class EndlessDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_PARSING();
    records_ = vlsim::WeatherRecords(2000, 61);
    std::vector<std::string> bytes;
    for (const vlsim::Record& r : records_) bytes.push_back(r.bytes);
    vlsim::DeviceOptions o;
    o.stream.intervalMs = 20;
    device_ = std::thread([this, bytes, o] { vlsim::RunDevice(line_, bytes, o, stop_); });
  }
  void TearDown() override {
    stop_ = true;
    if (device_.joinable()) device_.join();
  }
  std::vector<std::string> Args() {
    return {hosttest::Program("vorlane-host"), "--ini", hosttest::Source("examples/weather-station/weather.ini"), "--tcp",
            "127.0.0.1:" + std::to_string(line_.port()), "--format", "csv", "--columns", Columns(records_)};
  }

  vlsim::TcpEndpoint line_;
  std::vector<vlsim::Record> records_;
  std::atomic<bool> stop_{false};
  std::thread device_;
};

TEST_F(EndlessDevice, TheTimeLimitEndsTheRun) {
  std::vector<std::string> args = Args();
  args.insert(args.end(), {"--timeout", "0.6"});
  ProcessResult r = hosttest::RunProcess(args, {}, 30000);
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(RowsArePrefix(r.out, records_)) << r.err;
  EXPECT_NE(r.err.find(" rows, "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vlhost
#endif
