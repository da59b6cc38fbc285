// vorlane-host as a whole, run in this process: each way a run can go wrong
// ends with one line naming the problem and its exit code, and the examples
// give the rows they promise.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <sstream>

#include "app/app.h"
#include "host_run.h"
#include "io/host_io.h"
#include "module_fixture.h"
#include "test_paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vlhost {
namespace {

class TempFile {
 public:
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the host opens it. Binary mode keeps \r and \n exactly as given on Windows too. The
  // name is used as it stands, so two files alive together need different names.
  TempFile(const std::string& name, const std::string& content) : path_(hosttest::ProgramDir() + name) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  // Runs on an early return from a failed ASSERT as well, so no file stays behind for the next
  // run.
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string Example(const std::string& relative) { return hosttest::Source("examples/" + relative); }

TEST(HostRun, EveryFailureIsOneLineAndItsExitCode) {
  TempFile garbled("host_test_garbled.ini", "[Common]\nEnd string=#0D\nthis line is no setting\n");
  TempFile raw("host_test_raw.bin", "T=1\r");
  TempFile text("host_test_text.dll", "not a library");
#ifdef _WIN32
  const std::string noPort = "COM231";
#else
  const std::string noPort = "/dev/ttyNOSUCHPORT0";
#endif
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string mentions;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, kExitUsage, "unknown option '--bogus'"},
      {{"--file"}, kExitUsage, "--file needs a value"},
      {{"--ini", garbled.path(), "--file", raw.path()}, kExitUsage, garbled.path() + ":3: expected KEY=VALUE"},
      {{"--ini", hosttest::ProgramDir() + "none.ini", "--file", raw.path()}, kExitUsage, "settings file not found"},
      {{"--ini", hosttest::ProgramDir(), "--file", raw.path()}, kExitUsage, "is a folder, not a file"},
#ifndef _WIN32
      {{"--ini", "/dev/null", "--check"}, kExitUsage, "settings file /dev/null is not a file the module can read"},
#endif
      {{"--file", hosttest::ProgramDir() + "none.vcap"}, kExitSource, "cannot open " + hosttest::ProgramDir() + "none.vcap"},
      {{"--file", raw.path(), "--replay"}, kExitUsage, "not a capture file"},
      {{"--expect", hosttest::ProgramDir() + "none.csv", "--file", raw.path()}, kExitUsage, "none.csv"},
      {{"--module", hosttest::ProgramDir() + "none.dll", "--file", raw.path()}, kExitModule, "module not found"},
      {{"--module", text.path(), "--file", raw.path()}, kExitModule, "cannot load module"},
      {{"--module", hosttest::Library("host_fixture_not_plugin"), "--file", raw.path()}, kExitModule,
       "is not a plug-in module"},
      {{"--module", hosttest::Library("host_fixture_partial_plugin"), "--file", raw.path()}, kExitModule,
       "missing export GetCustomCommands"},
      {{"--serial", noPort + ":9600,8N1"}, kExitSource, "cannot open serial port " + noPort},
      {{"--serial", raw.path()}, kExitSource, "cannot open serial port"},
      {{"--tcp", "127.0.0.1:1"}, kExitSource, "cannot connect to 127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    HostRunResult r = Host(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("vorlane-host: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(HostRun, HelpAndVersionGoToStandardOutput) {
  HostRunResult help = Host({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: vorlane-host", 0), 0u);
  EXPECT_EQ(help.err, "");
  HostRunResult version = Host({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("vorlane-host ", 0), 0u);
}

TEST(HostRun, InfoAndItems) {
  SKIP_WITHOUT_PARSING();
  // No data source is given: --info and --items only ask about the module, and the run still ends
  // with 0.
  HostRunResult r = Host({"--info", "--items", "--ini", Example("weather-station/weather.ini")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("description: Vorlane\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("interface: 4.0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("roles: query, parser\n"), std::string::npos) << r.out;
  // The leading line break ties the match to the start of a line; "TEMP" alone would also match
  // inside a description.
  std::size_t line = r.out.find("\nTEMP ");
  ASSERT_NE(line, std::string::npos) << r.out;
  // Cuts out the one line without its line breaks. For "\nTEMP x\n" line is 0 and the next break
  // is at 7, so 6 characters are taken from index 1: "TEMP x".
  std::string temp = r.out.substr(line + 1, r.out.find('\n', line + 1) - line - 1);
  EXPECT_NE(temp.find(" Float "), std::string::npos) << temp;
  EXPECT_NE(temp.find(" Temperature, degrees C (TEMP)"), std::string::npos) << temp;
}

// The examples, fed as the demo feeds them, give exactly their expected rows.
TEST(HostRun, ExamplesGiveTheirExpectedRows) {
  SKIP_WITHOUT_PARSING();
  struct Case {
    const char* ini;
    const char* capture;
    bool replay;
  };
  const Case cases[] = {{"weather-station/weather.ini", "weather-station/weather.vcap", false},
                        {"scale/scale.ini", "scale/scale.vcap", false},
                        {"nmea-gps/nmea.ini", "nmea-gps/nmea.vcap", false},
                        {"modbus-ascii/modbus.ini", "modbus-ascii/modbus.vcap", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    std::string dir = std::string(c.ini).substr(0, std::string(c.ini).find('/'));
    HostRunResult r = Host({"--ini", Example(c.ini), "--file", Example(c.capture), "--format", "csv", "--no-standard",
                  "--expect", Example(dir + "/expected.csv"), "--linger", "0"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("the rows match"), std::string::npos) << r.err;
    std::string expected = io::ReadWholeFile(Example(dir + "/expected.csv"));
    EXPECT_EQ(r.out, expected);
  }
}

TEST(HostRun, ExpectReportsTheFirstDifference) {
  SKIP_WITHOUT_PARSING();
  // The temperature agrees with the first row of the capture and only RAIN differs, so the message
  // must name that column and not merely the row. The file also has one row against the run's 12,
  // which the second message reports.
  TempFile wrong("host_test_wrong.csv", "TEMP,RAIN\n-22.3,false\n");
  // The run is given no --columns although the expected file holds just two, so columns have to be
  // matched by their header names. -q must not silence the difference.
  HostRunResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", Example("weather-station/weather.vcap"),
                "--format", "csv", "--expect", wrong.path(), "--linger", "0", "-q"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.err.find("row 1, RAIN: expected 'false', got 'true'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("12 rows where"), std::string::npos) << r.err;
}

TEST(HostRun, RowLimitAndColumns) {
  SKIP_WITHOUT_PARSING();
  HostRunResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", Example("weather-station/weather.vcap"),
                "--format", "jsonl", "--columns", "TIME,TEMP,DATA_SOURCE_NAME", "--rows", "2", "--linger", "0"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Keys follow the order of --columns, numbers stand without quotes, and the source name is the
  // file name without its folder. The capture has more rows than the two asked for.
  EXPECT_EQ(r.out,
            "{\"TIME\":\"2024-05-17T10:15:00\",\"TEMP\":-22.3,\"DATA_SOURCE_NAME\":\"weather.vcap\"}\n"
            "{\"TIME\":\"2024-05-17T10:16:00\",\"TEMP\":18.23,\"DATA_SOURCE_NAME\":\"weather.vcap\"}\n");
  EXPECT_NE(r.err.find(" 2 rows,"), std::string::npos) << r.err;
}

// Several sources are parsed on threads of their own and written by
// writers of their own: every source's rows come whole and in order, one
// header leads, the summary counts them all, and a row limit holds exactly.
TEST(HostRun, SeveralSourcesKeepTheirRowsInOrder) {
  SKIP_WITHOUT_PARSING();
  constexpr int kSources = 4, kRows = 3000;
  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<std::string> args = {"--ini", Example("weather-station/weather.ini"), "--columns",
                                   "DATA_SOURCE_NAME,HUM", "--linger", "0"};
  for (int k = 0; k < kSources; ++k) {
    std::string content;
    for (int i = 0; i < kRows; ++i)
      content += "T=1.5;H=" + std::to_string(i) + ";P=3;W=4;D=5;R=No;TS=17.05.2024 10:15:00\r";
    files.push_back(std::make_unique<TempFile>("host_test_source" + std::to_string(k) + ".bin", content));
    args.insert(args.end(), {"--file", files.back()->path()});
  }
  for (const char* format : {"csv", "table"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--format", format});
    HostRunResult r = Host(a);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, 16), "DATA_SOURCE_NAME");
    std::map<std::string, int> next;  // by source: the HUM value its next row must have
    int rows = 0;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '-') continue;
      std::replace(line.begin(), line.end(), ',', ' ');
      std::istringstream fields(line);
      std::string source;
      int hum = -1;
      fields >> source >> hum;
      ASSERT_NE(source, "DATA_SOURCE_NAME") << "one header";
      ASSERT_EQ(hum, next[source]) << source;
      ++next[source];
      ++rows;
    }
    EXPECT_EQ(rows, kSources * kRows);
    EXPECT_EQ(next.size(), static_cast<std::size_t>(kSources));
    const std::string all = std::to_string(kSources * kRows);
    EXPECT_NE(r.err.find(all + " packets, " + all + " rows"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("from 4 sources"), std::string::npos) << r.err;
  }
  std::vector<std::string> limited = args;
  limited.insert(limited.end(), {"--format", "jsonl", "--rows", "5000"});
  HostRunResult r = Host(limited);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5000);
  EXPECT_NE(r.err.find(" 5000 rows,"), std::string::npos) << r.err;
}

TEST(HostRun, ALargeFileShowsItsProgressOnATerminal) {
  SKIP_WITHOUT_PARSING();
  std::string record = "T=1.5;H=2;P=3;W=4;D=5;R=No;TS=17.05.2024 10:15:00\r";
  std::string content;
  while (content.size() < (1u << 20) + 1) content += record;
  TempFile big("host_test_big.bin", content);
  HostRunResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", big.path(), "--format", "csv",
                          "--columns", "TEMP", "--linger", "0"},
                         true);
  EXPECT_EQ(r.code, 0) << r.err;
  std::size_t rows = content.size() / record.size();
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<std::ptrdiff_t>(rows + 1));
  EXPECT_NE(r.err.find("\r\x1b[Kfed "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" packets/s"), std::string::npos) << r.err;
  // The progress line is cleared before the summary is written.
  std::size_t summary = r.err.find(std::to_string(rows) + " packets, " + std::to_string(rows) + " rows");
  ASSERT_NE(summary, std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(summary - 4, 4), "\r\x1b[K");

  // Not on a terminal: no progress line at all.
  HostRunResult quiet = Host({"--ini", Example("weather-station/weather.ini"), "--file", big.path(), "--format", "csv",
                              "--columns", "TEMP", "--linger", "0"});
  EXPECT_EQ(quiet.err.find("packets/s"), std::string::npos) << quiet.err;
}

// Many distinct bad values: every log line is shown or, where one call
// filled the module's queue, counted; the host then makes its calls smaller,
// so only the first calls lose any.
TEST(HostRun, TheModulesLogLinesAreShownOrCounted) {
  SKIP_WITHOUT_PARSING();
  const int values = 20000;
  std::string content;
  for (int i = 0; i < values; ++i) content += "v;x" + std::to_string(i) + "\r";
  TempFile data("host_test_bad_values.txt", content);
  TempFile ini("host_test_bad_values.ini", "[Common]\r\nParser config=N|N|2|Integer|||;|2||||%0D%0A\r\n");
  // One source, then two, whose calls are made on threads of their own and
  // whose lines share the module's one queue.  The second file's values
  // differ: a line like the one before it would be told as a repeat.
  std::string otherContent;
  for (int i = 0; i < values; ++i) otherContent += "v;y" + std::to_string(i) + "\r";
  TempFile other("host_test_bad_values2.txt", otherContent);
  for (int sources : {1, 2}) {
    std::vector<std::string> args{"--ini", ini.path(), "--format", "csv", "--no-standard", "--file", data.path()};
    if (sources == 2) args.insert(args.end(), {"--file", other.path()});
    HostRunResult r = Host(args);
    EXPECT_EQ(r.code, 0) << sources << " sources: " << r.err.substr(0, 500);
    std::size_t shown = 0, counted = 0;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) {
      if (line.find("is not a valid integer value") != std::string::npos) ++shown;
      std::size_t at = line.find(" earlier log lines were dropped");
      if (at != std::string::npos) counted += std::stoul(line.substr(line.rfind(' ', at - 1) + 1));
    }
    const std::size_t lines = static_cast<std::size_t>(values) * sources;
    EXPECT_EQ(shown + counted, lines) << sources << " sources";
    // Two sources' calls overlap before an overflow is seen, so a slower
    // build counts more of their lines than one source's.
    EXPECT_GT(shown, sources == 1 ? lines * 9 / 10 : lines * 3 / 4) << sources << " sources";
  }
}

#ifndef _WIN32
// A named pipe as --file is read as a stream: its open waits for no writer,
// so --timeout ends a run whose pipe never gets one; with a writer every
// row comes; --suggest reads one too.
TEST(HostRun, ANamedPipeIsReadAsAStream) {
  SKIP_WITHOUT_PARSING();
  const std::string fifo = hosttest::ProgramDir() + "host_test.fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    HostRunResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", fifo, "--timeout", "0.5"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("0 packets, 0 rows"), std::string::npos) << r.err;
  }
  const std::string record = "T=1.5;H=2;P=3;W=4;D=5;R=No;TS=17.05.2024 10:15:00\r";
  auto writer = [&](int records) {
    return std::thread([&fifo, &record, records] {
      std::ofstream out(fifo, std::ios::binary);  // waits for the reader
      for (int i = 0; i < records; ++i) out << record;
    });
  };
  {
    std::thread w = writer(300);
    HostRunResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", fifo, "--format", "csv",
                            "--columns", "TEMP", "--linger", "0"});
    w.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 301) << r.err;
  }
  {
    std::thread w = writer(300);
    HostRunResult r = Host({"--suggest", fifo});
    w.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("[Common]"), std::string::npos) << r.err;
  }
  std::remove(fifo.c_str());
}
#endif

// --record onto an input of the run is refused before anything is written:
// named as it is, by another spelling, or as a further source's -N file.
TEST(HostRun, RecordingOverAnInputIsRefusedAndLeavesItAlone) {
  const std::string capture = io::ReadWholeFile(Example("weather-station/weather.vcap"));
  TempFile input("host_test_rec-2.vcap", capture);
  TempFile other("host_test_rec_other.vcap", capture);
  TempFile ini("host_test_rec.ini", io::ReadWholeFile(Example("weather-station/weather.ini")));
  const std::string dir = hosttest::ProgramDir();
  struct Case {
    std::vector<std::string> args;
    std::string names;
  } cases[] = {
      {{"--file", input.path(), "--record", input.path()}, "is the --file file"},
      {{"--file", input.path(), "--record", dir + "./" + "host_test_rec-2.vcap"}, "is the --file file"},
      {{"--file", other.path(), "--file", input.path(), "--record", dir + "host_test_rec.vcap"}, "is the --file file"},
      {{"--ini", ini.path(), "--file", other.path(), "--record", ini.path()}, "is the --ini file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    HostRunResult r = Host(c.args);
    EXPECT_EQ(r.code, kExitUsage) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_EQ(io::ReadWholeFile(input.path()), capture);
    EXPECT_EQ(io::ReadWholeFile(other.path()), capture);
  }
  EXPECT_NE(io::ReadWholeFile(ini.path()).find("[Common]"), std::string::npos);
}

// A capture with a bad line: every row before it is written, then the
// error (with its line) and the summary; the run ends as a failed source.
TEST(HostRun, RowsBeforeABadCaptureLineAreWrittenThenTheErrorAndTheSummary) {
  SKIP_WITHOUT_PARSING();
  const std::string record = "T=1.5;H=2;P=3;W=4;D=5;R=No;TS=17.05.2024 10:15:00#0D";
  std::string capture = ";vorlane-capture 1\n";
  for (int i = 0; i < 3000; ++i) capture += "+0 " + record + "\n";
  capture += "this is no piece\n";
  TempFile bad("host_test_bad_line.vcap", capture);
  HostRunResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", bad.path(), "--format", "csv",
                          "--columns", "TEMP", "--linger", "0"});
  EXPECT_EQ(r.code, kExitSource) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3001) << r.err;
  std::size_t error = r.err.find("host_test_bad_line.vcap:3002: a piece starts with +");
  std::size_t summary = r.err.find("3000 packets, 3000 rows");
  ASSERT_NE(error, std::string::npos) << r.err;
  ASSERT_NE(summary, std::string::npos) << r.err;
  EXPECT_LT(error, summary);
}

// Every packet is accounted for: the summary names why the others gave no
// row, and at the debug level each drop is one line.
TEST(HostRun, TheSummaryAndTheDebugLinesAccountForEveryPacket) {
  SKIP_WITHOUT_PARSING();
  TempFile ini("host_test_xor8.ini", "[Common]\nStart string=#02\nEnd string=#03\nChecksum=XOR8\n");
  // Two frames whose last byte is the XOR of the others, then 34 whose last
  // byte is 3C, wrong for each.
  auto frame = [](const std::string& body, bool good) {
    unsigned char x = 0;
    for (char c : body) x ^= static_cast<unsigned char>(c);
    return "\x02" + body + static_cast<char>(good ? x : 0x3C) + "\x03";
  };
  std::string bytes = frame("ID=07|T=23.5", true) + frame("ID=07|T=23.6", true);
  for (int i = 0; i < 34; ++i) bytes += frame("ID=07|T=2" + std::to_string(i % 10), false);
  TempFile data("host_test_plc.bin", bytes);
  HostRunResult r = Host({"--ini", ini.path(), "--file", data.path(), "--format", "csv", "--log-level", "debug"});
  EXPECT_EQ(r.code, 0) << r.err;
  unsigned char first = 0;
  for (char c : std::string("ID=07|T=20")) first ^= static_cast<unsigned char>(c);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%02X", first);
  EXPECT_NE(r.err.find(std::string("36 frames: 2 rows; 34 dropped: checksum 34 (first: expected ") + expected + ", found 3C)"),
            std::string::npos)
      << r.err;
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = r.err.find("host_test_plc.bin: dropped: checksum (expected ", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 34u) << r.err;
  // Two sources, each on a thread of its own: every drop line still comes,
  // with its source's name.
  TempFile other("host_test_plc2.bin", bytes);
  HostRunResult two = Host({"--ini", ini.path(), "--file", data.path(), "--file", other.path(), "--format", "csv",
                            "--log-level", "debug"});
  EXPECT_EQ(two.code, 0) << two.err;
  for (const char* name : {"host_test_plc.bin", "host_test_plc2.bin"}) {
    std::size_t of = 0;
    const std::string line = std::string(name) + ": dropped: checksum (expected ";
    for (std::size_t at = 0; (at = two.err.find(line, at)) != std::string::npos; ++at) ++of;
    EXPECT_EQ(of, 34u) << name << "\n" << two.err;
  }
  // Below the debug level the summary stays, the lines go.
  HostRunResult info = Host({"--ini", ini.path(), "--file", data.path(), "--format", "csv"});
  EXPECT_NE(info.err.find("36 frames: 2 rows; 34 dropped"), std::string::npos) << info.err;
  EXPECT_EQ(info.err.find(": dropped: "), std::string::npos) << info.err;
}

// A replay faster than recorded may shorten the pauses that end packets in
// timeout mode: said before the run, not found in the rows.
TEST(HostRun, AReplayThatMergesTimeoutPacketsIsWarnedOf) {
  SKIP_WITHOUT_PARSING();
  TempFile ini("host_test_timed.ini", "[Common]\nSplit by sign characters=False\nSplit by timeout=True\nSplit timeout=50\n");
  TempFile capture("host_test_timed.vcap", ";vorlane-capture 1\n+0 a\n+60 b\n+60 c\n");
  struct Case {
    const char* speed;
    bool warned;
  };
  for (const Case c : {Case{"2", true}, Case{"1.1", false}}) {
    HostRunResult r = Host({"--ini", ini.path(), "--file", capture.path(), "--speed", c.speed, "--format", "csv", "--linger", "200"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string warning = std::string("warning: --speed ") + c.speed + " makes 2 pauses of " + capture.path() +
                                " shorter than the split timeout (50 ms): the packets they separate will merge";
    EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << r.err;
  }
}

// The settings a user named but the file lacks are reported, once.
TEST(HostRun, WarnsOnceOfASectionPrefixTheFileLacks) {
  SKIP_WITHOUT_PARSING();
  for (const char* prefix : {"Nope", ""}) {
    std::vector<std::string> args = {"--ini", Example("weather-station/weather.ini"), "--file",
                                     Example("weather-station/weather.vcap"), "--format", "csv", "--linger", "0", "-q"};
    if (*prefix) args.insert(args.end(), {"--section", prefix});
    HostRunResult r = Host(args);
    SCOPED_TRACE(r.err);
    std::size_t at = r.err.find("warning: ");
    if (!*prefix) {
      EXPECT_EQ(at, std::string::npos);
      continue;
    }
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(r.err.find("no section Nope.Common", at), std::string::npos);
    EXPECT_EQ(r.err.find("warning: ", at + 1), std::string::npos) << "once";
  }
}

// After files in sign mode every row is out: the run ends without waiting.
// Where a pause can still end a packet, or --linger is given, it waits.
TEST(HostRun, LingersOnlyWhereRowsCanStillCome) {
  SKIP_WITHOUT_PARSING();
  TempFile signs("host_test_signs.bin", "T=1;H=1;P=1;W=1;D=1;R=No;TS=17.05.2024 10:15:00\r");
  TempFile timeoutIni("host_test_timeout.ini", "[Common]\nSplit by sign characters=False\nSplit by timeout=True\n"
                                               "Split timeout=100\n");
  struct Case {
    std::vector<std::string> args;
    bool waits;
  };
  const Case cases[] = {{{"--ini", Example("weather-station/weather.ini")}, false},
                        {{"--ini", Example("weather-station/weather.ini"), "--linger", "20"}, true},
                        {{"--ini", timeoutIni.path(), "--linger", "20"}, true},
                        {{"--ini", timeoutIni.path()}, true}};
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--file", signs.path(), "--format", "csv", "-v"});
    HostRunResult r = Host(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find(" ms for late rows") != std::string::npos, c.waits) << args[1] << "\n" << r.err;
  }
}

TEST(HostRun, TwoSourcesAreTwoDataSources) {
  SKIP_WITHOUT_PARSING();
  // The same settings for both: each source is assembled on its own, so
  // the halves of one record on different sources never meet.
  TempFile a("host_test_a.vcap", ";vorlane-capture 1\n+0 T=1;H=1;P=1;W=1;D=1;R=No;TS=17.0\n+0 5.2024 10:15:00#0D\n");
  TempFile b("host_test_b.bin", "T=2;H=2;P=2;W=2;D=2;R=Yes;TS=17.05.2024 10:16:00\r");
  HostRunResult r = Host({"--ini", Example("weather-station/weather.ini"), "--file", a.path(), "--file", b.path(), "--format",
                "csv", "--columns", "DATA_SOURCE_ID,DATA_SOURCE_NAME,TEMP", "--linger", "0"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("1,host_test_a.vcap,1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2,host_test_b.bin,2\n"), std::string::npos) << r.out;
  // The counts of both, then of each.
  EXPECT_NE(r.err.find("2 frames: 2 rows\n  host_test_a.vcap: 1 frame: 1 row\n  host_test_b.bin: 1 frame: 1 row\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace vlhost
