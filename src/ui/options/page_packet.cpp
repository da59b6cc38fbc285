#include "ui/options/page_packet.h"

#include "config/cfg_options.h"
#include "ui/forms/form.h"
#include <algorithm>
#include <string_view>

namespace vorlane::ui::options {

namespace {

constexpr int32_t kHelp = 182;
constexpr const char* kSignHint =
    "Characters with code less than #20 Hex are entered in format #XX (where XX is hexadecimal value of character code)";

// The words the checksum lists show for the names the settings store.
constexpr std::pair<std::string_view, const char*> kShownNames[] = {
    {"None", "No checksum"},         {"NMEA", "NMEA"},
    {"LRC", "LRC (Modbus ASCII)"},   {"CRC16Modbus", "CRC-16 Modbus"},
    {"CRC16CCITT", "CRC-16 CCITT"},  {"XOR8", "XOR of the bytes"},
    {"SUM8", "Sum of the bytes"},    {"BeforeEndSign", "Before end sign"},
    {"Trailer", "In the trailer"},
};

StringList ShownNames(const std::vector<std::string>& names) {
  StringList shown;
  for (const std::string& name : names) {
    const auto* text = std::find_if(std::begin(kShownNames), std::end(kShownNames),
                                    [&](const auto& t) { return t.first == name; });
    shown.push_back(text == std::end(kShownNames) ? name : text->second);
  }
  return shown;
}

}  // namespace

PacketPage::PacketPage(Form& form, Page& page) {
  auto label = [&](const char* name, const char* caption, int32_t x, int32_t y, int32_t w) {
    auto& l = form.Create<Label>(name, &page);
    l.SetCaption(caption);
    l.SetBounds(x, y, w, 13);
    return &l;
  };
  auto edit = [&](const char* name, int32_t x, int32_t y, int32_t w) {
    auto& e = form.Create<Edit>(name, &page);
    e.SetBounds(x, y, w, 21);
    e.SetHelpContext(kHelp);
    return &e;
  };
  auto spin = [&](const char* name, int32_t x, int32_t y, double lo, double hi, double value) {
    auto& s = form.Create<SpinEdit>(name, &page);
    s.SetBounds(x, y, 76, 21);
    s.SetRange(lo, hi);
    s.SetValue(value);
    s.SetHelpContext(kHelp);
    return &s;
  };
  auto check = [&](const char* name, const char* caption, int32_t x, int32_t y, int32_t w) {
    auto& c = form.Create<CheckBox>(name, &page);
    c.SetCaption(caption);
    c.SetBounds(x, y, w, 17);
    return &c;
  };
  page.SetHelpContext(kHelp);

  lblp1_0_1 = label("lblp1_0_1",
                    "Data packets should be formed for further processing, display on screen, sending to a database. "
                    "Data to a log file will be saved in the form they have been received.",
                    0, 0, 316);
  lblp1_0_1->SetWordWrap(true);
  lblp1_0_1->SetBounds(0, 0, 316, 54);

  rbSplitSignCharacters = &form.Create<RadioButton>("rbSplitSignCharacters", &page);
  rbSplitSignCharacters->SetCaption("To split data packets by sign characters");
  rbSplitSignCharacters->SetBounds(0, 58, 316, 17);
  rbSplitSignCharacters->SetChecked(true);

  constexpr int32_t kEditLeft = 190;
  label("lblBegSign", "Sign of data packet's beginning", 16, 82, kEditLeft - 20);
  BegSign = edit("BegSign", kEditLeft, 78, 80);
  BegSign->SetHint(kSignHint);
  chkBegSignRE = check("chkBegSignRE", "RE", kEditLeft + 86, 80, 40);
  chkBegSignRE->SetHint("It is a regular expression");

  label("lblEndSign", "Sign data packet's ending", 16, 106, kEditLeft - 20);
  EndSign = edit("EndSign", kEditLeft, 102, 80);
  EndSign->SetHint(kSignHint);
  EndSign->SetText("#0D");
  chkEndSignRE = check("chkEndSignRE", "RE", kEditLeft + 86, 104, 40);
  chkEndSignRE->SetHint("It is a regular expression");

  label("lblSignTimeout", "Timeout (ms)", 16, 130, kEditLeft - 20);
  spSignTimeout = spin("spSignTimeout", kEditLeft, 126, 0, 65535, 5000);
  spSignTimeout->SetHint(
      "A packet still without its end sign this many milliseconds after its start sign is dropped. "
      "You may specify 0 for an unlimited timeout");

  chkParseFull = check("chkParseFull", "Parse full data packet (with signs)", 16, 150, 300);
  chkParseFull->SetHint("Items and filters see the whole packet, its start and end signs included");
  chkRestartAtSign = check("chkRestartAtSign", "Restart the packet at a further start sign", 16, 170, 300);
  chkRestartAtSign->SetHint(
      "While the end sign is awaited, a further start sign begins the packet anew; the bytes before it are dropped");

  rbSplitTime = &form.Create<RadioButton>("rbSplitTime", &page);
  rbSplitTime->SetCaption("To split data packets by timeout");
  rbSplitTime->SetBounds(0, 194, 316, 17);

  label("lblSplitTimeout", "Timeout (ms)", 16, 218, kEditLeft - 20);
  spSplitTimeout = spin("spSplitTimeout", kEditLeft, 214, 10, 65535, 500);

  auto& line = form.Create<Bevel>("bvlPacket", &page);
  line.SetBounds(0, 242, 316, 2);

  label("lblCharToDelete", "Deleting characters before analyzing", 0, 256, kEditLeft - 4);
  CharToDelete = edit("CharToDelete", kEditLeft, 252, 126);
  label("lblLenSign", "Control length of the data packet", 0, 282, kEditLeft - 4);
  LenSign = spin("LenSign", kEditLeft, 278, 0, 65535, 0);
  LenSign->SetHint(
      "The length a packet must have, its signs included; packets of another length are dropped (0 - no check)");
  // Bounds on the length, signs included, beside the exact length above.
  label("lblMinLen", "Minimum length of the data packet", 0, 306, kEditLeft - 4);
  spMinLen = spin("spMinLen", kEditLeft, 302, 0, 65535, 0);
  spMinLen->SetHint("Shorter data packets are dropped (0 - no minimum)");
  label("lblMaxLen", "Maximum length of the data packet", 0, 330, kEditLeft - 4);
  spMaxLen = spin("spMaxLen", kEditLeft, 326, 0, 65535, 0);
  spMaxLen->SetHint("Longer data packets are dropped (0 - no maximum)");
  label("lblChecksum", "Checksum of the data packet", 0, 354, kEditLeft - 4);
  comboChecksum = &form.Create<ComboBox>("comboChecksum", &page);
  comboChecksum->SetBounds(kEditLeft, 350, 126, 21);
  // Shown in words a language file may reword; stored by name.
  comboChecksum->SetItems(ShownNames(config::PacketChecksumNames()));
  comboChecksum->SetItemValues(config::PacketChecksumNames());
  comboChecksum->SetItemIndex(0);
  comboChecksum->SetHint("Data packets whose checksum is wrong are dropped");
  comboChecksum->SetHelpContext(kHelp);
  // Check bytes after the end sign (an STX ... ETX frame's BCC) and where
  // the checksum's value sits.
  label("lblTrailerLen", "Bytes after the end sign (trailer)", 0, 378, kEditLeft - 4);
  spTrailerLen = spin("spTrailerLen", kEditLeft, 374, 0, 4, 0);
  spTrailerLen->SetHint("A fixed number of bytes after the end sign belong to the packet (0 - none)");
  label("lblChecksumPlace", "Place of the checksum value", 0, 402, kEditLeft - 4);
  comboChecksumPlace = &form.Create<ComboBox>("comboChecksumPlace", &page);
  comboChecksumPlace->SetBounds(kEditLeft, 398, 126, 21);
  comboChecksumPlace->SetItems(ShownNames(config::ChecksumPlaceNames()));
  comboChecksumPlace->SetItemValues(config::ChecksumPlaceNames());
  comboChecksumPlace->SetItemIndex(0);
  comboChecksumPlace->SetHint("Before the end sign, or in the trailer after it");
  comboChecksumPlace->SetHelpContext(kHelp);

  rbSplitSignCharacters->OnClick = [this](Component&) { EnableForSplitMode(); };
  rbSplitTime->OnClick = [this](Component&) { EnableForSplitMode(); };
  BegSign->OnChange = [this](Component&) { EnableSignTimeout(); };
}

void PacketPage::EnableForSplitMode() {
  spSplitTimeout->SetEnabled(rbSplitTime->Checked());
  BegSign->SetEnabled(rbSplitSignCharacters->Checked());
  EndSign->SetEnabled(rbSplitSignCharacters->Checked());
  EnableSignTimeout();
}

void PacketPage::EnableSignTimeout() { spSignTimeout->SetEnabled(BegSign->Enabled() && !BegSign->Text().empty()); }

void PacketPage::Layout(int32_t notebookClientWidth) {
  rbSplitSignCharacters->SetBounds(rbSplitSignCharacters->Left(), rbSplitSignCharacters->Top(), notebookClientWidth,
                                   rbSplitSignCharacters->Height());
  rbSplitTime->SetBounds(rbSplitTime->Left(), rbSplitTime->Top(), notebookClientWidth, rbSplitTime->Height());
  for (CheckBox* c : {chkParseFull, chkRestartAtSign})
    c->SetBounds(c->Left(), c->Top(), notebookClientWidth - c->Left(), c->Height());
}

}  // namespace vorlane::ui::options
