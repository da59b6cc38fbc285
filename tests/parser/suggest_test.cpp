// The configuration proposed from a sample: each inference rule with a
// sample that needs it and one that must not set it off, and every proposal
// run through the pipeline without a conversion failure.
#include "parser/suggest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "config/cfg_options.h"
#include "parser/byte_codes.h"
#include "parser/item_extraction.h"
#include "parser/value_types.h"

namespace vorlane::testing {
namespace {

using parser::Suggest;
using parser::Suggestion;

// "NAME:Type" of every proposed item, in order.
std::vector<std::string> Items(const Suggestion& s) {
  // Reads the items back out of the settings text with CompileItems, so the tests compare what the
  // stored setting yields rather than what the proposal says about itself.
  std::vector<std::string> out;
  for (const auto& item : parser::CompileItems(s.config->Param_Hint)) out.push_back(item->ItemName + ":" + item->DataTypeName);
  return out;
}

// "NAME=value:Kind" of the items of accepted packet `n` (from 0).
std::vector<std::string> Row(const Suggestion& s, std::size_t n) {
  // Rejected packets do not count towards n, and values marked standard are left out. If fewer
  // than n + 1 packets were accepted the result is empty, so a comparison with a non-empty row
  // fails.
  std::vector<std::string> out;
  std::size_t seen = 0;
  for (const parser::PreviewPacket& p : s.packets) {
    if (!p.accepted) continue;
    if (seen++ != n) continue;
    for (const parser::PreviewValue& v : p.row)
      if (!v.standard) out.push_back(v.name + "=" + v.value + ":" + v.kind);
  }
  return out;
}

// Text for failure messages: the whole settings text with its reasons, or why nothing was
// proposed.
std::string Explain(const Suggestion& s) { return s.found ? parser::SuggestionIni(s) : "nothing: " + parser::PhraseText(s.why); }

// Samples here are written as text with #XX codes or as a capture with pauses; PreviewSample turns
// them into what Suggest takes.
Suggestion FromText(std::string_view text) { return Suggest(parser::PreviewSample(text)); }

// --- Framing -------------------------------------------------------------------

struct FramingCase {
  const char* name;
  const char* sample;  // "#XX" text or a capture
  // The signs and the characters to delete are compared in their #XX spelling, exactly as the
  // settings hold them; an empty text means none is expected.
  const char* start;
  const char* end;
  const char* del;
  bool byTime = false;
  // Expected packet length including the end sign, or 0 when no length check should be proposed.
  int length = 0;
  const char* checksum = "None";
  int trailer = 0;  // bytes after the end sign, the checksum then in them
};

// Most rows come with a counterpart that differs in the one feature the rule looks at, such as
// equal and unequal line lengths or checksums that do and do not verify. When an inference rule
// changes, look at both rows.
TEST(SuggestFraming, SignsTimeoutAndLength) {
  // The NMEA row works like this: the XOR of the characters in A,1,2 is 41^2C^31^2C^32 = 42 in
  // hex, as sent. A,7,99 gives 76 but carries 4E, so that sentence is the damaged one; a single
  // bad sentence among five must not stop the check from being proposed.
  const FramingCase cases[] = {
      {"CR LF ends every line", "1,2.5#0D#0A3,4.5#0D#0A22,5.25#0D#0A", "", "#0D#0A", ""},
      {"LF alone: nothing deleted", "1,2.5#0A3,4.5#0A22,5.25#0A", "", "#0A", ""},
      {"mixed CR LF and LF: LF ends, CR deleted", "1,2.5#0D#0A3,4.5#0A22,5.5#0D#0A7,1.25#0A", "", "#0A", "#0D"},
      {"CR alone", "1;2#0D3;4#0D15;6#0D", "", "#0D", ""},
      {"STX ETX frames, with bytes between them", "#02ST,+12.5kg#03#0D#0A#02ST,+13.5kg#03#0D#0A#02US,+1.75kg#03#0D#0A",
       "#02", "#03", ""},
      {"$ starts sentences; noise lines skipped",
       "$A,1,2*11#0D#0Ajunk#0D#0A$A,3,4*12#0D#0A$A,5,6*13#0D#0A$A,7,8*14#0D#0A", "$", "#0D#0A", ""},
      {"letters that begin every line are no start sign", "T=1;H=2#0DT=3;H=4#0DT=5;H=6#0D", "", "#0D", ""},
      {"every packet as long: a length check", "10,20#0D11,21#0D12,22#0D13,23#0D14,24#0D", "", "#0D", "", false, 6},
      {"lengths differ: no check", "10,20#0D11,21#0D12,22#0D13,23#0D14,245#0D", "", "#0D", ""},
      {"NUL padding deleted", "12,3#00#00#0D4,5#00#00#00#0D6,78#00#0D", "", "#0D", "#00"},
      {"NMEA checksums that verify: the check drops the damaged sentence",
       "$A,1,2*42#0D#0A$A,3,4*46#0D#0A$A,7,99*4E#0D#0A$A,7,8*4E#0D#0A$A,9,1*49#0D#0A", "$", "#0D#0A", "", false, 0,
       "NMEA"},
      {"checksums that do not verify: no check", "$A,1,2*11#0D#0A$A,3,4*12#0D#0A$A,7,8*14#0D#0A", "$", "#0D#0A", ""},
      {"Modbus ASCII frames whose last pair is the LRC", ":0103000AF2#0D#0A:01030014E8#0D#0A:0103FFFFFE#0D#0A", ":",
       "#0D#0A", "", false, 0, "LRC"},
      {"hex frames without an LRC: no check", ":0103000AF3#0D#0A:01030014E9#0D#0A:0103FFFFFF#0D#0A", ":", "#0D#0A",
       ""},
      {"STX ETX frames with a BCC after ETX: the trailer holds the checksum",
       "#02A=1|B=2#03#7F#02A=3|B=4#03#7B#02A=5|B=6#03#7F", "#02", "#03", "", false, 0, "XOR8", 1},
      {"noise between frames: a start sign near their beginning",
       "zq@A;1#0D#0A@B;2#0D#0A~~@C;3#0D#0A.@D;4#0D#0A", "@", "#0D#0A", ""},
      {"a colon after the same key in every line is no start sign", "T:1 H:2#0DT:3 H:4#0DT:5 H:6#0D", "", "#0D", ""},
      {"pauses without a terminator: timeout mode",
       ";vorlane-capture 1\n+0 10,2\n+5 0#0D#0A5\n+1000 11,2\n+5 1#0D#0A5\n+1000 12,22#0D#0A5\n+1000 9,1#0D#0A5\n",
       "", "", "", true},
      {"one record and its line end", "T=21.5;H=40#0D#0A", "", "#0D#0A", ""},
      {"pauses, but CR ends every burst: signs",
       ";vorlane-capture 1\n+0 10,2\n+5 0#0D\n+1000 11,2\n+5 1#0D\n+1000 12,22#0D\n", "", "#0D", ""},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Suggestion s = FromText(c.sample);
    // The setting stores an index into the list of checksum names, so the name is looked up for
    // the comparison. In the LRC rows the bytes 01 03 00 0A add up to 0E, whose two's complement
    // is F2, the last pair of the first frame; the row without a check ends in F3 instead.
    EXPECT_EQ(config::PacketChecksumNames()[static_cast<std::size_t>(s.config->comboChecksum_Text)], c.checksum)
        << Explain(s);
    ASSERT_TRUE(s.found) << parser::PhraseText(s.why);
    EXPECT_EQ(s.config->BegSign_Text, c.start) << Explain(s);
    EXPECT_EQ(s.config->EndSign_Text, c.end) << Explain(s);
    // Deleted characters are those left over beside the end sign. With mixed line ends LF alone
    // ends the packet, so the CR some lines have before it must go.
    EXPECT_EQ(s.config->CharToDelete_Text, c.del) << Explain(s);
    // Pauses alone do not select timeout mode. In the row that expects it, each burst has CR LF in
    // its middle and ends in a plain 5, so no sign marks the end; where CR closes every burst, the
    // signs win.
    EXPECT_EQ(s.config->rbSplitTime_Checked, c.byTime) << Explain(s);
    // The two modes exclude each other, so exactly one of the settings may be checked.
    EXPECT_EQ(s.config->rbSplitSignCharacters_Checked, !c.byTime);
    // In the length row, 10,20 and its CR make 6 bytes in each of the five packets. One line with
    // an extra digit is enough to drop the check.
    EXPECT_EQ(s.config->LenSign_Value, c.length) << Explain(s);
    // With STX and ETX framing the check byte follows the end sign, so one trailer byte has to be
    // collected after ETX. For A=1|B=2 the XOR of the text is 7C, and including ETX itself gives
    // the 7F that was sent.
    EXPECT_EQ(s.config->spTrailerLen_Value, c.trailer) << Explain(s);
    // Checksums inside the packet, as in the NMEA and LRC rows, keep the place before the end
    // sign; only a trailer moves it.
    EXPECT_EQ(s.config->comboChecksumPlace_Text,
              c.trailer ? config::ChecksumPlace::Trailer : config::ChecksumPlace::BeforeEndSign);
    // Running the proposal over its own sample must log nothing, as a log line would mean a value
    // that did not convert.
    EXPECT_EQ(s.counts.logLines, 0u) << Explain(s);
  }
}

TEST(SuggestFraming, TimeoutLiesBetweenTheShortAndTheLongPauses) {
  // Pauses of 30 and 20 ms lie inside a packet, those of 800 and 900 ms between packets. The
  // timeout must therefore fall between 30 and 800, which joins the pieces to ABCD, ABCE and XY,
  // the three accepted packets.
  Suggestion s = FromText(";vorlane-capture 1\n+0 AB\n+30 CD\n+800 AB\n+20 CE\n+900 XY\n");
  ASSERT_TRUE(s.found) << parser::PhraseText(s.why);
  ASSERT_TRUE(s.config->rbSplitTime_Checked) << Explain(s);
  EXPECT_GT(s.config->spSplitTimeout_Value, 30);
  EXPECT_LT(s.config->spSplitTimeout_Value, 800);
  EXPECT_EQ(s.counts.accepted, 3u);
  // A capture must be replayed with its pauses for timeout mode to cut it.
  const std::string ini = parser::SuggestionIni(s);
  EXPECT_NE(ini.find("--replay"), std::string::npos) << ini;
  // The explanation must quote the same timeout that the setting holds.
  EXPECT_NE(ini.find("split timeout of " + std::to_string(static_cast<int>(s.config->spSplitTimeout_Value)) + " ms"),
            std::string::npos)
      << ini;
}

// No input, text without a terminator, a single control byte, and one CR between two scraps: each
// must be declined, and with a reason the user can be shown.
TEST(SuggestFraming, NothingSensible) {
  for (const char* sample : {"", "abcdef", "#01", "ab#0Dcd"}) {
    SCOPED_TRACE(sample);
    Suggestion s = FromText(sample);
    EXPECT_FALSE(s.found);
    EXPECT_FALSE(s.why.pattern.empty());
  }
}

// --- Layout and names -------------------------------------------------------------

struct LayoutCase {
  // Label printed by SCOPED_TRACE when a check of the row fails.
  const char* name;
  const char* sample;
  // Every proposed item in order as NAME:Type, so an extra or missing item fails the row too.
  std::vector<std::string> items;
  // The first accepted packet as NAME=value:Kind. The kind is that of the converted value and
  // differs from the item type: Float gives Double, String gives OleStr, and Time gives Date.
  std::vector<std::string> firstRow;
  // Number of packets the proposal accepts, after header and other filtered lines are gone.
  std::size_t rows;
  // Left null, it demands that no filter be proposed at all.
  const char* filterHas = nullptr;  // a text the filter rules contain
  const char* deleted = "";         // the characters to delete
};

// Each row is a whole sample run through framing, splitting, naming, typing and filtering, so a
// change in one stage can show in several rows. Names come from a header or from keys where there
// are any, otherwise from the content, as with TIME, WEIGHT or UNIT, and at last FIELDn, where n
// is the position of the column.
TEST(SuggestLayout, FieldsNamesAndFilters) {
  // Time values without a date show 1899-12-30, day zero of the OLE date type. Names are made
  // usable as they are taken over: Temp (C) becomes Temp_C, and a second column of that name
  // Temp_C_2.
  const LayoutCase cases[] = {
      {"a header names the fields and is filtered out",
       "time,temp,rh#0D#0A10:00:00,21.5,40#0D#0A10:01:00,21.75,41#0D#0A10:02:00,22,39#0D#0A",
       {"time:Time", "temp:Float", "rh:Integer"},
       {"time=1899-12-30 10:00:00:Date", "temp=21.5:Double", "rh=40:Integer"},
       3,
       "^time,temp,rh$"},
      {"no header: names from the content, else FIELDn",
       "10:00:00,21.5,40#0D#0A10:01:00,21.75,41#0D#0A10:02:00,22,39#0D#0A",
       {"TIME:Time", "FIELD2:Float", "FIELD3:Integer"},
       {"TIME=1899-12-30 10:00:00:Date", "FIELD2=21.5:Double", "FIELD3=40:Integer"},
       3},
      {"semicolons and comma decimals",
       "1;21,5;-0,25#0D#0A2;22,75;0,5#0D#0A3;23;1,125#0D#0A",
       {"FIELD1:Integer", "FIELD2:Float", "FIELD3:Float"},
       {"FIELD1=1:Integer", "FIELD2=21.5:Double", "FIELD3=-0.25:Double"},
       3},
      {"tabs", "a#091.5#097#0Db#092.5#098#0Dc#093.5#099#0D",
       {"FIELD1:String", "FIELD2:Float", "FIELD3:Integer"},
       {"FIELD1=a:OleStr", "FIELD2=1.5:Double", "FIELD3=7:Integer"},
       3},
      {"a key in a blank-separated column names it and is left out of its values",
       "T01  12.5 ST=OK#0DT02  13.5 ST=HI#0DT03  14.25 ST=OK#0D",
       {"FIELD1:String", "FIELD2:Float", "ST:String"},
       {"FIELD1=T01:OleStr", "FIELD2=12.5:Double", "ST=OK:OleStr"},
       3},
      {"key=value fields between vertical bars", "ID=07|T=23.5|ON=1#0DID=07|T=24|ON=0#0DID=08|T=9.5|ON=1#0D",
       {"ID:Integer", "T:Float", "ON:Boolean"},
       {"ID=7:Integer", "T=23.5:Double", "ON=True:Boolean"},
       3},
      {"heartbeat lines of another shape are ignored; the names come from the readings",
       "HB,1,ALIVE#0D10:00:00,1.5,2,m#0D10:01:00,2.5,3,m#0D10:02:00,3.5,4,m#0DHB,2,ALIVE#0D10:03:00,4.5,5,m#0D10:04:00,5.5,6,m#0D",
       {"TIME:Time", "FIELD2:Float", "FIELD3:Integer", "FIELD4:String"},
       {"TIME=1899-12-30 10:00:00:Date", "FIELD2=1.5:Double", "FIELD3=2:Integer", "FIELD4=m:OleStr"},
       5,
       "^\\s*HB(?:,|$)"},
      {"a reading as a block of lines ending with END: one packet per block, one item per labelled line",
       "METER 0042#0D#0ATIME 10:15:00#0D#0AT 21#0D#0AE 12.5#0D#0AEND#0D#0A"
       "METER 0042#0D#0ATIME 10:16:00#0D#0AT 22#0D#0AE 13#0D#0AEND#0D#0A"
       "METER 0042#0D#0ATIME 10:17:00#0D#0AT 23#0D#0AE 13.25#0D#0AEND#0D#0A",
       {"METER:Integer", "TIME:Time", "T:Integer", "E:Float"},
       {"METER=42:Integer", "TIME=1899-12-30 10:15:00:Date", "T=21:Integer", "E=12.5:Double"},
       3},
      {"blocks of \"Label: value unit\" lines after a blank line",
       "Flow: 1.5 m3/h#0AT supply: 70.5 C#0AMode: auto#0A#0AFlow: 2 m3/h#0AT supply: 71 C#0AMode: auto#0A#0A"
       "Flow: 2.25 m3/h#0AT supply: 69.5 C#0AMode: eco#0A#0A",
       {"Flow:Float", "UNIT:String", "T_supply:Float", "UNIT_2:String", "Mode:String"},
       {"Flow=1.5:Double", "UNIT=m3/h:OleStr", "T_supply=70.5:Double", "UNIT_2=C:OleStr", "Mode=auto:OleStr"},
       3},
      {"two kinds of line taking turns are no block", "A 1#0DB 2#0DA 3#0DB 4#0DA 5#0DB 6#0D",
       {"FIELD1:String", "FIELD2:Integer"},
       {"FIELD1=A:OleStr", "FIELD2=1:Integer"},
       6},
      {"two kinds of line taking turns with a reset line now and then are no block",
       "A 1#0DB 2#0DA 3#0DRESET#0DB 4#0DA 5#0DB 6#0DRESET#0DA 7#0DB 8#0DA 9#0DRESET#0DB 10#0DA 11#0DB 12#0DRESET#0D"
       "A 13#0DB 14#0DA 15#0DRESET#0DB 16#0DA 17#0DB 18#0DRESET#0D",
       {"FIELD1:String", "FIELD2:Integer"},
       {"FIELD1=A:OleStr", "FIELD2=1:Integer"},
       18,
       "RESET"},
      {"a vertical bar", "7|1.5|x#0D8|2.5|y#0D9|3.5|z#0D",
       {"FIELD1:Integer", "FIELD2:Float", "FIELD3:String"},
       {"FIELD1=7:Integer", "FIELD2=1.5:Double", "FIELD3=x:OleStr"},
       3},
      {"runs of blanks", "  12   1.5  A#0D#0A 123  22.5  B#0D#0A   1 333.25 C#0D#0A",
       {"FIELD1:Integer", "FIELD2:Float", "FIELD3:String"},
       {"FIELD1=12:Integer", "FIELD2=1.5:Double", "FIELD3=A:OleStr"},
       3},
      {"a sign apart from its digits: the blanks deleted, the packet read as runs",
       "N     -    12.50 g  #0D#0AN     +     1.25 g  #0D#0AN     +   100.00 g  #0D#0A",
       {"KIND:String", "WEIGHT:Float", "UNIT:String"},
       {"KIND=N:OleStr", "WEIGHT=-12.5:Double", "UNIT=g:OleStr"},
       3,
       nullptr,
       "#20"},
      {"a sign stuck to its digits: blanks stay",
       "S S     -12.50 g#0D#0AS D      1.25 g#0D#0AS S    100.00 g#0D#0A",
       {"KIND:String", "FIELD2:String", "WEIGHT:Float", "UNIT:String"},
       {"KIND=S:OleStr", "FIELD2=S:OleStr", "WEIGHT=-12.5:Double", "UNIT=g:OleStr"},
       3},
      {"key=value pairs: names from the keys, values found by key in any order",
       "T=21.5;H=40;R=yes#0DH=41;T=-3.25;R=no#0DT=22;H=39;R=yes#0D",
       {"T:Float", "H:Integer", "R:Boolean"},
       {"T=21.5:Double", "H=40:Integer", "R=True:Boolean"},
       3},
      {"key:value pairs",
       "T:21.5 H:40#0DT:-3.25 H:41#0DT:22 H:39#0D",
       {"T:Float", "H:Integer"},
       {"T=21.5:Double", "H=40:Integer"},
       3},
      {"objects of one line: quoted keys, quoted text without its marks",
       "{\"t\":21.5,\"ok\":true,\"id\":\"a,1\"}#0A{\"t\":-2,\"ok\":false,\"id\":\"b\"}#0A",
       {"t:Float", "ok:Boolean", "id:String"},
       {"t=21.5:Double", "ok=True:Boolean", "id=a,1:OleStr"},
       2},
      {"quoted fields and a quoted header",
       "\"name\",\"v\"#0D#0A\"pump\",1.5#0D#0A\"fan\",2.5#0D#0A",
       {"name:String", "v:Float"},
       {"name=pump:OleStr", "v=1.5:Double"},
       2,
       "^\"name\",\"v\"$"},
      {"a delimiter inside quotation marks splits nothing",
       "\"pump, main\",1.5,7#0D#0A\"fan\",2.5,8#0D#0A\"valve, 2\",,9#0D#0A",
       {"FIELD1:String", "FIELD2:Float", "FIELD3:Integer"},
       {"FIELD1=pump, main:OleStr", "FIELD2=1.5:Double", "FIELD3=7:Integer"},
       3},
      {"empty fields between tabs: a value is never taken from the next field",
       "t#09v#09n#0D#0A1#09#095#0D#0A2#092.5#09#0D#0A3#093.5#097#0D#0A",
       {"t:Integer", "v:Float", "n:Integer"},
       {"t=1:Integer", "v=:Null", "n=5:Integer"},
       3,
       "^t\\tv\\tn$"},
      {"a header with units in brackets and a degree sign",
       "Temp [\xB0" "C];Hum [%]#0D#0A21.5;40#0D#0A22.5;41#0D#0A",
       {"Temp_C:Float", "Hum:Integer"},
       {"Temp_C=21.5:Double", "Hum=40:Integer"},
       2,
       "^Temp \\[\xB0" "C\\];Hum \\[%\\]$"},
      {"delimiters around the fields add no items", "|1|2.5|OK|#0D#0A|2|3.5|OK|#0D#0A|3|4.5|NO|#0D#0A",
       {"FIELD1:Integer", "FIELD2:Float", "FIELD3:String"},
       {"FIELD1=1:Integer", "FIELD2=2.5:Double", "FIELD3=OK:OleStr"},
       3},
      {"thousands grouped by points before a decimal comma: the points deleted",
       "1;1.234,5#0D#0A2;999,25#0D#0A3;12.345.678,5#0D#0A",
       {"FIELD1:Integer", "FIELD2:Float"},
       {"FIELD1=1:Integer", "FIELD2=1234.5:Double"},
       3,
       nullptr,
       "."},
      {"points in another field: nothing deleted",
       "17.05.2024;1.234,5#0D#0A18.05.2024;999,25#0D#0A19.05.2024;12.345,5#0D#0A",
       {"DATE:Date", "FIELD2:String"},
       {"DATE=2024-05-17 00:00:00:Date", "FIELD2=1.234,5:OleStr"},
       3},
      {"a date and a time one blank apart are one value; a date and a number stay two",
       "17.05.2024 10:15:00  21.5 17.05.2024 7#0D#0A18.05.2024 00:00:01 -3.25 18.05.2024 12#0D#0A",
       {"TIME:DateTime", "FIELD2:Float", "DATE:Date", "FIELD4:Integer"},
       {"TIME=2024-05-17 10:15:00:Date", "FIELD2=21.5:Double", "DATE=2024-05-17 00:00:00:Date", "FIELD4=7:Integer"},
       2},
      {"sentences cut short lack the checksum and are ignored",
       "$A,1,2*11#0D#0A$A,3,4*12#0D#0A$A,5#0D#0A$A,7,8*14#0D#0A$A,9,1*15#0D#0A",
       {"KIND:String", "FIELD2:Integer", "FIELD3:Integer", "CHECKSUM:String"},
       {"KIND=A:OleStr", "FIELD2=1:Integer", "FIELD3=2:Integer", "CHECKSUM=11:OleStr"},
       4,
       "2||1||\\*[0-9A-F]{2}\\s*$||0"},
      {"one column under its caption", "temp#0D#0A21.5#0D#0A22.5#0D#0A",
       {"temp:Float"},
       {"temp=21.5:Double"},
       2,
       "^temp$"},
      {"a delimiter after the last field adds no item", "1;2.5;#0D#0A2;3.5;#0D#0A3;4.5;#0D#0A",
       {"FIELD1:Integer", "FIELD2:Float"},
       {"FIELD1=1:Integer", "FIELD2=2.5:Double"},
       3},
      {"fixed-width columns", "0012 ABC  21.50#0D0013 DEF -1.25#0D0014 GH   3.00#0D0015 IJK 10.00#0D",
       {"FIELD1:Integer", "FIELD2:String", "FIELD3:Float"},
       {"FIELD1=12:Integer", "FIELD2=ABC:OleStr", "FIELD3=21.5:Double"},
       4},
      {"packet kinds mixed: the most frequent kept",
       "GGA,1,2.5#0D#0ARMC,x,y,z#0D#0AGGA,2,3.5#0D#0AGGA,3,4.5#0D#0ARMC,x,y,w#0D#0AGGA,4,5.5#0D#0AGGA,5,6.5#0D#0A"
       "GGA,6,7.5#0D#0A",
       {"KIND:String", "FIELD2:Integer", "FIELD3:Float"},
       {"KIND=GGA:OleStr", "FIELD2=1:Integer", "FIELD3=2.5:Double"},
       6,
       "GGA"},
      {"a status word of one shape is a field, not a kind",
       "ST,1.5#0D#0AUS,2.5#0D#0AST,3.5#0D#0AST,4.5#0D#0AUS,5.5#0D#0AST,6.5#0D#0AST,7.5#0D#0AST,8.5#0D#0A",
       {"FIELD1:String", "FIELD2:Float"},
       {"FIELD1=ST:OleStr", "FIELD2=1.5:Double"},
       8},
      {"header names made valid and unique", "Temp (C),Temp (C),n#0A1.5,2.5,1#0A3.5,4.5,2#0A",
       {"Temp_C:Float", "Temp_C_2:Float", "n:Integer"},
       {"Temp_C=1.5:Double", "Temp_C_2=2.5:Double", "n=1:Integer"},
       2,
       "^Temp \\(C\\),"},
      {"a unit stuck to a number: the number and the unit",
       "#02ST,+0012.50kg#03#02ST,-0001.25kg#03#02US,+0100.00kg#03",
       {"FIELD1:String", "WEIGHT:Float", "UNIT:String"},
       {"FIELD1=ST:OleStr", "WEIGHT=12.5:Double", "UNIT=kg:OleStr"},
       3},
      {"NMEA: checksum cut off the last field, empty fields Null, hhmmss.ss a time",
       "$GPGGA,101500.00,4807.038,N,,1*47#0D#0A$GPGGA,101501.00,4807.040,N,2.5,1*4A#0D#0A"
       "$GPGGA,101502.00,4807.041,N,3.5,2*4B#0D#0A",
       {"KIND:String", "TIME:Time", "FIELD3:Float", "FIELD4:String", "FIELD5:Float", "FIELD6:Integer",
        "CHECKSUM:String"},
       {"KIND=GPGGA:OleStr", "TIME=1899-12-30 10:15:00:Date", "FIELD3=4807.038:Double", "FIELD4=N:OleStr",
        "FIELD5=:Null", "FIELD6=1:Integer", "CHECKSUM=47:OleStr"},
       3},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Suggestion s = FromText(c.sample);
    ASSERT_TRUE(s.found) << parser::PhraseText(s.why);
    // Names and types depend on the lines that remain after filtering. In the heartbeat row the
    // first line is HB,1,ALIVE, yet the items must describe the readings with their four fields.
    EXPECT_EQ(Items(s), c.items) << Explain(s);
    // Values must stay in their own column. In the tab row the second field of the first packet is
    // empty, so v is Null and n is 5; a rule that skipped the gap would put 5 into v.
    EXPECT_EQ(Row(s, 0), c.firstRow) << Explain(s);
    // Counts packets, not lines. The METER sample has 15 lines but 3 blocks, so 3 are expected;
    // the A and B lines taking turns are no block, so all 6 count. Of the eight GGA and RMC lines
    // the six GGA ones remain, while the ST and US lines, which share one shape, all stay.
    EXPECT_EQ(s.counts.accepted, c.rows) << Explain(s);
    EXPECT_EQ(s.counts.logLines, 0u) << Explain(s);
    // Deleting characters affects the whole packet. Without its points 1.234,5 reads as 1234.5,
    // but in the row with 17.05.2024 the same deletion would ruin the date, so nothing is deleted
    // and the amount stays text. Deleting the blanks of a balance line joins the lone minus to its
    // digits.
    EXPECT_EQ(s.config->CharToDelete_Text, c.deleted) << Explain(s);
    // Looks for a fragment, which leaves the rest of the rule text free. The header fragments
    // mostly carry ^ and $, so the rule fits the caption line and not a reading that contains the
    // same words.
    if (c.filterHas) {
      EXPECT_NE(s.config->Filters_Hint.find(c.filterHas), std::string::npos) << Explain(s);
    } else {
      // A needless filter that drops nothing from this sample would not change the row count, so
      // its absence is checked here.
      EXPECT_EQ(s.config->Filters_Hint, "") << Explain(s);
    }
  }
}

// --- Types ----------------------------------------------------------------------

struct TypeCase {
  // The values become the second column of a generated sample, one packet for each.
  std::vector<const char*> values;  // one packet each
  const char* type;
  // Compared only when the type is Date, Time or DateTime.
  const char* format = "";          // the template of a date type
  // Left null, the shown value is not checked.
  const char* first = nullptr;      // the first value as the preview shows it
};

// One value that does not fit is enough to rule a type out. 3000000000 exceeds the 32-bit maximum
// of 2147483647, so its column is Int64; 123456 would be a time, but 654321 has hour 65, so that
// column is Integer. A column of zeros alone stays Integer, and 0 with 1 becomes Boolean.
TEST(SuggestTypes, TheNarrowestTypeEveryValueConvertsTo) {
  // Compact dates follow the same logic: 101500 cannot be YYMMDD because there is no month 15, so
  // it is read as HHNNSS. The row with +02:00 shows 10:15:00, so the zone offset is neither
  // applied nor part of the template.
  const TypeCase cases[] = {
      {{"1", "-20", "300"}, "Integer"},
      {{"1", "-20", "3000000000"}, "Int64"},
      {{"1", "2.5", "-3"}, "Float", "", "1"},
      {{"1,5", "2", "-3,25"}, "Float", "", "1.5"},
      {{"1.2.3", "2.5", "-3"}, "String"},
      {{"yes", "No", "YES"}, "Boolean", "", "True"},
      {{"true", "false"}, "Boolean"},
      {{"0", "1", "1"}, "Boolean"},
      {{"0", "0", "0"}, "Integer"},
      // Two words of a switch: the false one is matched, the other the default.
      {{"on", "off", "on"}, "Boolean", "", "True"},
      {{"OFF", "on", "off"}, "Boolean", "", "False"},
      {{"closed", "open"}, "Boolean", "", "False"},
      {{"OK", "FAIL", "OK"}, "String"},
      // Compact dates and times before the whole numbers they also are.
      {{"20240517", "20241201"}, "Date", "YYYYMMDD", "2024-05-17 00:00:00"},
      {{"240517", "240518"}, "Date", "YYMMDD", "2024-05-17 00:00:00"},
      {{"101500", "235959", "000001"}, "Time", "HHNNSS", "1899-12-30 10:15:00"},
      {{"20240517101500", "20240518000001"}, "DateTime", "YYYYMMDDHHNNSS", "2024-05-17 10:15:00"},
      {{"12345678", "87654321"}, "Integer"},
      {{"123456", "654321", "999999"}, "Integer"},
      {{"2024-05-17", "2024-12-01"}, "Date", "YYYY-MM-DD", "2024-05-17 00:00:00"},
      {{"17.05.2024", "01.12.2024"}, "Date", "DD.MM.YYYY", "2024-05-17 00:00:00"},
      {{"05/17/2024", "12/01/2024"}, "Date", "MM/DD/YYYY", "2024-05-17 00:00:00"},
      {{"01/12/2024", "17/05/2024"}, "Date", "DD/MM/YYYY", "2024-12-01 00:00:00"},
      {{"10:15:00", "23:59:59"}, "Time", "HH:NN:SS", "1899-12-30 10:15:00"},
      {{"10:15", "23:59"}, "Time", "HH:NN", "1899-12-30 10:15:00"},
      {{"101500.25", "235959.5"}, "Time", "HHNNSS.F", "1899-12-30 10:15:00.250"},
      {{"10:15:00.5", "23:59:59.125"}, "Time", "HH:NN:SS.F", "1899-12-30 10:15:00.500"},
      {{"2024-05-17T10:15:00", "2024-05-18T00:00:01"}, "DateTime", "YYYY-MM-DD\"T\"HH:NN:SS",
       "2024-05-17 10:15:00"},
      {{"2024-05-17 10:15:00", "2024-05-18 00:00:01"}, "DateTime", "YYYY-MM-DD HH:NN:SS",
       "2024-05-17 10:15:00"},
      {{"17.05.2024 10:15:00", "18.05.2024 00:00:01"}, "DateTime", "DD.MM.YYYY HH:NN:SS"},
      {{"2024-05-17T10:15:00.250Z", "2024-05-18T00:00:01.000Z"}, "DateTime",
       "YYYY-MM-DD\"T\"HH:NN:SS.F\"Z\"", "2024-05-17 10:15:00.250"},
      {{"17-May-2024", "01-Dec-2024"}, "Date", "DD-MMM-YYYY", "2024-05-17 00:00:00"},
      {{"17-Maz-2024", "01-Dec-2024"}, "String"},
      {{"2024-05-17T10:15:00+02:00", "2024-05-18T00:00:01-05:30"}, "DateTime", "YYYY-MM-DD\"T\"HH:NN:SS",
       "2024-05-17 10:15:00"},
      {{"2024-13-17", "2024-05-17"}, "String"},
      {{"25:00:00", "10:00:00"}, "String"},
  };
  for (const TypeCase& c : cases) {
    // The header names the tested column v, and a running number fills column n. With comma
    // decimals the packets read 1;1,5 and 2;2 and so on, so the semicolon has to win as the
    // delimiter.
    std::string sample = "n;v#0D#0A";
    int n = 0;
    for (const char* v : c.values) sample += std::to_string(++n) + ";" + v + "#0D#0A";
    SCOPED_TRACE(sample);
    Suggestion s = FromText(sample);
    ASSERT_TRUE(s.found) << parser::PhraseText(s.why);
    std::vector<std::string> items = Items(s);
    // Exactly two items, since blanks, points, colons and commas inside the value must not split
    // it further.
    ASSERT_EQ(items.size(), 2u) << Explain(s);
    EXPECT_EQ(items[1], std::string("v:") + c.type) << Explain(s);
    const config::DataSourceSettings& cfg = *s.config;
    std::string type = c.type;
    // Each of the three date types has a template setting of its own, so the type decides which
    // one to compare.
    if (type == "Date") {
      EXPECT_EQ(cfg.FmtDate_Text, c.format);
    } else if (type == "Time") {
      EXPECT_EQ(cfg.FmtTime_Text, c.format);
    } else if (type == "DateTime") {
      EXPECT_EQ(cfg.FmtDateTime_Text, c.format);
    }
    if (c.first) {
      std::vector<std::string> row = Row(s, 0);
      ASSERT_EQ(row.size(), 2u);
      // Cuts the value out of NAME=value:Kind: two characters for v= at the front, and everything
      // from the last colon at the back. The last colon matters because times contain some;
      // v=1899-12-30 10:15:00:Date yields 1899-12-30 10:15:00.
      EXPECT_EQ(row[1].substr(2, row[1].rfind(':') - 2), c.first);
    }
    EXPECT_EQ(s.counts.logLines, 0u) << Explain(s);
    // The header must have been filtered out, and every value packet kept.
    EXPECT_EQ(s.counts.accepted, c.values.size()) << Explain(s);
  }
}

TEST(SuggestTypes, ADayAbove12DecidesAndOtherwiseTheGuessIsSaid) {
  // All four leading numbers are 12 or less, so day and month cannot be told apart. The proposal
  // still has to pick an order, but must call it a guess with a confidence of 50 or lower.
  Suggestion guess = FromText("n,d#0A1,05/06/2024#0A2,07/08/2024#0A");
  ASSERT_TRUE(guess.found);
  bool said = false;
  for (const auto& d : guess.decisions)
    if (d.topic == "d" && d.confidence <= 50 && parser::DecisionText(d).find("guess") != std::string::npos) said = true;
  EXPECT_TRUE(said) << Explain(guess);
  // The 18 in 07/18/2024 can only be a day, which fixes the month first for the whole column,
  // 05/06/2024 included.
  Suggestion decided = FromText("n,d#0A1,05/06/2024#0A2,07/18/2024#0A");
  ASSERT_TRUE(decided.found);
  EXPECT_EQ(decided.config->FmtDate_Text, "MM/DD/YYYY");
  // The topic of a decision about a field is the field's name, here the header's d.
  auto d = std::find_if(decided.decisions.begin(), decided.decisions.end(), [](auto& x) { return x.topic == "d"; });
  ASSERT_NE(d, decided.decisions.end());
  EXPECT_GT(d->confidence, 50) << parser::DecisionText(*d);
}

TEST(SuggestTypes, OneTemplatePerTypeASecondDateFormIsText) {
  // The Date type has a single template for all items. The first column claims YYYY-MM-DD, and
  // 17.05.2024 would not convert with it, so the second column falls back to String instead of
  // failing on each packet.
  Suggestion s = FromText("2024-05-17,17.05.2024#0A2024-05-18,18.05.2024#0A2024-05-19,19.05.2024#0A");
  ASSERT_TRUE(s.found);
  EXPECT_EQ(Items(s), (std::vector<std::string>{"DATE:Date", "FIELD2:String"})) << Explain(s);
  EXPECT_EQ(s.counts.logLines, 0u);
}

// The settings text is what the host reads with --ini.
TEST(SuggestIni, CarriesTheReasonsAndTheSettings) {
  Suggestion s = FromText("T=21.5;H=40#0DT=22.5;H=41#0D");
  ASSERT_TRUE(s.found);
  std::string ini = parser::SuggestionIni(s);
  // Reasons are written as comment lines starting with a semicolon, next to the settings they
  // explain.
  EXPECT_NE(ini.find("; End sign: every line ends with CR"), std::string::npos) << ini;
  // The searches include CR LF around the text, so they match a complete line and check the line
  // ends as well.
  EXPECT_NE(ini.find("[Common]\r\n"), std::string::npos);
  EXPECT_NE(ini.find("\r\nEnd string=#0D\r\n"), std::string::npos) << ini;
  // Each item described by its key.
  EXPECT_NE(ini.find("\r\nParser config=T|T|4|Float|"), std::string::npos) << ini;
  // The item lines are one setting: CR LF encoded.
  EXPECT_NE(ini.find("|1|%0D%0AH|H|"), std::string::npos) << ini;
}

// Whatever the sample, a proposal converts every value of it: the bench's
// samples, each cut short, with bytes changed, lines doubled and noise let
// in, in a fixed pseudo-random order.
TEST(SuggestNeverFails, OnDamagedSamples) {
  std::vector<std::string> samples;
  for (const char* name : {"csv-header", "nmea-mixed", "logger-fixed", "semicolon-comma", "balance-sign-apart",
                           "kv-blanks", "x-json-lines", "x-quoted-csv", "csv-empty-fields", "iso-int64-flags"}) {
    // Binary mode keeps CR LF and control bytes as they are in the file, which the framing rules
    // depend on.
    std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/bench/suggest/" + name + "/sample.txt", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as empty, so a wrong path stops the test here.
    ASSERT_FALSE(bytes.empty()) << name;
    // At most 1500 bytes are kept, so a sample may already end in the middle of a line.
    samples.push_back(bytes.substr(0, 1500));
  }
  // State of the generator. Every random choice draws from it, so adding a draw or changing the
  // samples alters all the rounds that follow.
  uint32_t x = 21;
  auto next = [&x](uint32_t n) {
    // A linear congruential step; the unsigned product wraps at 32 bits by design. The low bits of
    // such generators repeat after short periods, hence the shift before the remainder. The bound
    // n must not be zero.
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  int found = 0;
  for (int round = 0; round < 300; ++round) {
    // Works on a copy, so damage from one round does not carry over to the next.
    std::string b = samples[next(static_cast<uint32_t>(samples.size()))];
    // One to six edits. The loop also ends once the text is empty, because the position below is
    // drawn modulo its size.
    for (uint32_t edits = 1 + next(6); edits > 0 && !b.empty(); --edits) {
      const std::size_t at = next(static_cast<uint32_t>(b.size()));
      switch (next(5)) {
        case 0: b[at] = static_cast<char>(next(256)); break;                       // a byte changed
        case 1: b.insert(at, 1, ",;\t| =:\"-.0123456789"[next(17)]); break;        // a character let in
        // Removes 1 to 8 bytes; erase stops at the end of the string by itself.
        case 2: b.erase(at, 1 + next(8)); break;                                    // bytes lost
        // Repeats up to 40 bytes in place. substr returns a separate string, so inserting into its
        // source is fine.
        case 3: b.insert(at, b.substr(at, std::min<std::size_t>(40, b.size() - at))); break;  // doubled
        // A cut at position 0 empties the sample, which ends the edits and tests Suggest on no
        // input.
        case 4: b.resize(at); break;                                                // cut short
      }
    }
    // Passes raw bytes, not #XX text, so any byte value can reach the inference.
    Suggestion s = Suggest(b);
    // Declining a damaged sample is allowed, but only with a reason.
    EXPECT_TRUE(s.found || !s.why.pattern.empty());
    if (!s.found) continue;
    ++found;
    // The message gives the round and the sample in byte codes, since the damaged bytes may not be
    // printable.
    EXPECT_EQ(s.counts.logLines, 0u) << "round " << round << "\n" << parser::EncodeByteCodes(b) << "\n" << Explain(s);
  }
  // More than 200 of the 300 rounds must yield a proposal; otherwise the check inside the loop
  // would hardly be exercised.
  EXPECT_GT(found, 200) << "most damaged samples still give a proposal";
}

}  // namespace
}  // namespace vorlane::testing
