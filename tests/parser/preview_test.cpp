// The preview of the options dialog: what a configuration does to sample
// bytes, checked case by case against what ProcessData (and, in timeout
// mode, the timer and GetData) return through the exports for the same
// configuration and bytes.
#include "parser/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "config/cfg_options.h"
#include "config/settings_store.h"
#include "parser/byte_codes.h"
#include "platform/timer.h"
#include "support/loaded_module.h"

namespace vorlane::testing {
namespace {

using parser::PacketDrop;
using parser::PreviewRun;

// Goes both to the module's start and to the call records, so they agree on the kind of module.
constexpr uint8_t kParser = 1u << VL_MTT_DATA_PARSER;

// What one packet must show: its text, why it was dropped (and the rule),
// and some of its row as name=value:kind.
struct Expect {
  std::string text;
  // The defaults describe an accepted packet, so a table row can be as short as {"a"}.
  PacketDrop drop = PacketDrop::None;
  // Counts the filter lines from 1, and 0 means that no filter dropped the packet.
  int rule = 0;
  // Compared by search: an entry listed here must be in the row, and entries left out are not
  // reported.
  std::vector<std::string> values = {};
  std::string sumExpected = "", sumFound = "";  // a failed checksum's values
  bool sumInTrailer = false;                     // ... looked for after the end sign
};

struct Case {
  const char* name;
  // Parser config and Filter write their line breaks as %0D%0A, because an INI value has to stay
  // on one line.
  const char* ini;     // the [Common] keys
  const char* sample;  // "#XX" text
  std::vector<Expect> packets;
  std::vector<std::string> logContains = {};  // one entry per log line, in order
  // Bytes still waiting for an end when the sample is over, without the start sign: "$cut" leaves
  // 3, and "Taaa" plus an ETX that waits for its trailer leaves 5.
  std::size_t pending = 0;
};

const std::vector<Case>& Cases() {
  // How the sums add up: inside the packet XOR8 covers the body, so "ABC" gives 40, the "@". In
  // the trailer it also covers the end sign but not the start sign: "Taaa" and 03 give 36, the
  // character "6". SUM8 over the same bytes is 17A, cut to 7A, the "z". For the timeout cases a
  // pause of 100 joins pieces and one of 600 cuts them, the limit being 500.
  static const std::vector<Case> cases = {
      {"delimited items after CR",
       "Parser config=T|T|2|Float|||;|2||||%0D%0AN|N|2|Integer|||;|3||||%0D%0A\r\n",
       "a;21.5;7#0Db;-3;12#0Dc;1",
       {{"a;21.5;7", PacketDrop::None, 0, {"T=21.5:Double", "N=7:Integer"}},
        {"b;-3;12", PacketDrop::None, 0, {"T=-3:Double", "N=12:Integer"}}},
       {},
       3},
      {"STX ETX with a length check",
       "Start string=#02\r\nEnd string=#03\r\nString length=5\r\n"
       "Parser config=P|P|1|String|2|2|||||||%0D%0A\r\n",
       "xx#02abc#03yy#02ab#03#02xyz#03",
       {{"abc", PacketDrop::None, 0, {"P=bc:OleStr"}},
        {"ab", PacketDrop::Length},
        {"xyz", PacketDrop::None, 0, {"P=yz:OleStr"}}}},
      {"a filter rule ignores ERR lines",
       "Filter=0||0||zzz||0%0D%0A1||0||ERR||0\r\nParser config=V|V|2|String|||#20|2||||%0D%0A\r\n",
       "OK 1#0DERR 5#0DOK 2#0D",
       {{"OK 1", PacketDrop::None, 0, {"V=1:OleStr"}},
        {"ERR 5", PacketDrop::Filter, 2},
        {"OK 2", PacketDrop::None, 0, {"V=2:OleStr"}}}},
      {"minimal interval, the sample arriving at one instant",
       "Min interval=1000\r\n",
       "a#0Db#0Dc#0D",
       {{"a"}, {"b", PacketDrop::MinInterval}, {"c", PacketDrop::MinInterval}}},
      {"a conversion failure writes a log line",
       "Parser config=D|D|2|Date|||;|1||||%0D%0A\r\n",
       "31.02.2021#0D05.11.2021#0D",
       {{"31.02.2021", PacketDrop::None, 0, {}},
        {"05.11.2021", PacketDrop::None, 0, {"D=2021-11-05 00:00:00:Date"}}},
       // The failed value, once: the empty default gives Null silently.
       {"value '31.02.2021' with the template DD.MM.YYYY (D: template DD.MM.YYYY, Invalid argument to date encode)"}},
      {"a further start sign restarts the packet; what it cuts off is shown",
       "Start string=$\r\nEnd string=#0A\r\nRestart at start sign=True\r\n",
       "$a#0A#01$#FF#10$b#0A$c$d#0A$cut",
       {{"a"}, {"$\xff\x10", PacketDrop::Restarted}, {"b"}, {"$c", PacketDrop::Restarted}, {"d"}},
       {},
       3},
      {"the same stream without the restart",
       "Start string=$\r\nEnd string=#0A\r\n",
       "$a#0A#01$#FF#10$b#0A$c$d#0A$cut",
       {{"a"}, {"\xff\x10$b"}, {"c$d"}},
       {},
       3},
      {"minimum and maximum length, signs included",
       "Minimum length=3\r\nMaximum length=4\r\n",
       "ab#0Dabc#0Dabcde#0Da#0D",
       {{"ab"}, {"abc"}, {"abcde", PacketDrop::TooLong}, {"a", PacketDrop::TooShort}}},
      {"NMEA checksum",
       "Start string=$\r\nEnd string=#0A\r\nChecksum=NMEA\r\nParser config=V|V|2|String|||,|2||||%0D%0A\r\n",
       "$GPX,1*52#0A$GPX,1*00#0A",
       {{"GPX,1*52", PacketDrop::None, 0, {"V=1*52:OleStr"}}, {"GPX,1*00", PacketDrop::Checksum, 0, {}, "52", "00"}}},
      {"LRC checksum",
       "Start string=:\r\nEnd string=#0D#0A\r\nChecksum=LRC\r\n",
       ":010300000001FB#0D#0A:010300000001FC#0D#0A",
       {{"010300000001FB"}, {"010300000001FC", PacketDrop::Checksum, 0, {}, "FB", "FC"}}},
      {"CRC-16/MODBUS checksum, low byte first",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=CRC16Modbus\r\n",
       "#02ABCP#85#03#02ABC#85P#03",
       {{"ABCP\x85"}, {"ABC\x85P", PacketDrop::Checksum, 0, {}, "8550", "5085"}}},
      {"CRC-16/CCITT-FALSE checksum, high byte first",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=CRC16CCITT\r\n",
       "#02ABC#F5#08#03#02ABC#08#F5#03",
       {{"ABC\xf5\x08"}, {"ABC\x08\xf5", PacketDrop::Checksum, 0, {}, "F508", "08F5"}}},
      {"XOR8 checksum",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=XOR8\r\n",
       "#02ABC@#03#02ABCA#03",
       {{"ABC@"}, {"ABCA", PacketDrop::Checksum, 0, {}, "40", "41"}}},
      {"SUM8 checksum",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=SUM8\r\n",
       "#02ABC#C6#03#02ABC#C7#03",
       {{"ABC\xc6"}, {"ABC\xc7", PacketDrop::Checksum, 0, {}, "C6", "C7"}}},
      // The value in the trailer after the end sign, over the bytes as they came.
      {"XOR8 in the trailer: the BCC of STX ... ETX",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=XOR8\r\nTrailer length=1\r\nChecksum position=Trailer\r\n",
       "#02Taaa#036#02Taaa#037",
       {{"Taaa"}, {"Taaa", PacketDrop::Checksum, 0, {}, "36", "37", true}}},
      {"SUM8 in the trailer",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=SUM8\r\nTrailer length=1\r\nChecksum position=Trailer\r\n",
       "#02Taaa#03z#02Taaa#03y",
       {{"Taaa"}, {"Taaa", PacketDrop::Checksum, 0, {}, "7A", "79", true}}},
      {"CRC-16/MODBUS in the trailer, low byte first",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=CRC16Modbus\r\n"
       "Trailer length=2\r\nChecksum position=Trailer\r\n",
       "#02Taaf#030O#02Taaf#03O0",
       {{"Taaf"}, {"Taaf", PacketDrop::Checksum, 0, {}, "4F30", "304F", true}}},
      {"CRC-16/CCITT-FALSE in the trailer, high byte first",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=CRC16CCITT\r\nTrailer length=2\r\nChecksum position=Trailer\r\n",
       "#02Taas#03cl#02Taas#03lc",
       {{"Taas"}, {"Taas", PacketDrop::Checksum, 0, {}, "636C", "6C63", true}}},
      {"NMEA in the trailer after the end sign *",
       "Start string=$\r\nEnd string=*\r\nChecksum=NMEA\r\nTrailer length=2\r\nChecksum position=Trailer\r\n",
       "$GPX,1*52#0D#0A$GPX,1*00#0D#0A",
       {{"GPX,1"}, {"GPX,1", PacketDrop::Checksum, 0, {}, "52", "00", true}}, {}, 1},
      {"LRC in the trailer",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=LRC\r\nTrailer length=2\r\nChecksum position=Trailer\r\n",
       "#02010300000001#03FB#02010300000001#03FC",
       {{"010300000001"}, {"010300000001", PacketDrop::Checksum, 0, {}, "FB", "FC", true}}},
      {"a checksum before the end sign, a CR in the trailer",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=XOR8\r\nTrailer length=1\r\n",
       "#02ABC@#03#0D#02ABCA#03#0D",
       {{"ABC@"}, {"ABCA", PacketDrop::Checksum, 0, {}, "40", "41"}}},
      {"the trailer covers raw bytes, is in the full packet and is waited for",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=XOR8\r\nTrailer length=1\r\nChecksum position=Trailer\r\n"
       "Parse full packet=True\r\nChars to delete=T\r\n",
       "#02Taaa#036#02Taaa#03",
       {{"\x02" "aaa\x03" "6"}}, {}, 5},
      {"characters deleted and the full packet parsed",
       "Start string=<\r\nEnd string=>\r\nParse full packet=True\r\nChars to delete=#0A\r\n",
       "<a#0Ab>noise<c>",
       {{"<ab>"}, {"<c>"}}},
      {"a capture's pauses and the minimal interval",
       "Min interval=1000\r\n",
       ";vorlane-capture 1\r\n+0 a#0D\r\n+400 b#0D\r\n+1200 c#0D\r\n; a comment\r\n+0 d#0D\r\n",
       {{"a"}, {"b", PacketDrop::MinInterval}, {"c"}, {"d", PacketDrop::MinInterval}}},
      {"timeout mode: a capture's pauses cut the packets",
       "Split by sign characters=False\r\nSplit by timeout=True\r\nSplit timeout=500\r\n",
       ";vorlane-capture 1\n+0 ab\n+100 cd\n+600 ef\n+0 g##\n",
       {{"abcd"}, {"efg#"}}},
      {"timeout mode: the sample and then a pause",
       "Split by sign characters=False\r\nSplit by timeout=True\r\nSplit timeout=500\r\n"
       "Parser config=W|W|2|Integer|||#0D|2||||%0D%0A\r\n",
       "ab#0D42",
       {{"ab\r42", PacketDrop::None, 0, {"W=42:Integer"}}}},
  };
  return cases;
}

// Compares as words, so that a failure prints the reason and not a bare enum value.
std::string Show(PacketDrop d) { return d == PacketDrop::None ? "accepted" : std::string(parser::DropWord(d)); }

// Name and value of one row entry, "name=value:kind".
std::string Entry(const std::string& name, const VlVariant& v) {
  // The module's values are formatted with the preview's own functions, so a difference between
  // the two sides lies in the value or its kind, not in the formatting.
  return name + "=" + parser::PreviewValueText(v) + ":" + parser::VariantKindName(v.vt);
}

// Where the exports' rows and the preview's rows can differ: the source a
// row names.
bool NamesTheSource(const std::string& name) {
  // Entries with these names are left out on both sides before the rows are compared.
  return name == "DATA_SOURCE_ID" || name == "DATA_SOURCE_NAME" || name == "DATA_SOURCE_FULL_NAME" ||
         name == "CLIENTID";
}

// Cuts the flat list into rows at the VL_NEW_ROW entries. A null list gives no rows.
std::vector<std::vector<std::string>> RowsOf(const VlParamsList* list) {
  std::vector<std::vector<std::string>> rows(1);
  for (int i = 0; list && i < list->Count; ++i) {
    std::string name(sdk::ItemName(list->Items[i]));
    if (name == VL_NEW_ROW) {
      rows.emplace_back();
      continue;
    }
    if (!NamesTheSource(name)) rows.back().push_back(Entry(name, list->Items[i]->Value));
  }
  // Each marker opens a new row, so one is left open after the last marker. For A, marker, B,
  // marker the loop ends with three rows, the third empty. Entries after the last marker go with
  // it.
  rows.pop_back();
  return rows;
}

// What the module returns for the bytes, through the exports.
struct ModuleResult {
  // Output of the data and collecting calls, joined in call order, so a test does not depend on
  // which call delivered a packet.
  std::string text;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> log;
};

class PreviewTest : public ::testing::Test {
 protected:
  VirtualClock clock_;
  RegistrySandbox sandbox_;
  MessageBoxCapture boxes_;
  // Initialised from sandbox_, which therefore has to be declared before it.
  std::string ini_ = sandbox_.File("vorlane.ini");

  // Writes the keys to an INI file and reads them back through the settings store, so the tables
  // use the key names and value forms of a stored configuration. The tables leave out the section
  // header, which is added here.
  std::unique_ptr<config::DataSourceSettings> Configuration(const std::string& common) {
    WriteFile(ini_, "[Common]\r\n" + common);
    auto cfg = std::make_unique<config::DataSourceSettings>();
    config::SettingsStore reg;
    reg.INIFile = ini_;
    reg.Components = config::DataSourcePropertyMap();
    reg.ReadProperties(cfg.get());
    return cfg;
  }

  // The same bytes through a module loaded with `common`, as a host feeds it.
  ModuleResult Module(const std::string& common, const std::vector<parser::PreviewPiece>& pieces) {
    // A new module for each call, so no half-received packet or interval carries over from the
    // case before.
    LoadedModule module;
    EXPECT_TRUE(module.Start(common, kParser, {.registryPath = true}));
    const uint32_t id = module.id;
    platform::posix::FakeHostWindow& host = module.host;
    // Drops what the start itself sent, which would otherwise be taken for notifications or log
    // lines below.
    host.ClearMessages();
    // The tick the preview starts from, so both sides judge the intervals from the same time.
    clock_.Set(parser::kPreviewStartTick);
    ModuleResult out;
    // Text and rows are taken independently: text needs a positive result and a data pointer, rows
    // need the result kind to say so.
    auto take = [&](VlCallRec& r, int32_t result) {
      void* data = V(r.Data);
      if (result > 0 && data) out.text.append(static_cast<const char*>(data), static_cast<size_t>(V(r.DataSize)));
      if (V(r.ResultKind) == VL_RESULTKIND_ROWS)
        for (auto& row : RowsOf(reinterpret_cast<VlParamsList*>(V(r.ResultValue)))) out.rows.push_back(row);
    };
    // The host's message loop: the timers run while time passes, and a
    // notification makes the host collect the rows.
    std::size_t posted = 0;
    // Moves time in steps of 20 ms with a shorter last one: 50 ms runs as 20, 20 and 10. In one
    // jump a timer due in the middle of a pause would fire only at its end.
    auto pass = [&](uint32_t ms) {
      for (uint32_t t = 0; t < ms; t += 20) {
        clock_.Advance(std::min<uint32_t>(20, ms - t));
        platform::Timers().FireDue();
        // The counter lives outside the lambda, so each posted message is answered by one GetData
        // call, even across several pauses.
        for (; posted < host.Posted().size(); ++posted) {
          Params p;
          VlCallRec r = Rec(id, p.get(), kParser);
          r.DataSourceID = 7;
          take(r, GetData(&r));
        }
      }
    };
    for (const parser::PreviewPiece& piece : pieces) {
      // The pause belongs before the piece's bytes, so a split timeout can end the previous packet
      // first.
      pass(piece.pauseMs);
      // A copy, so that nothing the call does to its buffer can change the pieces the preview is
      // compared on.
      std::string bytes = piece.bytes;
      Params p;
      VlCallRec r = module.Data(p.get(), bytes);
      take(r, ProcessData(&r));
    }
    // Long enough for the 500 ms split timeout of the table to end the last packet and for its
    // rows to be collected.
    pass(1000);
    // Log lines reach the host with this prefix. It is cut off so that they compare equal to the
    // preview's lines.
    const std::string prefix = std::string("\x01") + "Vorlane. ";
    for (const auto& m : host.CopyData())
      if (m.bytes.rfind(prefix, 0) == 0) out.log.push_back(m.bytes.substr(prefix.size()));
    return out;
  }
};

TEST_F(PreviewTest, PacketsReasonsAndRowsAreWhatTheModuleReturns) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<parser::PreviewPiece> pieces = parser::PreviewSample(c.sample);
    // The configuration is destroyed at the end of this statement, so the run cannot lean on it
    // afterwards.
    PreviewRun run(*Configuration(c.ini), parser::MessageCaptions{}, pieces);
    // The smallest step size, so that the result is put together from many calls. Step returns
    // true once the run is finished.
    while (!run.Step(1)) {
    }
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(run.Log().empty()) << run.Log().front();
    ASSERT_EQ(run.Packets().size(), c.packets.size());
    std::size_t number = 0;
    for (std::size_t i = 0; i < c.packets.size(); ++i) {
      const parser::PreviewPacket& p = run.Packets()[i];
      const Expect& e = c.packets[i];
      // Bytes a restart cut off are no packet: they take no number.
      if (e.drop != PacketDrop::Restarted) ++number;
      // Dropped packets are numbered too. The case with the restart gives 1, 0, 2, 0, 3.
      EXPECT_EQ(p.number, e.drop == PacketDrop::Restarted ? 0 : number);
      EXPECT_EQ(p.checksumExpected, e.sumExpected);
      EXPECT_EQ(p.checksumFound, e.sumFound);
      EXPECT_EQ(p.checksumInTrailer, e.sumInTrailer);
      EXPECT_EQ(p.text, e.text);
      EXPECT_EQ(Show(p.drop), Show(e.drop)) << p.text;
      EXPECT_EQ(p.accepted, e.drop == PacketDrop::None);
      EXPECT_EQ(p.filterRule, e.rule);
      if (!p.accepted) {
        EXPECT_TRUE(p.row.empty());
      }
      for (const std::string& v : e.values) {
        bool found = false;
        // Standard entries are passed over, so an expected value has to come from a configured
        // item.
        for (const auto& item : p.row) found |= !item.standard && item.name + "=" + item.value + ":" + item.kind == v;
        EXPECT_TRUE(found) << v << " in packet " << p.text;
      }
    }
    // Packet order is also the order in which the module sends its lines, which the comparison at
    // the end relies on.
    std::vector<std::string> log;
    for (const auto& p : run.Packets()) log.insert(log.end(), p.log.begin(), p.log.end());
    ASSERT_EQ(log.size(), c.logContains.size());
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_NE(log[i].find(c.logContains[i]), std::string::npos) << log[i];
    EXPECT_EQ(run.Pending(), c.pending);

    // The same bytes through the exports.
    ModuleResult m = Module(c.ini, pieces);
    // Rebuilds from the preview what the module should return: accepted packets with the separator
    // after each, and their rows without the source entries but with the other standard ones.
    std::string text;
    std::vector<std::vector<std::string>> rows;
    for (const auto& p : run.Packets()) {
      if (!p.accepted) continue;
      (text += p.text) += parser::kPacketSeparator;
      rows.emplace_back();
      for (const auto& item : p.row)
        if (!NamesTheSource(item.name)) rows.back().push_back(item.name + "=" + item.value + ":" + item.kind);
    }
    EXPECT_EQ(m.text, text);
    EXPECT_EQ(m.rows, rows);
    // Whole lines are compared here, while the table above checks for a part of each.
    EXPECT_EQ(m.log, log);
  }
}

// The examples' captures give the rows their expected.csv holds (written
// as the reference host prints them: Booleans in lower case, dates in ISO
// form, bytes in hexadecimal).
TEST_F(PreviewTest, TheExamplesCapturesGiveTheirExpectedRows) {
  // The preview gives time items and date items the same kind, "Date", so the column lists have to
  // say which part the file shows.
  const struct {
    const char* folder;
    const char* ini;
    const char* capture;
    std::vector<std::string> bytesColumns;  // Bytes items, printed in hexadecimal
    std::vector<std::string> timeColumns = {}, dateColumns = {};  // printed as a time or a date only
  } examples[] = {{"scale", "scale.ini", "scale.vcap", {}},
                  {"weather-station", "weather.ini", "weather.vcap", {}},
                  {"vibration-sensor", "vibration.ini", "vibration.vcap", {"SAMPLES", "CHECK"}},
                  {"nmea-gps", "nmea.ini", "nmea.vcap", {}, {"GGA_TIME"}, {"RMC_DATE"}},
                  {"modbus-ascii", "modbus.ini", "modbus.vcap", {}}};
  // Two digits per byte with blanks between, as in "01 0A". The unsigned loop variable keeps bytes
  // from 80 up from being widened to negative numbers.
  auto hex = [](const std::string& bytes) {
    std::string out;
    char two[4];
    for (unsigned char c : bytes) {
      std::snprintf(two, sizeof two, "%02X", c);
      out += (out.empty() ? "" : " ") + std::string(two);
    }
    return out;
  };
  // Accepts LF and CRLF, skips blank lines and keeps a last line that has no line end.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) out.push_back(line);
      start = end + 1;
    }
    return out;
  };
  // A plain split at commas without quoting: "a,,b" gives three cells, the middle one empty, and
  // an empty line gives one.
  auto cells = [](const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
      if (c == ',')
        out.emplace_back();
      else
        out.back().push_back(c);
    }
    return out;
  };
  // A Date value has the form "2021-11-05 00:00:00". The time is what follows the blank, the date
  // what precedes it, and the full form puts a "T" in its place.
  auto asHost = [](const parser::PreviewValue& v, bool timeOnly, bool dateOnly) {
    if (v.kind == "Boolean") return std::string(v.value == "True" ? "true" : "false");
    if (v.kind == "Date" && (timeOnly || dateOnly)) {
      std::size_t space = v.value.find(' ');
      return timeOnly ? v.value.substr(space + 1) : v.value.substr(0, space);
    }
    if (v.kind == "Date") {
      std::string iso = v.value;
      std::replace(iso.begin(), iso.end(), ' ', 'T');
      return iso;
    }
    return v.value;
  };
  for (const auto& e : examples) {
    SCOPED_TRACE(e.folder);
    const std::string dir = std::string(VORLANE_SOURCE_DIR) + "/examples/" + e.folder + "/";
    config::DataSourceSettings cfg;
    config::SettingsStore reg;
    reg.INIFile = dir + e.ini;
    reg.Components = config::DataSourcePropertyMap();
    ASSERT_TRUE(reg.ReadProperties(&cfg));
    // Collects the numbers of capture lines that could not be read. The example captures must have
    // none.
    std::vector<int> bad;
    PreviewRun run(cfg, parser::MessageCaptions{}, parser::PreviewSample(ReadFile(dir + e.capture), &bad));
    while (!run.Step(4096)) {
    }
    EXPECT_TRUE(bad.empty());
    std::vector<std::string> expected = lines(ReadFile(dir + "expected.csv"));
    ASSERT_FALSE(expected.empty());
    // The header line decides which items are compared and in what order.
    const std::vector<std::string> columns = cells(expected.front());
    std::vector<std::string> got;
    for (const auto& p : run.Packets()) {
      if (!p.accepted) continue;
      std::string line;
      for (const std::string& column : columns) {
        // Makes an item missing from the row visible in the comparison, where an empty cell could
        // pass for a value.
        std::string value = "<absent>";
        for (const auto& v : p.row)
          if (!v.standard && v.name == column)
            value = std::count(e.bytesColumns.begin(), e.bytesColumns.end(), column)
                        ? hex(v.value)
                        : asHost(v, std::count(e.timeColumns.begin(), e.timeColumns.end(), column) > 0,
                                 std::count(e.dateColumns.begin(), e.dateColumns.end(), column) > 0);
        line += (line.empty() ? "" : ",") + value;
      }
      got.push_back(line);
    }
    EXPECT_EQ(got, std::vector<std::string>(expected.begin() + 1, expected.end()));
  }
}

TEST_F(PreviewTest, APacketThatFitsTheBufferComesOutWholeHoweverTheBytesAreSplit) {
  struct Split {
    std::size_t packet;  // bytes before the CR
    std::size_t chunk;   // bytes per data call
  };
  // Six packets per pair. The longest has 65534 bytes and its CR makes 65535. In the last pair one
  // call of 200000 takes the whole sample of 180006 bytes, and in others the calls cut packets in
  // the middle.
  for (const Split& split : {Split{40011, 32768}, Split{60011, 32768}, Split{60011, 70000},
                             Split{65534, 65535}, Split{65534, 4093}, Split{30000, 200000}}) {
    SCOPED_TRACE(std::to_string(split.packet) + " in calls of " + std::to_string(split.chunk));
    std::vector<std::string> packets;
    std::string bytes;
    for (int i = 0; i < 6; ++i) {
      // The two characters of "P0" count towards the length. The filler letter changes from packet
      // to packet, so bytes that end up in the wrong one are noticed.
      packets.push_back("P" + std::to_string(i) + std::string(split.packet - 2, static_cast<char>('a' + i)));
      bytes += packets.back() + "\r";
    }
    std::vector<parser::PreviewPiece> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += split.chunk) pieces.push_back({0, bytes.substr(at, split.chunk)});
    PreviewRun run(*Configuration(""), parser::MessageCaptions{}, pieces);
    while (!run.Step(1 << 20)) {
    }
    std::vector<std::string> texts;
    for (const auto& p : run.Packets()) texts.push_back(p.text);
    // EXPECT_TRUE over "==" keeps a failure from printing several hundred kilobytes of text.
    EXPECT_TRUE(texts == packets) << texts.size() << " packets";
    EXPECT_EQ(run.Pending(), 0u);
    std::string expected;
    for (const std::string& p : packets) (expected += p) += parser::kPacketSeparator;
    EXPECT_TRUE(Module("", pieces).text == expected) << "through the exports";
  }
}

TEST(PreviewSampleTest, PlainTextArrivesAtOnceACaptureInItsPieces) {
  std::vector<parser::PreviewPiece> plain = parser::PreviewSample(std::string(5000, 'x') + "#0D");
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].bytes.size(), parser::kPreviewPiece);
  // The "#0D" is decoded to one byte, and the second piece holds what is left over.
  EXPECT_EQ(plain[1].bytes, std::string(5000 - parser::kPreviewPiece, 'x') + "\r");
  EXPECT_EQ(plain[0].pauseMs + plain[1].pauseMs, 0u);

  std::vector<int> bad;
  std::vector<parser::PreviewPiece> capture =
      parser::PreviewSample(";vorlane-capture 1\n+x a\n+5 b#02 c\r\n5 c\n+7\n\n;+9 d\n+0 \n", &bad);
  ASSERT_EQ(capture.size(), 3u);
  EXPECT_EQ(capture[0].pauseMs, 5u);
  // The first blank ends the pause, and later ones belong to the bytes.
  EXPECT_EQ(capture[0].bytes, "b\x02 c");
  EXPECT_EQ(capture[1].pauseMs, 7u) << "a pause alone, with or without the blank";
  EXPECT_EQ(capture[1].bytes, "");
  EXPECT_EQ(capture[2].bytes, "");
  EXPECT_EQ(bad, (std::vector<int>{2, 4}));

  // Raw bytes as a capture: short lines, the same bytes back, all at once.
  std::string raw;
  // 7 and 256 have no common factor, so 300 steps pass through every byte value, NUL and the line
  // break characters included.
  for (int i = 0; i < 300; ++i) raw.push_back(static_cast<char>(i * 7));
  raw += "a\r\nb\nc";
  const std::string text = parser::CaptureText(raw);
  std::string back;
  for (const auto& piece : parser::PreviewSample(text, &bad)) {
    EXPECT_EQ(piece.pauseMs, 0u);
    // Lines of the capture carry at most 64 bytes, which keeps them short enough to read.
    EXPECT_LE(piece.bytes.size(), 64u);
    back += piece.bytes;
  }
  EXPECT_EQ(back, raw);
  // A line feed in the data also ends the capture line: "b" closes with its #0A and "c" gets a
  // line of its own.
  EXPECT_EQ(text.substr(text.size() - 15), "+0 b#0A\r\n+0 c\r\n");
}

TEST_F(PreviewTest, SlicesGiveTheResultOfOneGoAndCountBeyondTheKeptDetails) {
  // 30000 packets, every tenth an ERR line; about 300 KB.
  std::string bytes;
  for (int i = 0; i < 30000; ++i) {
    char line[32];
    // Both formats take the same number, so the text of a packet tells its index.
    std::snprintf(line, sizeof line, i % 10 == 9 ? "ERR %05d\r" : "T;%d.5\r", i);
    bytes += line;
  }
  auto cfg = Configuration("Filter=1||0||ERR||0\r\nParser config=T|T|2|Float|||;|2||||%0D%0A\r\n");
  // The last argument limits the packets kept in detail, not those counted.
  PreviewRun whole(*cfg, parser::MessageCaptions{}, bytes, 100);
  ASSERT_TRUE(whole.Step(bytes.size()));
  PreviewRun sliced(*cfg, parser::MessageCaptions{}, bytes, 100);
  // Starts at 1 because the step that finishes the run ends the loop without being counted.
  int steps = 1;
  while (!sliced.Step(1)) ++steps;
  EXPECT_GT(steps, 50) << "a step takes one piece";
  for (const PreviewRun* r : {&whole, &sliced}) {
    // One in ten of the 30000 is an ERR line, which leaves 27000 accepted.
    EXPECT_EQ(r->Counts().packets, 30000u);
    EXPECT_EQ(r->Counts().accepted, 27000u);
    EXPECT_EQ(r->Counts().byFilter, 3000u);
    EXPECT_EQ(r->Packets().size(), 100u) << "details of the first 100 only";
    EXPECT_EQ(r->BytesDone(), bytes.size());
  }
  // Details are kept from the front, dropped packets included: index 99 is the tenth ERR line, and
  // index 98 comes from "T;98.5".
  EXPECT_EQ(sliced.Packets()[99].text, "ERR 00099");
  EXPECT_EQ(sliced.Packets()[98].row.back().value, "98.5");
}

TEST_F(PreviewTest, CancelEndsARunAtItsNextStep) {
  std::string bytes(200000, 'x');
  // A CR at each tenth byte makes 20000 packets of nine characters.
  for (std::size_t i = 9; i < bytes.size(); i += 10) bytes[i] = '\r';
  PreviewRun run(*Configuration(""), parser::MessageCaptions{}, bytes);
  EXPECT_FALSE(run.Step(1));
  std::size_t done = run.BytesDone();
  run.Cancel();
  // The step after Cancel reports the run as finished without taking more bytes, which BytesDone
  // shows below.
  EXPECT_TRUE(run.Step(1));
  EXPECT_TRUE(run.Done());
  EXPECT_EQ(run.BytesDone(), done);
  EXPECT_LT(run.Counts().packets, 20000u);
}

TEST_F(PreviewTest, ASignTheEngineGivesUpOnIsLoggedForTheRun) {
  auto cfg = Configuration("Start string=(a+)+$\r\nStart string RE=True\r\n");
  // A start sign the engine gives up on: the module logs it and drops the bytes.
  std::string bytes = std::string(40, 'a') + "b\r";
  // Forty "a" and then a "b" make the nested repeat fail at "$" over and over until the engine
  // stops.
  PreviewRun run(*cfg, parser::MessageCaptions{}, bytes);
  run.Step(bytes.size());
  ModuleResult m = Module("Start string=(a+)+$\r\nStart string RE=True\r\n", {{0, bytes}});
  // No packet exists that could carry the line, so it is found in the log of the run itself.
  EXPECT_EQ(run.Log(), m.log);
  EXPECT_TRUE(run.Packets().empty());
}

}  // namespace
}  // namespace vorlane::testing
