/*
 * Checks how a client's byte stream is cut into packets by an optional start sign and an end sign,
 * each either plain text or a pattern. Bytes are appended to the client's buffer and FrameSignMode
 * is called after each append; it hands complete bodies to a callback and leaves the rest for the
 * next call. What it needs in between, such as whether a start sign is awaited, lives in the
 * client. The tests on throwing callbacks and on expiry of partial packets make these calls
 * themselves, the others mostly go through one helper.
 */
#include "parser/framer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/test_support.h"

namespace vorlane::parser {
namespace {

struct Framed {
  // Filled together, so the same index is the same packet: the bare body in one, the body with its
  // signs and trailer in the other.
  std::vector<std::string> bodies, fulls;
  std::vector<std::string> restarted;  // what each restart dropped
  // What the buffer still holds after the last call: an open packet or the tail kept while a start
  // sign is awaited.
  std::string rest;
};

// Feeds the chunks one call at a time, as data calls would.
Framed Feed(const std::vector<std::string>& chunks, const SignMatcher* start,
            const SignMatcher* end, bool restart = false, std::size_t trailer = 0) {
  // One client serves all the chunks, which is what lets a packet begin in one call and end in
  // another.
  RegexMatch scratch;
  VlCallRec r = testing::Rec(1);
  parser::AsciiClientState client(testing::ClientOf(r));
  Framed out;
  for (const std::string& chunk : chunks) {
    client.AppendText(chunk);
    // The 0 is the current time, which matters only to the expiry tests further down.
    FrameSignMode(client, start, end, 0, scratch, [&](std::string_view body) {
      out.bodies.emplace_back(body);
      // The matched signs are read from the client inside the callback, while they still belong to
      // this packet; the next one overwrites them.
      out.fulls.push_back(client.MatchedStartSign + std::string(body) + client.MatchedEndSign +
                          client.MatchedTrailer);
    }, {}, restart, [&](std::string_view dropped) { out.restarted.emplace_back(dropped); }, trailer);
  }
  auto hold = client.Buffer.Hold();
  out.rest.assign(reinterpret_cast<const char*>(hold.data()), hold.size());
  return out;
}

TEST(FramerTest, EndSignOnly) {
  PlainSign cr("\r");
  Framed f = Feed({"A1\r", "B2\rC"}, nullptr, &cr);
  EXPECT_EQ(f.bodies, (std::vector<std::string>{"A1", "B2"}));
  EXPECT_EQ(f.fulls, (std::vector<std::string>{"A1\r", "B2\r"}));
  EXPECT_EQ(f.rest, "C");
}

TEST(FramerTest, StartAndEndSigns) {
  PlainSign stx("\x02"), etx("\x03");
  // The literals are split because a hex escape takes as many hex digits as follow: "\x02abc"
  // would be read as one oversized escape.
  Framed f = Feed({"xx\x02" "abc\x03yy"}, &stx, &etx);
  EXPECT_EQ(f.bodies, (std::vector<std::string>{"abc"}));
  EXPECT_EQ(f.rest, "y") << "while a start sign is awaited only its length is kept";
}

TEST(FramerTest, SignsSplitAcrossCalls) {
  PlainSign start("<<"), end(">>");
  // Both signs are cut in half by a call boundary. The text between the packets, "tail", is
  // dropped once the next start sign is found.
  Framed f = Feed({"junk<", "<pay", "load>", ">tail<<x>>"}, &start, &end);
  EXPECT_EQ(f.bodies, (std::vector<std::string>{"payload", "x"}));
  EXPECT_EQ(f.fulls[0], "<<payload>>");
  EXPECT_EQ(f.rest, "");
}

TEST(FramerTest, ATrailerAfterTheEndSignIsWaitedForAndBelongsToThePacket) {
  PlainSign stx("\x02"), etx("\x03");
  // The first packet stays open through "X" and completes with "Y", its second trailer byte. "W"
  // then lies outside any packet and is skipped, and "d" remains as the body of an open one.
  Framed f = Feed({"\x02" "ab\x03", "X", "Y\x02" "c\x03" "Z\x03", "W\x02" "d"}, &stx, &etx, false, 2);
  EXPECT_EQ(f.bodies, (std::vector<std::string>{"ab", "c"}));
  EXPECT_EQ(f.fulls, (std::vector<std::string>{"\x02" "ab\x03" "XY", "\x02" "c\x03" "Z\x03"}))
      << "an end sign inside the trailer is trailer";
  EXPECT_EQ(f.rest, "d");
  // Without a start sign the next packet begins after the trailer.
  PlainSign cr("\r");
  EXPECT_EQ(Feed({"a\r1b\r", "2"}, nullptr, &cr, false, 1).fulls, (std::vector<std::string>{"a\r1", "b\r2"}));
}

TEST(FramerTest, AFurtherStartSignRestartsThePacketWhenAsked) {
  PlainSign dollar("$"), lf("\n");
  // A "$" inside binary noise opens a packet that would swallow the sentence.
  const std::vector<std::string> stream = {"$GPA,1*00\n\x01\x02$\xff\x10", "\x7f$GPB,2*00\n$GPC,3"};
  // Without restarts the "$" in the noise stays the start, so the body runs on to the next line
  // feed and takes the whole GPB sentence with it.
  Framed off = Feed(stream, &dollar, &lf);
  EXPECT_EQ(off.bodies, (std::vector<std::string>{"GPA,1*00", "\xff\x10\x7f$GPB,2*00"}));
  EXPECT_TRUE(off.restarted.empty());
  Framed on = Feed(stream, &dollar, &lf, true);
  EXPECT_EQ(on.bodies, (std::vector<std::string>{"GPA,1*00", "GPB,2*00"}));
  EXPECT_EQ(on.fulls[1], "$GPB,2*00\n");
  EXPECT_EQ(on.restarted, (std::vector<std::string>{"$\xff\x10\x7f"}));
  EXPECT_EQ(on.rest, "GPC,3");  // the open packet after its sign
  // Several start signs before one end: each restart drops what it cuts off.
  Framed many = Feed({"$a$b$c\n"}, &dollar, &lf, true);
  EXPECT_EQ(many.bodies, (std::vector<std::string>{"c"}));
  EXPECT_EQ(many.restarted, (std::vector<std::string>{"$a", "$b"}));
  // A pattern start sign restarts at its matched text.
  PatternSign gp("\\$GP[A-Z]"), cr("\r");
  // The second start sign is complete only with the "B" of the next call, and the dropped text
  // includes the first sign.
  Framed pat = Feed({"$GPAxx$GP", "Byy\r"}, &gp, &cr, true);
  EXPECT_EQ(pat.fulls, (std::vector<std::string>{"$GPByy\r"}));
  EXPECT_EQ(pat.restarted, (std::vector<std::string>{"$GPAxx"}));
  // Without a start sign there is nothing to restart at.
  EXPECT_EQ(Feed({"a$b\n"}, nullptr, &lf, true).bodies, (std::vector<std::string>{"a$b"}));
}

TEST(FramerTest, WithoutAnEndSignNothingCompletes) {
  PlainSign stx("\x02");
  EXPECT_TRUE(Feed({"\x02" "abc\x03"}, &stx, nullptr).bodies.empty());
  EXPECT_TRUE(Feed({"abc\r"}, nullptr, nullptr).bodies.empty());
}

TEST(FramerTest, AThrowingPacketIsConsumedAllTheSame) {
  PlainSign cr("\r");
  VlCallRec r = testing::Rec(1);
  parser::AsciiClientState client(testing::ClientOf(r));
  RegexMatch scratch;
  client.AppendText("bad\rgood\r");
  // The packet has to leave the buffer before the exception reaches the caller. Otherwise the next
  // call would deliver "bad" again and "good" would never get its turn.
  EXPECT_THROW(FrameSignMode(client, nullptr, &cr, 0, scratch,
                             [](std::string_view) { throw std::runtime_error("x"); }),
               std::runtime_error);
  std::vector<std::string> bodies;
  FrameSignMode(client, nullptr, &cr, 0, scratch, [&](std::string_view b) { bodies.emplace_back(b); });
  EXPECT_EQ(bodies, (std::vector<std::string>{"good"}));
}

TEST(FramerTest, StalePartialPacketsExpire) {
  PlainSign stx("\x02"), etx("\x03");
  VlCallRec r = testing::Rec(1);
  parser::AsciiClientState client(testing::ClientOf(r));
  RegexMatch scratch;
  client.AppendText("\x02" "half");
  // Opens the partial packet at time 1000. With a limit of 5000 it is kept at 6000 and dropped at
  // 6001.
  FrameSignMode(client, &stx, &etx, 1000, scratch, [](std::string_view) {});
  EXPECT_FALSE(client.WaitingForStart);
  EXPECT_FALSE(ExpireStalePartial(client, true, 5000, 6000)) << "exactly the limit";
  EXPECT_FALSE(ExpireStalePartial(client, true, 0, 100000)) << "0 = no limit";
  EXPECT_TRUE(ExpireStalePartial(client, true, 5000, 6001));
  EXPECT_TRUE(client.WaitingForStart);
  EXPECT_EQ(client.Buffer.Size(), 0u);
  std::vector<std::string> bodies;
  // Expiry has returned the client to waiting for a start sign, so "rest" and its end sign are
  // skipped as noise and only the packet after the next start sign counts.
  client.AppendText("rest\x03\x02" "new\x03");
  FrameSignMode(client, &stx, &etx, 7000, scratch, [&](std::string_view b) { bodies.emplace_back(b); });
  EXPECT_EQ(bodies, (std::vector<std::string>{"new"})) << "the stale half never joins a new packet";
}

TEST(FramerTest, WithoutStartSignThePartialBeginsAtItsFirstByte) {
  PlainSign cr("\r");
  VlCallRec r = testing::Rec(1);
  parser::AsciiClientState client(testing::ClientOf(r));
  RegexMatch scratch;
  client.AppendText("A\rB");
  // Without a start sign the lone "B" is already a partial packet, and its age counts from this
  // call at 1000.
  FrameSignMode(client, nullptr, &cr, 1000, scratch, [](std::string_view) {});
  EXPECT_FALSE(ExpireStalePartial(client, false, 500, 1500));
  EXPECT_TRUE(ExpireStalePartial(client, false, 500, 1501));
  EXPECT_EQ(client.Buffer.Size(), 0u);
  // The size must be taken before the append: 0 tells NoteArrival that a new partial begins now,
  // at 2000. At 2500 it is then exactly at the limit and kept, while an age counted from 1000
  // would expire it.
  std::size_t before = client.Buffer.Size();
  client.AppendText("C");
  NoteArrival(client, before, false, 2000);
  EXPECT_FALSE(ExpireStalePartial(client, false, 500, 2500));
}

}  // namespace
}  // namespace vorlane::parser

namespace vorlane::parser {
namespace {

// The pattern matches a different text each time, so the full packet is built from what was found,
// "S7" and then "S8", not from the pattern.
TEST(FramerTest, PatternSignsReportWhatTheyMatched) {
  PatternSign start("s[0-9]");  // caseless
  PlainSign cr("\r");
  Framed f = Feed({"xxS7ab", "c\rS8d\r"}, &start, &cr);
  EXPECT_EQ(f.bodies, (std::vector<std::string>{"abc", "d"}));
  EXPECT_EQ(f.fulls[0], "S7abc\r");
  EXPECT_EQ(f.fulls[1], "S8d\r");
}

TEST(FramerTest, AnEndPatternThatCanMatchEmptyStillConsumes) {
  // The match takes in the x's before the semicolon, so "34xx;" gives the body "34".
  PatternSign end("x*;");  // may match just ";", never empty
  PatternSign onlyEmpty("a*");  // matches empty everywhere, and "aa"
  Framed f = Feed({"12;34xx;"}, nullptr, &end);
  EXPECT_EQ(f.bodies, (std::vector<std::string>{"12", "34"}));
  // Empty matches at the leading b's are passed over, since an end sign of no length would close a
  // packet without using up input. The "aa" at position 2 ends it, leaving the last "b" in the
  // buffer.
  Framed g = Feed({"bbaab"}, nullptr, &onlyEmpty);
  EXPECT_EQ(g.bodies, (std::vector<std::string>{"bb"})) << "the first non-empty match ends it";
  EXPECT_EQ(g.rest, "b");
}

TEST(FramerTest, APatternStartSignKeepsAWindowWhileAwaited) {
  PatternSign start("S[0-9]");
  PatternSign broken("(unclosed");
  PlainSign cr("\r");
  // The length of a pattern's match is not known beforehand, so a fixed window of the newest bytes
  // is kept where a plain sign keeps just its own length. This bounds the buffer while still
  // allowing a sign split between calls.
  Framed f = Feed({std::string(10000, 'z')}, &start, &cr);
  EXPECT_EQ(f.rest.size(), kPatternSignWindow);
  // The text holds a start sign that a working pattern would find and an end sign after it, so the
  // missing packet is due to the pattern alone.
  Framed g = Feed({std::string(5000, 'z') + "S1a\r"}, &broken, &cr);
  EXPECT_TRUE(g.bodies.empty()) << "a pattern that does not compile finds nothing";
  EXPECT_EQ(g.rest.size(), kPatternSignWindow);
}

}  // namespace
}  // namespace vorlane::parser
