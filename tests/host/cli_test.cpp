// The host's command line: what each argument means, and one clear
// complaint, naming the argument, for each way of getting it wrong.
#include <gtest/gtest.h>

#include "app/cli.h"
#include "output/mqtt.h"

namespace vlhost {
namespace {

// Checks that argument lists become the right Options, or a usage error whose message names the
// mistake. Parse passes a list to ParseArguments and lets errors through, while UsageError catches
// the HostError and returns its text, so a table can pair a list with words the message must hold.
// The parsers for serial ports, TCP addresses and MQTT URLs are also called directly, as is the
// function that makes a topic from a source's name.
Options Parse(std::vector<std::string> args) { return ParseArguments(args); }

// The message of the usage error an argument list gives ("" when none).
std::string UsageError(std::vector<std::string> args) {
  // Only HostError is caught, so an exception of another type fails the test. A list that is
  // wrongly accepted gives "", in which no expected words are found, so that fails too.
  try {
    ParseArguments(args);
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), kExitUsage) << e.what();
    return e.what();
  }
  return "";
}

TEST(HostArguments, SourcesKeepTheirOrderAndTheirModifiers) {
  // A modifier belongs to the --file before it: --replay and --speed go to a.vcap, --chunk to
  // b.bin. A value may follow as the next argument or after '=', as in "--chunk=7".
  Options o = Parse({"--ini", "w.ini", "--file", "a.vcap", "--replay", "--speed", "4", "--stdin", "--file", "b.bin",
                     "--chunk=7", "--tcp", "127.0.0.1:5020", "--serial", "COM3:19200,7E2,rtscts"});
  ASSERT_EQ(o.sources.size(), 5u);
  EXPECT_EQ(o.ini, "w.ini");
  EXPECT_EQ(o.sources[0].kind, SourceArg::Kind::File);
  EXPECT_EQ(o.sources[0].path, "a.vcap");
  EXPECT_TRUE(o.sources[0].replay);
  EXPECT_DOUBLE_EQ(o.sources[0].speed, 4.0);
  EXPECT_EQ(o.sources[1].kind, SourceArg::Kind::Stdin);
  EXPECT_EQ(o.sources[2].path, "b.bin");
  EXPECT_EQ(o.sources[2].chunk, 7u);
  // The --replay of the first file must not carry over to the second.
  EXPECT_FALSE(o.sources[2].replay);
  EXPECT_EQ(o.sources[3].kind, SourceArg::Kind::Tcp);
  EXPECT_EQ(o.sources[3].host, "127.0.0.1");
  EXPECT_EQ(o.sources[3].port, 5020);
  EXPECT_EQ(o.sources[4].serial.port, "COM3");
  EXPECT_EQ(o.sources[4].serial.baud, 19200u);
  EXPECT_EQ(o.sources[4].serial.dataBits, 7);
  EXPECT_EQ(o.sources[4].serial.parity, 'E');
  // Stop bits are kept in tenths so that 1.5 fits an integer; the 2 in "7E2" becomes 20.
  EXPECT_EQ(o.sources[4].serial.stopBits, 20);
  EXPECT_EQ(o.sources[4].serial.flow, io::SerialSettings::Flow::RtsCts);
}

TEST(HostArguments, OutputAndRunControl) {
  // The empty name in "TEMP,,HUM" is dropped, leaving two columns. A list of nothing but empty
  // names is an error, as the "," row in the table of mistakes shows.
  Options o = Parse({"--file", "x", "--format", "jsonl", "--columns", "TEMP,,HUM", "--no-standard", "--linger", "0",
                     "--timeout", "2.5", "--rows", "3", "--expect", "e.csv", "-q"});
  EXPECT_EQ(o.format, OutputFormat::Jsonl);
  EXPECT_EQ(o.columns, (std::vector<std::string>{"TEMP", "HUM"}));
  EXPECT_TRUE(o.noStandard);
  // Zero is a real value for the linger time, unlike for --chunk and --speed, which refuse it.
  EXPECT_EQ(o.lingerMs, 0u);
  // Stops the test here when the value was not set, since the next line dereferences it.
  ASSERT_TRUE(o.timeoutS);
  EXPECT_DOUBLE_EQ(*o.timeoutS, 2.5);
  ASSERT_TRUE(o.maxRows);
  EXPECT_EQ(*o.maxRows, 3u);
  EXPECT_EQ(o.expect, "e.csv");
  EXPECT_TRUE(o.quiet);
  // Nothing to feed is fine when only the module is asked about.
  EXPECT_TRUE(Parse({"--items"}).items);
}

TEST(HostArguments, SerialPortSettings) {
  struct Case {
    const char* arg;
    const char* port;
    uint32_t baud;
    int data;
    char parity;
    int stop;
  };
  // Whatever is left out falls back to 9600 baud and 8N1, also after a bare ':' as in "COM1:". The
  // parity letter may be lower case: "7o1.5" gives 7 data bits, 'O' and 15 tenths of a stop bit.
  const Case cases[] = {
      {"COM1", "COM1", 9600, 8, 'N', 10},
      {"COM1:", "COM1", 9600, 8, 'N', 10},
      {"COM12:115200", "COM12", 115200, 8, 'N', 10},
      {"/dev/ttyUSB0:9600,8N1", "/dev/ttyUSB0", 9600, 8, 'N', 10},
      {"/dev/ttyS1:4800,7o1.5", "/dev/ttyS1", 4800, 7, 'O', 15},
      {"\\\\.\\COM3:2400,5S2", "\\\\.\\COM3", 2400, 5, 'S', 20},
      // A ':' inside a device path is part of it when no settings follow
      // (after a bare port name it starts settings: "X:abc" is an error).
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
       9600, 8, 'N', 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    io::SerialSettings s;
    // A throw ends the test here; otherwise the checks below would compare the default settings,
    // which equal some of the expected values.
    ASSERT_NO_THROW(s = ParseSerialPort(c.arg));
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.baud, c.baud);
    EXPECT_EQ(s.dataBits, c.data);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.stopBits, c.stop);
  }
}

TEST(HostArguments, TcpAddresses) {
  // These two use the lowest and the highest port allowed; 0 and 65536 are refused in the table of
  // mistakes.
  EXPECT_EQ(ParseHostPort("127.0.0.1:1"), (std::pair<std::string, uint16_t>{"127.0.0.1", 1}));
  EXPECT_EQ(ParseHostPort("device.local:65535"), (std::pair<std::string, uint16_t>{"device.local", 65535}));
  // The brackets keep the colons of an IPv6 address apart from the one before the port, and are
  // not part of the resulting host.
  EXPECT_EQ(ParseHostPort("[::1]:5020"), (std::pair<std::string, uint16_t>{"::1", 5020}));
}

// Each row holds one mistake and words that its message must contain. The message may say more, so
// wording can change as long as the argument or the rule is still named.
TEST(HostArguments, EachMistakeGetsOneMessageNamingIt) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  // Numbers must fit as a whole: "12k" is refused rather than read as 12, and "1e3" is no linger
  // time. A timeout may have a fraction, yet "1e19" is too large. "--speed" next to "--chunk" gets
  // the same complaint as "--replay" does, and "-" counts as standard input, so "--stdin -" gives
  // it twice.
  const Case cases[] = {
      {{}, "no data source"},
      {{"--frobnicate"}, "'--frobnicate'"},
      {{"stray.vcap"}, "'stray.vcap'"},
      {{"--file"}, "--file needs a value"},
      {{"--replay", "--file", "x"}, "--replay must follow a --file"},
      {{"--tcp", "h:1", "--chunk", "5"}, "--chunk must follow a --file"},
      {{"--file", "x", "--chunk", "0"}, "chunk size '0'"},
      {{"--file", "x", "--chunk", "12k"}, "chunk size '12k'"},
      {{"--file", "x", "--replay", "--chunk", "8"}, "--replay and --chunk"},
      {{"--file", "x", "--chunk", "8", "--speed", "2"}, "--replay and --chunk"},
      {{"--file", "x", "--speed", "0"}, "speed '0'"},
      {{"--file", "x", "--format", "xml"}, "unknown format 'xml'"},
      {{"--file", "x", "--columns", ","}, "--columns needs"},
      {{"--file", "x", "--rows", "-1"}, "rows '-1'"},
      {{"--file", "x", "--timeout", "soon"}, "timeout 'soon'"},
      {{"--file", "x", "--timeout", "1e19"}, "timeout '1e19'"},
      {{"--file", "x", "--linger", "1e3"}, "linger '1e3'"},
      {{"--file", "x", "--log-level", "loud"}, "log level 'loud'"},
      {{"--file", "x", "--ini", "a.ini", "--registry", "Software\\X"}, "either with --ini or with --registry"},
      {{"--items", "--expect", "e.csv"}, "--expect needs a data source"},
      {{"--stdin", "-"}, "standard input can be given only once"},
      {{"--quiet=yes", "--file", "x"}, "--quiet takes no value"},
      {{"--tcp", "localhost"}, "expected HOST:PORT"},
      {{"--tcp", ":5020"}, "no host"},
      {{"--tcp", "h:0"}, "port must be 1 to 65535"},
      {{"--tcp", "h:65536"}, "port must be 1 to 65535"},
      {{"--tcp", "[::1]5020"}, "[ADDRESS]:PORT"},
      {{"--serial", ":9600"}, "no port name"},
      {{"--serial", "COM1:0"}, "baud rate must be above 0"},
      {{"--serial", "X:abc"}, "bad baud rate 'abc'"},
      // Letters O for zeros: a baud rate, not a file name with a ':'.
      {{"--serial", "/dev/ttyUSB0:96OO"}, "bad serial port '/dev/ttyUSB0:96OO': bad baud rate '96OO'"},
      {{"--serial", "/dev/ttyUSB0:96OO,8N1"}, "bad baud rate '96OO'"},
      {{"--serial", "COM1:9600,9N1"}, "frame '9N1'"},
      {{"--serial", "COM1:9600,8X1"}, "frame '8X1'"},
      {{"--serial", "COM1:9600,8N3"}, "stop bits '3'"},
      {{"--serial", "COM1:9600,8N1,magic"}, "flow control 'magic'"},
      {{"--serial", "COM1:9600,8N1,none,extra"}, "too many settings"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Names the row in a failure; for the first row, which has no arguments, the trace is empty.
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::string message = UsageError(c.args);
    EXPECT_NE(message.find(c.mentions), std::string::npos) << "message: " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
  }
}

TEST(HostArguments, ReconnectIsOnForLiveSourcesWhenNothingElseEndsTheRun) {
  // Without a word on it, a TCP or serial source reconnects unless --timeout or --rows can end the
  // run. An explicit --reconnect wins over --rows, and --no-reconnect turns it off. Files and
  // standard input stay at false; for a file even --reconnect changes nothing.
  struct Case {
    std::vector<std::string> args;
    bool reconnect;
  } cases[] = {
      {{"--tcp", "h:1"}, true},
      {{"--serial", "COM1"}, true},
      {{"--tcp", "h:1", "--timeout", "5"}, false},
      {{"--tcp", "h:1", "--rows", "5"}, false},
      {{"--tcp", "h:1", "--rows", "5", "--reconnect"}, true},
      {{"--tcp", "h:1", "--no-reconnect"}, false},
      {{"--file", "x.vcap", "--reconnect"}, false},  // nothing to reopen
      {{"--stdin"}, false},
  };
  // Printing args[0] needs each row to have at least one argument.
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args).reconnect, c.reconnect) << c.args[0] << " " << c.args.size();
  EXPECT_EQ(Parse({"--file", "x", "--record", "r.vcap"}).record, "r.vcap");
  // Checking a configuration needs no data source, as with --items.
  EXPECT_TRUE(Parse({"--ini", "w.ini", "--check"}).check);
}

TEST(HostArguments, MqttAddressesAndTheirMistakes) {
  struct Good {
    const char* url;
    const char* host;
    uint16_t port;
    const char* prefix;
    // Without a port in the URL, mqtt means 1883 and mqtts means 8883 with TLS on. The prefix may
    // have several levels, and a '/' at its end is dropped: "/wx/" gives "wx".
    bool tls;
  } good[] = {{"mqtt://broker.local/plant/weather", "broker.local", 1883, "plant/weather", false},
              {"mqtt://127.0.0.1:18830/wx/", "127.0.0.1", 18830, "wx", false},
              {"mqtts://[::1]/wx", "::1", 8883, "wx", true},
              {"mqtts://b:9000/a/b/c", "b", 9000, "a/b/c", true}};
  for (const Good& g : good) {
    MqttSettings m = ParseMqttUrl(g.url);
    EXPECT_EQ(m.host, g.host) << g.url;
    EXPECT_EQ(m.port, g.port) << g.url;
    EXPECT_EQ(m.topicPrefix, g.prefix) << g.url;
    EXPECT_EQ(m.tls, g.tls) << g.url;
  }
  // Each row starts with a valid --file, so a missing data source cannot be the complaint that
  // comes back.
  struct Bad {
    std::vector<std::string> args;
    const char* mentions;
  } bad[] = {{{"--file", "x", "--mqtt", "tcp://b/wx"}, "expected mqtt://"},
             {{"--file", "x", "--mqtt", "mqtt://b"}, "no topic prefix"},
             {{"--file", "x", "--mqtt", "mqtt://b:0/wx"}, "port must be 1 to 65535"},
             {{"--file", "x", "--mqtt", "mqtt://b/wx/#"}, "may not hold + or #"},
             {{"--file", "x", "--mqtt", "mqtt://user:secret@b/wx"}, "VORLANE_MQTT_PASSWORD"},
             {{"--file", "x", "--mqtt", "mqtt://b/wx", "--mqtt-password", "secret"}, "visible to every user"},
             {{"--file", "x", "--mqtt-user", "u"}, "need --mqtt URL"},
             {{"--file", "x", "--mqtt", "mqtt://b/wx", "--mqtt-queue", "0"}, "must be 1 to 10000000"},
             {{"--file", "x", "--mqtt", "mqtt://b/$SYS/wx"}, "beginning with $ is the broker's own"},
             {{"--file", "x", "--mqtt", "mqtt://b/wx\x1b[2J"}, "cannot be a topic: it holds a control character"},
             {{"--file", "x", "--mqtt", "mqtt://b/wx\xff"}, "cannot be a topic: it is not UTF-8"}};
  for (const Bad& b : bad) {
    try {
      Parse(b.args);
      // Index 3 exists in each row, because all of them hold at least four arguments; a shorter
      // row would read past the end of the list.
      ADD_FAILURE() << "accepted: " << b.args[3];
    } catch (const HostError& e) {
      EXPECT_EQ(e.code(), kExitUsage);
      EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << e.what();
      // The password never shows in a message.
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
  }
  // A source's name becomes a single topic level: the '/' at its start goes, and the inner one
  // turns into '_', so a device path adds no levels below the prefix. A ':' may stay.
  EXPECT_EQ(MqttTopic("wx", "/dev/ttyUSB0"), "wx/dev_ttyUSB0");
  EXPECT_EQ(MqttTopic("wx", "127.0.0.1:5020"), "wx/127.0.0.1:5020");
  // '+' and '#' are wildcards in MQTT subscriptions and may not stand in a topic that is published
  // to.
  EXPECT_EQ(MqttTopic("wx", "a+b#"), "wx/a_b_");
}

// Whatever a source is called, its topic is one the protocol takes: UTF-8
// without control characters, at most 65,535 bytes.
TEST(HostArguments, MqttTopicsAreValidForAnySourceName) {
  // The names are std::string and not const char* because one of them holds a zero byte, which
  // would end a plain literal early.
  struct Case {
    std::string name, topic;
  } cases[] = {
      {"caf\xC3\xA9.vcap", "wx/caf\xC3\xA9.vcap"},                       // UTF-8 stays
      {"caf\xE9.vcap", "wx/caf_.vcap"},                                     // Windows-1252 does not
      {"a\x1B[31mb\x07", "wx/a_[31mb_"},                                  // ESC and BEL
      {"n\xC2\x9B.bin", "wx/n_.bin"},                                      // a C1 control
      {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80x", "wx/x"},                   // overlong, surrogate, beyond U+10FFFF
      {"a\xEF\xBF\xBE" "b", "wx/a_b"},                                       // a non-character
      {std::string("z\0z", 3), "wx/z_z"},
      {"\xE2\x82", "wx/source"},                                           // cut short, nothing left
  };
  // Inside a name, one broken or forbidden character becomes one '_': the two bytes C2 9B are a
  // single control character and leave "n_.bin". At the start nothing is left of such bytes, so
  // the long broken row comes down to "x". When no character remains, the level is called
  // "source", so it is never empty.
  for (const Case& c : cases) EXPECT_EQ(MqttTopic("wx", c.name), c.topic) << c.name;
  // A name that would make the topic too long is cut between characters.
  const std::string prefix(60000, 'p');
  // The name alone is 9000 bytes, which with the prefix and the '/' makes 69001, well over the
  // limit.
  std::string name;
  for (int i = 0; i < 3000; ++i) name += "\xE2\x82\xAC";  // euro signs, 3 bytes each
  std::string topic = MqttTopic(prefix, name);
  EXPECT_LE(topic.size(), 65535u);
  // The prefix and the '/' take 60001 bytes and leave 5534. Of these, 1844 whole characters fill
  // 5532, so the topic has 65533 bytes. A lower size would mean that more was cut than necessary.
  EXPECT_GE(topic.size(), 65533u);
  EXPECT_EQ((topic.size() - prefix.size() - 1) % 3, 0u) << "no character cut in half";
}

TEST(HostArguments, HelpNamesEveryOption) {
  // The list is written out by hand, so a new option has to be added here too before its help text
  // is checked.
  std::string help = HelpText("vorlane-host");
  for (const char* option : {"--module", "--ini", "--section", "--registry", "--language", "--info", "--items", "--file",
                             "--replay", "--speed", "--chunk", "--stdin", "--serial", "--tcp", "--format", "--columns",
                             "--no-standard", "--expect", "--quiet", "--verbose", "--linger", "--timeout", "--rows",
                             "--help", "--version", "--record", "--check", "--reconnect", "--no-reconnect", "--options", "--mqtt",
                             "--mqtt-user", "--mqtt-password-file", "--mqtt-client-id", "--mqtt-ca", "--mqtt-queue",
                             "--mqtt-wait"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // Asking for help or the version must work without a data source, which otherwise is an error.
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
}

}  // namespace
}  // namespace vlhost
