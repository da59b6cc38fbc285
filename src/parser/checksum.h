// Packet checksums: the check a packet's own last characters carry.
//
//   ChecksumResult r = VerifyChecksum(ChecksumKind::NMEA, "GPGGA,1*7B");
//   if (!r.ok) log(r.expected, r.found);     // hex texts, "4B" and "7B"
//
// What each kind covers (the packet body: the bytes between the signs, after
// deletion and translation; trailing CR and LF are ignored by the two text
// kinds so an undeleted line end does not fail them):
//   NMEA        "*hh" at the end: XOR of the bytes before "*" (a leading
//               "$" or "!" is skipped when the body still has it), two hex
//               digits in either case.
//   LRC         Modbus ASCII: the body is hex digit pairs (a leading ":" is
//               skipped); the last pair is the two's complement of the sum
//               of the others.
//   CRC16Modbus the last two bytes, low byte first, CRC-16/MODBUS of the rest.
//   CRC16CCITT  the last two bytes, high byte first, CRC-16/CCITT-FALSE.
//   XOR8, SUM8  the last byte: XOR, or sum modulo 256, of the rest.
//
// In the trailer (the fixed bytes after the end sign) the value is the
// trailer's first one, two or two hex characters, and it covers the bytes
// as they arrived (before deletion and translation):
//   NMEA        two hex digits: XOR of the body (after "$", before the end
//               sign, e.g. "*").
//   LRC         two hex digits: Modbus ASCII's LRC of the body's hex pairs.
//   CRC16Modbus two bytes, low first, CRC of the body and the end sign.
//   CRC16CCITT  two bytes, high first, of the body and the end sign.
//   XOR8, SUM8  one byte, of the body and the end sign: the BCC of an
//               STX ... ETX frame is the XOR of the bytes after STX through ETX.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/cfg_options.h"

namespace vorlane::parser {

// The configuration's enumeration: its stored names are
// config::PacketChecksumNames().
using ChecksumKind = config::PacketChecksum;
using ChecksumPlace = config::ChecksumPlace;
inline constexpr int kMaxTrailerBytes = 4;
std::string_view ChecksumName(ChecksumKind kind);

uint16_t Crc16Modbus(std::string_view bytes);  // poly 0x8005 reflected, init 0xFFFF
uint16_t Crc16CcittFalse(std::string_view bytes);  // poly 0x1021, init 0xFFFF

struct ChecksumResult {
  bool ok = true;
  // Failed checks: the value computed and the value the packet carries, as
  // upper-case hex ("4B37"); `found` is "none" when the packet is too short
  // to carry one or its digits are no hex.
  std::string expected, found;
  bool inTrailer = false;  // the value was looked for after the end sign
};

ChecksumResult VerifyChecksum(ChecksumKind kind, std::string_view body);
// The bytes a kind's value takes in the trailer: 1, or 2 (two bytes or two
// hex digits); 0 for None.
std::size_t TrailerValueBytes(ChecksumKind kind);
// The check of a value in the trailer; `body` and `endSign` as received.
//   VerifyTrailerChecksum(ChecksumKind::XOR8, "A=1", "\x03", "\x4E").ok  // true
ChecksumResult VerifyTrailerChecksum(ChecksumKind kind, std::string_view body, std::string_view endSign,
                                     std::string_view trailer);

}  // namespace vorlane::parser
