/*
 * Sends one framed packet body at a time through CompletePacket and checks the outcome and the row
 * it writes. A test first fills the item rules, filters and settings, then calls a helper that
 * hands them to the runtime and makes the call. The client state supplies the matched start and
 * end signs. The fixture's state lives for a whole test, so consecutive calls see the minimal
 * interval that earlier packets started.
 */
#include "parser/packet_pipeline.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vorlane::parser {
namespace {

using testing::Params;

class PacketPipelineTest : public ::testing::Test {
 protected:
  testing::VirtualClock clock_;
  VlCallRec rec_ = testing::Rec(1);
  // Built from rec_, which therefore has to be declared first.
  parser::AsciiClientState client_{testing::ClientOf(rec_)};
  SourceIdentity source_{7, "COM1", "Port COM1"};

  std::shared_ptr<FramingUnit> framing_ = std::make_shared<FramingUnit>();
  std::shared_ptr<FilterUnit> filters_ = std::make_shared<FilterUnit>();
  ParserRuntime rt_;
  PacketScratch scratch_;

  void Items(std::string_view text) { CompileItems(text, framing_->items); }
  void Filters(std::string_view text) { CompileFilters(text, filters_->rules); }
  // The row is not cleared here, so a test that passes the same one again keeps adding to it. The
  // time is a tick in milliseconds and matters to tests that set a minimal interval.
  PacketOutcome Complete(std::string_view body, Params& row, uint32_t now = 0) {
    rt_.framing = framing_;
    rt_.filters = filters_;
    PacketOutcome out;
    CompletePacket(rt_, client_, body, now, source_, row.get(), scratch_, out);
    return out;
  }
  static std::vector<std::string> Names(Params& row) {
    std::vector<std::string> names;
    for (int i = 0; i < row.get()->Count; ++i) names.emplace_back(sdk::ItemName(row.get()->Items[i]));
    return names;
  }
};

TEST_F(PacketPipelineTest, AnAcceptedPacketGivesOneRow) {
  Items("Temperature|TEMP|2|Float|||;|2||||\r\n");
  Params row(sdk::ListKind::Rows);
  // The end sign shows up in FULL_DATA_PACKET but not in DATA_PACKET or the outcome's text.
  client_.MatchedEndSign = "\r";
  PacketOutcome out = Complete("a;21,5", row);
  ASSERT_TRUE(out.accepted);
  EXPECT_EQ(out.text, "a;21,5");
  EXPECT_EQ(Names(row), (std::vector<std::string>{"FULL_DATA_PACKET", "DATA_PACKET", "DATE_TIME_STAMP",
                                                 "DATA_SOURCE_ID", "DATA_SOURCE_FULL_NAME",
                                                 "DATA_SOURCE_NAME", "TEMP", "$NEW_ROW$"}));
  EXPECT_EQ(row.TextOf("FULL_DATA_PACKET"), "a;21,5\r");
  EXPECT_EQ(row.TextOf("DATA_PACKET"), "a;21,5");
  VlParamsListItem* temp = sdk::Find(row.get(), "TEMP");
  EXPECT_EQ(temp->Value.vt, VL_VT_R8);
  // The field reads "21,5": a decimal comma is accepted for a Float.
  EXPECT_DOUBLE_EQ(temp->Value.u.dblVal, 21.5);
}

TEST_F(PacketPipelineTest, DeletionAndParseFull) {
  framing_->hasDeleteChars = true;
  framing_->deleteChars.set('-');
  // With this set the outcome's text carries the signs, "<abc>", while DATA_PACKET remains the
  // body without its deleted characters.
  rt_.settings.parseFull = true;
  client_.MatchedStartSign = "<";
  client_.MatchedEndSign = ">";
  Params row(sdk::ListKind::Rows);
  PacketOutcome out = Complete("a-b-c", row);
  EXPECT_TRUE(out.accepted);
  EXPECT_EQ(out.text, "<abc>");
  EXPECT_EQ(row.TextOf("DATA_PACKET"), "abc");
}

TEST_F(PacketPipelineTest, LengthCheckCountsTheFullPacket) {
  // Counts the signs: "<abc>" has 5 bytes and passes, "<ab>" has 4 and is dropped.
  rt_.settings.lengthCheck = 5;
  client_.MatchedStartSign = "<";
  client_.MatchedEndSign = ">";
  Params row(sdk::ListKind::Rows);
  EXPECT_TRUE(Complete("abc", row).accepted);
  EXPECT_FALSE(Complete("ab", row).accepted);
}

TEST_F(PacketPipelineTest, LengthBoundsCountTheFullPacketAndKeepTheExactCheck) {
  client_.MatchedStartSign = "<";
  client_.MatchedEndSign = ">";
  Params row(sdk::ListKind::Rows);
  struct Case {
    // 0 switches a check off. "<abcd>" has 6 bytes and fits 3 to 9 but not the exact 5. "<abc>"
    // meets the exact 5 and still fails a minimum of 6.
    int32_t minLength, maxLength, exact;
    const char* body;
    PacketDrop drop;
  } cases[] = {
      {0, 0, 0, "", PacketDrop::None},          {4, 0, 0, "ab", PacketDrop::None},
      {4, 0, 0, "a", PacketDrop::TooShort},     {0, 5, 0, "abc", PacketDrop::None},
      {0, 5, 0, "abcd", PacketDrop::TooLong},   {3, 6, 0, "abcd", PacketDrop::None},
      {3, 9, 5, "abcd", PacketDrop::Length},    {6, 0, 5, "abc", PacketDrop::TooShort},
  };
  for (const Case& c : cases) {
    rt_.settings.minLength = c.minLength;
    rt_.settings.maxLength = c.maxLength;
    rt_.settings.lengthCheck = c.exact;
    PacketOutcome out = Complete(c.body, row);
    EXPECT_EQ(out.drop, c.drop) << c.minLength << ".." << c.maxLength << " on <" << c.body << ">";
    EXPECT_EQ(out.accepted, c.drop == PacketDrop::None);
  }
}

TEST_F(PacketPipelineTest, AFailedChecksumDropsAndAGoodOneStaysInThePacket) {
  Items("Q|Q|2|String|||,|2||||\r\n");
  rt_.settings.checksum = ChecksumKind::NMEA;
  rt_.settings.minIntervalMs = 1000;
  client_.MatchedStartSign = "$";
  Params row(sdk::ListKind::Rows);
  // The XOR over "GPX,1", without the "$" and the "*", is hexadecimal 52. The outcome reports both
  // values, and a dropped packet leaves the row empty.
  PacketOutcome bad = Complete("GPX,1*00", row, 5000);
  EXPECT_EQ(bad.drop, PacketDrop::Checksum);
  EXPECT_EQ(bad.checksum.expected, "52");
  EXPECT_EQ(bad.checksum.found, "00");
  EXPECT_EQ(row.get()->Count, 0);
  // The corrupt packet did not start the minimal interval.
  PacketOutcome good = Complete("GPX,1*52", row, 5100);
  ASSERT_TRUE(good.accepted);
  EXPECT_EQ(good.text, "GPX,1*52");
  // A good checksum is not cut off, so the second field at "," is "1*52".
  EXPECT_EQ(row.TextOf("Q"), "1*52");
}

TEST_F(PacketPipelineTest, MinimalIntervalWithSignedTicks) {
  rt_.settings.minIntervalMs = 1000;
  Params row(sdk::ListKind::Rows);
  // A refused packet does not move the reference: 6001 is measured from 5000, not from 5400, and
  // passes with 1001. The step back to 100 gives a negative signed difference, which counts as
  // elapsed.
  struct Step {
    uint32_t now;
    bool accepted;
  } steps[] = {
      {5000, true}, {5400, false}, {6000, false}, {6001, true},  // exactly 1000 is too soon
      {6001 + 1200, true},
      {100, true},  // behind the last accepted time: the counter wrapped
  };
  for (const Step& st : steps) EXPECT_EQ(Complete("x", row, st.now).accepted, st.accepted) << st.now;
}

TEST_F(PacketPipelineTest, IntervalIsTakenEvenWhenAFilterRejects) {
  rt_.settings.minIntervalMs = 1000;
  Filters("1||0||BAD||0");
  Params row(sdk::ListKind::Rows);
  // The interval is taken before the filter decides. Swapping the two would let the packet at 5500
  // through.
  EXPECT_FALSE(Complete("BAD", row, 5000).accepted);
  EXPECT_FALSE(Complete("good", row, 5500).accepted) << "the rejected packet started the interval";
  EXPECT_EQ(row.get()->Count, 0);
}

TEST_F(PacketPipelineTest, TranslationAppliesToBodyAndSigns) {
  // The other entries stay empty, so upper case is the one change the table makes.
  std::vector<std::string> map(3 + 256);
  map[2] = "1";  // upper case
  framing_->tables[0].Compile(map);
  client_.MatchedStartSign = "s";
  Params row(sdk::ListKind::Rows);
  PacketOutcome out = Complete("abc", row);
  EXPECT_EQ(row.TextOf("FULL_DATA_PACKET"), "SABC");
  EXPECT_EQ(out.text, "ABC");
}

TEST_F(PacketPipelineTest, FailuresOnlyAddLogLines) {
  // Two different failures: R's expression "(" does not compile, and N reads "abc" as an Integer.
  // Neither may cost the packet its row.
  Items("R|R|4|String||||||(|1|\r\nN|N|2|Integer|||;|1|7|||\r\n");
  Params row(sdk::ListKind::Rows);
  PacketOutcome out = Complete("abc", row);
  EXPECT_TRUE(out.accepted);
  VlParamsListItem* n = sdk::Find(row.get(), "N");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Value.vt, VL_VT_I4) << "a failed conversion takes the default";
  EXPECT_EQ(n->Value.u.lVal, 7);
  EXPECT_FALSE(out.errors.empty());
}

}  // namespace
}  // namespace vorlane::parser
