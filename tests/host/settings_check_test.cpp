// --check: the findings the module reports for a settings file, each on
// the line where the user must look, and the exit status that says whether
// there were any.  Run in this process against the real module.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "host_run.h"
#include "io/host_io.h"
#include "app/settings_check.h"
#include "test_paths.h"

namespace vlhost {
namespace {

using CheckRun = HostRunResult;

// Writes the text to a file beside the test program, runs the host on it with --check and removes
// the file again. The result holds the exit code and the collected output, so nothing needs the
// file afterwards. Further arguments go after --check.
CheckRun Check(const std::string& iniText, std::vector<std::string> more = {}) {
  const std::string path = hosttest::ProgramDir() + "host_test_check.ini";
  // Binary mode keeps line ends and bytes above 0x7F as the test wrote them, which the encoding
  // cases depend on. The stream is a temporary, so the file is flushed and closed at the end of
  // this statement, before the host opens it.
  std::ofstream(path, std::ios::binary) << iniText;
  std::vector<std::string> args = {"--ini", path, "--check"};
  args.insert(args.end(), more.begin(), more.end());
  CheckRun r = Host(std::move(args));
  std::remove(path.c_str());
  return r;
}

TEST(SettingsCheck, EachMistakeIsReportedOnItsLine) {
  struct Case {
    std::string ini;
    // Starts at the colon after the file's name, so the expected text does not depend on the
    // folder the test runs in.
    std::string finding;  // ":LINE: text" as printed
  } cases[] = {
      {"[Common]\nStart sting=T=\n", ":2: unknown key \"Start sting\" in [Common]; did you mean \"Start string\"?"},
      {"[Common]\nMap0=1\n", ":2: unknown key \"Map0\" in [Common]; it belongs in [Translation]"},
      {"[Common]\nSplit by timeout=yes\n", ":2: \"Split by timeout=yes\" is not False or True; the module keeps False"},
      {"[Common]\nSplit timeout=0.5s\n", ":2: \"Split timeout=0.5s\" is not a number; the module uses 0"},
      {"[Common]\nLeft=12px\n", ":2: \"Left=12px\" is not a whole number; the module uses 0"},
      {"[Common]\n\nStart string=(T=\nStart string RE=True\n",
       ":3: the start sign \"(T=\" does not compile: pcre2_compile (offset 3): missing closing parenthesis"},
      {"[Common]\nParser config=Hum|HUM|4|Float||||||;H=([0-9.]%2B|1|\n",
       ":2: item 1 HUM: the regular expression \";H=([0-9.]+\" does not compile: pcre2_compile"},
      {"[Common]\nParser config=A|A|2|Float|||;|1||||%0D%0AHum|HUM|9|Float|\n",
       ":2: item 2 (\"Hum|HUM|9|Float|\") is skipped by the module: it has 4 fields, and its parser type (field 3) is \"9\""},
      {"[Common]\nParser config=X|X|2|Flaot|||;|1||||\n", ":2: item 1 X: type \"Flaot\" is not a type the module knows"},
      {"[Common]\nFilter=0||0||x||1%0D%0A1||1||OK(||1\n", ":2: filter rule 2: the regular expression \"OK(\" does not compile"},
      {"[Common]\nParser config=V|V|4|Float||||||;V=([0-9]+)|1|\n",
       ":2: \"Parser config\": the \"+\" at column 27 of the value reads as a blank; write %2B for a plus sign"},
      {"[Common]\nTrailer length=6\n", ":2: \"Trailer length\" is 6; the module takes 0 to 4 and uses 4"},
      {"[Common]\nChecksum=CRC16Modbus\nTrailer length=1\nChecksum position=Trailer\n",
       ":4: the CRC16Modbus checksum sits in the trailer, which holds 1 bytes; its value takes 2: every packet is dropped"},
      {"[Common]\nSplit by timeout=True\nChecksum=XOR8\nChecksum position=Trailer\n",
       ":4: the XOR8 checksum sits in the trailer, but packets split by timeout have none: every packet is dropped"},
      {"[Common]\nChecksum position=After\n",
       ":2: \"Checksum position=After\" is not BeforeEndSign or Trailer; the module keeps BeforeEndSign"},
      {"[Common]\nEnd string=#0D\nEnd string=#0A\n", ":3: \"End string\" is given again; the module reads the first one, line 2"},
      {"[Comon]\nLeft=1\n[Common]\nLeft=1\n", ":1: section [Comon] is not read by the module; did you mean [Common]?"},
      {"[Common]\nStart string RE=True\nStart string=(?=T)\n", ":3: Start string \"(?=T)\" can match empty text"},
      {"[Common]\nEnd string=a*\nEnd string RE=True\n", ":2: End string \"a*\" can match empty text"},
      {"[Common]\nMaximum length=5\nMinimum length=10\n",
       ":3: Minimum length 10 is greater than Maximum length 5: every packet is dropped"},
      {"[Common]\nMaximum length=-1\n", ":2: Maximum length -1 is below 0: no maximum, as with 0"},
      {"[Common]\nLeft=1\nParser config=T|TEMP\xC3\x89|2|Float|||;|1||||\n",
       ":3: the file has no UTF-8 mark, so the module reads it as ANSI (Windows-1252), but its bytes are UTF-8"},
      // Names as the file has them, control bytes escaped.
      {"[Common]\nStart\x1B[2Jstring=x\n", ":2: unknown key \"Start\\x1B[2Jstring\" in [Common]"},
      {"[Com\x07mon]\nLeft=1\n", ":1: section [Com\\x07mon] is not read by the module"},
      // What makes 0 rows or other values than meant.
      {"[Common]\nSplit timeout=5\n", ":2: \"Split timeout=5\" is outside 10 to 65535, the values the dialog allows"},
      {"[Common]\nMin interval=-1\n", ":2: \"Min interval=-1\" is outside 0 to 9999999"},
      {"[Common]\nParser config=V|V|4|Float||||||V=[0-9]%2B|1|\n",
       ":2: item 1 V: the regular expression \"V=[0-9]+\" has no group; the item's value is group 1"},
      {"[Common]\nParser config=V|V|4|Float||||||V=([0-9]%2B)|0|\n",
       ":2: item 1 V: match \"0\" (field 11) counts from 1; the item never gets a value"},
      {"[Common]\nParser config=V|V|1|String|0|3|||||\n", ":2: item 1 V: fixed position \"0\" counts from 1"},
      {"[Common]\nParser config=V|V|1|String|1|-2|||||\n", ":2: item 1 V: fixed length \"-2\" takes no character"},
      {"[Common]\nDate format=DD.MM.YYYY SQ\nParser config=D|D|2|Date|||;|1||||\n",
       ":2: the date format \"DD.MM.YYYY SQ\" reads no further than column 13: \"Q\" is no template letter"},
      {"[Common]\nLocale ID=1031\nDate format=DD/MM/YYYY\nParser config=D|D|2|Date|||;|1||||\n",
       ":3: the date format \"DD/MM/YYYY\": the unquoted \"/\" at column 3 reads the date separator of Locale ID 1031, \".\""},
  };
  // The finding is searched for as a part of the output, so a file may give further findings and
  // an expected text may stop before the end of its line. The exit code must be the one for
  // findings, not the one for a file that cannot be read as settings.
  for (const Case& c : cases) {
    CheckRun r = Check(c.ini);
    EXPECT_EQ(r.code, kExitFailed) << c.ini << r.err;
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << c.ini << "\n" << r.out << r.err;
  }
}

// The counterpart of the cases above: input that must not be reported. A plus sign inside a value
// is a finding there, but "++x+" has its plus signs only at the ends and must pass.
TEST(SettingsCheck, CleanFilesPassAndBlanksAtTheEndsAreNoPlusMistake) {
  // The contents are copied through Check rather than the path handed over, because Check deletes
  // the file it ran on.
  for (const char* example : {"weather-station/weather.ini", "scale/scale.ini", "vibration-sensor/vibration.ini",
                              "modbus-ascii/modbus.ini", "nmea-gps/nmea.ini"}) {
    std::ifstream in(hosttest::Source(std::string("examples/") + example), std::ios::binary);
    // The stream iterators copy each byte without skipping white space. The extra parentheses
    // around the first argument keep the line from being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CheckRun r = Check(text);
    EXPECT_EQ(r.code, kExitOk) << example << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("no findings"), std::string::npos) << r.out;
  }
  // "+" at either end is how the store keeps blanks there.
  EXPECT_EQ(Check("[Common]\nChars to delete=++x+\n").code, kExitOk);
  // Marked UTF-8 and Windows-1252 bytes are no mistake.
  EXPECT_EQ(Check("\xEF\xBB\xBF[Common]\nParser config=T|TEMP\xC3\x89|2|Float|||;|1||||\n").code, kExitOk);
  // A lone C9 before "|" is not valid UTF-8, so it can only be meant as Windows-1252. The bytes C3
  // 89 without a mark are valid UTF-8, and the table above expects a finding for them.
  EXPECT_EQ(Check("[Common]\nParser config=T|TEMP\xC9|2|Float|||;|1||||\n").code, kExitOk);
}

// --check --file SAMPLE: the settings run over the sample as in the Preview,
// and each reason for no rows or empty values named where the user must look.
TEST(SettingsCheck, ASampleShowsWhatMakesNoRows) {
  // In the checksum case the packet is "AB<": 41 xor 42 is 03, while the byte found is "<", 3C. In
  // the last case the sample is written as two literals, since "\x02ab" would be read as one long
  // hex escape; its stray 03 comes before the start sign, so the two bytes "ab" after 02 are left
  // waiting for an end. That finding belongs to no single setting and so has no line number.
  struct Case {
    std::string ini, sample;  // the sample as raw bytes
    std::string finding;      // as printed, after the file's name
  } cases[] = {
      {"[Common]\nStart string=#02\nEnd string=#03\n", "ab\r", ":2: the start sign \"#02\" is never seen in the sample (3 bytes)"},
      {"[Common]\nEnd string=#0A\n", "a\rb\r", ":2: the end sign \"#0A\" is never seen in the sample (4 bytes)"},
      {"[Common]\nFilter=1||0||T||0\n", "T=1\rT=2\r", ":2: the filter rules drop every packet of the sample (2)"},
      {"[Common]\nChecksum=XOR8\n", "AB<\rAC<\r",
       ":2: the checksum XOR8 fails on every packet of the sample (first: expected 03, found 3C)"},
      {"[Common]\nParser config=V|V|4|Float||||||V=([0-9]%2B)|1|%0D%0A\n", "X=1\r",
       ":2: item 1 V never gets a value from the sample's 1 row: the regular expression \"V=([0-9]+)\" found nothing in the packet"},
      {"[Common]\nDate format=YYYY-MM-DD\nParser config=D|D|2|Date|||;|1||||%0D%0A\n", "17.05.2024\r",
       ":3: item 1 D never gets a value from the sample's 1 row: the template \"YYYY-MM-DD\" fails on every value"},
      {"[Common]\nStart string=#02\nEnd string=#03\n", "\x03\x02" "ab", ": the sample gives no packet (2 bytes wait for the end of one)"},
  };
  // The name differs from the settings file of Check in its extension, so both can exist during a
  // run.
  const std::string sample = hosttest::ProgramDir() + "host_test_check.bin";
  for (const Case& c : cases) {
    // Opening the file again empties it, so a short sample keeps nothing of a longer one before
    // it.
    std::ofstream(sample, std::ios::binary) << c.sample;
    CheckRun r = Check(c.ini, {"--file", sample});
    EXPECT_EQ(r.code, kExitFailed) << c.ini << r.err;
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << c.ini << "\n" << r.out << r.err;
  }
  // The loop uses EXPECT, which goes on after a failure, so this removal is still reached when a
  // case fails.
  std::remove(sample.c_str());
}

// The examples with their own captures: no finding, and the counts of what
// each capture gave (noise and bad frames that are there on purpose).
TEST(SettingsCheck, EveryExampleIsCleanOnItsCapture) {
  // Each name stands for a pair of files, the settings and the capture. They are passed to Host by
  // their own paths, without Check, so they are neither copied nor deleted.
  for (const char* example : {"weather-station/weather", "scale/scale", "vibration-sensor/vibration", "modbus-ascii/modbus",
                              "nmea-gps/nmea"}) {
    const std::string base = hosttest::Source(std::string("examples/") + example);
    HostRunResult r = Host({"--ini", base + ".ini", "--check", "--file", base + ".vcap"});
    EXPECT_EQ(r.code, kExitOk) << example << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("no findings\n"), std::string::npos) << r.out;
    // Shows that the sample was really run: without this line, a check that ignored --file would
    // pass as well.
    EXPECT_NE(r.out.find(": the sample: "), std::string::npos) << r.out;
  }
}

// "Scle" is one letter short of the prefix in the file, and the output must name the prefix that
// does exist. The same text with "Scale" then passes, which shows that the failure came from the
// prefix and not from the settings.
TEST(SettingsCheck, ASectionPrefixThatMatchesNothingAndAnUnreadableFile) {
  CheckRun r = Check("[Scale.Common]\nLeft=1\n", {"--section", "Scle"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.out.find(": the section prefix \"Scle\" matches no section"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("prefix \"Scale\""), std::string::npos) << r.out;
  EXPECT_EQ(Check("[Scale.Common]\nLeft=1\n", {"--section", "Scale"}).code, kExitOk);
  // Lines the module cannot read at all end the check before the module sees them.
  EXPECT_EQ(Check("[Common]\nthis is no setting\n").code, kExitUsage);
}

TEST(SettingsCheck, FindingsTextWithoutALineNumberIsAboutTheWholeFile) {
  std::vector<SettingsFinding> f = ParseFindings("3|a|b\r\n0|whole\r\nno number\r\n");
  // An ASSERT, since the lines below index the list; it also fixes that the line end after the
  // last finding does not add an empty fourth one.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].line, 3);
  EXPECT_EQ(f[0].text, "a|b");
  EXPECT_EQ(f[1].line, 0);
  EXPECT_EQ(f[2].line, 0);
  EXPECT_EQ(f[2].text, "no number");
}

}  // namespace
}  // namespace vlhost
