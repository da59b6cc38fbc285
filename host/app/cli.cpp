#include "app/cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "output/mqtt.h"

namespace vlhost {

namespace {

constexpr double kMaxTimeoutS = 365.0 * 24 * 3600;

[[noreturn]] void Bad(const std::string& message) { throw HostError(kExitUsage, message); }

template <typename T>
bool ParseUnsigned(std::string_view s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ParseNumber(std::string_view s, double& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

std::vector<std::string> SplitList(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = s.find(',', start);
    std::string_view piece = s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

io::SerialSettings ParseSerialPort(std::string_view arg) {
  io::SerialSettings s;
  const std::string what = "bad serial port '" + std::string(arg) + "': ";
  // Settings follow the last ':' when they look like settings (a baud rate
  // first), so device paths that hold ':' themselves still work.
  std::string_view port = arg, rest;
  std::size_t colon = arg.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view after = arg.substr(colon + 1);
    std::string_view baud = after.substr(0, after.find(','));
    bool digits = !baud.empty() && baud.find_first_not_of("0123456789") == std::string_view::npos;
    // A port name without a folder (COM1, ttyS0) holds no ':', so what
    // follows it is settings, right or wrong; a path (Z:\\ports\\x) is kept.
    bool bareName = arg.find_first_of("/\\") == std::string_view::npos;
    if (digits || after.empty() || bareName) {
      port = arg.substr(0, colon);
      rest = after;
    }
  }
  if (port.empty()) Bad(what + "no port name");
  s.port = std::string(port);
  std::vector<std::string> parts = SplitList(rest);
  if (!parts.empty()) {
    if (!ParseUnsigned(parts[0], s.baud)) Bad(what + "baud rate '" + parts[0] + "' is not a number");
    if (s.baud == 0) Bad(what + "baud rate must be above 0");
  }
  if (parts.size() > 1) {
    std::string f = Upper(parts[1]);
    // data bits, parity, stop bits: 8N1, 7E2, 8N1.5
    if (f.size() < 3 || f[0] < '5' || f[0] > '8' || std::string_view("NEOMS").find(f[1]) == std::string_view::npos)
      Bad(what + "frame '" + parts[1] + "' is not like 8N1 (data bits 5-8, parity N/E/O/M/S, stop bits 1/1.5/2)");
    s.dataBits = f[0] - '0';
    s.parity = f[1];
    std::string stop = f.substr(2);
    if (stop == "1") s.stopBits = 10;
    else if (stop == "1.5") s.stopBits = 15;
    else if (stop == "2") s.stopBits = 20;
    else Bad(what + "stop bits '" + stop + "' are not 1, 1.5 or 2");
  }
  if (parts.size() > 2) {
    std::string flow = Upper(parts[2]);
    if (flow == "NONE") s.flow = io::SerialSettings::Flow::None;
    else if (flow == "RTSCTS" || flow == "HW") s.flow = io::SerialSettings::Flow::RtsCts;
    else if (flow == "XONXOFF" || flow == "SW") s.flow = io::SerialSettings::Flow::XonXoff;
    else Bad(what + "flow control '" + parts[2] + "' is not none, rtscts or xonxoff");
  }
  if (parts.size() > 3) Bad(what + "too many settings after the port");
  return s;
}

std::pair<std::string, uint16_t> ParseHostPort(std::string_view arg) {
  const std::string what = "bad TCP address '" + std::string(arg) + "': ";
  std::string host;
  std::string_view portText;
  if (!arg.empty() && arg[0] == '[') {
    std::size_t close = arg.find(']');
    if (close == std::string_view::npos || close + 1 >= arg.size() || arg[close + 1] != ':')
      Bad(what + "expected [ADDRESS]:PORT");
    host = std::string(arg.substr(1, close - 1));
    portText = arg.substr(close + 2);
  } else {
    std::size_t colon = arg.rfind(':');
    if (colon == std::string_view::npos) Bad(what + "expected HOST:PORT");
    host = std::string(arg.substr(0, colon));
    portText = arg.substr(colon + 1);
  }
  if (host.empty()) Bad(what + "no host");
  uint32_t port = 0;
  if (!ParseUnsigned(portText, port) || port == 0 || port > 65535) Bad(what + "port must be 1 to 65535");
  return {host, static_cast<uint16_t>(port)};
}

Options ParseArguments(const std::vector<std::string>& args) {
  Options o;
  std::size_t i = 0;
  // Splits --name=value; the value of an option otherwise is the next argument.
  auto value = [&](const std::string& name, std::optional<std::string>& inline_) -> std::string {
    if (inline_) {
      std::string v = *inline_;
      inline_.reset();
      return v;
    }
    if (i + 1 >= args.size()) Bad("option " + name + " needs a value");
    return args[++i];
  };
  auto lastFile = [&](const std::string& name) -> SourceArg& {
    if (o.sources.empty() || o.sources.back().kind != SourceArg::Kind::File)
      Bad("option " + name + " must follow a --file");
    return o.sources.back();
  };
  std::optional<bool> reconnect;
  for (; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inline_;
    if (arg.rfind("--", 0) == 0) {
      std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        inline_ = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    auto flag = [&] {
      if (inline_) Bad("option " + arg + " takes no value");
    };
    if (arg == "--help" || arg == "-h") flag(), o.help = true;
    else if (arg == "--version") flag(), o.version = true;
    else if (arg == "--info") flag(), o.info = true;
    else if (arg == "--items") flag(), o.items = true;
    else if (arg == "--check") flag(), o.check = true;
    else if (arg == "--options") flag(), o.options = true;
    else if (arg == "--reconnect") flag(), reconnect = true;
    else if (arg == "--no-reconnect") flag(), reconnect = false;
    else if (arg == "--quiet" || arg == "-q") flag(), o.quiet = true;
    else if (arg == "--verbose" || arg == "-v") flag(), o.verbose = true;
    else if (arg == "--no-standard") flag(), o.noStandard = true;
    else if (arg == "--module") o.module = value(arg, inline_);
    else if (arg == "--ini") o.ini = value(arg, inline_);
    else if (arg == "--section") o.sectionPrefix = value(arg, inline_);
    else if (arg == "--registry") o.registryPath = value(arg, inline_);
    else if (arg == "--language") o.language = value(arg, inline_);
    else if (arg == "--expect") o.expect = value(arg, inline_);
    else if (arg == "--log-level") {
      std::string v = value(arg, inline_);
      if (v == "error") o.logLevel = LogLevel::Error;
      else if (v == "warning") o.logLevel = LogLevel::Warning;
      else if (v == "info") o.logLevel = LogLevel::Info;
      else if (v == "debug") o.logLevel = LogLevel::Debug;
      else Bad("log level '" + v + "' is none of error, warning, info, debug");
    }
    else if (arg == "--record") {
      o.record = value(arg, inline_);
      if (o.record.empty()) Bad("option --record needs a file name");
    }
    else if (arg == "--suggest") o.suggest = value(arg, inline_);
    else if (arg == "--columns") {
      o.columns = SplitList(value(arg, inline_));
      if (o.columns.empty()) Bad("option --columns needs at least one column name");
    } else if (arg == "--format") {
      std::string f = value(arg, inline_);
      if (f == "table") o.format = OutputFormat::Table;
      else if (f == "csv") o.format = OutputFormat::Csv;
      else if (f == "jsonl" || f == "json") o.format = OutputFormat::Jsonl;
      else if (f == "text") o.format = OutputFormat::Text;
      else Bad("unknown format '" + f + "' (table, csv, jsonl or text)");
    } else if (arg == "--file") {
      SourceArg s;
      s.kind = SourceArg::Kind::File;
      s.path = value(arg, inline_);
      if (s.path.empty()) Bad("option --file needs a file name");
      s.text = s.path;
      o.sources.push_back(std::move(s));
    } else if (arg == "--replay") {
      flag();
      SourceArg& s = lastFile(arg);
      if (s.chunk) Bad("--replay and --chunk cannot both be given for " + s.path);
      s.replay = true;
    } else if (arg == "--speed") {
      SourceArg& s = lastFile(arg);
      std::string v = value(arg, inline_);
      if (!ParseNumber(v, s.speed) || s.speed <= 0) Bad("speed '" + v + "' must be a number above 0");
      s.replay = true;
      if (s.chunk) Bad("--replay and --chunk cannot both be given for " + s.path);
    } else if (arg == "--chunk") {
      SourceArg& s = lastFile(arg);
      std::string v = value(arg, inline_);
      if (!ParseUnsigned(v, s.chunk) || s.chunk == 0 || s.chunk > (64u << 20))
        Bad("chunk size '" + v + "' must be 1 to 67108864 bytes");
      if (s.replay) Bad("--replay and --chunk cannot both be given for " + s.path);
    } else if (arg == "--stdin" || arg == "-") {
      flag();
      SourceArg s;
      s.kind = SourceArg::Kind::Stdin;
      s.text = "stdin";
      for (const SourceArg& other : o.sources)
        if (other.kind == SourceArg::Kind::Stdin) Bad("standard input can be given only once");
      o.sources.push_back(std::move(s));
    } else if (arg == "--serial") {
      SourceArg s;
      s.kind = SourceArg::Kind::Serial;
      s.text = value(arg, inline_);
      s.serial = ParseSerialPort(s.text);
      o.sources.push_back(std::move(s));
    } else if (arg == "--tcp") {
      SourceArg s;
      s.kind = SourceArg::Kind::Tcp;
      s.text = value(arg, inline_);
      std::tie(s.host, s.port) = ParseHostPort(s.text);
      o.sources.push_back(std::move(s));
    } else if (arg == "--mqtt") {
      o.mqtt = value(arg, inline_);
      ParseMqttUrl(o.mqtt);
    } else if (arg == "--mqtt-user") {
      o.mqttUser = value(arg, inline_);
    } else if (arg == "--mqtt-password-file") {
      o.mqttPasswordFile = value(arg, inline_);
    } else if (arg == "--mqtt-password") {
      Bad("a password on the command line is visible to every user of the machine: put it in VORLANE_MQTT_PASSWORD or a file for --mqtt-password-file");
    } else if (arg == "--mqtt-client-id") {
      o.mqttClientId = value(arg, inline_);
      if (o.mqttClientId.empty() || o.mqttClientId.size() > 65535) Bad("option --mqtt-client-id needs an identifier");
    } else if (arg == "--mqtt-ca") {
      o.mqttCaFile = value(arg, inline_);
    } else if (arg == "--mqtt-queue") {
      std::string v = value(arg, inline_);
      if (!ParseUnsigned(v, o.mqttQueue) || o.mqttQueue == 0 || o.mqttQueue > 10'000'000)
        Bad("MQTT queue '" + v + "' must be 1 to 10000000 rows");
    } else if (arg == "--mqtt-wait") {
      std::string v = value(arg, inline_);
      double t = 0;
      if (!ParseNumber(v, t) || t < 0 || t > 3600) Bad("MQTT wait '" + v + "' must be 0 to 3600 seconds");
      o.mqttWaitMs = static_cast<uint32_t>(std::llround(t * 1000));
    } else if (arg == "--linger") {
      std::string v = value(arg, inline_);
      if (!ParseUnsigned(v, o.lingerMs) || o.lingerMs > 3'600'000) Bad("linger '" + v + "' must be 0 to 3600000 ms");
      o.lingerGiven = true;
    } else if (arg == "--timeout") {
      std::string v = value(arg, inline_);
      double t = 0;
      // A year at most: beyond that the limit is a typo, and milliseconds
      // of far larger values would overflow.
      if (!ParseNumber(v, t) || t <= 0 || t > kMaxTimeoutS)
        Bad("timeout '" + v + "' must be a number of seconds above 0, at most 31536000 (a year)");
      o.timeoutS = t;
    } else if (arg == "--rows") {
      std::string v = value(arg, inline_);
      uint64_t n = 0;
      if (!ParseUnsigned(v, n) || n == 0) Bad("rows '" + v + "' must be a number above 0");
      o.maxRows = n;
    } else if (!arg.empty() && arg[0] == '-') {
      Bad("unknown option '" + arg + "'");
    } else {
      Bad("unexpected argument '" + arg + "' (data sources are given with --file, --stdin, --serial or --tcp)");
    }
  }
  if (o.help || o.version) return o;
  bool live = std::any_of(o.sources.begin(), o.sources.end(), [](const SourceArg& s) {
    return s.kind == SourceArg::Kind::Serial || s.kind == SourceArg::Kind::Tcp;
  });
  o.reconnect = live && reconnect.value_or(!o.timeoutS && !o.maxRows);
  if (!o.ini.empty() && !o.registryPath.empty()) Bad("give settings either with --ini or with --registry, not both");
  if (!o.suggest.empty()) return o;
  if (o.check && o.ini.empty()) Bad("--check needs a settings file (--ini FILE)");
  if (o.check && !o.sources.empty()) Bad("--check reads the settings file only; leave out the data sources");
  if (o.options && (o.check || o.items))
    Bad("--options shows the dialog only; leave out --check and --items");
  if (o.options)
    for (const SourceArg& s : o.sources)
      if (s.kind != SourceArg::Kind::File) Bad("--options takes at most a --file (a capture for the Preview page)");
  if (o.sources.empty() && !o.items && !o.info && !o.check && !o.options)
    Bad("no data source given (use --file, --stdin, --serial or --tcp; --help shows all options)");
  if (!o.expect.empty() && o.sources.empty()) Bad("--expect needs a data source");
  if (!o.record.empty() && o.sources.empty()) Bad("--record needs a data source");
  if (o.mqtt.empty() && (!o.mqttUser.empty() || !o.mqttPasswordFile.empty() || !o.mqttClientId.empty() || !o.mqttCaFile.empty()))
    Bad("the --mqtt-... options need --mqtt URL");
  return o;
}

std::string HelpText(const std::string& program) {
  return "Usage: " + program + R"( [OPTIONS] SOURCE...

Loads a Vorlane plug-in module, feeds it the bytes of one or more data
sources and prints the rows it parses.

Module and settings:
  --module PATH         the plug-in module (default: the module beside this program)
  --ini FILE            settings from this INI file
  --section PREFIX      INI section prefix (sections PREFIX.Common, ...)
  --registry PATH       settings under this registry path instead of an INI file
  --language CODE       language of the module's texts (default EN)
  --info                print what the module reports about itself
  --items               print the items the module publishes
  --options             open the module's options dialog for these settings
                        (Windows build): OK saves them into the same INI file or
                        registry path (exit 0), Cancel leaves them as they were (exit 6)
  --check               report what is wrong with the --ini file, with line
                        numbers: unknown keys (and the nearest known one), values
                        that do not read as their kind, regular expressions that
                        do not compile, item and filter lines the module skips,
                        a "+" that reads as a blank, a --section prefix that
                        matches nothing; exit 0 clean, 1 findings, 2 unreadable

Data sources (each one is a data source of its own):
  --file FILE           feed a file: raw bytes, or a capture (";vorlane-capture")
    --replay            keep the capture's recorded pauses
    --speed X           replay X times faster (implies --replay)
    --chunk N           feed N bytes per call
  --stdin, -            feed standard input
  --serial PORT[:BAUD[,FRAME[,FLOW]]]
                        a serial port, e.g. COM1:9600,8N1 or /dev/ttyUSB0:115200,7E1,rtscts
  --tcp HOST:PORT       connect to a device server
  --reconnect           open a serial port or TCP device again when it goes away
                        (unplugged, closed, reset): after 0.5 s, doubling to 30 s;
                        on by default unless --timeout or --rows ends the run
  --no-reconnect        end the source when its device goes away

Output:
  --format FORMAT       table (default on a terminal), csv (default otherwise),
                        jsonl, or text (the accepted packets)
  --columns A,B,...     only these columns, in this order
  --no-standard         leave out the standard columns (FULL_DATA_PACKET, ...)
  --expect FILE         compare the rows with a CSV file of expected values
                        (its header names the columns compared)
  --record FILE         also keep every byte each source delivers as a capture
                        (with its pauses) for --file FILE --replay and the
                        Preview page; several sources: FILE-1.EXT, FILE-2.EXT, ...
                        in the order given; written out at least once a second
  --mqtt URL             also publish each row to an MQTT broker: URL is
                        mqtt://HOST[:PORT]/TOPIC-PREFIX (mqtts:// for TLS, port 8883);
                        the row's JSONL object goes to TOPIC-PREFIX/SOURCE-NAME,
                        QoS 1, persistent session; reconnects after 0.5 s doubling to 30 s
    --mqtt-user USER    user name (else VORLANE_MQTT_USER)
    --mqtt-password-file FILE
                        the password is the first line of FILE (else VORLANE_MQTT_PASSWORD;
                        never given on the command line, never printed)
    --mqtt-client-id ID client identifier (default vorlane-host-TOPIC-PREFIX)
    --mqtt-ca FILE      TLS: certificate authorities to trust (native build)
    --mqtt-queue N      rows that may wait for the broker (default 10000); rows
                        beyond are dropped and counted in the summary
    --mqtt-wait SECONDS at the end, wait this long for the broker (default 5)
  --suggest FILE        print settings proposed for FILE (raw bytes or a capture)
                        as an INI file for --ini, the reasons as comments
  --quiet, -q           no summary and no progress line
  --verbose, -v         also show what is sent to the devices (--log-level debug)
  --log-level LEVEL     the module's log lines shown: error, warning, info (default:
                        all of them) or debug (and what is sent); a line repeated
                        is counted, not printed again

Run control:
  --linger MS           after the last source ended, wait MS for late rows (default 1000,
                        none after files whose packets end at signs, without requests)
  --timeout SECONDS     stop after this time
  --rows N              stop after N rows
  --help, --version

Exit status: 0 done, 1 a module call failed, --expect found a difference or
--check found something, 2 bad arguments or settings file, 3 the module
cannot be used, 4 a data source cannot be opened or failed, 5 the rows cannot
be written (standard output closed or full, or its reader gone), 6 --options
was cancelled, 130 / 143 interrupted (Ctrl+C / SIGINT, Ctrl+Break / SIGTERM).
)";
}

}  // namespace vlhost
