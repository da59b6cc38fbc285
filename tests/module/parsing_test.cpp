// The parsing path end to end through the exports: LOAD with an INI file,
// SET-STATE with data sources, then ProcessData and GetData as a host calls
// them.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "platform/timer.h"
#include "support/loaded_module.h"

namespace vorlane::testing {
namespace {

constexpr uint8_t kParser = 1u << VL_MTT_DATA_PARSER;
constexpr uint8_t kQuery = 1u << VL_MTT_DATA_QUERY;

struct Row {
  std::vector<std::pair<std::string, std::string>> values;
  std::string Get(const std::string& name) const {
    for (const auto& [n, v] : values)
      if (n == name) return v;
    return "<absent>";
  }
};

// Rows of a rows list, each ended by "$NEW_ROW$".
std::vector<Row> RowsOf(const VlParamsList* list) {
  std::vector<Row> rows;
  Row current;
  for (int i = 0; list && i < list->Count; ++i) {
    std::string name(sdk::ItemName(list->Items[i]));
    if (name == VL_NEW_ROW) {
      rows.push_back(std::move(current));
      current = Row();
      continue;
    }
    current.values.emplace_back(name, sdk::VariantToText(list->Items[i]->Value));
  }
  EXPECT_TRUE(current.values.empty()) << "the last row is not ended";
  return rows;
}

class ParsingTest : public ::testing::Test {
 protected:
  LoadedModule module_;
  platform::posix::FakeHostWindow& host_ = module_.host;
  const uint32_t id_ = module_.id;
  const std::string& ini_ = module_.ini;

  void Configure(const std::string& common, const std::string& more = "") { module_.Configure(common + more); }
  int32_t Load() { return module_.Load({.registryPath = true}); }
  int32_t SetState(const std::string& sources = "7;COM1;Port COM1\r\n8;COM2;Port COM2",
                   uint8_t roles = kParser | kQuery) {
    return module_.SetState(sources, roles);
  }
  void Start() {
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(SetState(), 0);
  }
  struct Call {
    int32_t result;
    std::string text;
    std::vector<Row> rows;
  };
  Call Process(std::string_view bytes, uint32_t source = 7, uint32_t client = 0,
               uint8_t roles = kParser) {
    Params p;
    VlCallRec r = DataRec(id_, p.get(), roles, source, client, bytes);
    Call c;
    c.result = ProcessData(&r);
    void* data = V(r.Data);
    if (c.result > 0 && data) c.text.assign(static_cast<const char*>(data), static_cast<size_t>(V(r.DataSize)));
    if (V(r.ResultKind) == VL_RESULTKIND_ROWS) c.rows = RowsOf(reinterpret_cast<VlParamsList*>(V(r.ResultValue)));
    return c;
  }
};

TEST_F(ParsingTest, DefaultConfigurationSplitsAtCarriageReturn) {
  Configure("");
  Start();
  Call c = Process("A1\rB2\rC");
  EXPECT_EQ(c.result, 20);
  EXPECT_EQ(c.text, "A1<{[::]}>B2<{[::]}>");
  ASSERT_EQ(c.rows.size(), 2u);
  EXPECT_EQ(c.rows[0].Get("FULL_DATA_PACKET"), "A1\r");
  EXPECT_EQ(c.rows[0].Get("DATA_PACKET"), "A1");
  EXPECT_EQ(c.rows[1].Get("DATA_PACKET"), "B2");
  EXPECT_EQ(c.rows[0].Get("DATA_SOURCE_ID"), "7");
  EXPECT_EQ(c.rows[0].Get("DATA_SOURCE_NAME"), "COM1");
  EXPECT_EQ(c.rows[0].Get("DATA_SOURCE_FULL_NAME"), "Port COM1");
  EXPECT_EQ(c.rows[0].Get("CLIENTID"), "<absent>");
  Call rest = Process("3\r");
  ASSERT_EQ(rest.rows.size(), 1u);
  EXPECT_EQ(rest.rows[0].Get("DATA_PACKET"), "C3");
}

TEST_F(ParsingTest, FramedPacketsWithItems) {
  Configure("Start string=#02\r\nEnd string=#03\r\n"
            "Parser config=Weight|W|1|Float|2|5|||||||%0D%0AUnit|U|4|String||||||([a-z]%2B)|2|%0D%0A\r\n");
  Start();
  Call c = Process("xx\x02" "N 12.5 kg\x03yy");
  ASSERT_EQ(c.rows.size(), 1u);
  EXPECT_EQ(c.rows[0].Get("DATA_PACKET"), "N 12.5 kg");
  EXPECT_EQ(c.rows[0].Get("FULL_DATA_PACKET"), "\x02N 12.5 kg\x03");
  EXPECT_EQ(c.rows[0].Get("W"), "12.5");
  EXPECT_EQ(c.rows[0].Get("U"), "kg");
}

TEST_F(ParsingTest, RegularExpressionStartSignIsPartOfTheFullPacket) {
  Configure("Start string=S[0-9]\r\nStart string RE=True\r\nParse full packet=True\r\n");
  Start();
  Call c = Process("noiseS7abc\r");
  ASSERT_EQ(c.rows.size(), 1u);
  EXPECT_EQ(c.rows[0].Get("FULL_DATA_PACKET"), "S7abc\r");
  EXPECT_EQ(c.text, "S7abc\r<{[::]}>");
}

TEST_F(ParsingTest, RefusalsAndRoles) {
  Configure("");
  EXPECT_EQ(Process("A\r").result, -1) << "before LOAD";
  Start();
  EXPECT_EQ(Process("A\r", 99).result, -1) << "a data source SET-STATE did not list";
  Call query = Process("A\r", 7, 0, kQuery);
  EXPECT_EQ(query.result, 0);
  EXPECT_TRUE(query.rows.empty());
  Params off;
  off.Int("RESULT", 0);
  Command(id_, off, "SET-STATE", kParser);
  EXPECT_EQ(Process("B\r").result, 0) << "parser role off: nothing parsed";
  Params unload;
  unload.Text("INI-FILE", ini_);
  Command(id_, unload, "UNLOAD");
  EXPECT_EQ(Process("A\r").result, -1) << "after UNLOAD";
}

TEST_F(ParsingTest, ClientsOfOneSourceInterleave) {
  Configure("Parser config=V|V|2|String|||;|2||||%0D%0A\r\n");
  Start();
  EXPECT_TRUE(Process("a;1", 7, 1).rows.empty());
  Call two = Process("b;2\r", 7, 2);
  ASSERT_EQ(two.rows.size(), 1u);
  EXPECT_EQ(two.rows[0].Get("V"), "2");
  EXPECT_EQ(two.rows[0].Get("CLIENTID"), "2");
  EXPECT_EQ(two.rows[0].Get("DATA_SOURCE_NAME"), "10.0.0.2") << "a client is named by its short name";
  Call one = Process("1\r", 7, 1);
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_EQ(one.rows[0].Get("V"), "11");
}

// The text a data call returns is its client's: other clients' calls, on
// this thread or on others, leave it in place until the client calls again.
TEST_F(ParsingTest, ReturnedTextLivesUntilTheClientsNextCall) {
  Start();
  struct Returned {
    Params p;
    VlCallRec r;
    std::string Text() const {
      return std::string(static_cast<const char*>(V(r.Data)), static_cast<size_t>(V(r.DataSize)));
    }
  };
  auto call = [this](Returned& out, std::string_view bytes, uint32_t client) {
    out.r = DataRec(id_, out.p.get(), kParser, 7, client, bytes);
    return ProcessData(&out.r);
  };
  Returned one, two;
  ASSERT_EQ(call(one, "first\r", 1), 13);
  ASSERT_EQ(call(two, "second\r", 2), 14);  // same thread, other client
  EXPECT_EQ(one.Text(), "first<{[::]}>");
  std::vector<std::thread> others;
  for (uint32_t c = 2; c <= 5; ++c)
    others.emplace_back([&, c] {
      for (int i = 0; i < 50; ++i) {
        Returned r;
        call(r, "other client's packet\r", c);
      }
    });
  for (auto& t : others) t.join();
  EXPECT_EQ(one.Text(), "first<{[::]}>") << "calls of other clients on other threads";
  // The client's next call replaces it, even one that returns nothing.
  Returned again;
  EXPECT_EQ(call(again, "partial", 1), 0);
  ASSERT_EQ(call(again, "\r", 1), 15);
  EXPECT_EQ(again.Text(), "partial<{[::]}>");
}

// A pattern that does not compile matches nothing; the apply says so once,
// at level 0, naming the sign or rule and the library's message.
TEST_F(ParsingTest, PatternsThatDoNotCompileAreLoggedOnceAtApply) {
  Configure("Start string=(\r\nStart string RE=True\r\nEnd string=[x\r\nEnd string RE=True\r\n"
            "Filter=1||0||(||0%0D%0A1||1||a)b||0\r\n");
  ASSERT_EQ(Load(), 0);
  auto logged = [this] {
    std::vector<std::string> lines;
    for (const auto& m : host_.CopyData()) lines.push_back(m.bytes);
    return lines;
  };
  const std::string tail = "]. Please, use valid regexp syntax.";
  const std::string filter =
      "\x01Vorlane. Filter rule 2: An invalid regular expression a)b [unmatched closing parenthesis at 2" + tail;
  // Signs are compiled once the parser role is on.
  EXPECT_EQ(logged(), (std::vector<std::string>{filter}));
  host_.ClearMessages();
  ASSERT_EQ(SetState(), 0);
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "\x01Vorlane. Start string: An invalid regular expression ( [missing closing parenthesis at 2" + tail,
                          "\x01Vorlane. End string: An invalid regular expression [x [missing terminating ] for "
                          "character class at 3" + tail,
                          filter}));
  // Data calls add nothing: the failure was reported where it arose.
  host_.ClearMessages();
  Process("((a\r");
  EXPECT_TRUE(logged().empty());
}

// Settings that leave every packet uncut or dropped say so at apply.
TEST_F(ParsingTest, SignsThatMatchEmptyTextAndImpossibleLengthsAreLoggedAtApply) {
  struct Case {
    const char* ini;
    std::vector<std::string> lines;
  } cases[] = {
      {"Start string=a*\r\nStart string RE=True\r\n",
       {"Start string \"a*\" can match empty text, which never counts as a sign"}},
      {"Start string=(?=T)\r\nStart string RE=True\r\nEnd string=$\r\nEnd string RE=True\r\n",
       {"Start string \"(?=T)\" can match empty text", "End string \"$\" can match empty text"}},
      {"Minimum length=10\r\nMaximum length=5\r\n",
       {"Minimum length 10 is greater than Maximum length 5: every packet is dropped"}},
      {"Maximum length=-1\r\nMinimum length=-2\r\n",
       {"Minimum length -2 is below 0: no minimum", "Maximum length -1 is below 0: no maximum"}},
      {"Start string=T+\r\nStart string RE=True\r\nMinimum length=5\r\nMaximum length=5\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    LoadedModule module;
    ASSERT_TRUE(module.Start(c.ini, kParser, {.registryPath = true}));
    std::vector<std::string> lines;
    for (const auto& m : module.host.CopyData()) lines.push_back(m.bytes);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << lines[i];
  }
}

TEST_F(ParsingTest, TimeoutModeNotifiesAndGetDataCollects) {
  VirtualClock clock;
  Configure("Split by sign characters=False\r\nSplit by timeout=True\r\nSplit timeout=500\r\n");
  Start();
  clock.Set(5000);
  EXPECT_EQ(Process("ab", 8, 3).result, 0);
  clock.Set(5100);
  EXPECT_EQ(Process("cd", 8, 3).result, 0);
  for (uint32_t t = 5120; t <= 5700; t += 20) {
    clock.Set(t);
    platform::Timers().FireDue();
  }
  auto posted = host_.Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, static_cast<uint32_t>(VL_WM_DATA_WAITING));
  Params p;
  VlCallRec r = Rec(id_, p.get(), kParser);
  r.DataSourceID = static_cast<uint32_t>(posted[0].lParam);
  int32_t result = GetData(&r);
  EXPECT_EQ(V(r.DataSourceID), 8u);
  EXPECT_EQ(V(r.ClientID), 3u);
  ASSERT_EQ(result, 12);
  EXPECT_EQ(std::string(static_cast<const char*>(V(r.Data)), 12), "abcd<{[::]}>");
  std::vector<Row> rows = RowsOf(reinterpret_cast<VlParamsList*>(V(r.ResultValue)));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Get("DATA_PACKET"), "abcd");
  EXPECT_EQ(rows[0].Get("CLIENTID"), "3");
}

TEST_F(ParsingTest, ItemsPublishesStandardAndConfiguredItems) {
  Configure("Parser config=Temperature|TEMP|2|Float|||;|3||||%0D%0ASame|Same|3|integer||||||5|||%0D%0A\r\n");
  ASSERT_EQ(Load(), 0);
  Params p;
  p.Null("RESULT");
  ASSERT_EQ(Command(id_, p, "ITEMS"), 0);
  std::vector<std::string> lines = base::SplitLines(p.TextOf("RESULT"));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Full data packet|FULL_DATA_PACKET|String|");
  EXPECT_EQ(lines[6], "Client ID|CLIENTID|Integer|");
  EXPECT_EQ(lines[7], "Temperature (TEMP)|TEMP|Float|0");
  EXPECT_EQ(lines[8], "Same|Same|Integer|0");
}

// Many host threads, two sources, four clients each, packets cut at random
// points, while commands and timers run: every packet's row comes back
// exactly once, on the call that completed it, with its own client's values.
TEST_F(ParsingTest, ConcurrentCallsLoseAndMixNoRow) {
  Configure("Parser config=Client|C|2|Integer|||;|1||||%0D%0ASeq|S|2|Integer|||;|2||||%0D%0A\r\n");
  Start();
  constexpr int kThreads = 8, kPackets = 300;
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  std::vector<std::vector<int>> seen(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Thread t is client t % 4 + 1 of source 7 or 8: two threads never share a client.
      uint32_t source = t < 4 ? 7 : 8, client = static_cast<uint32_t>(t % 4 + 1);
      std::mt19937 rng(static_cast<unsigned>(t));
      std::string stream;
      for (int i = 0; i < kPackets; ++i) stream += std::to_string(t) + ";" + std::to_string(i) + "\r";
      size_t pos = 0;
      while (pos < stream.size()) {
        size_t n = std::min<size_t>(stream.size() - pos, 1 + rng() % 17);
        Call c = Process(std::string_view(stream).substr(pos, n), source, client);
        pos += n;
        for (const Row& row : c.rows) {
          if (row.Get("C") != std::to_string(t) || row.Get("CLIENTID") != std::to_string(client)) ++bad;
          seen[t].push_back(std::stoi(row.Get("S")));
        }
      }
    });
  }
  // Meanwhile the configuration is re-applied, the state set again and the
  // timers fire, as a host's commands and the module's timers would.
  std::atomic<bool> done{false};
  std::thread churn([&] {
    while (!done) {
      Params reload;
      Command(id_, reload, "LOAD-SETTINGS-NOW");
      SetState();
      platform::Timers().FireDue();
    }
  });
  for (auto& th : threads) th.join();
  done = true;
  churn.join();
  EXPECT_EQ(bad.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPackets)) << "thread " << t;
    for (int i = 0; i < kPackets; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

}  // namespace
}  // namespace vorlane::testing

namespace vorlane::testing {
namespace {

TEST_F(ParsingTest, EveryByteValuePassesThroughUnchanged) {
  Configure("");
  Start();
  std::string packet;
  for (int b = 0; b < 256; ++b)
    if (b != '\r') packet.push_back(static_cast<char>(b));
  Call c = Process(packet + "\r");
  ASSERT_EQ(c.rows.size(), 1u);
  EXPECT_EQ(c.rows[0].Get("DATA_PACKET"), packet) << "through the OLE string and back";
  EXPECT_EQ(c.text, packet + "<{[::]}>");
  // Client names with any bytes are taken as text too.
  Params p;
  VlCallRec r = Rec(id_, p.get(), kParser);
  r.DataSourceID = 7;
  r.ClientID = 9;
  for (size_t i = 0; i < sizeof r.ClientName; ++i) r.ClientName[i] = static_cast<char>(0x80 + i);
  std::string bytes = "x\r";
  r.DataKind = VL_DATAKIND_BYTES;
  r.Data = bytes.data();
  r.DataSize = 2;
  EXPECT_EQ(ProcessData(&r), 9);  // "x" and the separator
}

}  // namespace
}  // namespace vorlane::testing
