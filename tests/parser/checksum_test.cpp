/*
 * Checks the two CRC functions against known values, then VerifyChecksum on bodies that end in
 * their own checksum and VerifyTrailerChecksum on values that follow the end sign. Both return an
 * ok flag and the found value as upper-case hex text, or "none" where no value can be read.
 */
#include "parser/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlane::parser {
namespace {

TEST(Checksum, CrcStandardCheckValues) {
  EXPECT_EQ(Crc16Modbus("123456789"), 0x4B37);
  EXPECT_EQ(Crc16CcittFalse("123456789"), 0x29B1);
  // With no input the register keeps its start value, 0xFFFF in both variants.
  EXPECT_EQ(Crc16Modbus(""), 0xFFFF);
  EXPECT_EQ(Crc16CcittFalse(""), 0xFFFF);
}

// Built from a list of numbers so that a zero byte does not end the text, as it would in a string
// made from a plain literal.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

struct Case {
  ChecksumKind kind;
  std::string body;
  bool ok;
  const char* expected;  // failed cases
  const char* found;
};

TEST(Checksum, EveryKindGoodAndBad) {
  const std::string gga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
  // The byte order differs by kind: Modbus sends the low byte first, so 84 0A is the value 0A84,
  // while CCITT sends 29 B1 for 29B1. The LRC is the two's complement of the sum of the hex pairs:
  // 01 + 03 + 01 is 05, which gives FB. For SUM8, F0 + 20 is 110, of which 10 remains.
  const Case cases[] = {
      {ChecksumKind::None, "anything", true, "", ""},
      {ChecksumKind::NMEA, gga + "*47", true, "", ""},
      {ChecksumKind::NMEA, "$" + gga + "*47\r\n", true, "", ""},  // sign kept, line end not deleted
      {ChecksumKind::NMEA, gga + "*4a", false, "47", "4A"},
      {ChecksumKind::NMEA, gga, false, "47", "none"},
      {ChecksumKind::NMEA, gga + "*4", false, "47", "none"},
      {ChecksumKind::NMEA, gga + "*ZZ", false, "47", "none"},
      {ChecksumKind::LRC, "010300000001FB", true, "", ""},
      {ChecksumKind::LRC, ":010300000001fb\r\n", true, "", ""},
      {ChecksumKind::LRC, "010300000001FC", false, "FB", "FC"},
      {ChecksumKind::LRC, "0103000G0001FB", false, "", "none"},
      {ChecksumKind::LRC, "0103000", false, "", "none"},
      {ChecksumKind::CRC16Modbus, Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}), true, "", ""},
      {ChecksumKind::CRC16Modbus, Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x84}), false, "0A84", "840A"},
      {ChecksumKind::CRC16Modbus, Bytes({0x01}), false, "", "none"},
      {ChecksumKind::CRC16CCITT, "123456789" + Bytes({0x29, 0xB1}), true, "", ""},
      {ChecksumKind::CRC16CCITT, "123456789" + Bytes({0xB1, 0x29}), false, "29B1", "B129"},
      {ChecksumKind::XOR8, Bytes({0x10, 0x22, 0x32}), true, "", ""},
      {ChecksumKind::XOR8, Bytes({0x10, 0x22, 0x33}), false, "32", "33"},
      {ChecksumKind::SUM8, Bytes({0xF0, 0x20, 0x10}), true, "", ""},  // sum wraps at 256
      {ChecksumKind::SUM8, Bytes({0xF0, 0x20, 0x11}), false, "10", "11"},
      {ChecksumKind::SUM8, "", false, "00", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ChecksumName(c.kind)) + " on '" + c.body + "'");
    ChecksumResult r = VerifyChecksum(c.kind, c.body);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) continue;
    // An empty expected text means that the row makes no claim about it, as for an LRC body that
    // is not whole hex pairs.
    if (*c.expected) {
      EXPECT_EQ(r.expected, c.expected);
    }
    EXPECT_EQ(r.found, c.found);
  }
}

// The value after the end sign: the trailer's first bytes, the rest of it
// unchecked; too short a trailer carries none.
TEST(Checksum, InTheTrailer) {
  struct TrailerCase {
    ChecksumKind kind;
    std::string body, end, trailer;
    bool ok;
    const char* found;
  };
  // XOR8, SUM8 and the CRCs cover the end sign too: "A=1" alone gives 4D, with the 03 after it 4E.
  // The CRC rows split "123456789" so that the "9" is the end sign and the known check values
  // apply again. NMEA leaves out both the "$" and the "*".
  const TrailerCase cases[] = {
      {ChecksumKind::XOR8, "A=1", "\x03", "\x4E", true, ""},
      {ChecksumKind::XOR8, "A=1", "\x03", "\x4E\r", true, ""},  // a CR after the BCC
      {ChecksumKind::XOR8, "A=1", "", "\x4D", true, ""},          // no end sign to cover
      {ChecksumKind::XOR8, "A=1", "\x03", "", false, "none"},
      {ChecksumKind::SUM8, Bytes({0xF0, 0x20}), "\x03", Bytes({0x13}), true, ""},
      {ChecksumKind::CRC16Modbus, "12345678", "9", Bytes({0x37, 0x4B}), true, ""},
      {ChecksumKind::CRC16Modbus, "12345678", "9", Bytes({0x37}), false, "none"},
      {ChecksumKind::CRC16CCITT, "12345678", "9", Bytes({0x29, 0xB1}), true, ""},
      {ChecksumKind::CRC16CCITT, "12345678", "9", Bytes({0xB1, 0x29}), false, "B129"},
      {ChecksumKind::NMEA, "$GPX,1", "*", "52", true, ""},  // the end sign is not covered
      {ChecksumKind::NMEA, "GPX,1", "*", "5z", false, "none"},
      {ChecksumKind::LRC, ":010300000001", "\r\n", "fb", true, ""},
      {ChecksumKind::LRC, "01030000000", "\x03", "FB", false, "none"},  // no whole hex pairs
  };
  for (const TrailerCase& c : cases) {
    SCOPED_TRACE(std::string(ChecksumName(c.kind)) + " on '" + c.body + "'");
    ChecksumResult r = VerifyTrailerChecksum(c.kind, c.body, c.end, c.trailer);
    EXPECT_EQ(r.ok, c.ok);
    // Set for failures as well, even when the trailer was too short to hold a value.
    EXPECT_TRUE(r.inTrailer);
    EXPECT_EQ(r.found, c.found);
  }
}

}  // namespace
}  // namespace vorlane::parser
