// Command line of vorlane-host.  Parsing is pure: it checks the form of every
// argument (numbers, port settings, which options go together) and
// leaves files and ports to be opened later.
//
//   Options o = ParseArguments({"--ini", "w.ini", "--file", "w.vcap", "--replay"});
//   o.sources[0].replay == true
//   ParseArguments({"--chunk", "0"})  -> throws HostError(kExitUsage, "...")
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/host_io.h"
#include "output/log_filter.h"
#include "output/mqtt.h"
#include "output/output.h"
#include "sources/source_arg.h"

namespace vlhost {

struct Options {
  bool help = false;
  bool version = false;
  bool info = false;
  bool items = false;
  bool options = false;  // show the module's options dialog for the settings
  bool check = false;  // report what is wrong with the settings file
  bool quiet = false;
  bool verbose = false;
  LogLevel logLevel = LogLevel::Info;
  bool noStandard = false;
  std::string module;  // empty = the default beside the program
  std::string ini;
  std::string sectionPrefix;
  std::string registryPath;
  std::string language = "EN";
  std::string expect;
  std::string record;  // capture file(s) of what the sources deliver
  std::string suggest;  // --suggest FILE
  std::vector<std::string> columns;
  OutputFormat format = OutputFormat::Auto;
  std::vector<SourceArg> sources;
  uint32_t lingerMs = 1000;
  bool lingerGiven = false;  // else no wait where no row can come any more
  std::optional<double> timeoutS;
  std::optional<uint64_t> maxRows;
  // Serial and TCP sources that go away are opened again.  Default: on
  // when serial or TCP sources are given and no --timeout or --rows ends
  // the run.
  bool reconnect = false;
  // --mqtt and its options: rows also go to this broker.
  MqttOptions mqtt;
  // --sqlite: rows also go into this SQLite file, --postgres into this
  // server (postgresql://USER@HOST[:PORT]/DB[?table=NAME]).
  std::string sqlite;
  std::string sqliteTable = "vorlane_rows";
  std::string postgres;
  std::string postgresPasswordFile;  // else PGPASSWORD or ~/.pgpass, as libpq finds them
  std::size_t postgresQueue = 100000;
  uint32_t postgresWaitMs = 10000;   // at the end, for the server
};

// args without the program name.  HostError(kExitUsage) names the argument
// that is wrong.  Parsing and HelpText() come from one table of options.
Options ParseArguments(const std::vector<std::string>& args);
std::string HelpText(const std::string& program);

// "COM1:9600,8N1", "/dev/ttyUSB0:115200,7E2,rtscts", "COM3" (9600,8N1).
io::SerialSettings ParseSerialPort(std::string_view arg);
// "127.0.0.1:5020", "[::1]:5020", "device.local:10001".
std::pair<std::string, uint16_t> ParseHostPort(std::string_view arg);

}  // namespace vlhost
