/*
 * Turns the command line into a checked Options value and builds the help text, both from one
 * table of options. ParseArguments walks the arguments once, finds the name in kOptions and runs
 * that entry's apply function, which checks the value and stores it in a Parse. Source options
 * append to a list and options such as --chunk change the file at its end, so the order of
 * arguments matters there. Rules that span several options wait for CheckCombinations, after the
 * last argument. A value refused here leaves through Bad as an exception, so the caller gets no
 * half-filled Options.
 */
#include "app/cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "output/db_rows.h"
#include "output/mqtt.h"
#include "output/postgres_sink.h"

namespace vlhost {

namespace {

// 365 days of 86400 s give 31536000, the number that the --timeout error message spells out;
// change both together.
constexpr double kMaxTimeoutS = 365.0 * 24 * 3600;

// Does not return, so callers go on after a failed check without an else branch and may rely on
// the value being good from there.
[[noreturn]] void Bad(const std::string& message) { throw HostError(kExitUsage, message); }

// Accepts the text only when from_chars consumes it to the end: "12x" stops at the x and fails, as
// do " 5" and "+5". T must be unsigned, since that is what makes "-1" fail; a number too large for
// T fails as out of range. After a failure out may already hold a value ("12x" leaves 12), so
// callers must not use it then.
template <typename T>
bool ParseUnsigned(std::string_view s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Also takes "-1" and "1e3", so callers test the range themselves. from_chars reads "inf" and
// "nan" too; isfinite turns them away here because a NaN would slip through range tests like t < 0
// || t > 3600, where both comparisons are false.
bool ParseNumber(std::string_view s, double& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Empty pieces are dropped, so "a,,b" gives a and b, and "," gives an empty list. Later pieces
// move up when one is missing: "9600,,rtscts" yields rtscts as the second piece, which
// ParseSerialPort then reads as the frame.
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

// Changes ASCII letters only and does not depend on the locale; it lets "8n1" and "RtsCts" match
// the upper-case spellings compared in ParseSerialPort.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

// Splits PORT[:BAUD[,FRAME[,FLOW]]] in two steps: first it decides whether the text after the last
// ':' is settings or part of the path, then it reads the settings by position. Settings left out
// keep the defaults of SerialSettings. "/dev/ttyUSB0:115200,7E1,rtscts" gives that device, 115200
// baud, 7 data bits, parity E, stopBits 10 and RtsCts.
io::SerialSettings ParseSerialPort(std::string_view arg) {
  io::SerialSettings s;
  const std::string what = "bad serial port '" + std::string(arg) + "': ";
  // Settings follow the last ':' when they look like settings (a baud rate
  // first), so device paths that hold ':' themselves still work.
  std::string_view port = arg, rest;
  std::size_t colon = arg.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view after = arg.substr(colon + 1);
    // Without a comma find returns npos and substr takes the whole rest, so "COM1:9600" and
    // "COM1:9600,8N1" both give "9600".
    std::string_view baud = after.substr(0, after.find(','));
    bool digits = !baud.empty() && baud.find_first_not_of("0123456789") == std::string_view::npos;
    // "96OO" (letters O for zeros) is a baud rate mistyped, not part of a
    // path: device paths continue after a ':' with "1.0-port0" and the like.
    bool mistyped = !baud.empty() && baud[0] >= '0' && baud[0] <= '9' &&
                    baud.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
                        std::string_view::npos;
    // A port name without a folder (COM1, ttyS0) holds no ':', so what
    // follows it is settings, right or wrong; a path (Z:\\ports\\x) is kept.
    bool bareName = arg.find_first_of("/\\") == std::string_view::npos;
    // One sign of settings is enough to split. "/dev/ttyS0:96OO" is split as mistyped and then
    // fails with a message about the baud rate; "/dev/ttyS0:" drops the colon and keeps the
    // defaults; "COM1:fast" is split because the name is bare. A path ending in ":1.0-port0" meets
    // none of the four tests, since '.' and '-' are neither digits nor letters, and stays whole as
    // the port.
    if (digits || mistyped || after.empty() || bareName) {
      port = arg.substr(0, colon);
      rest = after;
    }
  }
  // Reached by an empty argument and by ":9600", where the colon is the first character.
  if (port.empty()) Bad(what + "no port name");
  s.port = std::string(port);
  std::vector<std::string> parts = SplitList(rest);
  if (!parts.empty()) {
    if (!ParseUnsigned(parts[0], s.baud)) Bad(what + "bad baud rate '" + parts[0] + "' (a number, like 9600)");
    if (s.baud == 0) Bad(what + "baud rate must be above 0");
  }
  if (parts.size() > 1) {
    // The size test in the next check comes first so that f[0] and f[1] exist and substr(2) has at
    // least one character.
    std::string f = Upper(parts[1]);
    // data bits, parity, stop bits: 8N1, 7E2, 8N1.5
    if (f.size() < 3 || f[0] < '5' || f[0] > '8' || std::string_view("NEOMS").find(f[1]) == std::string_view::npos)
      Bad(what + "frame '" + parts[1] + "' is not like 8N1 (data bits 5-8, parity N/E/O/M/S, stop bits 1/1.5/2)");
    // The check above limits f[0] to '5' to '8', so the subtraction gives 5 to 8.
    s.dataBits = f[0] - '0';
    s.parity = f[1];
    // Everything after the parity letter counts as stop bits, so "8N1.5" leaves "1.5" and "8N10"
    // leaves "10", which is refused. stopBits holds tenths, which keeps 1.5 a whole number: 15.
    std::string stop = f.substr(2);
    if (stop == "1") s.stopBits = 10;
    else if (stop == "1.5") s.stopBits = 15;
    else if (stop == "2") s.stopBits = 20;
    else Bad(what + "stop bits '" + stop + "' are not 1, 1.5 or 2");
  }
  if (parts.size() > 2) {
    // The comparison uses the upper-case copy, while the error message quotes the text as it was
    // typed.
    std::string flow = Upper(parts[2]);
    if (flow == "NONE") s.flow = io::SerialSettings::Flow::None;
    else if (flow == "RTSCTS" || flow == "HW") s.flow = io::SerialSettings::Flow::RtsCts;
    else if (flow == "XONXOFF" || flow == "SW") s.flow = io::SerialSettings::Flow::XonXoff;
    else Bad(what + "flow control '" + parts[2] + "' is not none, rtscts or xonxoff");
  }
  if (parts.size() > 3) Bad(what + "too many settings after the port");
  return s;
}

// Splits at the last ':' or, for a bracketed address, behind the ']'. "[::1]:502" gives host "::1"
// without the brackets and port 502. The host is checked only for being non-empty; nothing is
// looked up here.
std::pair<std::string, uint16_t> ParseHostPort(std::string_view arg) {
  const std::string what = "bad TCP address '" + std::string(arg) + "': ";
  std::string host;
  std::string_view portText;
  if (!arg.empty() && arg[0] == '[') {
    std::size_t close = arg.find(']');
    // The length test must stand before arg[close + 1]: for "[::1]" the ']' is the last character,
    // and reading one further would leave the text.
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
  // Read into 32 bits and then limited to 1 to 65535, so 70000 is refused by the range test and
  // the cast to uint16_t below loses nothing.
  uint32_t port = 0;
  if (!ParseUnsigned(portText, port) || port == 0 || port > 65535) Bad(what + "port must be 1 to 65535");
  return {host, static_cast<uint16_t>(port)};
}

namespace {

// The parse of one command line: the options so far, and what the checks
// at the end need.
struct Parse {
  Options o;
  // Three states: empty means that neither --reconnect nor --no-reconnect was given, and
  // CheckCombinations then picks the default. With both given, the later one wins.
  std::optional<bool> reconnect;

  // Gives the source that --replay, --speed and --chunk change. It must be the newest one: "--file
  // a --stdin --chunk 10" is refused although a file was given earlier. The reference points into
  // o.sources and does not outlive the next Add.
  SourceArg& LastFile(const std::string& name) {
    if (o.sources.empty() || o.sources.back().kind != SourceArg::Kind::File)
      Bad("option " + name + " must follow a --file");
    return o.sources.back();
  }
  // Appends the source, so the handler that calls it fills in the remaining fields through
  // o.sources.back() right afterwards. Sources stay in command-line order.
  void Add(SourceArg::Kind kind, std::string text) {
    SourceArg s;
    s.kind = kind;
    s.text = std::move(text);
    o.sources.push_back(std::move(s));
  }
};

// One option: its names ("--quiet, -q"), the name of its value (none for a
// flag), its help text (lines after the first indented by the table), and
// what it does.  The help text shows it under its heading, indented one
// more step when it belongs to the option before it.
struct OptionEntry {
  const char* heading;  // starts a group in the help text
  const char* names;
  const char* value;    // nullptr: a flag
  const char* help;
  int indent;           // 2, or 4 under the option before
  // Gets the name as typed, so the short form when that was used, and an empty value for a flag.
  // The handlers capture nothing, which is what lets them be plain function pointers.
  void (*apply)(Parse& p, const std::string& name, const std::string& value);
  const char* shown = nullptr;  // the help's name column instead of names and value; "" hides it
};

// Refuses --replay or --speed after --chunk. The opposite order is caught in the --chunk handler,
// so the pair is refused either way round. A chunk of 0 means that none was given.
void ReplayOf(SourceArg& s) {
  if (s.chunk) Bad("--replay and --chunk cannot both be given for " + s.path);
  s.replay = true;
}

// Lookup goes by exact name, so the order matters to the help text only: an entry with a heading
// starts a group, and one indented by 4 must stand under the option it belongs to. A new entry
// here is both parsed and shown; rules that involve other options go into CheckCombinations.
const OptionEntry kOptions[] = {
    {"Module and settings", "--module", "PATH", "the plug-in module (default: the module beside this program)", 2,
     [](Parse& p, const std::string&, const std::string& v) { p.o.module = v; }},
    {nullptr, "--ini", "FILE", "settings from this INI file", 2,
     [](Parse& p, const std::string&, const std::string& v) { p.o.ini = v; }},
    {nullptr, "--section", "PREFIX", "INI section prefix (sections PREFIX.Common, ...)", 2,
     [](Parse& p, const std::string&, const std::string& v) { p.o.sectionPrefix = v; }},
    {nullptr, "--registry", "PATH", "settings under this registry path instead of an INI file", 2,
     [](Parse& p, const std::string&, const std::string& v) { p.o.registryPath = v; }},
    {nullptr, "--language", "CODE", "language of the module's texts (default EN)", 2,
     [](Parse& p, const std::string&, const std::string& v) { p.o.language = v; }},
    {nullptr, "--info", nullptr, "print what the module reports about itself", 2,
     [](Parse& p, const std::string&, const std::string&) { p.o.info = true; }},
    {nullptr, "--items", nullptr, "print the items the module publishes", 2,
     [](Parse& p, const std::string&, const std::string&) { p.o.items = true; }},
    {nullptr, "--options", nullptr,
     "open the module's options dialog for these settings\n"
     "(Windows build): OK saves them into the same INI file or\n"
     "registry path (exit 0), Cancel leaves them as they were (exit 6)",
     2, [](Parse& p, const std::string&, const std::string&) { p.o.options = true; }},
    {nullptr, "--check", nullptr,
     "report what is wrong with the --ini file, with line\n"
     "numbers: unknown keys (and the nearest known one), values\n"
     "that do not read as their kind, regular expressions that\n"
     "do not compile, signs that can match empty text, lengths\n"
     "that drop every packet, item and filter lines the module skips,\n"
     "a \"+\" that reads as a blank, a --section prefix that\n"
     "matches nothing, values outside the dialog's range, items\n"
     "and templates that can give no value; with --file SAMPLE\n"
     "(raw bytes or a capture) the settings also run over the\n"
     "sample as in the Preview: signs never seen, a filter or\n"
     "checksum that drops every packet, items without a value,\n"
     "the drop counts; exit 0 clean, 1 findings, 2 unreadable",
     2, [](Parse& p, const std::string&, const std::string&) { p.o.check = true; }},

    {"Data sources (each one is a data source of its own)", "--file", "FILE",
     "feed a file: raw bytes, or a capture (\";vorlane-capture\")", 2,
     [](Parse& p, const std::string&, const std::string& v) {
       // An empty value can come from "--file=" or from an empty argument.
       if (v.empty()) Bad("option --file needs a file name");
       p.Add(SourceArg::Kind::File, v);
       p.o.sources.back().path = v;
     }},
    {nullptr, "--replay", nullptr, "keep the capture's recorded pauses", 4,
     [](Parse& p, const std::string& name, const std::string&) { ReplayOf(p.LastFile(name)); }},
    {nullptr, "--speed", "X", "replay X times faster (implies --replay)", 4,
     [](Parse& p, const std::string& name, const std::string& v) {
       SourceArg& s = p.LastFile(name);
       if (!ParseNumber(v, s.speed) || s.speed <= 0) Bad("speed '" + v + "' must be a number above 0");
       ReplayOf(s);
     }},
    {nullptr, "--chunk", "N", "feed N bytes per call", 4,
     [](Parse& p, const std::string& name, const std::string& v) {
       SourceArg& s = p.LastFile(name);
       // Zero is refused because it is the mark for no chunk size; 64u << 20 is the 67108864 of
       // the message.
       if (!ParseUnsigned(v, s.chunk) || s.chunk == 0 || s.chunk > (64u << 20))
         Bad("chunk size '" + v + "' must be 1 to 67108864 bytes");
       if (s.replay) Bad("--replay and --chunk cannot both be given for " + s.path);
     }},
    {nullptr, "--stdin, -", nullptr, "feed standard input", 2,
     [](Parse& p, const std::string&, const std::string&) {
       // All earlier sources are searched, not just the last, because the process has a single
       // standard input to read.
       for (const SourceArg& other : p.o.sources)
         if (other.kind == SourceArg::Kind::Stdin) Bad("standard input can be given only once");
       p.Add(SourceArg::Kind::Stdin, "stdin");
     }},
    {nullptr, "--serial", "PORT[:BAUD[,FRAME[,FLOW]]]",
     "a serial port, e.g. COM1:9600,8N1 or /dev/ttyUSB0:115200,7E1,rtscts", 2,
     [](Parse& p, const std::string&, const std::string& v) {
       p.Add(SourceArg::Kind::Serial, v);
       p.o.sources.back().serial = ParseSerialPort(v);
     }},
    {nullptr, "--tcp", "HOST:PORT", "connect to a device server", 2,
     [](Parse& p, const std::string&, const std::string& v) {
       p.Add(SourceArg::Kind::Tcp, v);
       std::tie(p.o.sources.back().host, p.o.sources.back().port) = ParseHostPort(v);
     }},
    {nullptr, "--reconnect", nullptr,
     "open a serial port or TCP device again when it goes away\n"
     "(unplugged, closed, reset): after 0.5 s, doubling to 30 s;\n"
     "on by default unless --timeout or --rows ends the run; a\n"
     "server that closes the connection after each transfer is\n"
     "so read again and again (--no-reconnect: read it once)",
     2, [](Parse& p, const std::string&, const std::string&) { p.reconnect = true; }},
    {nullptr, "--no-reconnect", nullptr, "end the source when its device goes away", 2,
     [](Parse& p, const std::string&, const std::string&) { p.reconnect = false; }},

    {"Output", "--format", "FORMAT",
     "table (default on a terminal), csv (default otherwise),\n"
     "jsonl, or text (the accepted packets)",
     2, [](Parse& p, const std::string&, const std::string& f) {
       if (f == "table") p.o.format = OutputFormat::Table;
       else if (f == "csv") p.o.format = OutputFormat::Csv;
       else if (f == "jsonl" || f == "json") p.o.format = OutputFormat::Jsonl;
       else if (f == "text") p.o.format = OutputFormat::Text;
       else Bad("unknown format '" + f + "' (table, csv, jsonl or text)");
     }},
    {nullptr, "--columns", "A,B,...", "only these columns, in this order", 2,
     [](Parse& p, const std::string&, const std::string& v) {
       p.o.columns = SplitList(v);
       // SplitList drops empty names, so a value of "," ends here as well as an empty one.
       if (p.o.columns.empty()) Bad("option --columns needs at least one column name");
     }},
    {nullptr, "--no-standard", nullptr, "leave out the standard columns (FULL_DATA_PACKET, ...)", 2,
     [](Parse& p, const std::string&, const std::string&) { p.o.noStandard = true; }},
    {nullptr, "--expect", "FILE",
     "compare the rows with a CSV file of expected values\n"
     "(its header names the columns compared)",
     2, [](Parse& p, const std::string&, const std::string& v) { p.o.expect = v; }},
    {nullptr, "--record", "FILE",
     "also keep every byte each source delivers as a capture\n"
     "(with its pauses) for --file FILE --replay and the\n"
     "Preview page; several sources: FILE-1.EXT, FILE-2.EXT, ...\n"
     "in the order given; written out at least once a second",
     2, [](Parse& p, const std::string&, const std::string& v) {
       p.o.record = v;
       if (v.empty()) Bad("option --record needs a file name");
     }},
    {nullptr, "--mqtt", "URL",
     "also publish each row to an MQTT broker: URL is\n"
     "mqtt://HOST[:PORT]/TOPIC-PREFIX (mqtts:// for TLS, port 8883);\n"
     "the row's JSONL object goes to TOPIC-PREFIX/SOURCE-NAME,\n"
     "QoS 1, persistent session; reconnects after 0.5 s doubling to 30 s",
     2, [](Parse& p, const std::string&, const std::string& v) {
       p.o.mqtt.url = v;
       // The parsed parts are not kept; Options holds the URL as text.
       ParseMqttUrl(v);
     }},
    {nullptr, "--mqtt-user", "USER", "user name (else VORLANE_MQTT_USER)", 4,
     [](Parse& p, const std::string&, const std::string& v) { p.o.mqtt.user = v; }},
    {nullptr, "--mqtt-password-file", "FILE",
     "the password is the first line of FILE (else VORLANE_MQTT_PASSWORD;\n"
     "never given on the command line, never printed)",
     4, [](Parse& p, const std::string&, const std::string& v) { p.o.mqtt.passwordFile = v; }},
    {nullptr, "--mqtt-password", "PASSWORD", "", 4,
     [](Parse&, const std::string&, const std::string&) {
       // The option is in the table so that someone who tries it gets this advice instead of
       // "unknown option". The empty shown text hides it from the help, and the message does not
       // repeat the value.
       Bad("a password on the command line is visible to every user of the machine: put it in VORLANE_MQTT_PASSWORD or a file for --mqtt-password-file");
     },
     ""},
    {nullptr, "--mqtt-client-id", "ID", "client identifier (default vorlane-host-TOPIC-PREFIX)", 4,
     [](Parse& p, const std::string&, const std::string& v) {
       p.o.mqtt.clientId = v;
       // 65535 is the longest string that MQTT's two-byte length prefix can describe.
       if (v.empty() || v.size() > 65535) Bad("option --mqtt-client-id needs an identifier");
     }},
    {nullptr, "--mqtt-ca", "FILE", "TLS: certificate authorities to trust (native build)", 4,
     [](Parse& p, const std::string&, const std::string& v) { p.o.mqtt.caFile = v; }},
    {nullptr, "--mqtt-queue", "N",
     "rows that may wait for the broker (default 10000); beyond\n"
     "it a file or standard input waits for room, a live source's\n"
     "rows are dropped and counted in the summary (exit 7)",
     4, [](Parse& p, const std::string&, const std::string& v) {
       if (!ParseUnsigned(v, p.o.mqtt.queue) || p.o.mqtt.queue == 0 || p.o.mqtt.queue > 10'000'000)
         Bad("MQTT queue '" + v + "' must be 1 to 10000000 rows");
     }},
    {nullptr, "--mqtt-wait", "SECONDS", "at the end, wait this long for the broker (default 5);\n"
     "a further Ctrl+C ends the wait; rows not acknowledged then: exit 7", 4,
     [](Parse& p, const std::string&, const std::string& v) {
       double t = 0;
       if (!ParseNumber(v, t) || t < 0 || t > 3600) Bad("MQTT wait '" + v + "' must be 0 to 3600 seconds");
       // Rounds to whole milliseconds: 2.5 becomes 2500. The limit of 3600 s gives 3600000, well
       // inside 32 bits.
       p.o.mqtt.waitMs = static_cast<uint32_t>(std::llround(t * 1000));
     }},
    {nullptr, "--sqlite", "FILE",
     "also store each row in the SQLite database FILE (made when\n"
     "missing, WAL mode), committed at least twice a second; a\n"
     "later run appends, new items become new columns",
     2, [](Parse& p, const std::string&, const std::string& v) {
       p.o.sqlite = v;
       if (v.empty()) Bad("option --sqlite needs a file name");
     }},
    {nullptr, "--sqlite-table", "NAME", "the table (default vorlane_rows)", 4,
     [](Parse& p, const std::string&, const std::string& v) {
       // The dot is tested on its own, so a two-part name such as a.b is refused here whatever
       // ValidTableName says of it.
       if (!ValidTableName(v) || v.find('.') != std::string::npos)
         Bad("--sqlite-table: '" + v + "' is not a table name (letters, digits, _)");
       p.o.sqliteTable = v;
     }},
    {nullptr, "--postgres", "URL",
     "also store each row on a PostgreSQL server: URL is\n"
     "postgresql://USER@HOST[:PORT]/DATABASE[?table=NAME] (the\n"
     "same table as --sqlite); reconnects after 0.5 s doubling to 30 s",
     2, [](Parse& p, const std::string&, const std::string& v) {
       p.o.postgres = v;
       ParsePostgresUrl(v);
     }},
    {nullptr, "--postgres-password-file", "FILE",
     "the password is the first line of FILE (else PGPASSWORD or\n"
     "~/.pgpass; never given on the command line, never printed)",
     4, [](Parse& p, const std::string&, const std::string& v) { p.o.postgresPasswordFile = v; }},
    {nullptr, "--postgres-password", "PASSWORD", "", 4,
     [](Parse&, const std::string&, const std::string&) {
       Bad("a password on the command line is visible to every user of the machine: put it in a file for "
           "--postgres-password-file, PGPASSWORD or ~/.pgpass");
     },
     ""},
    {nullptr, "--postgres-queue", "N",
     "rows that may wait for the server (default 100000); rows\n"
     "beyond are dropped and counted in the summary",
     4, [](Parse& p, const std::string&, const std::string& v) {
       if (!ParseUnsigned(v, p.o.postgresQueue) || p.o.postgresQueue == 0 || p.o.postgresQueue > 10'000'000)
         Bad("PostgreSQL queue '" + v + "' must be 1 to 10000000 rows");
     }},
    {nullptr, "--postgres-wait", "SECONDS", "at the end, wait this long for the server (default 10)", 4,
     [](Parse& p, const std::string&, const std::string& v) {
       double t = 0;
       if (!ParseNumber(v, t) || t < 0 || t > 3600) Bad("PostgreSQL wait '" + v + "' must be 0 to 3600 seconds");
       p.o.postgresWaitMs = static_cast<uint32_t>(std::llround(t * 1000));
     }},
    {nullptr, "--suggest", "FILE",
     "print settings proposed for FILE (raw bytes or a capture)\n"
     "as an INI file for --ini, the reasons as comments",
     2, [](Parse& p, const std::string&, const std::string& v) { p.o.suggest = v; }},
    {nullptr, "--quiet, -q", nullptr, "no summary and no progress line", 2,
     [](Parse& p, const std::string&, const std::string&) { p.o.quiet = true; }},
    {nullptr, "--verbose, -v", nullptr, "also show what is sent to the devices (--log-level debug)", 2,
     [](Parse& p, const std::string&, const std::string&) { p.o.verbose = true; }},
    {nullptr, "--log-level", "LEVEL",
     "the module's log lines shown: error, warning, info (default:\n"
     "all of them) or debug (and what is sent); a line repeated\n"
     "is counted, not printed again",
     2, [](Parse& p, const std::string&, const std::string& v) {
       if (v == "error") p.o.logLevel = LogLevel::Error;
       else if (v == "warning") p.o.logLevel = LogLevel::Warning;
       else if (v == "info") p.o.logLevel = LogLevel::Info;
       else if (v == "debug") p.o.logLevel = LogLevel::Debug;
       else Bad("log level '" + v + "' is none of error, warning, info, debug");
     }},

    {"Run control", "--linger", "MS",
     "after the last source ended, wait MS for late rows (default 1000,\n"
     "none after files whose last packet is complete, without requests)",
     2, [](Parse& p, const std::string&, const std::string& v) {
       if (!ParseUnsigned(v, p.o.lingerMs) || p.o.lingerMs > 3'600'000) Bad("linger '" + v + "' must be 0 to 3600000 ms");
       // Records that a value was given, which lingerMs alone cannot tell when the value typed
       // equals the default.
       p.o.lingerGiven = true;
     }},
    {nullptr, "--timeout", "SECONDS", "stop after this time", 2,
     [](Parse& p, const std::string&, const std::string& v) {
       double t = 0;
       // A year at most: beyond that the limit is a typo, and milliseconds
       // of far larger values would overflow.
       if (!ParseNumber(v, t) || t <= 0 || t > kMaxTimeoutS)
         Bad("timeout '" + v + "' must be a number of seconds above 0, at most 31536000 (a year)");
       p.o.timeoutS = t;
     }},
    {nullptr, "--rows", "N", "stop after N rows", 2,
     [](Parse& p, const std::string&, const std::string& v) {
       uint64_t n = 0;
       if (!ParseUnsigned(v, n) || n == 0) Bad("rows '" + v + "' must be a number above 0");
       // Giving a row limit also turns the default for reconnecting off; see CheckCombinations.
       p.o.maxRows = n;
     }},
    {nullptr, "--help, -h", nullptr, "", 2, [](Parse& p, const std::string&, const std::string&) { p.o.help = true; },
     "--help, --version"},
    {nullptr, "--version", nullptr, "", 2, [](Parse& p, const std::string&, const std::string&) { p.o.version = true; },
     ""},
};

// Returns the table entry for one exact spelling, or nullptr; abbreviations do not match. The
// names are cut at ", " (hence the step of 2), so "--stdin, -" answers to "--stdin" and to "-". An
// empty argument matches nothing.
const OptionEntry* FindOption(const std::string& arg) {
  for (const OptionEntry& entry : kOptions) {
    std::string_view names = entry.names;
    for (std::size_t start = 0; start < names.size();) {
      std::size_t comma = names.find(", ", start);
      std::string_view name = names.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      if (name == arg) return &entry;
      if (comma == std::string_view::npos) break;
      start = comma + 2;
    }
  }
  return nullptr;
}

// The combinations of options that do not go together, once all are read.
void CheckCombinations(Parse& p) {
  Options& o = p.o;
  bool live = std::any_of(o.sources.begin(), o.sources.end(), [](const SourceArg& s) {
    return s.kind == SourceArg::Kind::Serial || s.kind == SourceArg::Kind::Tcp;
  });
  // Can be settled only now, because --timeout or --rows may follow the source. An explicit choice
  // wins over the default: "--serial COM1" reconnects, "--serial COM1 --rows 10" does not, and
  // adding --reconnect turns it on again. Without a serial or TCP source it is false. It stands
  // before the early return so that it is set in that case too.
  o.reconnect = live && p.reconnect.value_or(!o.timeoutS && !o.maxRows);
  if (!o.ini.empty() && !o.registryPath.empty()) Bad("give settings either with --ini or with --registry, not both");
  // With --suggest the checks below are skipped, so it needs no data source; only the clash of
  // --ini and --registry is still refused.
  if (!o.suggest.empty()) return;
  if (o.check && o.ini.empty()) Bad("--check needs a settings file (--ini FILE)");
  // The count is tested before sources[0] is read, so an empty list passes: --check works on the
  // settings alone.
  if (o.check && (o.sources.size() > 1 || (o.sources.size() == 1 && o.sources[0].kind != SourceArg::Kind::File)))
    Bad("--check takes at most one --file (a sample to run the settings over)");
  if (o.options && (o.check || o.items))
    Bad("--options shows the dialog only; leave out --check and --items");
  if (o.options)
    for (const SourceArg& s : o.sources)
      if (s.kind != SourceArg::Kind::File) Bad("--options takes at most a --file (a capture for the Preview page)");
  // These four modes have something to do without a source; other runs need at least one.
  if (o.sources.empty() && !o.items && !o.info && !o.check && !o.options)
    Bad("no data source given (use --file, --stdin, --serial or --tcp; --help shows all options)");
  if (!o.expect.empty() && o.sources.empty()) Bad("--expect needs a data source");
  if (!o.record.empty() && o.sources.empty()) Bad("--record needs a data source");
  const MqttOptions& m = o.mqtt;
  // These fields are empty unless their option gave a value, so being filled without a URL shows a
  // forgotten --mqtt.
  if (m.url.empty() && (!m.user.empty() || !m.passwordFile.empty() || !m.clientId.empty() || !m.caFile.empty()))
    Bad("the --mqtt-... options need --mqtt URL");
  if ((!o.sqlite.empty() || !o.postgres.empty()) && o.sources.empty()) Bad("--sqlite and --postgres need a data source");
  if (o.postgres.empty() && !o.postgresPasswordFile.empty()) Bad("--postgres-password-file needs --postgres URL");
}

// The help's lines of one option: its names in a column of 24, then its text.
void AppendHelp(std::string& out, const OptionEntry& entry) {
  constexpr std::size_t kTextColumn = 24;
  std::string names = entry.shown ? entry.shown : std::string(entry.names) + (entry.value ? std::string(" ") + entry.value : "");
  // An empty shown text hides the option: --version and the two password options add no line.
  if (names.empty()) return;
  std::string line = std::string(entry.indent, ' ') + names;
  std::string_view help = entry.help;
  if (help.empty()) {
    out += line + "\n";
    return;
  }
  // Names shorter than the column are padded, so at least one blank separates them from the text.
  // "  --ini FILE" has 12 characters and gets 12 blanks; "    --postgres-password-file FILE" has
  // 33, so it gets a line of its own and the text starts on the next one, in the same column.
  if (line.size() < kTextColumn) line.resize(kTextColumn, ' ');
  else out += line + "\n", line = std::string(kTextColumn, ' ');
  for (std::size_t start = 0;;) {
    std::size_t eol = help.find('\n', start);
    out += line;
    out += help.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
    out += "\n";
    if (eol == std::string_view::npos) break;
    start = eol + 1;
    // Only the first text line carries the names; the ones after it start with 24 blanks.
    line = std::string(kTextColumn, ' ');
  }
}

}  // namespace

// Expects the arguments without the program name: reading starts at index 0, and a plain word
// there is refused as unexpected.
Options ParseArguments(const std::vector<std::string>& args) {
  Parse p;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // --name=value; the value of an option otherwise is the next argument.
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        // From here on arg is the bare name, for the lookup and for messages that should not carry
        // the value.
        arg = arg.substr(0, eq);
      }
    }
    const OptionEntry* entry = FindOption(arg);
    // The emptiness test guards arg[0]; an empty argument goes on to the next check and is
    // reported as unexpected.
    if (!entry && !arg.empty() && arg[0] == '-') Bad("unknown option '" + arg + "'");
    if (!entry) Bad("unexpected argument '" + arg + "' (data sources are given with --file, --stdin, --serial or --tcp)");
    std::string value;
    if (!entry->value) {
      if (inlineValue) Bad("option " + arg + " takes no value");
    } else if (inlineValue) {
      value = *inlineValue;
    } else {
      if (i + 1 >= args.size()) Bad("option " + arg + " needs a value");
      // The next argument is taken as it stands, even when it begins with '-', and ++i keeps the
      // loop from reading it again as an option.
      value = args[++i];
    }
    entry->apply(p, arg, value);
  }
  // Returns before the combination checks, since --help alone would otherwise fail for having no
  // data source. The loop has finished by then, so a wrong option beside --help is still an error.
  if (p.o.help || p.o.version) return p.o;
  CheckCombinations(p);
  return p.o;
}

std::string HelpText(const std::string& program) {
  std::string out = "Usage: " + program + R"( [OPTIONS] SOURCE...

Loads a Vorlane plug-in module, feeds it the bytes of one or more data
sources and prints the rows it parses.
)";
  // Walks the same table that ParseArguments uses, so names and value names in the help match what
  // is accepted. A heading is printed before its entry and preceded by a blank line.
  for (const OptionEntry& entry : kOptions) {
    if (entry.heading) out += std::string("\n") + entry.heading + ":\n";
    AppendHelp(out, entry);
  }
  // The exit codes are plain text here, not taken from the ExitCode constants, so a change to
  // those needs the same change in this paragraph.
  return out + R"(
Exit status: 0 done, 1 a module call failed, --expect found a difference or
--check found something, 2 bad arguments or settings file, 3 the module
cannot be used, 4 a data source cannot be opened or failed, 5 the rows cannot
be written (standard output closed or full, or its reader gone; rows that
--sqlite or --postgres did not store; a refused database login), 6 --options
was cancelled, 7 --mqtt rows did not reach the broker (dropped, refused or not
acknowledged), 130 / 143 interrupted (Ctrl+C / SIGINT, Ctrl+Break / SIGTERM).
)";
}

}  // namespace vlhost
