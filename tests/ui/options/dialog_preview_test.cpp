// The Preview page: it follows the dialog's values as they are edited,
// debounced and in slices, a change cancels a run that is going, captures
// load byte for byte, and nothing reaches the store or the configuration in
// use.
#include <gtest/gtest.h>

#include <cstdlib>

#include "vorlane/capture.h"

#include "parser/preview.h"
#include "ui/options/page_items.h"
#include "ui/options/page_preview.h"
#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

using ui::options::PreviewPage;

// Holds a dialog open on the Preview page under a virtual clock. Tests edit a page, then drive the
// work themselves through Tick() and the clock, and read the outcome from the list, the status
// label or LastRun().
class PreviewPageTest : public DialogTest {
 protected:
  void SetUp() override {
    dialog_ = Make(15);
    // The page has to be the one shown, since it starts no run while another page is in front.
    dialog_->NavBar->SetActiveNavBarPage(15);
    page_ = &dialog_->Preview();
  }
  // Ticks until the values have settled and the run started then is done.
  void Settle() {
    // This tick notices the change and starts the quiet time; without it the clock would move on
    // before the page had seen anything to wait for.
    page_->Tick();
    clock_.Advance(PreviewPage::kQuietMs);
    // Each tick works off one slice, so 100 ticks bound the sample a test can use. The loop also
    // returns after its first tick when no run was started, which lets a test check that nothing
    // ran.
    for (int i = 0; i < 100; ++i) {
      page_->Tick();
      if (!page_->Running()) return;
    }
    FAIL() << "the run does not end";
  }
  // One string per line of the list, its columns parted by tabs: text, outcome and reason for a
  // packet; indented name, value and type for an item.
  ui::forms::StringList Lines() const { return page_->lvPreview->GetStrings(ui::forms::prop::Items); }

  // Declared before the dialog, so it is in place when SetUp makes the dialog and is still there
  // when the dialog goes.
  VirtualClock clock_;
  std::unique_ptr<ui::options::OptionsDialog> dialog_;
  // Points into dialog_, which owns the page.
  PreviewPage* page_ = nullptr;
};

TEST_F(PreviewPageTest, TheSideBarHasThePageUnderParser) {
  EXPECT_EQ(dialog_->nb->ActivePage(), "p_1_5");
  EXPECT_EQ(dialog_->lblTitle->Caption(), "Preview");
  EXPECT_EQ(dialog_->NavBar->ActiveNavBarPage(), 15);
}

TEST_F(PreviewPageTest, EditingAnyPageRunsThePreviewAgainOnceTheValuesSettle) {
  // #0D stands for a CR, which ends a packet. The last "OK 2" has none, so its 4 bytes are the
  // ones the status reports as waiting.
  Type(*page_->memPreviewData, "OK 1#0DERR 5#0DOK 2");
  page_->Tick();
  // One short of the quiet time must not start a run; the single millisecond added next must.
  clock_.Advance(PreviewPage::kQuietMs - 1);
  page_->Tick();
  EXPECT_EQ(page_->RunsStarted(), 0) << "still within the quiet time";
  clock_.Advance(1);
  page_->Tick();
  EXPECT_EQ(page_->RunsStarted(), 1);
  EXPECT_EQ(Lines(), (ui::forms::StringList{"#1 OK 1\taccepted\t", "#2 ERR 5\taccepted\t"}));
  EXPECT_EQ(page_->lblPreviewStatus->Caption(),
            "2 packets: 2 accepted, 0 dropped; 0 log lines\r\n4 bytes wait for the end of a packet.");
  for (int i = 0; i < 5; ++i) page_->Tick();
  EXPECT_EQ(page_->RunsStarted(), 1) << "nothing changed, nothing runs";

  // A filter rule on the Filter page and an item in the item tree.
  Click(*dialog_->Filter().btnAddFilter);
  ui::forms::ColumnGrid& grid = *dialog_->Filter().Filters;
  for (int col = 0; col < 4; ++col)
    grid.SetCell(col, 1, ui::forms::StringList{"Contains", "Text", "ERR", "Ignore"}[static_cast<std::size_t>(col)]);
  // The item takes the second part of the text split at a space, so "OK 1" gives 1. This edit and
  // the filter rule come before the same Settle(), so together they cost one run.
  dialog_->Items().ItemTextToTree("V|V|2|Float|||#20|2||||");
  Settle();
  EXPECT_EQ(page_->RunsStarted(), 2);
  EXPECT_EQ(Lines(), (ui::forms::StringList{"#1 OK 1\taccepted\t", "    V\t1\tFloat", "#2 ERR 5\tdropped\tfiltered (rule 1)"}));

  // The end sign on the Data packet page.
  Type(*dialog_->Packet().EndSign, "#20");
  Settle();
  EXPECT_EQ(page_->RunsStarted(), 3);
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines()[0], "#1 OK\taccepted\t");

  // While another page is shown nothing runs; back on the page it catches up.
  dialog_->NavBar->SetActiveNavBarPage(14);
  dialog_->Find<ui::forms::CheckBox>("LeftTrim")->Click();
  Settle();
  EXPECT_EQ(page_->RunsStarted(), 3);
  dialog_->NavBar->SetActiveNavBarPage(15);
  Settle();
  EXPECT_EQ(page_->RunsStarted(), 4);
}

TEST_F(PreviewPageTest, AChangeCancelsTheRunThatIsGoing) {
  // About 1.2 MB: more than a few slices.
  std::string sample;
  // Many short packets rather than a few long ones, so the counts below also show that the second
  // run went through the whole sample.
  for (int i = 0; i < 100000; ++i) sample += "T;" + std::to_string(i) + "#0D";
  Type(*page_->memPreviewData, sample);
  page_->Tick();
  clock_.Advance(PreviewPage::kQuietMs);
  page_->Tick();
  ASSERT_TRUE(page_->Running());
  // An upper bound, as a slice need not be used up to its last byte.
  EXPECT_LE(page_->LastRun()->BytesDone(), PreviewPage::kSliceBytes) << "one slice per tick";
  EXPECT_NE(page_->lblPreviewStatus->Caption().find("Working"), std::string::npos);

  // Changes a value on another page in the middle of the run. The next tick only cancels; the new
  // run waits for its own quiet time, so the number started is still 1 until Settle().
  dialog_->Filter().spMinInt->SetValue(1000);
  page_->Tick();
  EXPECT_FALSE(page_->Running()) << "cancelled by the change";
  EXPECT_EQ(page_->RunsStarted(), 1);
  Settle();
  EXPECT_EQ(page_->RunsStarted(), 2);
  const parser::PreviewCounts& c = page_->LastRun()->Counts();
  EXPECT_EQ(c.packets, 100000u);
  // Typed data has no pauses, so all packets come at the same moment and an interval of 1000 lets
  // just the first one through.
  EXPECT_EQ(c.accepted, 1u) << "the run that finished has the new minimal interval";
  // Without items a packet takes one line, so the list length is the number of packets shown, far
  // below the 100000 counted.
  EXPECT_EQ(Lines().size(), PreviewPage::kShownPackets);
}

TEST_F(PreviewPageTest, TheListShowsTheFirstPacketsInFullAndCountsTheRest) {
  std::string items;
  // Each item takes the first part of a text split at semicolons; the sample has none, so all five
  // show the whole packet.
  for (const char* name : {"A", "B", "C", "D", "E"}) items += std::string(name) + "|" + name + "|2|String|||;|1||||\r\n";
  dialog_->Items().ItemTextToTree(items);
  std::string sample;
  for (int i = 0; i < 1000; ++i) sample += std::to_string(i) + "#0D";
  Type(*page_->memPreviewData, sample);
  Settle();
  // Six lines a packet: the list stops at the packet that passes 2000 lines.
  EXPECT_EQ(Lines().size(), 334u * 6);
  // The sample counts from 0, so the 334th packet reads 333.
  EXPECT_EQ(Lines().back(), "    E\t333\tString");
  EXPECT_EQ(page_->lblPreviewStatus->Caption(),
            "1000 packets: 1000 accepted, 0 dropped; 0 log lines (details of the first 334)");
}

// The packet checks set on the Data packet page, and each reason they drop
// for, named in the list.
TEST_F(PreviewPageTest, ThePacketChecksOfTheDataPacketPageNameTheirReasons) {
  ui::options::PacketPage& packet = dialog_->Packet();
  Type(*packet.BegSign, "$");
  Type(*packet.EndSign, "#0A");
  Click(*packet.chkRestartAtSign);
  Type(*packet.spMinLen, "4");
  Type(*packet.spMaxLen, "12");
  Pick(*packet.comboChecksum, 1);  // NMEA
  // The checksum was picked by index; this pins the name, so a reordered list stops the test here
  // instead of giving puzzling results.
  ASSERT_EQ(packet.comboChecksum->Text(), "NMEA");
  // Against a minimum of 4 and a maximum of 12: "a" is too short even with its signs; #FF is cut
  // off by the next start sign; the XOR of the characters in "GPX,1" is 52 hex, so *00 fails and
  // *52 passes; twelve letters between two signs are too long.
  Type(*page_->memPreviewData, "$a#0A#01$#FF$GPX,1*00#0A$GPX,1*52#0A$abcdefghijkl#0A");
  Settle();
  // The abandoned start is listed with a dash instead of a number and is not among the 4 packets
  // of the status line.
  EXPECT_EQ(Lines(), (ui::forms::StringList{"#1 a\tdropped\ttoo short",
                                            "- $#FF\tdropped\trestarted at a start sign",
                                            "#2 GPX,1*00\tdropped\tchecksum (expected 52, found 00)",
                                            "#3 GPX,1*52\taccepted\t",
                                            "#4 abcdefghijkl\tdropped\ttoo long"}));
  // The byte #01 between two packets was before a start sign.
  EXPECT_EQ(page_->lblPreviewStatus->Caption(), "4 packets: 1 accepted, 3 dropped; 0 log lines\r\n1 bytes before a start sign.");
}

// The Preview names a reason as the data source's drop counts (and so the
// host's summary and debug lines) do.
TEST_F(PreviewPageTest, ReasonsAreTheWordsOfTheDropCounts) {
  using parser::PacketDrop;
  // Both results name the same expected and found values and differ only in the trailer flag,
  // which alone has to select the other message.
  parser::ChecksumResult failed{false, "5A", "3C"}, trailer = failed;
  trailer.inTrailer = true;
  const struct {
    PacketDrop drop;
    const char* message;
    std::vector<std::string> args;
    // Null for the rows where the plain failed result will do; only the trailer row brings its
    // own.
    const parser::ChecksumResult* checksum = nullptr;  // else `failed`
  } cases[] = {
      {PacketDrop::Length, "PrvLength", {}},         {PacketDrop::MinInterval, "PrvInterval", {}},
      {PacketDrop::Filter, "PrvFilter", {"2"}},      {PacketDrop::Restarted, "PrvRestarted", {}},
      {PacketDrop::TooShort, "PrvTooShort", {}},     {PacketDrop::TooLong, "PrvTooLong", {}},
      {PacketDrop::Checksum, "PrvChecksum", {"5A", "3C"}}, {PacketDrop::Checksum, "PrvTrailerChecksum", {"5A", "3C"}, &trailer},
      {PacketDrop::Expired, "PrvExpired", {}},
      {PacketDrop::BeforeStart, "PrvBeforeStart", {}}, {PacketDrop::Overflow, "PrvOverflow", {}},
  };
  // The args of a row must repeat what DropReason is given: rule number 2 for the filter, 5A and
  // 3C for the checksums. A new reason is covered only once it has a row.
  for (const auto& c : cases)
    EXPECT_EQ(ui::options::FormatText(dialog_->Msg(c.message), c.args), parser::DropReason(c.drop, 2, c.checksum ? *c.checksum : failed)) << c.message;
}

// A checksum placed in the trailer after the end sign, set on the page.
TEST_F(PreviewPageTest, AChecksumInTheTrailerIsNamedAsSuch) {
  ui::options::PacketPage& packet = dialog_->Packet();
  Type(*packet.BegSign, "#02");
  Type(*packet.EndSign, "#03");
  Pick(*packet.comboChecksum, 5);  // XOR8
  ASSERT_EQ(packet.comboChecksum->Text(), "XOR8");
  // One byte after the end sign now belongs to the packet and holds the checksum.
  Type(*packet.spTrailerLen, "1");
  Pick(*packet.comboChecksumPlace, 1);
  ASSERT_EQ(packet.comboChecksumPlace->Text(), "Trailer");
  // #036 is the byte 03 followed by the character 6. T and three times a XOR to 35 hex, and the
  // end sign 03 makes that 36, the code of "6"; the start sign is not counted in. The second
  // packet carries "7", which is 37.
  Type(*page_->memPreviewData, "#02Taaa#036#02Taaa#037");
  Settle();
  EXPECT_EQ(Lines(), (ui::forms::StringList{"#1 Taaa\taccepted\t",
                                            "#2 Taaa\tdropped\tchecksum in the trailer (expected 36, found 37)"}));
}

TEST_F(PreviewPageTest, ACaptureLoadsByteForByte) {
  FileAnswers files;
  files.file = sandbox_.File("capture.bin");
  // The literal is split after \x02 because the letter a would otherwise be read as a further hex
  // digit. The NUL is added on its own, which makes 10 bytes in all.
  const std::string bytes = std::string("#1\x02" "a\xE4\r\n", 7) + std::string(1, '\0') + "z\r";
  WriteFile(files.file, bytes);
  Click(*page_->btnPreviewLoad);
  ASSERT_EQ(files.asked.size(), 1u);
  // Raw bytes are turned into capture text: # is doubled, bytes that are not printable become #XX,
  // and a new line starts after the LF.
  EXPECT_EQ(page_->memPreviewData->Text(), ";vorlane-capture 1\r\n+0 ##1#02a#E4#0D#0A\r\n+0 #00z#0D\r\n");
  Settle();
  ASSERT_NE(page_->LastRun(), nullptr);
  // Counts the 10 decoded bytes, not the longer text in the memo.
  EXPECT_EQ(page_->LastRun()->BytesTotal(), bytes.size());
  ASSERT_EQ(page_->LastRun()->Packets().size(), 2u);
  EXPECT_EQ(page_->LastRun()->Packets()[0].text, std::string("#1\x02" "a\xE4", 5));
  // The CR ends the first packet, so the LF after it opens the second. The length is given because
  // the NUL would end the string early.
  EXPECT_EQ(page_->LastRun()->Packets()[1].text, std::string("\n\0z", 3));
  EXPECT_EQ(Stored("Common", "Open files dir"), std::nullopt) << "the shared file dialogs keep their files";
}

// What the host's --record wrote loads in the Preview page with the same
// bytes, piece by piece, and the pauses they came with: the minimal
// interval drops the packet that came soon after the first.
TEST_F(PreviewPageTest, ACaptureTheHostRecordedLoadsWithItsBytesAndPauses) {
  // The second piece ends with a space after its CR, so the third packet starts in one piece and
  // ends in the next.
  const std::vector<capture::Piece> sent = {{0, "a #\r"}, {100, std::string("b\xE4\r ", 4)}, {2000, "c\r"}};
  const std::string in = sandbox_.File("sent.vcap"), out = sandbox_.File("recorded.vcap");
  const std::string ini = sandbox_.File("host.ini");
  WriteFile(in, capture::Write(sent));
  WriteFile(ini, "[Common]\n");
  // Runs the real host program through the shell, hence the quotes around each path. It replays in
  // real time, so the pauses above add to the duration of this test.
  const std::string command = std::string("'") + VORLANE_HOST_PROGRAM + "' --ini '" + ini + "' --file '" + in +
                              "' --replay --record '" + out + "' --format csv --linger 0 -q >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  FileAnswers files;
  files.file = out;
  dialog_->Filter().spMinInt->SetValue(1000);
  Click(*page_->btnPreviewLoad);
  std::vector<int> bad;
  // Decodes the memo apart from the page's own run, so the pieces and pauses can be compared
  // directly; bad collects the lines that could not be read.
  const std::vector<parser::PreviewPiece> loaded = parser::PreviewSample(page_->memPreviewData->Text(), &bad);
  EXPECT_TRUE(bad.empty());
  ASSERT_EQ(loaded.size(), sent.size()) << page_->memPreviewData->Text();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(loaded[i].bytes, sent[i].bytes) << i;
    // Measured while replaying: about the pause sent, never less.
    EXPECT_GE(loaded[i].pauseMs + 5, sent[i].pauseMs) << i;
    // Generous for a slow machine, yet the results below stay certain: the pause of 100 is read as
    // less than 600, under the interval of 1000, and the one of 2000 as at least 1995, above it.
    EXPECT_LT(loaded[i].pauseMs, sent[i].pauseMs + 500) << i;
  }
  Settle();
  ASSERT_NE(page_->LastRun(), nullptr);
  const auto& packets = page_->LastRun()->Packets();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].text, "a #");
  EXPECT_TRUE(packets[0].accepted);
  EXPECT_EQ(packets[1].text, "b\xE4");
  EXPECT_EQ(packets[1].drop, parser::PacketDrop::MinInterval);
  // The leading space came with the second piece and is kept until the CR of the third.
  EXPECT_EQ(packets[2].text, " c");
  EXPECT_TRUE(packets[2].accepted);
}

TEST_F(PreviewPageTest, AFileBeyondTheLimitIsCutAndTheUserIsTold) {
  // The limit itself and one byte more: both load the same number of bytes, but only the second
  // brings up the message.
  for (const std::size_t size : {PreviewPage::kMaxCaptureBytes, PreviewPage::kMaxCaptureBytes + 1}) {
    SCOPED_TRACE(size);
    // Made anew in each round, so that asked holds the messages of this file alone.
    MessageAnswers answers(platform::MessageAnswer::Ok);
    FileAnswers files;
    files.file = sandbox_.File("big.bin");
    WriteFile(files.file, std::string(size, 'A'));
    Click(*page_->btnPreviewLoad);
    Settle();
    ASSERT_NE(page_->LastRun(), nullptr);
    EXPECT_EQ(page_->LastRun()->BytesTotal(), PreviewPage::kMaxCaptureBytes);
    if (size == PreviewPage::kMaxCaptureBytes) {
      EXPECT_TRUE(answers.asked.empty());
    } else {
      ASSERT_EQ(answers.asked.size(), 1u);
      // 4194304 is the limit written out, 4 * 1024 * 1024, so a change of kMaxCaptureBytes has to
      // be made here as well.
      EXPECT_NE(answers.asked[0].text.find("only its first 4194304 bytes"), std::string::npos) << answers.asked[0].text;
    }
  }
}

// Uses the plain dialog fixture because the language file and the stored filter must be in place
// before the dialog is made, while the Preview fixture makes its dialog in SetUp.
TEST_F(DialogTest, ThePreviewSpeaksTheDialogsLanguage) {
  const std::string lng = sandbox_.File("vorlane.lng");
  WriteFile(lng,
            "Encoding=utf-8\n[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n"
            "EN:>Sample data (#XX for any byte):\nDE:>Beispieldaten (#XX f\xC3\xBCr jedes Byte):\n\n"
            "EN:>accepted\nDE:>angenommen\n\nEN:>dropped\nDE:>verworfen\n\n"
            "EN:>filtered (rule %s)\nDE:>gefiltert (Regel %s)\n\n");
  module_.UseLanguageFile(lng);
  Store("[Instance7.Common]\r\nFilter=1||0||ERR||0%0D%0A\r\n");
  VirtualClock clock;
  auto dialog = Make(15);
  dialog->NavBar->SetActiveNavBarPage(15);
  PreviewPage& page = dialog->Preview();
  EXPECT_EQ(page.lblPreviewData->Caption(), "Beispieldaten (#XX f\xC3\xBCr jedes Byte):");
  Type(*page.memPreviewData, "OK#0DERR#0D");
  page.Tick();
  clock.Advance(PreviewPage::kQuietMs);
  // The sample fits into one slice, so the tick that starts the run also finishes it.
  page.Tick();
  EXPECT_EQ(page.lvPreview->GetStrings(ui::forms::prop::Items),
            (ui::forms::StringList{"#1 OK\tangenommen\t", "#2 ERR\tverworfen\tgefiltert (Regel 1)"}));
}

TEST_F(PreviewPageTest, ACaptureFileLoadsAsItsTextAndItsPausesCount) {
  FileAnswers files;
  files.file = sandbox_.File("scale.vcap");
  // The first line marks the file as a capture, so it is taken as text instead of being encoded
  // byte by byte. Pauses count from the piece before: b comes 400 after a and is dropped, c comes
  // 1600 after a and passes an interval of 1000.
  WriteFile(files.file, ";vorlane-capture 1\n+0 a#0D\n+400 b#0D\n+1200 c#0D\nnonsense\n");
  dialog_->Filter().spMinInt->SetValue(1000);
  Click(*page_->btnPreviewLoad);
  EXPECT_EQ(page_->memPreviewData->Text(), ";vorlane-capture 1\r\n+0 a#0D\r\n+400 b#0D\r\n+1200 c#0D\r\nnonsense\r\n");
  Settle();
  EXPECT_EQ(Lines(), (ui::forms::StringList{"#1 a\taccepted\t", "#2 b\tdropped\tminimal interval", "#3 c\taccepted\t"}));
  EXPECT_EQ(page_->lblPreviewStatus->Caption(),
            "3 packets: 2 accepted, 1 dropped; 0 log lines\r\nLine 5 of the capture is not \"+PAUSE BYTES\" and was left "
            "out.");
}

// Through the exports: a module loaded with a configuration, the options
// dialog open with edits the preview shows, and meanwhile the module parses
// as before and the store holds what it held.
class PreviewModuleTest : public ::testing::Test {
 protected:
  // The sandbox comes first because ini_ takes its path from it, and it is still there when the
  // destructor releases the instance.
  RegistrySandbox sandbox_;
  MessageBoxCapture boxes_;
  platform::posix::FakeHostWindow host_;
  VirtualClock clock_;
  uint32_t id_ = NewInstanceId();
  std::string ini_ = sandbox_.File("vorlane.ini");
  ~PreviewModuleTest() override { Release(id_); }

  // Feeds one call to the module and returns its output. The bytes are taken by value because the
  // record needs a writable pointer to them; after the call r.Data is read again for the output,
  // with the result as its length.
  std::string Process(std::string bytes) {
    Params p;
    VlCallRec r = Rec(id_, p.get(), 1u << VL_MTT_DATA_PARSER);
    r.DataSourceID = 7;
    r.DataKind = VL_DATAKIND_BYTES;
    r.Data = bytes.data();
    r.DataSize = static_cast<int32_t>(bytes.size());
    int32_t n = ProcessData(&r);
    void* data = V(r.Data);
    return n > 0 && data ? std::string(static_cast<const char*>(data), static_cast<size_t>(n)) : std::string();
  }
};

TEST_F(PreviewModuleTest, TheConfigurationInUseAndTheStoreStayAsTheyWere) {
  WriteFile(ini_, "[Common]\r\nEnd string=#0D\r\n");
  Params load;
  load.Text("RegistryPath", "Software\\Host\\Vorlane").Text("INI-FILE", ini_);
  ASSERT_EQ(Command(id_, load, "LOAD"), 0);
  Params state;
  // Declares data source 7, the one Process() sends its bytes as.
  state.Text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1").Int("RESULT", 1);
  ASSERT_EQ(Command(id_, state, "SET-STATE", 1u << VL_MTT_DATA_PARSER), 0);
  const std::string stored = ReadFile(ini_);

  // A failed ASSERT in the hook leaves only the hook, so this flag shows that the hook was called
  // and got to its end.
  bool shown = false;
  platform::SetModalHook([&](platform::WindowHandle h) {
    auto* d = dynamic_cast<ui::options::OptionsDialog*>(ui::forms::Control::FromHandle(h));
    ASSERT_NE(d, nullptr);
    d->NavBar->SetActiveNavBarPage(15);
    Type(*d->Packet().EndSign, ";");
    // With the edited end sign the preview finds "a" and keeps "b" and the CR waiting; the
    // configuration in use would give "a;b" as one packet.
    Type(*d->Preview().memPreviewData, "a;b#0D");
    PreviewPage& page = d->Preview();
    page.Tick();
    clock_.Advance(PreviewPage::kQuietMs);
    page.Tick();
    ASSERT_NE(page.LastRun(), nullptr);
    ASSERT_EQ(page.LastRun()->Packets().size(), 1u);
    EXPECT_EQ(page.LastRun()->Packets()[0].text, "a") << "the preview has the edited end sign";
    // Called while the dialog is still open, so an edit leaking into the running parser would show
    // as a packet cut at the semicolon.
    EXPECT_EQ(Process("x;y\r"), "x;y<{[::]}>") << "the module still ends packets at CR";
    EXPECT_EQ(ReadFile(ini_), stored);
    shown = true;
    // Closes the dialog without accepting the edits; the last check then finds the CR still in
    // force.
    KeyPress(*d, ui::forms::key::Escape);
  });
  Params p;
  VlCallRec r = Rec(id_, p.get(), 1u << VL_MTT_DATA_PARSER);
  ShowOptionsDialog(&r);
  platform::SetModalHook(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Process("u;v\r"), "u;v<{[::]}>");
}

}  // namespace
}  // namespace vorlane::testing
