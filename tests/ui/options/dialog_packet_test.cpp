// The Data packet page: which controls count in which split mode.
#include <gtest/gtest.h>

#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

struct Enabled {
  bool begSign, endSign, signTimeout, splitTimeout;
  bool operator==(const Enabled&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Enabled& e) {
  return os << "BegSign " << e.begSign << ", EndSign " << e.endSign << ", spSignTimeout " << e.signTimeout
            << ", spSplitTimeout " << e.splitTimeout;
}

Enabled Now(const ui::options::PacketPage& p) {
  return {p.BegSign->Enabled(), p.EndSign->Enabled(), p.spSignTimeout->Enabled(), p.spSplitTimeout->Enabled()};
}

TEST_F(DialogTest, SplitModeAndStartSignDecideWhatIsEnabled) {
  Run([](ui::options::OptionsDialog& d) {
    ui::options::PacketPage& p = d.Packet();
    EXPECT_EQ(Now(p), (Enabled{true, true, false, false})) << "signs, but no start sign";
    Type(*p.BegSign, "#02");
    EXPECT_EQ(Now(p), (Enabled{true, true, true, false}));
    Click(*p.rbSplitTime);
    EXPECT_EQ(Now(p), (Enabled{false, false, false, true})) << "timeout mode";
    for (ui::forms::Control* c : std::initializer_list<ui::forms::Control*>{p.chkBegSignRE, p.chkEndSignRE, p.chkParseFull,
                                                               p.CharToDelete, p.LenSign})
      EXPECT_TRUE(c->Enabled()) << c->Name() << " counts in both modes";
    Click(*p.rbSplitSignCharacters);
    EXPECT_EQ(Now(p), (Enabled{true, true, true, false}));
    Type(*p.BegSign, "");
    EXPECT_EQ(Now(p), (Enabled{true, true, false, false})) << "clearing the start sign";
  });
}

TEST_F(DialogTest, StoredTimeoutModeIsShownDisabledForTheSigns) {
  Store("[Instance7.Common]\r\nStart string=#02\r\nSplit by sign characters=False\r\nSplit by timeout=True\r\n"
        "Split timeout=1200\r\n");
  auto d = Make();
  EXPECT_EQ(Now(d->Packet()), (Enabled{false, false, false, true}));
  EXPECT_EQ(d->Packet().spSplitTimeout->Value(), 1200);
}

// The packet checks as stored: a checksum kind in another case is the kind,
// shown (and saved again) in its own spelling; one the module does not know
// shows none.
TEST_F(DialogTest, StoredPacketChecksAreShown) {
  Store("[Instance7.Common]\r\nRestart at start sign=True\r\nMaximum length=82\r\nMinimum length=6\r\n"
        "Checksum=crc16modbus\r\n");
  auto d = Make();
  ui::options::PacketPage& p = d->Packet();
  EXPECT_TRUE(p.chkRestartAtSign->Checked());
  EXPECT_EQ(p.spMaxLen->Value(), 82);
  EXPECT_EQ(p.spMinLen->Value(), 6);
  EXPECT_EQ(p.comboChecksum->Text(), "CRC16Modbus");
  EXPECT_EQ(p.comboChecksum->ItemIndex(), 3);
  Store("[Instance7.Common]\r\nChecksum=CRC32\r\n");
  EXPECT_EQ(Make()->Packet().comboChecksum->ItemIndex(), -1);
}

// The checksum box shows its entries in the language and stores the names:
// the store's "CRC16Modbus" selects "CRC-16 Modbus", "None" reads "Keine
// Prüfsumme", and what the dialog stores is the name again.
TEST_F(DialogTest, ChecksumEntriesShowInTheLanguageAndAreStoredByName) {
  module_.UseLanguageFile(std::string(VORLANE_SOURCE_DIR) + "/lang/vorlane_de.lng");
  // "None" is also the translation pages' word, "Unverändert": the name stays.
  EXPECT_EQ(Make()->Packet().comboChecksum->Text(), "None");
  EXPECT_EQ(Make()->Packet().comboChecksumPlace->Text(), "BeforeEndSign");
  Store("[Instance7.Common]\r\nChecksum=CRC16Modbus\r\n");
  auto d = Make();
  ui::forms::ComboBox& box = *d->Packet().comboChecksum;
  EXPECT_EQ(box.Items().at(0), "Keine Pr\xC3\xBC" "fsumme");
  EXPECT_EQ(box.Items().at(5), "XOR der Bytes");
  EXPECT_EQ(box.ItemIndex(), 3);
  EXPECT_EQ(box.Text(), "CRC16Modbus");
  box.SetItemIndex(6);
  config::DataSourceSettings cfg;
  d->CurrentConfiguration(cfg);
  EXPECT_EQ(cfg.comboChecksum_Text, config::PacketChecksum::SUM8);
  EXPECT_EQ(Run([](ui::options::OptionsDialog& shown) {
              shown.Packet().comboChecksum->SetItemIndex(0);
              Click(*shown.btnOK);
            }),
            ui::forms::mrOk);
  EXPECT_EQ(Stored("Common", "Checksum"), "None");
}

}  // namespace
}  // namespace vorlane::testing
