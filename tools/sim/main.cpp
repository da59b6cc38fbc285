// vorlane-sim: a device on a loopback TCP port or a pseudo-terminal, for
// trying vorlane-host without hardware.
//
//   vorlane-sim --tcp 5020 --device weather --count 20 --interval 1000
//   vorlane-sim --pty --link /tmp/ttyWS --device scale --split random --garbage 0.2
//   vorlane-sim --device weather --count 5 --expected      (the rows the host must print)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "sources/capture.h"
#include "output/csv.h"
#include "device.h"
#include "io/host_io.h"
#include "records.h"

namespace {

// Storing to an atomic flag is all the handler does. The waits in RunDevice see it and return, so
// an interrupted run still hangs up, prints its report and removes the symbolic link.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

const char* const kUsage = R"(Usage: vorlane-sim (--tcp PORT | --pty [--link PATH] | --expected) [OPTIONS]

A simulated device for vorlane-host.
  --tcp PORT          listen on 127.0.0.1:PORT (0: a free port) for one connection
  --pty               make a pseudo-terminal; the host opens it as a serial port
    --link PATH       also as this symbolic link (e.g. a Wine prefix's dosdevices/com5)
  --device NAME       weather (default), scale or vibration: records like examples/
  --records FILE      send the pieces of a capture file instead, one record each
  --count N           records to generate (default 10)
  --seed N            seed of values, splits and garbage (default 1)
  --interval MS       pause between records (default 1000; 0: one run of bytes)
  --split MODE        none (default), random, bytes, or a piece size in bytes
  --gap MS            pause between the pieces of a record (default 0)
  --garbage P         chance of a garbage burst before a record (0 to 1)
  --poll REQUEST      send one record per request received (#XX byte codes)
  --hold MS           stay connected after the last record (default 200)
  --expected          print the rows the host must give for the records, as CSV
  --capture FILE      write what the device would send as a capture file for
                      vorlane-host --file (pauses and pieces included)
)";

// Ends with exit code 2, while failures to serve the line or write a file give 1. Being noreturn,
// it lets the callers below go on without an else branch.
[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "vorlane-sim: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string mode, link, device = "weather", recordsFile;
  uint16_t port = 0;
  std::size_t count = 10;
  vlsim::DeviceOptions o;
  // Set before the options are read, so that --interval can replace it.
  o.stream.intervalMs = 1000;
  bool expected = false;
  std::string captureFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option. a
    // still refers to the option's own name, which the messages need.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) Usage("option " + a + " needs a value");
      return args[++i];
    };
    auto number = [&](double lo, double hi) {
      std::string v = value();
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      // *end refuses trailing text, such as "5x". Fractions pass and the integer casts cut them
      // off: --count 2.9 gives 2.
      if (v.empty() || *end || d < lo || d > hi) Usage("bad value '" + v + "' for " + a);
      return d;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--tcp") {
      mode = "tcp";
      port = static_cast<uint16_t>(number(0, 65535));
    } else if (a == "--pty") {
      mode = "pty";
    } else if (a == "--link") {
      link = value();
    } else if (a == "--device") {
      device = value();
      if (device != "weather" && device != "scale" && device != "vibration") Usage("unknown device " + device);
    } else if (a == "--records") {
      recordsFile = value();
    } else if (a == "--count") {
      count = static_cast<std::size_t>(number(1, 1e7));
    } else if (a == "--seed") {
      // 1e15 lies below 2^53, so a double still holds each whole seed up to it exactly.
      o.stream.seed = static_cast<uint64_t>(number(0, 1e15));
    } else if (a == "--interval") {
      o.stream.intervalMs = static_cast<uint32_t>(number(0, 3.6e6));
    } else if (a == "--gap") {
      o.stream.gapMs = static_cast<uint32_t>(number(0, 3.6e6));
    } else if (a == "--garbage") {
      o.stream.garbage = number(0, 1);
    } else if (a == "--hold") {
      o.holdMs = static_cast<uint32_t>(number(0, 3.6e6));
    } else if (a == "--poll") {
      o.pollRequest = vlhost::DecodeByteCodes(value());
      // Serve takes an empty request as the sign to stream, so one that decodes to nothing must
      // not get through.
      if (o.pollRequest.empty()) Usage("empty poll request");
    } else if (a == "--split") {
      std::string v = value();
      if (v == "none") o.stream.split = vlsim::StreamOptions::Split::None;
      else if (v == "random") o.stream.split = vlsim::StreamOptions::Split::Random;
      else if (v == "bytes") o.stream.split = vlsim::StreamOptions::Split::Bytes;
      else {
        // Anything but the three words has to be a whole decimal number of at least 1: "16"
        // selects Every with pieces of 16 bytes, while "0" and "7x" are refused.
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || n < 1) Usage("bad split mode " + v);
        o.stream.split = vlsim::StreamOptions::Split::Every;
        o.stream.every = static_cast<std::size_t>(n);
      }
    } else if (a == "--expected") {
      expected = true;
    } else if (a == "--capture") {
      captureFile = value();
    } else {
      Usage("unknown argument " + a);
    }
  }
  // --expected and --capture need no line. If several are given, --expected comes first, then
  // --capture, and the line is opened only without both.
  if (mode.empty() && !expected && captureFile.empty()) Usage("give --tcp PORT, --pty, --expected or --capture FILE");

  std::vector<vlsim::Record> records;
  // A capture file replaces the generated records, and its pieces carry no expected values, so
  // --expected prints no rows for them.
  if (!recordsFile.empty()) {
    try {
      for (auto& c : vlhost::ParseCapture(vlhost::io::ReadWholeFile(recordsFile), recordsFile))
        records.push_back({std::move(c.bytes), {}});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vorlane-sim: %s\n", e.what());
      return 2;
    }
  } else if (device == "scale") {
    // true lets unstable weighings in, about one in four.
    records = vlsim::ScaleRecords(count, o.stream.seed, true);
  } else if (device == "vibration") {
    records = vlsim::BurstRecords(count, o.stream.seed);
  } else {
    records = vlsim::WeatherRecords(count, o.stream.seed);
  }
  // Goes by the device name even when the records came from a file; without --device that is
  // weather.
  o.stream.garbageBytes = vlsim::GarbageFor(device);

  if (expected) {
    bool header = false;
    for (const vlsim::Record& r : records) {
      // Records without values, such as unstable weighings, give no row. The header comes from the
      // first record that has some.
      if (r.values.empty()) continue;
      std::vector<std::string> names, values;
      for (const auto& [n, v] : r.values) {
        names.push_back(n);
        values.push_back(v);
      }
      if (!header) std::fputs(vlhost::CsvLine(names).c_str(), stdout);
      header = true;
      std::fputs(vlhost::CsvLine(values).c_str(), stdout);
    }
    return 0;
  }

  if (!captureFile.empty()) {
    std::vector<std::string> bytes;
    for (const vlsim::Record& r : records) bytes.push_back(r.bytes);
    std::vector<vlhost::CaptureChunk> chunks;
    // The same planner that Serve uses for streaming, with the same options, so the file holds the
    // pauses and pieces a live run would have. Poll requests play no part here.
    for (vlsim::Write& w : vlsim::PlanStream(bytes, o.stream)) chunks.push_back({w.delayMs, std::move(w.bytes)});
    std::FILE* f = std::fopen(captureFile.c_str(), "wb");
    std::string text = vorlane::capture::Write(chunks);
    // The order matters: a file that did not open stops the test before fwrite. fclose belongs to
    // it because buffered bytes may fail only when flushed.
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "vorlane-sim: cannot write %s\n", captureFile.c_str());
      return 1;
    }
    return 0;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // A write to a closed pipe then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    // Owned inside the try block, so on leaving it the destructor closes the line and removes a
    // link it made. A constructor that throws is reported below.
    std::unique_ptr<vlsim::Endpoint> line;
    if (mode == "tcp") line = std::make_unique<vlsim::TcpEndpoint>(port);
    else line = std::make_unique<vlsim::PtyEndpoint>(link);
    std::printf("vorlane-sim: %s device on %s\n", device.c_str(), line->Describe().c_str());
    // Piped stdout is buffered, and a script may need the address, above all the port chosen for
    // --tcp 0, before it can start the host.
    std::fflush(stdout);
    std::vector<std::string> bytes;
    for (const vlsim::Record& r : records) bytes.push_back(r.bytes);
    vlsim::DeviceReport rep = vlsim::RunDevice(*line, bytes, o, g_stop);
    // Also reached when a signal ends the wait.
    if (!rep.hostCame) {
      std::fprintf(stderr, "vorlane-sim: no host came\n");
      return 1;
    }
    std::fprintf(stderr, "vorlane-sim: sent %zu records, %zu bytes\n", rep.recordsSent, rep.bytesSent);
    if (!rep.received.empty())
      std::fprintf(stderr, "vorlane-sim: received %s\n", vlhost::EncodeByteCodes(rep.received).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorlane-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
