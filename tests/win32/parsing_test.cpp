// The parsing path through the exports, configured by INI files as a user's
// settings would be: packets in sign mode on the same call, timeout-mode
// packets announced with 1810 and collected with GetData.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "host.h"

using namespace vlhost;

namespace {

// Roles are single bits (1 shifted left by the module type), so masks combine with |. Start sends
// SET-STATE under both of these roles, while Process uses the parser role unless told otherwise.
constexpr uint8_t kParser = role(VL_MTT_DATA_PARSER);
constexpr uint8_t kQuery = role(VL_MTT_DATA_QUERY);

// A copy of one list item that owns its text, so rows can be compared after the call record and
// the list behind them are gone.
struct Value {
  std::string name;
  VARTYPE vt;
  std::string text;  // texts as they are, numbers in decimal
};
using Row = std::vector<Value>;

// A date takes the same path as a float because both are read as a double. Ten significant digits
// print a whole day as "43893" and still resolve a time of day to about 1e-10 day, finer than the
// 1e-9 the time test allows. A null or an unlisted type gives an empty text.
std::string Describe(const VlVariant& v) {
  char buf[64];
  switch (v.vt) {
    case VL_VT_BSTR: return valueText(v).value_or("?");
    case VL_VT_I4: return std::to_string(v.u.lVal);
    case VL_VT_R8:
    case VL_VT_DATE: std::snprintf(buf, sizeof buf, "%.10g", v.u.dblVal); return buf;
    case VL_VT_BOOL: return v.u.boolVal ? "true" : "false";
    default: return "";
  }
}

// Splits the flat item list into rows. The VL_NEW_ROW item closes a row rather than opening one,
// so items left over after the loop mean that the last row was never ended. A null list gives no
// rows.
std::vector<Row> RowsOf(const VlParamsList* list) {
  std::vector<Row> rows;
  Row current;
  for (int32_t i = 0; list && i < list->Count; ++i) {
    const VlParamsListItem* item = list->Items[i];
    std::string name = textOf(item->Name);
    if (name == VL_NEW_ROW) {
      EXPECT_EQ(item->Value.vt, VL_VT_NULL);
      rows.push_back(std::move(current));
      // A moved-from vector has unspecified contents; clearing it makes sure the next row starts
      // empty.
      current.clear();
      continue;
    }
    current.push_back({name, item->Value.vt, Describe(item->Value)});
  }
  EXPECT_TRUE(current.empty()) << "the last row has no end";
  return rows;
}

// The host passes "Instance<id>" as the INI section prefix.
void WriteIni(const Instance& inst, const std::string& common) {
  // Binary mode keeps the \r\n pairs as written; text mode on Windows would turn each into \r\r\n.
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tests send LOAD.
  std::ofstream(inst.iniFile(), std::ios::binary)
      << "[Instance" << inst.id() << ".Common]\r\n" << common;
}

// Null when the row has no such item. The pointer leads into the row and is valid only as long as
// the row is.
const Value* Find(const Row& row, const std::string& name) {
  for (const Value& v : row)
    if (v.name == name) return &v;
  return nullptr;
}

// GoogleTest builds a new fixture for each test, so each one has its own instance, INI section and
// packet buffers. The usual order is Configure, Start, then Process; RefusalsByLifeAndSource steps
// out of it on purpose.
class Parsing : public ::testing::Test {
 protected:
  Instance inst_;

  void Configure(const std::string& common) { WriteIni(inst_, common); }
  // Sends LOAD, then SET-STATE with the data sources, one per line as id;name;full name:
  // "7;COM1;Port COM1" later shows up in a row as DATA_SOURCE_ID 7, DATA_SOURCE_NAME COM1 and
  // DATA_SOURCE_FULL_NAME "Port COM1". A failing ASSERT leaves only this helper, and the test body
  // runs on.
  void Start(const std::string& sources = "7;COM1;Port COM1\r\n8;COM2;Port COM2") {
    ASSERT_EQ(inst_.load(), 0);
    HostList p;
    p.text("COMMAND", "SET-STATE").text("DATA-SOURCES-IN-CFG", sources).integer("RESULT", 1);
    ASSERT_EQ(inst_.exec(p, kParser | kQuery), 0);
  }
  struct Call {
    int32_t result;
    std::string text;
    std::vector<Row> rows;
  };
  // Runs one ProcessData call and copies out all that the tests look at, because the record and
  // its parameter list end with this function. Data goes in as the caller's bytes and is read back
  // as the returned text.
  Call Process(const std::string& bytes, uint32_t source = 7, uint32_t client = 0, uint8_t roles = kParser) {
    HostList p;
    VlCallRec r = inst_.rec(p.get(), roles);
    r.DataSourceID = source;
    r.ClientID = client;
    std::snprintf(r.ClientName, sizeof r.ClientName, "192.168.0.%u:502", client);
    r.DataKind = VL_DATAKIND_BYTES;
    r.Data = const_cast<char*>(bytes.data());
    r.DataSize = static_cast<int32_t>(bytes.size());
    Call c;
    c.result = dll().ProcessData(&r);
    // With a zero or negative result the text stays empty; Data was set to the input before the
    // call and must not be mistaken for output.
    if (c.result > 0 && r.Data) {
      EXPECT_EQ(r.DataKind, VL_DATAKIND_BYTES);
      c.text.assign(static_cast<const char*>(r.Data), static_cast<size_t>(r.DataSize));
    }
    if (r.ResultKind == VL_RESULTKIND_ROWS) {
      // ResultValue is an integer field that carries a list pointer when ResultKind says rows, so
      // the kind has to be checked before the cast.
      auto* list = reinterpret_cast<VlParamsList*>(r.ResultValue);
      EXPECT_EQ(ClassNameOf(list), "TdekRowsParamsList");
      c.rows = RowsOf(list);
    }
    return c;
  }
};

TEST_F(Parsing, DefaultConfigurationRowsItemByItem) {
  Configure("");
  Start();
  // Two complete packets and an unfinished one. The separator <{[::]}> has 8 characters, so the
  // result is (2 + 8) + (2 + 8) = 20.
  Call c = Process("A1\rB2\rC");
  EXPECT_EQ(c.text, "A1<{[::]}>B2<{[::]}>");
  EXPECT_EQ(c.result, static_cast<int32_t>(c.text.size()));
  ASSERT_EQ(c.rows.size(), 2u);
  const Row& r = c.rows[0];
  std::vector<std::string> names;
  for (const Value& v : r) names.push_back(v.name);
  // The order is part of the check, and the indexes below rely on it. There is no CLIENTID here
  // because the call has client 0.
  EXPECT_EQ(names, (std::vector<std::string>{"FULL_DATA_PACKET", "DATA_PACKET", "DATE_TIME_STAMP", "DATA_SOURCE_ID",
                                             "DATA_SOURCE_FULL_NAME", "DATA_SOURCE_NAME"}));
  EXPECT_EQ(r[0].vt, VL_VT_BSTR);
  EXPECT_EQ(r[0].text, "A1\r");
  EXPECT_EQ(r[1].text, "A1");
  EXPECT_EQ(r[2].vt, VL_VT_DATE);
  EXPECT_EQ(r[3].vt, VL_VT_I4);
  EXPECT_EQ(r[3].text, "7");
  EXPECT_EQ(r[4].text, "Port COM1");
  EXPECT_EQ(r[5].text, "COM1");
  EXPECT_EQ(Find(c.rows[1], "DATA_PACKET")->text, "B2");
  // The "C" of the first call stayed buffered for source 7, so a lone end sign completes it.
  Call rest = Process("\r");
  ASSERT_EQ(rest.rows.size(), 1u);
  EXPECT_EQ(Find(rest.rows[0], "DATA_PACKET")->text, "C");
}

// Each case feeds one input to a fresh instance. Lengths count the signs: with bounds 4 to 6,
// "abc\r" (4) and "abcde\r" (6) pass while "ab\r" (3) and "abcdef\r" (7) are dropped, and String
// length=5 takes "<abc>" but not "<ab>". With restart on, "$x\x01$-$ok\n" begins again at each $
// and leaves "ok".
TEST_F(Parsing, SignModeRules) {
  struct Case {
    const char* what;
    // Signs are written as #hh in hex, so #0D#0A is \r\n. Cases that set no end string still split
    // at \r, the default.
    const char* ini;
    // Literals such as "\x02" "abc" are split because a hex escape takes in every hex digit that
    // follows, and a, b and c are hex digits.
    std::string input;
    // Checksums by hand: XOR8 of "ABC" is 41^42^43 = 40 hex, "@"; SUM8 of "12" is 31+32 = 63 hex,
    // "c"; LRC of 01 03 00 00 00 01 is 100-05 = FB hex. In the trailer, XOR8 and SUM8 also cover
    // the end sign: "Taaa" gives 35 hex, and with 03 it gives 36, "6". The CRC16 cases send the
    // same two check bytes swapped as the bad frame, which pins their order.
    std::vector<std::string> packets;  // DATA_PACKET of each row
    // Differs from the packets when the full packet is parsed: the row holds "abc" but the text
    // holds "<abc>".
    std::string text;                  // the call's returned text
  } cases[] = {
      {"STX/ETX", "Start string=#02\r\nEnd string=#03\r\n", "xx\x02" "abc\x03yy", {"abc"}, "abc<{[::]}>"},
      {"parse full", "Start string=<\r\nEnd string=>\r\nParse full packet=True\r\n", "<abc>", {"abc"},
       "<abc><{[::]}>"},
      {"regex start", "Start string=S[0-9]\r\nStart string RE=True\r\n", "--S7abc\r", {"abc"}, "abc<{[::]}>"},
      {"length check", "Start string=<\r\nEnd string=>\r\nString length=5\r\n", "<abc><ab>", {"abc"},
       "abc<{[::]}>"},
      {"no end sign", "Start string=#02\r\nEnd string=\r\n", "\x02" "abc\x03\r", {}, ""},
      {"chars to delete", "Chars to delete=-#09\r\n", "a-b\tc\r", {"abc"}, "abc<{[::]}>"},
      // The packet checks, each off and on.
      {"no restart", "Start string=$\r\nEnd string=#0A\r\n", "$x\x01$-$ok\n", {"x\x01$-$ok"},
       "x\x01$-$ok<{[::]}>"},
      {"restart at a start sign", "Start string=$\r\nEnd string=#0A\r\nRestart at start sign=True\r\n",
       "$x\x01$-$ok\n", {"ok"}, "ok<{[::]}>"},
      {"no length bounds", "", "ab\rabcdef\r", {"ab", "abcdef"}, "ab<{[::]}>abcdef<{[::]}>"},
      {"length bounds", "Minimum length=4\r\nMaximum length=6\r\n", "ab\rabc\rabcde\rabcdef\r", {"abc", "abcde"},
       "abc<{[::]}>abcde<{[::]}>"},
      {"no checksum", "Start string=$\r\nEnd string=#0A\r\n", "$GPX,1*00\n", {"GPX,1*00"}, "GPX,1*00<{[::]}>"},
      {"NMEA", "Start string=$\r\nEnd string=#0A\r\nChecksum=NMEA\r\n", "$GPX,1*52\n$GPX,1*00\n", {"GPX,1*52"},
       "GPX,1*52<{[::]}>"},
      {"LRC", "Start string=:\r\nEnd string=#0D#0A\r\nChecksum=LRC\r\n", ":010300000001FB\r\n:010300000001FC\r\n",
       {"010300000001FB"}, "010300000001FB<{[::]}>"},
      // Check bytes chosen printable, so DATA_PACKET reads the same in any code page.
      {"CRC16Modbus", "Start string=#02\r\nEnd string=#03\r\nChecksum=CRC16Modbus\r\n",
       "\x02" "AACPu\x03\x02" "AACuP\x03", {"AACPu"}, "AACPu<{[::]}>"},
      {"CRC16CCITT", "Start string=#02\r\nEnd string=#03\r\nChecksum=CRC16CCITT\r\n",
       "\x02" "AAJ1r\x03\x02" "AAJr1\x03", {"AAJ1r"}, "AAJ1r<{[::]}>"},
      {"XOR8", "Start string=#02\r\nEnd string=#03\r\nChecksum=XOR8\r\n", "\x02" "ABC@\x03\x02" "ABCA\x03",
       {"ABC@"}, "ABC@<{[::]}>"},
      {"SUM8", "Start string=#02\r\nEnd string=#03\r\nChecksum=SUM8\r\n", "\x02" "12c\x03\x02" "12d\x03",
       {"12c"}, "12c<{[::]}>"},
      // The value in the trailer after the end sign: a good frame, then a bad one.
      {"XOR8 in the trailer", "Start string=#02\r\nEnd string=#03\r\nChecksum=XOR8\r\n"
       "Trailer length=1\r\nChecksum position=Trailer\r\n",
       "\x02" "Taaa\x03" "6\x02" "Taaa\x03" "7", {"Taaa"}, "Taaa<{[::]}>"},
      {"SUM8 in the trailer", "Start string=#02\r\nEnd string=#03\r\nChecksum=SUM8\r\n"
       "Trailer length=1\r\nChecksum position=Trailer\r\n",
       "\x02" "Taaa\x03" "z\x02" "Taaa\x03" "y", {"Taaa"}, "Taaa<{[::]}>"},
      {"CRC16Modbus in the trailer", "Start string=#02\r\nEnd string=#03\r\nChecksum=CRC16Modbus\r\n"
       "Trailer length=2\r\nChecksum position=Trailer\r\n",
       "\x02" "Taaf\x03" "0O\x02" "Taaf\x03" "O0", {"Taaf"}, "Taaf<{[::]}>"},
      {"CRC16CCITT in the trailer", "Start string=#02\r\nEnd string=#03\r\nChecksum=CRC16CCITT\r\n"
       "Trailer length=2\r\nChecksum position=Trailer\r\n",
       "\x02" "Taas\x03" "cl\x02" "Taas\x03" "lc", {"Taas"}, "Taas<{[::]}>"},
      {"NMEA in the trailer", "Start string=$\r\nEnd string=*\r\nChecksum=NMEA\r\n"
       "Trailer length=2\r\nChecksum position=Trailer\r\n",
       "$GPX,1*52\r\n$GPX,1*00\r\n", {"GPX,1"}, "GPX,1<{[::]}>"},
      {"LRC in the trailer", "Start string=#02\r\nEnd string=#03\r\nChecksum=LRC\r\n"
       "Trailer length=2\r\nChecksum position=Trailer\r\n",
       "\x02" "010300000001\x03" "FB\x02" "010300000001\x03" "FC", {"010300000001"}, "010300000001<{[::]}>"},
      {"XOR8 before the end sign, a CR in the trailer",
       "Start string=#02\r\nEnd string=#03\r\nChecksum=XOR8\r\nTrailer length=1\r\n",
       "\x02" "ABC@\x03\r\x02" "ABCA\x03\r", {"ABC@"}, "ABC@<{[::]}>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new instance per case keeps leftovers, such as the "yy" after the first case's end sign,
    // out of the next one.
    Instance inst;
    WriteIni(inst, k.ini);
    ASSERT_EQ(inst.load(), 0);
    HostList s;
    s.text("COMMAND", "SET-STATE").text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1").integer("RESULT", 1);
    ASSERT_EQ(inst.exec(s, kParser), 0);
    HostList p;
    VlCallRec r = inst.rec(p.get(), kParser);
    r.DataSourceID = 7;
    r.DataKind = VL_DATAKIND_BYTES;
    r.Data = const_cast<char*>(k.input.data());
    r.DataSize = static_cast<int32_t>(k.input.size());
    int32_t result = dll().ProcessData(&r);
    std::string text = result > 0 ? std::string(static_cast<const char*>(r.Data), static_cast<size_t>(result)) : "";
    EXPECT_EQ(text, k.text);
    std::vector<std::string> packets;
    // Without rows the list stays empty, which is what the case with no end sign expects.
    if (r.ResultKind == VL_RESULTKIND_ROWS)
      for (const Row& row : RowsOf(reinterpret_cast<VlParamsList*>(r.ResultValue)))
        packets.push_back(Find(row, "DATA_PACKET") ? Find(row, "DATA_PACKET")->text : "<none>");
    EXPECT_EQ(packets, k.packets);
  }
}

// The returned text is the client's: it stays readable after other clients'
// calls, on this thread and on others, until the client calls again.
TEST_F(Parsing, ReturnedTextLivesUntilTheClientsNextCall) {
  Configure("");
  Start();
  // Keeps the list, record and input together because the record points into the other two. Text()
  // reads through the record's pointer at the time it is called, so it shows whether the module's
  // buffer still holds the text.
  struct Returned {
    HostList p;
    VlCallRec r{};
    std::string bytes;
    std::string Text() const { return std::string(static_cast<const char*>(r.Data), static_cast<size_t>(r.DataSize)); }
  };
  auto call = [this](Returned& out, std::string bytes, uint32_t client) {
    out.bytes = std::move(bytes);
    out.r = inst_.rec(out.p.get(), kParser);
    out.r.DataSourceID = 7;
    out.r.ClientID = client;
    std::snprintf(out.r.ClientName, sizeof out.r.ClientName, "192.168.0.%u:502", client);
    out.r.DataKind = VL_DATAKIND_BYTES;
    out.r.Data = out.bytes.data();
    out.r.DataSize = static_cast<int32_t>(out.bytes.size());
    return dll().ProcessData(&out.r);
  };
  Returned one, two;
  // 5 characters of "first" plus the 8 of the separator; "second" gives 14 in the same way.
  ASSERT_EQ(call(one, "first\r", 1), 13);
  ASSERT_EQ(call(two, "second\r", 2), 14);
  EXPECT_EQ(one.Text(), "first<{[::]}>") << "after another client's call on the same thread";
  std::vector<std::thread> others;
  // Four threads with one client each, 2 to 5, so client 1 makes no call in the meantime.
  for (uint32_t c = 2; c <= 5; ++c)
    others.emplace_back([&call, c] {
      for (int i = 0; i < 50; ++i) {
        Returned r;
        call(r, "other client's packet\r", c);
      }
    });
  // Joined before the text is read, so all 200 calls are over; destroying a thread that is still
  // joinable would also end the program.
  for (auto& t : others) t.join();
  EXPECT_EQ(one.Text(), "first<{[::]}>") << "after other clients' calls on other threads";
  Returned again;
  // No end sign yet, so nothing is returned. The next call completes the packet: 7 + 8 = 15.
  EXPECT_EQ(call(again, "partial", 1), 0);
  ASSERT_EQ(call(again, "\r", 1), 15);
  EXPECT_EQ(again.Text(), "partial<{[::]}>");
}

TEST_F(Parsing, ItemsAreTypedAndPublished) {
  // One item per line, with the line breaks written as %0D%0A. The number after the ; separator
  // picks the field: in "x;21,5;17;3 mar 2020" TEMP takes field 2, N field 3 and D field 4.
  Configure("Parser config=Temperature|TEMP|2|Float|||;|2||||%0D%0ACount|N|2|Integer|||;|3||||%0D%0A"
            "Day|D|2|Date|||;|4||||%0D%0A\r\n"
            "Date format=D MMM YYYY\r\nLocale ID=1033\r\n");
  Start();
  Call c = Process("x;21,5;17;3 mar 2020\r");
  ASSERT_EQ(c.rows.size(), 1u);
  const Row& r = c.rows[0];
  ASSERT_NE(Find(r, "TEMP"), nullptr);
  EXPECT_EQ(Find(r, "TEMP")->vt, VL_VT_R8);
  EXPECT_EQ(Find(r, "TEMP")->text, "21.5");
  EXPECT_EQ(Find(r, "N")->vt, VL_VT_I4);
  EXPECT_EQ(Find(r, "N")->text, "17");
  EXPECT_EQ(Find(r, "D")->vt, VL_VT_DATE);
  // Dates count days from 30 December 1899: 1 January 2020 is 43831, and 31 + 29 + 2 days later is
  // 43893.
  EXPECT_EQ(Find(r, "D")->text, "43893") << "3 March 2020 read with the locale's month names";

  HostList items;
  // RESULT goes in as a null item and is read back from the same list after the call.
  items.text("COMMAND", "ITEMS").null("RESULT");
  ASSERT_EQ(inst_.exec(items), 0);
  std::string text = valueText(items.find("RESULT")->Value).value_or("");
  EXPECT_NE(text.find("Full data packet|FULL_DATA_PACKET|String|\r\n"), std::string::npos);
  // One search across the line break also checks that the first configured item comes directly
  // after the built-in Client ID.
  EXPECT_NE(text.find("Client ID|CLIENTID|Integer|\r\nTemperature (TEMP)|TEMP|Float|0"), std::string::npos);
  EXPECT_NE(text.find("Day (D)|D|Date|0"), std::string::npos);
}

// "F" reads a fraction of a second to the millisecond, rounded half up;
// "ZZZ" still reads milliseconds.
TEST_F(Parsing, TimeTemplatesReadFractionsOfASecond) {
  Configure("Parser config=F|F|2|Time|||;|1||||%0D%0AZ|Z|2|DateTime|||;|2||||%0D%0A\r\n"
            "Time format=HHNNSS.F\r\nDate and time format=HHNNSS.ZZZ\r\n");
  Start();
  const struct {
    const char* value;
    // F takes the digits as a decimal fraction, so ".5" is 500 ms and ".1235" is 123.5, rounded to
    // 124. ZZZ takes up to three digits as a plain number, so "5" and "05" are both 5 ms and
    // "1235" is read as 123.
    int f, zzz;  // the milliseconds each reads
  } cases[] = {{"194050.50", 500, 50},    {"194050.5", 500, 5},   {"194050.123456", 123, 123},
               {"194050.1235", 124, 123}, {"194050.05", 50, 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    // The value is sent twice, as field 1 for F and field 2 for Z, so both templates read the same
    // text.
    Call c = Process(std::string(k.value) + ";" + k.value + "\r");
    ASSERT_EQ(c.rows.size(), 1u);
    for (const auto& [name, ms] : {std::pair<const char*, int>{"F", k.f}, {"Z", k.zzz}}) {
      const Value* v = Find(c.rows[0], name);
      ASSERT_TRUE(v && v->vt == VL_VT_DATE) << name;
      // 19:40:50 is 70850 seconds, about 0.82 of a day. Neither template has a date, so the
      // whole-day part is expected to be 0.
      const double expected = ((19 * 60 + 40) * 60 + 50) / 86400.0 + ms / 86400000.0;
      EXPECT_NEAR(std::atof(v->text.c_str()), expected, 1e-9) << name;  // 1e-9 day: well under a millisecond
    }
  }
}

TEST_F(Parsing, MinimalIntervalInRealTime) {
  Configure("Min interval=300\r\n");
  Start();
  EXPECT_EQ(Process("a\r").rows.size(), 1u);
  EXPECT_EQ(Process("b\r").rows.size(), 0u) << "right after the last one";
  // Well past the 300 ms interval. The single row that follows also shows that "b" was dropped and
  // not kept for later.
  Sleep(450);
  EXPECT_EQ(Process("c\r").rows.size(), 1u);
}

TEST_F(Parsing, ClientsInterleaveAndAreNamedByAddress) {
  Configure("Parser config=V|V|2|String|||;|2||||%0D%0A\r\n");
  Start();
  // Client 1 stops in mid-packet and client 2 sends a whole one on the same source. With a shared
  // buffer client 2 would complete "a;1b;2"; kept apart, client 1 later completes "a;11" and V is
  // "11".
  EXPECT_TRUE(Process("a;1", 8, 1).rows.empty());
  Call two = Process("b;2\r", 8, 2);
  ASSERT_EQ(two.rows.size(), 1u);
  EXPECT_EQ(Find(two.rows[0], "V")->text, "2");
  EXPECT_EQ(Find(two.rows[0], "CLIENTID")->text, "2");
  // With a client ID set, the name comes from ClientName without its port and replaces the
  // source's own COM2.
  EXPECT_EQ(Find(two.rows[0], "DATA_SOURCE_NAME")->text, "192.168.0.2");
  Call one = Process("1\r", 8, 1);
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_EQ(Find(one.rows[0], "V")->text, "11");
}

// Tells two refusals apart: -1 when the instance is not loaded or the source is not in the
// configured list, and 0 when the call's roles leave out the parser.
TEST_F(Parsing, RefusalsByLifeAndSource) {
  Configure("");
  EXPECT_EQ(Process("A\r").result, -1) << "before LOAD";
  Start();
  EXPECT_EQ(Process("A\r", 99).result, -1) << "unknown data source";
  EXPECT_EQ(Process("A\r", 7, 0, kQuery).result, 0) << "query only";
  ASSERT_EQ(inst_.unload(), 0);
  EXPECT_EQ(Process("A\r").result, -1) << "after UNLOAD";
}

// The module's timers run on the thread that made the worker (the one that
// sent SET-STATE), from its message loop, so the test pumps messages.
TEST_F(Parsing, TimeoutModeAnnouncesAndGetDataCollects) {
  Configure("Split by sign characters=False\r\nSplit by timeout=True\r\nSplit timeout=100\r\n");
  Start();
  EXPECT_EQ(Process("ab", 8, 5).result, 0);
  EXPECT_EQ(Process("cd", 8, 5).result, 0);
  std::vector<HostMessage> notes;
  // The unsigned subtraction stays right when the tick count wraps. The loop ends at the first
  // snapshot that holds a notification, so none is collected twice.
  for (DWORD start = GetTickCount(); GetTickCount() - start < 3000 && notes.empty();) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    for (const HostMessage& m : hostWindow().received(inst_.hostTag()))
      if (m.msg == VL_WM_DATA_WAITING) notes.push_back(m);
    Sleep(10);
  }
  // Exactly one: the two chunks came within the 100 ms timeout and count as one packet.
  ASSERT_EQ(notes.size(), 1u);
  HostList p;
  VlCallRec r = inst_.rec(p.get(), kParser);
  // The notification's lParam is a reference, passed in the DataSourceID field; GetData then
  // overwrites that field with the real source.
  r.DataSourceID = static_cast<uint32_t>(notes[0].lParam);
  int32_t result = dll().GetData(&r);
  EXPECT_EQ(r.DataSourceID, 8u) << "the notification's reference became its data source";
  EXPECT_EQ(r.ClientID, 5u);
  // "abcd" plus the separator, 4 + 8. It is an ASSERT because the next line reads 12 bytes from
  // Data.
  ASSERT_EQ(result, 12);
  EXPECT_EQ(std::string(static_cast<const char*>(r.Data), 12), "abcd<{[::]}>");
  ASSERT_EQ(r.ResultKind, VL_RESULTKIND_ROWS);
  std::vector<Row> rows = RowsOf(reinterpret_cast<VlParamsList*>(r.ResultValue));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Find(rows[0], "DATA_PACKET")->text, "abcd");
  // The notification was consumed: its reference no longer names anything.
  VlCallRec again = inst_.rec(p.get(), kParser);
  again.DataSourceID = static_cast<uint32_t>(notes[0].lParam);
  dll().GetData(&again);
  EXPECT_EQ(again.ClientID, 0u);
}

}  // namespace
