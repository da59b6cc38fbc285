/*
 * Computes packet checksums and compares them with the value a packet carries. VerifyChecksum
 * takes that value from the end of the body itself, while VerifyTrailerChecksum takes it from
 * separate trailer bytes. Both compute the expected value for the chosen kind and pass it to
 * Compare, which builds the result. The CRC tables are constants and the functions keep no state
 * between calls.
 */
#include "parser/checksum.h"

#include <array>
#include <vector>

namespace vorlane::parser {

namespace {

// One table per CRC, built at compile time from its polynomial.
constexpr std::array<uint16_t, 256> ReflectedTable(uint16_t poly) {
  // Each entry is the effect of one byte sent through the register lowest bit first. With 0xA001,
  // entry 1 becomes 0xA001 after the first step and 0xC0C1 after the eighth.
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ poly) : static_cast<uint16_t>(c >> 1);
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint16_t, 256> ForwardTable(uint16_t poly) {
  // The mirror image, highest bit first: entry 1 starts as 0x0100, reaches 0x8000 after seven
  // shifts, and the eighth pushes that bit out and leaves the polynomial, 0x1021.
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b)
      c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ poly) : static_cast<uint16_t>(c << 1);
    t[i] = c;
  }
  return t;
}

constexpr auto kModbusTable = ReflectedTable(0xA001);  // 0x8005 bit-reversed
constexpr auto kCcittTable = ForwardTable(0x1021);

// Fills from the right with leading zeros, so 10 with two digits is "0A". Digits beyond the
// requested width are dropped.
std::string Hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) s[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Either character being no hex digit makes the whole byte -1, which Compare treats as no value
// found.
int HexByte(char hi, char lo) {
  int h = HexDigit(hi), l = HexDigit(lo);
  return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

std::string_view TrimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The found value is signed so that -1 can mean "none" without clashing with a real value of 0 to
// 0xFFFF. The texts are filled in only on failure.
ChecksumResult Compare(unsigned expected, int found, int digits) {
  ChecksumResult r;
  r.ok = found >= 0 && static_cast<unsigned>(found) == expected;
  if (!r.ok) {
    r.expected = Hex(expected, digits);
    r.found = found < 0 ? "none" : Hex(static_cast<unsigned>(found), digits);
  }
  return r;
}

ChecksumResult Missing(unsigned expected, int digits) { return Compare(expected, -1, digits); }

// XORs the characters between an optional leading "$" or "!" and the last "*". For "$AB*03", 0x41
// XOR 0x42 is 0x03, which matches.
ChecksumResult Nmea(std::string_view body) {
  body = TrimLineEnd(body);
  if (!body.empty() && (body.front() == '$' || body.front() == '!')) body.remove_prefix(1);
  std::size_t star = body.rfind('*');
  std::string_view data = star == std::string_view::npos ? body : body.substr(0, star);
  unsigned x = 0;
  for (char c : data) x ^= static_cast<unsigned char>(c);
  // Exactly two characters must follow the star; otherwise the value counts as missing, but the
  // computed one is still reported.
  if (star == std::string_view::npos || body.size() - star != 3) return Missing(x, 2);
  return Compare(x, HexByte(body[star + 1], body[star + 2]), 2);
}

// Adds the bytes written as hex pairs, except the last pair, which is the check value. For
// ":010203FA" the sum is 6, and 0x100 - 6 is 0xFA.
ChecksumResult Lrc(std::string_view body) {
  body = TrimLineEnd(body);
  if (!body.empty() && body.front() == ':') body.remove_prefix(1);
  unsigned sum = 0;
  bool pairs = body.size() >= 2 && body.size() % 2 == 0;
  for (std::size_t i = 0; pairs && i + 2 < body.size(); i += 2) {
    int b = HexByte(body[i], body[i + 1]);
    if (b < 0) pairs = false;
    sum += static_cast<unsigned>(b);
  }
  // The outer mask matters when the sum's low byte is 0: 0x100 then becomes 0.
  unsigned lrc = (0x100 - (sum & 0xFF)) & 0xFF;
  if (!pairs) return Missing(lrc, 2);
  return Compare(lrc, HexByte(body[body.size() - 2], body[body.size() - 1]), 2);
}

unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Takes the register so far and returns it updated, so running the body and then the end sign
// gives the same CRC as running both joined together.
uint16_t ModbusStep(uint16_t crc, std::string_view bytes) {
  for (char c : bytes)
    crc = static_cast<uint16_t>((crc >> 8) ^ kModbusTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF]);
  return crc;
}

uint16_t CcittStep(uint16_t crc, std::string_view bytes) {
  for (char c : bytes)
    crc = static_cast<uint16_t>((crc << 8) ^ kCcittTable[((crc >> 8) ^ static_cast<unsigned char>(c)) & 0xFF]);
  return crc;
}

// The trailer's value as hex text in its first two characters.
int TrailerHex(std::string_view trailer) { return trailer.size() < 2 ? -1 : HexByte(trailer[0], trailer[1]); }

// The whole body after the leading character is XORed, with no search for "*", and the end sign
// takes no part.
ChecksumResult NmeaTrailer(std::string_view body, std::string_view trailer) {
  if (!body.empty() && (body.front() == '$' || body.front() == '!')) body.remove_prefix(1);
  unsigned x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  return Compare(x, TrailerHex(trailer), 2);
}

// Every pair is data here, since the check value is in the trailer: body ":010203" goes with
// trailer "FA". An odd length or a character that is no hex digit gives a missing value.
ChecksumResult LrcTrailer(std::string_view body, std::string_view trailer) {
  if (!body.empty() && body.front() == ':') body.remove_prefix(1);
  unsigned sum = 0;
  bool pairs = body.size() % 2 == 0;
  for (std::size_t i = 0; pairs && i + 1 < body.size(); i += 2) {
    int b = HexByte(body[i], body[i + 1]);
    pairs = b >= 0;
    sum += static_cast<unsigned>(b);
  }
  unsigned lrc = (0x100 - (sum & 0xFF)) & 0xFF;
  return pairs ? Compare(lrc, TrailerHex(trailer), 2) : Missing(lrc, 2);
}

ChecksumResult TrailerCheck(ChecksumKind kind, std::string_view body, std::string_view endSign,
                            std::string_view trailer) {
  const std::size_t n = trailer.size();
  switch (kind) {
    case ChecksumKind::None: return {};
    case ChecksumKind::NMEA: return NmeaTrailer(body, trailer);
    case ChecksumKind::LRC: return LrcTrailer(body, trailer);
    case ChecksumKind::CRC16Modbus: {
      // The end sign lies between the body and the trailer and is covered by the CRC, so it is fed
      // in after the body.
      uint16_t crc = ModbusStep(ModbusStep(0xFFFF, body), endSign);
      // Low byte first: trailer bytes 34 12 in hex are read as 0x1234. Bytes after the second are
      // ignored.
      return Compare(crc, n < 2 ? -1 : static_cast<int>(At(trailer, 0) | (At(trailer, 1) << 8)), 4);
    }
    case ChecksumKind::CRC16CCITT: {
      uint16_t crc = CcittStep(CcittStep(0xFFFF, body), endSign);
      // High byte first, the opposite of the Modbus order: 12 34 is 0x1234.
      return Compare(crc, n < 2 ? -1 : static_cast<int>((At(trailer, 0) << 8) | At(trailer, 1)), 4);
    }
    case ChecksumKind::XOR8:
    case ChecksumKind::SUM8: {
      unsigned v = 0;
      for (std::string_view part : {body, endSign})
        for (char c : part) {
          const auto b = static_cast<unsigned char>(c);
          v = kind == ChecksumKind::XOR8 ? v ^ b : v + b;
        }
      // The sum is reduced to a byte only here: 0xF0 + 0x20 is 0x110 and compares as 0x10.
      return Compare(v & 0xFF, n < 1 ? -1 : static_cast<int>(At(trailer, 0)), 2);
    }
  }
  return {};
}

}  // namespace

// The kind's number is the index into the name list, so the enumeration and the list must keep the
// same order. A number past the end gives an empty name.
std::string_view ChecksumName(ChecksumKind kind) {
  const std::vector<std::string>& names = config::PacketChecksumNames();
  auto i = static_cast<std::size_t>(kind);
  return i < names.size() ? std::string_view(names[i]) : std::string_view();
}

uint16_t Crc16Modbus(std::string_view bytes) { return ModbusStep(0xFFFF, bytes); }

uint16_t Crc16CcittFalse(std::string_view bytes) { return CcittStep(0xFFFF, bytes); }

ChecksumResult VerifyChecksum(ChecksumKind kind, std::string_view body) {
  const std::size_t n = body.size();
  switch (kind) {
    case ChecksumKind::None: return {};
    case ChecksumKind::NMEA: return Nmea(body);
    case ChecksumKind::LRC: return Lrc(body);
    case ChecksumKind::CRC16Modbus: {
      // A body too short to hold a check value is reported as missing one, with the CRC of the
      // bytes present as the expected value.
      if (n < 2) return Missing(Crc16Modbus(body), 4);
      unsigned found = At(body, n - 2) | (At(body, n - 1) << 8);
      return Compare(Crc16Modbus(body.substr(0, n - 2)), static_cast<int>(found), 4);
    }
    case ChecksumKind::CRC16CCITT: {
      if (n < 2) return Missing(Crc16CcittFalse(body), 4);
      unsigned found = (At(body, n - 2) << 8) | At(body, n - 1);
      return Compare(Crc16CcittFalse(body.substr(0, n - 2)), static_cast<int>(found), 4);
    }
    case ChecksumKind::XOR8:
    case ChecksumKind::SUM8: {
      unsigned v = 0;
      // Written as i + 1 < n because n - 1 would wrap round for an empty body. The last byte is
      // left out, as it is the check value.
      for (std::size_t i = 0; i + 1 < n; ++i) v = kind == ChecksumKind::XOR8 ? v ^ At(body, i) : v + At(body, i);
      v &= 0xFF;
      if (n < 1) return Missing(v, 2);
      return Compare(v, At(body, n - 1), 2);
    }
  }
  return {};
}

std::size_t TrailerValueBytes(ChecksumKind kind) {
  switch (kind) {
    case ChecksumKind::None: return 0;
    case ChecksumKind::XOR8:
    case ChecksumKind::SUM8: return 1;
    // Two covers both notations: two hex digits for NMEA and LRC, two raw bytes for the CRCs.
    default: return 2;
  }
}

ChecksumResult VerifyTrailerChecksum(ChecksumKind kind, std::string_view body, std::string_view endSign,
                                     std::string_view trailer) {
  ChecksumResult r = TrailerCheck(kind, body, endSign, trailer);
  // Set whatever the outcome, even for kind None, so the caller can tell which of the two checks
  // produced the result.
  r.inTrailer = true;
  return r;
}

}  // namespace vorlane::parser
