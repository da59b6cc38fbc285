#include "query/request_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vorlane::query {
namespace {

constexpr uint32_t kNow = 777000;

CompiledRequests Compile(std::string_view text, bool dropHotKeys = false) {
  return CompileRequests(text, {dropHotKeys, kNow});
}

// The one request a line compiles to; a test failure when there is none.
RequestItem One(std::string_view line) {
  auto c = Compile(line);
  if (c.items.size() != 1) {
    ADD_FAILURE() << "expected one request from " << line << ", got " << c.items.size();
    return {};
  }
  return std::move(*c.items[0]);
}

std::string SlotText(const TimeSlot& slot) {
  auto two = [](long v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  long s = std::lround(slot.Time * 86400.0);
  return two(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
}

std::vector<std::string> SlotTexts(const RequestItem& r) {
  std::vector<std::string> out;
  for (const auto& slot : r.TimeSlots) out.push_back(SlotText(slot));
  return out;
}

TEST(RequestItemsTest, ExampleLinesCompileToTheirRequests) {
  struct Case {
    const char* line;
    RequestKind kind;
    std::string data;
    uint32_t interval;
    int32_t timeout, delay;
    std::string caption;
    int32_t left, top, width, height;
    std::size_t slots;
  };
  const Case cases[] = {
      {"1|#01#03|EVERY-2-1,TIMEOUT-500", RequestKind::Every, "\x01\x03", 2000, 500, 0, "#01#03", 0, 0, 0, 0, 0},
      {"1|READ#0D|TIME-08:00:00;*:30:00,BUTTON-Read;10;10;80;25", RequestKind::Time, "READ\r", 0, 0, 0,
       "Read", 10, 10, 80, 25, 25},
      {"1|T[[HDZ2]][[NDZ2]]#0D|PORT-OPEN,DELAY-20", RequestKind::PortOpen, "T[[HDZ2]][[NDZ2]]\r", 0, 0, 20,
       "T[[HDZ2]][[NDZ2]]#0D", 0, 0, 0, 0, 0},
      {"1|Q|ONCE", RequestKind::Once, "Q", 0, 0, 0, "Q", 0, 0, 0, 0, 0},
      {"1|#41##42#4|ONCE", RequestKind::Once, "A#42#4", 0, 0, 0, "#41##42#4", 0, 0, 0, 0, 0},
      {"1|#4G|ONCE", RequestKind::Once, "#4G", 0, 0, 0, "#4G", 0, 0, 0, 0, 0},
      {"1|P|PORT-CLOSE", RequestKind::PortOpen, "P", 0, 0, 0, "P", 0, 0, 0, 0, 0},
      {"1|B|ONCE,BUTTON-Go", RequestKind::Once, "B", 0, 0, 0, "Go", 5, 5, 5, 5, 0},
      {"1|B|ONCE,BUTTON-;1;2;30;20", RequestKind::Once, "B", 0, 0, 0, "B", 1, 2, 30, 20, 0},
      {"1|B|ONCE,BUTTON", RequestKind::Once, "B", 0, 0, 0, "B", 5, 5, 5, 5, 0},
      {"1|B|ONCE,BUTTON-Read-Out; x ;2", RequestKind::Once, "B", 0, 0, 0, "Read-Out", 5, 2, 5, 5, 0},
      {"1|K|HOTKEY - Ctrl+A-4041", RequestKind::HotKey, "K", 0x4041, 0, 0, "K", 0, 0, 0, 0, 0},
      // Spaces kept: field 2 is not trimmed.  Extra fields are ignored.
      {" 1 | x |ONCE|junk|more", RequestKind::Once, " x ", 0, 0, 0, " x ", 0, 0, 0, 0, 0},
      {"1|x| ONCE , TIMEOUT - 800 ", RequestKind::Once, "x", 0, 800, 0, "x", 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    RequestItem r = One(c.line);
    EXPECT_EQ(r.Kind, c.kind);
    EXPECT_EQ(r.Data, c.data);
    EXPECT_EQ(r.DataLen, static_cast<int32_t>(c.data.size()));
    EXPECT_EQ(r.Interval, c.interval);
    EXPECT_EQ(r.Timeout, c.timeout);
    EXPECT_EQ(r.ByteDelay, c.delay);
    EXPECT_EQ(r.Caption, c.caption);
    EXPECT_EQ(r.BtnLeft, c.left);
    EXPECT_EQ(r.BtnTop, c.top);
    EXPECT_EQ(r.BtnWidth, c.width);
    EXPECT_EQ(r.BtnHeight, c.height);
    EXPECT_EQ(r.HasButton(), c.width != 0 && c.height != 0);
    EXPECT_EQ(r.TimeSlots.size(), c.slots);
    // Run-time state starts clear; only port-open requests wait from now.
    EXPECT_FALSE(r.Waiting);
    EXPECT_EQ(r.BytePos, 0);
    EXPECT_TRUE(r.LastSent.empty());
    EXPECT_EQ(r.LastTick, c.kind == RequestKind::PortOpen ? kNow : 0u);
  }
}

TEST(RequestItemsTest, LinesWithoutARequestAreSkippedAndTheRestKeepTheirOrder) {
  const char* text =
      "0|#1B|ONCE\r\n"     // disabled
      "1|A|ONCE\r\n"
      "1|ABC\r\n"          // no mode
      "1||ONCE\r\n"        // empty request string
      "11|B|ONCE\r\n"      // field 1 is not exactly 1
      "1|C|once\r\n"       // modes are upper case
      "1|D|NEVER-1\r\n"    // unknown mode
      "1|E|,ONCE\r\n"      // the first element is the mode
      "\r\n"
      "1|F|EVERY-1-1\n"    // a bare line feed also ends a line
      "1|G|TIME-12";
  auto c = Compile(text);
  ASSERT_EQ(c.items.size(), 3u);
  EXPECT_EQ(c.items[0]->Data, "A");
  EXPECT_EQ(c.items[1]->Data, "F");
  EXPECT_EQ(c.items[2]->Data, "G");
  EXPECT_TRUE(c.warnings.empty());
}

TEST(RequestItemsTest, EveryPeriodsAndOptionNumbers) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  struct Case {
    const char* mode;
    uint32_t interval;
    int32_t timeout, delay;
  };
  const Case cases[] = {
      {"EVERY-abc-1", 1'000'000, 0, 0},  // n not a number: 1000, in seconds
      {"EVERY-5-7", 5, 0, 0},            // unknown unit: milliseconds
      {"EVERY-5-x", 5, 0, 0},
      {"EVERY-3-2", 180'000, 0, 0},
      {"EVERY-2-3", 7'200'000, 0, 0},
      {"EVERY", 1000, 0, 0},
      {"EVERY-0-0", 0, 0, 0},
      {"EVERY-+7-1", 7000, 0, 0},
      // Beyond 32 bits the period is held at the longest a tick difference
      // can measure, never wrapped into a short one.
      {"EVERY-4294967295-0", kMax, 0, 0},
      {"EVERY-4294967296-0", kMax, 0, 0},
      {"EVERY-2000-3", kMax, 0, 0},
      {"EVERY-99999999999999999999999-1", kMax, 0, 0},
      {"EVERY-1-0,TIMEOUT", 1, 500, 0},
      {"EVERY-1-0,TIMEOUT-x,DELAY-y", 1, 500, 0},
      {"EVERY-1-0,TIMEOUT-0,DELAY-0", 1, 0, 0},
      {"EVERY-1-0,TIMEOUT--5,DELAY-+3", 1, 500, 3},  // "-" separates parts: no negative wait
      {"EVERY-1-0,TIMEOUT-99999999999", 1, std::numeric_limits<int32_t>::max(), 0},
      {"EVERY-1-0,timeout-800,WAIT-5", 1, 0, 0},      // keywords are exact; unknown ones ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    RequestItem r = One(std::string("1|x|") + c.mode);
    EXPECT_EQ(r.Kind, RequestKind::Every);
    EXPECT_EQ(r.Interval, c.interval);
    EXPECT_EQ(r.Timeout, c.timeout);
    EXPECT_EQ(r.ByteDelay, c.delay);
  }
}

TEST(RequestItemsTest, OptionsTakeEffectInAnyOrder) {
  const char* orders[] = {"TIMEOUT-800,DELAY-10,BUTTON-X;1;1;40;20", "BUTTON-X;1;1;40;20,TIMEOUT-800,DELAY-10",
                          "DELAY-10,BUTTON-X;1;1;40;20,TIMEOUT-800"};
  for (const char* options : orders) {
    SCOPED_TRACE(options);
    RequestItem r = One(std::string("1|req|ONCE,") + options);
    EXPECT_EQ(r.Timeout, 800);
    EXPECT_EQ(r.ByteDelay, 10);
    EXPECT_EQ(r.Caption, "X");
    EXPECT_EQ(r.BtnLeft, 1);
    EXPECT_EQ(r.BtnTop, 1);
    EXPECT_EQ(r.BtnWidth, 40);
    EXPECT_EQ(r.BtnHeight, 20);
    EXPECT_TRUE(r.HasButton());
  }
  EXPECT_FALSE(One("1|r|ONCE,BUTTON-X;1;1;0;20").HasButton());
  EXPECT_FALSE(One("1|r|ONCE,BUTTON-X;1;1;40;0").HasButton());
}

TEST(RequestItemsTest, TimeListsExpandIntoSlots) {
  struct Case {
    const char* list;
    std::vector<std::string> slots;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"12", {"12:00:00"}, {}},
      {" 8 : 30", {"08:30:00"}, {}},
      {"*/6:0:0", {"00:00:00", "06:00:00", "12:00:00", "18:00:00"}, {}},
      {"00:01:00;00:05:00", {"00:01:00", "00:05:00"}, {}},
      {"23:59:59;00:00:00", {"23:59:59", "00:00:00"}, {}},  // list order, not time order
      {";; 12:00 ; ", {"12:00:00"}, {}},
      {"1:2:3:4", {"01:02:03"}, {}},
      {"x:y:z", {"00:00:00"}, {}},  // not a number counts as 0
      {"3:*/25:*/40", {"03:00:00", "03:00:40", "03:25:00", "03:25:40", "03:50:00", "03:50:40"}, {}},
      {"25:00:00", {}, {"Invalid time string: 25:00:00"}},
      {"10:60:00;11:00", {"11:00:00"}, {"Invalid time string: 10:60:00"}},
      {"99999999999:00", {}, {"Invalid time string: 99999999999:00"}},
      // A step of 0 has no meaning: the time is rejected, not read as "every".
      {"*/0:00:00;1", {"01:00:00"}, {"Invalid time string: */0:00:00"}},
      {"12:*/0", {}, {"Invalid time string: 12:*/0"}},
      {"*5:00:00", {}, {"Invalid time string: *5:00:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    auto compiled = Compile(std::string("1|t|TIME-") + c.list);
    ASSERT_EQ(compiled.items.size(), 1u);  // a time request stays, even without slots
    const RequestItem& r = *compiled.items[0];
    EXPECT_EQ(r.Kind, RequestKind::Time);
    EXPECT_EQ(SlotTexts(r), c.slots);
    EXPECT_EQ(compiled.warnings, c.warnings);
    for (const auto& slot : r.TimeSlots) EXPECT_FALSE(slot.Done);
  }
}

TEST(RequestItemsTest, PatternsCoverTheWholeRangeAndEachInvalidCombinationWarns) {
  struct Case {
    const char* list;
    std::size_t slots, warnings;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {"*:00:00", 24, 0, "00:00:00", "23:00:00"},
      {"*:*/10:00", 144, 0, "00:00:00", "23:50:00"},
      {"*:*/15", 96, 0, "00:00:00", "23:45:00"},
      {"2:*/x:0", 60, 0, "02:00:00", "02:59:00"},  // a step that is not a number is 1
      {"*:*:*", 86400, 0, "00:00:00", "23:59:59"},
      {"*:75:00", 0, 24, nullptr, nullptr},
      {"*:*:60", 0, 1440, nullptr, nullptr},
      // Slots are whole seconds: a request can hold each second of the day
      // once, and more would only repeat.
      {"*:*:*;05:00:00;*:*:*", 86400, 0, "00:00:00", "23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    auto compiled = Compile(std::string("1|t|TIME-") + c.list);
    ASSERT_EQ(compiled.items.size(), 1u);
    const auto& slots = compiled.items[0]->TimeSlots;
    ASSERT_EQ(slots.size(), c.slots);
    EXPECT_EQ(compiled.warnings.size(), c.warnings);
    if (c.first) {
      EXPECT_EQ(SlotText(slots.front()), c.first);
      EXPECT_EQ(SlotText(slots.back()), c.last);
    }
  }
}

TEST(RequestItemsTest, HotKeysAreKeptOnlyWhereNotDropped) {
  struct Case {
    const char* mode;
    uint32_t code;
  };
  const Case cases[] = {
      {"HOTKEY - Ctrl+A-4041", 0x4041},
      {"HOTKEY-F2-71", 0x71},
      {"HOTKEY-F2-a071", 0xA071},
      {"HOTKEY-F2-zz", 0},
      {"HOTKEY-F2", 0},
      {"HOTKEY-F2-0000071", 0x71},
      {"HOTKEY-F2-12345", 0},         // not a 16-bit code
      {"HOTKEY-Ctrl+-+A-4041", 0},    // a "-" in the name shifts the parts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string text = std::string("1|a|ONCE\r\n1|k|") + c.mode + "\r\n1|b|EVERY-1-1";
    auto kept = Compile(text, /*dropHotKeys=*/false);
    ASSERT_EQ(kept.items.size(), 3u);
    EXPECT_EQ(kept.items[1]->Kind, RequestKind::HotKey);
    EXPECT_EQ(kept.items[1]->Interval, c.code);
    auto dropped = Compile(text, /*dropHotKeys=*/true);
    ASSERT_EQ(dropped.items.size(), 2u);
    EXPECT_EQ(dropped.items[0]->Data, "a");
    EXPECT_EQ(dropped.items[1]->Data, "b");
  }
}

TEST(RequestItemsTest, PortOpenRequestsWaitEvenAtTickZero) {
  // LastTick 0 would mean "never sent" and send it at once.
  auto c = CompileRequests("1|p|PORT-OPEN", {false, 0});
  ASSERT_EQ(c.items.size(), 1u);
  EXPECT_NE(c.items[0]->LastTick, 0u);
}

TEST(RequestItemsTest, BuildRequestListReplacesTheListAndReturnsWarnings) {
  RequestList list(/*ownsObjects=*/true);
  auto w1 = BuildRequestList(list, "1|a|ONCE\r\n1|b|ONCE\r\n1|c|ONCE", {false, kNow});
  EXPECT_TRUE(w1.empty());
  EXPECT_EQ(list.Count(), 3);
  auto w2 = BuildRequestList(list, "1|t|TIME-24:00:00", {false, kNow});
  EXPECT_EQ(w2, std::vector<std::string>{"Invalid time string: 24:00:00"});
  auto& items = list.BeginRead();
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items[0]->Data, "t");
  list.EndRead();
  BuildRequestList(list, "", {false, kNow});
  EXPECT_EQ(list.Count(), 0);
}

TEST(RequestItemsTest, MinRequestIntervalTruncatesAndLimits) {
  struct Case {
    double setting;
    uint32_t ms;
  };
  const Case cases[] = {{0, 0},         {300, 300},  {300.9, 300},
                        {0.99, 0},      {-5, 0},     {std::nan(""), 0},
                        {4294967295.5, 4294967295u}, {1e12, 4294967295u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(MinRequestInterval(c.setting), c.ms);
  }
}

// Random definition texts: lines put together from the format's own pieces,
// so that most get deep into the grammar, then some bytes garbled.
class DefinitionGenerator {
 public:
  explicit DefinitionGenerator(unsigned seed) : rng_(seed) {}

  std::string Text() {
    std::string text;
    for (int n = Below(6); n > 0; --n) text += Line() + Pick({"\r\n", "\n", "\r"});
    for (int n = Below(4) == 0 ? Below(4) + 1 : 0; n > 0; --n) {
      std::size_t at = text.empty() ? 0 : Below(static_cast<int>(text.size()));
      char c = static_cast<char>(Below(256));
      switch (Below(3)) {
        case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        case 1: if (!text.empty()) text.erase(at, 1); break;
        default: if (!text.empty()) text[at] = c; break;
      }
    }
    return text;
  }
  bool Coin() { return Below(2) == 0; }

 private:
  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Below(static_cast<int>(choices.size())));
  }
  std::string Number() { return Pick({"0", "1", "2", "3", "7", "20", "59", "60", "abc", "", " 12 ", "+5", "99999999999", "4294967296"}); }
  std::string TimePart() { return Below(5) == 0 ? Pick({"*", "*/" , "*x"}) + (Coin() ? Number() : "") : Number(); }
  std::string Time() { return TimePart() + ":" + TimePart() + (Coin() ? ":" + TimePart() : ""); }
  std::string Mode() {
    switch (Below(6)) {
      case 0: return "ONCE";
      case 1: return "EVERY-" + Number() + "-" + Number();
      case 2: {
        std::string list = "TIME-" + Time();
        for (int n = Below(3); n > 0; --n) list += Pick({";", " ; ", ";;"}) + Time();
        return list;
      }
      case 3: return Pick({"PORT-OPEN", "PORT", "PORT-CLOSE"});
      case 4: return "HOTKEY-" + Pick({"Ctrl+A", "F2", "Alt+-"}) + "-" + Pick({"4041", "71", "zz", "12345", ""});
      default: return Pick({"", "NEVER", "once", " EVERY "});
    }
  }
  std::string Option() {
    switch (Below(4)) {
      case 0: return "TIMEOUT-" + Number();
      case 1: return "DELAY-" + Number();
      case 2: return "BUTTON-" + Pick({"", "Go", "Read-Out"}) + ";" + Number() + ";" + Number() + ";" + Number() + ";" + Number();
      default: return Pick({"", "X", "BUTTON", "TIMEOUT"});
    }
  }
  std::string Line() {
    std::string line = Pick({"1", "0", " 1 ", "", "11"}) + "|" +
                       Pick({"#01#03", "READ#0D", "#41##42#4", "#4G", "", " ", "T[[HDZ2]]"}) + "|" + Mode();
    for (int n = Below(4); n > 0; --n) line += "," + Option();
    if (Below(5) == 0) line += "|junk";
    return line;
  }

  std::mt19937 rng_;
};

TEST(RequestItemsTest, RandomDefinitionTextsCompileToConsistentRequests) {
  DefinitionGenerator gen(20261222);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::string text = gen.Text();
    bool drop = gen.Coin();
    SCOPED_TRACE(::testing::Message() << "iteration " << iteration);
    auto c = CompileRequests(text, {drop, kNow});
    ASSERT_LE(c.items.size(), base::SplitLines(text).size());
    for (const auto& r : c.items) {
      ASSERT_EQ(r->DataLen, static_cast<int32_t>(r->Data.size()));
      ASSERT_FALSE(r->Caption.empty());
      ASSERT_LE(static_cast<int>(r->Kind), 4);
      ASSERT_FALSE(drop && r->Kind == RequestKind::HotKey);
      ASSERT_GE(r->Timeout, 0);
      ASSERT_GE(r->ByteDelay, 0);
      if (r->Kind != RequestKind::Time) {
        ASSERT_TRUE(r->TimeSlots.empty());
      }
      if (r->Kind != RequestKind::Every && r->Kind != RequestKind::HotKey) {
        ASSERT_EQ(r->Interval, 0u);
      }
      if (r->Kind == RequestKind::HotKey) {
        ASSERT_LE(r->Interval, 0xFFFFu);
      }
      ASSERT_LE(r->TimeSlots.size(), 86400u);
      for (const auto& slot : r->TimeSlots) {
        ASSERT_GE(slot.Time, 0.0);
        ASSERT_LT(slot.Time, 1.0);
        double seconds = slot.Time * 86400.0;
        ASSERT_NEAR(seconds, std::round(seconds), 1e-6);
      }
    }
    for (const auto& w : c.warnings) ASSERT_EQ(w.rfind("Invalid time string: ", 0), 0u) << w;
  }
}

}  // namespace
}  // namespace vorlane::query
