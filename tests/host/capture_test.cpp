// Feeding files: the byte-code notation of captures, capture lines and
// their mistakes, and the chunks a file becomes with each option — with
// every byte fed exactly once, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "sources/capture.h"
#include "test_paths.h"

namespace vlhost {
namespace {

// Turns small temporary files into chunks and compares these with what was written. A TempFile
// puts content on disk, FileArg points a SourceArg at it, Play drains a FilePlayer into a vector,
// and Joined glues the chunks together so that content can be checked apart from where it was cut.
// Notation tests skip the disk and call the parser, the writer and the byte codec directly. A
// TempFile must stay in scope while its path is played, because its destructor removes the file.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    // Counts across the whole process, so two files alive in one test get different names.
    static int n = 0;
    path_ = hosttest::ProgramDir() + "host_test_capture_" + std::to_string(++n) + ".tmp";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before a player opens the path. Binary mode keeps Windows from turning "\n" into "\r\n".
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Errors from the player's constructor or from Next pass through to the caller; the test with the
// endless pause relies on that.
std::vector<Chunk> Play(const SourceArg& arg) {
  FilePlayer p(arg);
  std::vector<Chunk> out;
  Chunk c;
  while (p.Next(c)) out.push_back(c);
  return out;
}

SourceArg FileArg(const std::string& path) {
  SourceArg s;
  s.path = path;
  return s;
}

std::string Joined(const std::vector<Chunk>& chunks) {
  std::string all;
  for (const Chunk& c : chunks) all += c.bytes;
  return all;
}

TEST(HostCapture, ByteCodes) {
  struct Case {
    const char* in;
    std::string out;
  };
  // Codes are read from left to right: in "###41" the first two signs give '#', then "#41" gives
  // 'A'. A '#' without two hex digits after it stays as it is. The "#00x" row needs a string with
  // a length, since a plain literal would end at the zero byte.
  const Case cases[] = {
      {"T=1#0D", "T=1\r"},
      {"##", "#"},
      {"###41", "#A"},
      {"#0d#0A", "\r\n"},
      {"#00x", std::string("\0x", 2)},
      {"#FF", "\xFF"},
      {"#", "#"},
      {"#4", "#4"},
      {"#G1", "#G1"},
      {"a#1", "a#1"},
      {"50%", "50%"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeByteCodes(c.in), c.out) << c.in;
  // Every byte value goes through the round trip, then a '#' right before a final blank.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string encoded = EncodeByteCodes(all + "# ");
  EXPECT_EQ(DecodeByteCodes(encoded), all + "# ");
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos) << "a capture line holds no line break";
  // A blank at the end of a line would be lost by editors: the capture
  // writer spells it out, and the reader takes both forms.
  const std::string text = vorlane::capture::Write({{0, "a b "}, {5, "  "}});
  // Only the last blank is spelled out. Two blanks become one plain blank and "#20", and the first
  // blank after the pause is the separator, hence "+5  #20".
  EXPECT_EQ(text, ";vorlane-capture 1\n+0 a b#20\n+5  #20\n");
  std::vector<CaptureChunk> back = ParseCapture(text + "+0 c \n", "c");
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].bytes, "a b ");
  EXPECT_EQ(back[1].bytes, "  ");
  EXPECT_EQ(back[2].bytes, "c ");
}

TEST(HostCapture, LinesAndTheirMistakes) {
  // The header, the note and the empty line give no piece, which leaves four. One blank after the
  // pause separates, so "+0  lead" keeps its second blank, and "+5" alone is an empty piece.
  std::vector<CaptureChunk> c = ParseCapture(";vorlane-capture 1\r\n; note\n\n+0 T=1#0D\n+250 two words\n+5\n+0  lead\n", "c");
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].pauseMs, 0u);
  EXPECT_EQ(c[0].bytes, "T=1\r");
  EXPECT_EQ(c[1].pauseMs, 250u);
  EXPECT_EQ(c[1].bytes, "two words");
  EXPECT_EQ(c[2].bytes, "");
  EXPECT_EQ(c[3].bytes, " lead");
  struct Bad {
    const char* text;
    const char* mentions;
  };
  const Bad bad[] = {{";vorlane-capture 1\nT=1\n", "c:2: a piece starts with +"},
                     {";vorlane-capture 1\n+x data\n", "c:2: pause 'x'"},
                     {";vorlane-capture 1\n\n+ data\n", "c:3: pause ''"},
                     {";vorlane-capture 1\n+-5 data\n", "c:2: pause '-5'"}};
  for (const Bad& b : bad) {
    try {
      ParseCapture(b.text, "c");
      ADD_FAILURE() << "accepted: " << b.text;
    } catch (const HostError& e) {
      EXPECT_EQ(e.code(), kExitSource);
      EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << e.what();
    }
  }
  // The second piece joins a control byte, the code sign itself and a final blank, each of which
  // could be damaged on the way through a text line.
  std::vector<CaptureChunk> pieces = {{0, "a\r"}, {1000, std::string("\x02#b ", 4)}};
  std::vector<CaptureChunk> back = ParseCapture(vorlane::capture::Write(pieces), "w");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].pauseMs, 1000u);
  EXPECT_EQ(back[1].bytes, pieces[1].bytes);
}

TEST(HostCapture, RawFilesInChunksOfAnySize) {
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(5);
  std::string content;
  for (int i = 0; i < 10000; ++i) content.push_back(static_cast<char>(rng()));
  TempFile f(content);
  for (std::size_t chunk : {0, 1, 3, 15, 16, 17, 4096, 9999, 10000, 20000}) {
    SCOPED_TRACE(chunk);
    SourceArg s = FileArg(f.path());
    s.chunk = chunk;
    std::vector<Chunk> chunks = Play(s);
    EXPECT_EQ(Joined(chunks), content);
    // A chunk of 0 means none was asked for, and 4096 is expected: 10000 bytes come as 4096, 4096
    // and 1808. Only the last chunk may be shorter, so the size check leaves it out.
    std::size_t size = chunk ? chunk : 4096;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].dueMs, 0u);
      if (i + 1 < chunks.size()) {
        ASSERT_EQ(chunks[i].bytes.size(), size) << "chunk " << i;
      }
    }
    EXPECT_EQ(FilePlayer(s).TotalBytes(), content.size());
  }
  TempFile empty("");
  EXPECT_TRUE(Play(FileArg(empty.path())).empty());
}

TEST(HostCapture, CapturesKeepTheirPiecesOrTheirPauses) {
  TempFile f(";vorlane-capture 1\n+0 AB#0D\n+100 C\n+0 \n+250 DEF#0D\n");
  std::vector<Chunk> asRecorded = Play(FileArg(f.path()));
  ASSERT_EQ(asRecorded.size(), 3u) << "an empty piece feeds nothing";
  EXPECT_EQ(asRecorded[0].bytes, "AB\r");
  EXPECT_EQ(asRecorded[2].bytes, "DEF\r");
  for (const Chunk& c : asRecorded) EXPECT_EQ(c.dueMs, 0u) << "without --replay nothing waits";

  SourceArg replay = FileArg(f.path());
  replay.replay = true;
  std::vector<Chunk> paced = Play(replay);
  // With replay the empty piece is kept, which makes four. Pauses add up: 0, 100, 100 and 350 ms.
  ASSERT_EQ(paced.size(), 4u);
  EXPECT_EQ(paced[1].dueMs, 100u);
  EXPECT_EQ(paced[3].dueMs, 350u);
  replay.speed = 4;
  EXPECT_EQ(Play(replay)[3].dueMs, 88u);  // 350 / 4, rounded

  SourceArg chunked = FileArg(f.path());
  chunked.chunk = 2;
  std::vector<Chunk> twos = Play(chunked);
  // Chunks are cut across the pieces: the eight bytes come as "AB", "\rC", "DE" and "F\r".
  EXPECT_EQ(Joined(twos), "AB\rCDEF\r");
  ASSERT_EQ(twos.size(), 4u);
  EXPECT_EQ(twos[1].bytes, "\rC");
}

// A recorded outage comes out where it was, as a chunk of its own, in
// every way of feeding; other readers take the marker for a comment.
TEST(HostCapture, ARecordedOutageComesOutWhereItWas) {
  const std::string text = ";vorlane-capture 1\n+0 A#0D\n+5 T=2;H\n;!outage reset\n+30 B#0D\n";
  TempFile f(text);
  EXPECT_EQ(ParseCapture(text, "x").size(), 3u);
  auto shape = [](const std::vector<Chunk>& chunks) {
    std::vector<std::string> out;
    for (const Chunk& c : chunks) out.push_back(c.outage ? "outage" : c.bytes);
    return out;
  };
  SourceArg asRecorded = FileArg(f.path());
  EXPECT_EQ(shape(Play(asRecorded)), (std::vector<std::string>{"A\r", "T=2;H", "outage", "B\r"}));
  SourceArg replay = FileArg(f.path());
  replay.replay = true;
  std::vector<Chunk> paced = Play(replay);
  ASSERT_EQ(paced.size(), 4u);
  // The outage carries no pause, so it is due with the piece before it, at 5 ms; the next piece
  // follows at 5 + 30 = 35.
  EXPECT_EQ(paced[2].dueMs, 5u);
  EXPECT_EQ(paced[3].dueMs, 35u);
  SourceArg chunked = FileArg(f.path());
  chunked.chunk = 4;
  EXPECT_EQ(shape(Play(chunked)), (std::vector<std::string>{"A\rT=", "2;H", "outage", "B\r"}))
      << "a chunk ends at the outage";
}

// A capture that is one enormous line is fed in parts as it is read, not
// held whole: every byte once, in order, codes cut nowhere, the parts at
// the line's time; a long comment is skipped the same way.
TEST(HostCapture, AVeryLongPieceLineIsFedInBoundedParts) {
  std::mt19937 rng(7);
  std::string bytes;
  // About a quarter of the bytes are '#', which has to be written as a code, so a cut between
  // parts is likely to meet one.
  for (int i = 0; i < 700000; ++i) bytes.push_back(static_cast<char>(rng() % 4 == 0 ? '#' : rng() & 0xFF));
  const std::string comment = ";" + std::string(200000, 'c') + "\r\n";
  TempFile f(";vorlane-capture 1\r\n+40 ab\r\n" + comment + "+250 " + EncodeByteCodes(bytes) + "\r\n+10 z\r\n");
  SourceArg replay = FileArg(f.path());
  replay.replay = true;
  std::vector<Chunk> parts = Play(replay);
  ASSERT_GT(parts.size(), 4u);
  EXPECT_EQ(parts.front().bytes, "ab");
  EXPECT_EQ(parts.back().bytes, "z");
  EXPECT_EQ(parts.back().dueMs, 300u);
  std::string middle;
  // The long line lies between the first and last chunk. Its parts share one time, 40 + 250 = 290
  // ms; the long comment adds nothing, and the last piece is due at 300.
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    middle += parts[i].bytes;
    EXPECT_LE(parts[i].bytes.size(), 70000u) << "part " << i;
    EXPECT_EQ(parts[i].dueMs, 290u) << "part " << i;
  }
  // Compared with == inside EXPECT_TRUE so that a failure prints two sizes, not 700000 bytes.
  EXPECT_TRUE(middle == bytes) << middle.size() << " of " << bytes.size() << " bytes";

  TempFile bad(";vorlane-capture 1\n+5" + std::string(100000, '0') + "\n");
  try {
    Play(FileArg(bad.path()));
    ADD_FAILURE() << "a line of digits played";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), kExitSource);
    EXPECT_NE(std::string(e.what()).find(":2: "), std::string::npos) << e.what();
  }
}

TEST(HostCapture, FileProblemsAreSourceOrUsageErrors) {
  try {
    // The constructor alone must throw; Next is not called.
    FilePlayer p(FileArg(hosttest::ProgramDir() + "no-such-file.vcap"));
    ADD_FAILURE() << "a missing file opened";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), kExitSource);
    EXPECT_NE(std::string(e.what()).find("no-such-file.vcap"), std::string::npos) << e.what();
  }
  TempFile raw("T=1\r");
  SourceArg s = FileArg(raw.path());
  s.replay = true;
  try {
    FilePlayer p(s);
    ADD_FAILURE() << "--replay of a raw file";
  } catch (const HostError& e) {
    // The file can be read, but the option does not fit it, so the exit code is the one for usage.
    EXPECT_EQ(e.code(), kExitUsage);
    EXPECT_NE(std::string(e.what()).find("not a capture file"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vlhost
