/*
 * Generates sample device records from a seed, each pairing the bytes sent on the line with the
 * values a host should print for them. Every generator draws from its own Random, so the same
 * arguments give the same records. The order of the draws is part of that: adding or moving one
 * changes the values that follow.
 */
#include "records.h"

#include <cstdio>
#include <cstdlib>

#include "client/values.h"

namespace vlsim {

namespace {

// The text the host prints for a number the module read from text.
std::string AsHostPrintsFloat(const std::string& text) { return vlhost::FormatDouble(std::strtod(text.c_str(), nullptr)); }

// Rounds to a fixed number of decimals, so 12.5 with 2 gives "12.50".
std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

// The state moves by a fixed step and the output is a scrambled copy of it. Unsigned overflow
// wraps, so the sequence is the same on each platform.
uint64_t Random::Next() {
  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int64_t Random::Between(int64_t lo, int64_t hi) {
  if (hi <= lo) return lo;
  // Both ends are included: for 1 to 9 the remainder is 0 to 8, then 1 is added.
  return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
}

// The top 53 bits, scaled by 2^-53, give a value from 0 to just under 1, so p = 1 is always true.
// With p = 0 no number is drawn.
bool Random::Chance(double p) { return p > 0 && static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }

std::vector<Record> WeatherRecords(std::size_t count, uint64_t seed) {
  Random rnd(seed);
  std::vector<Record> out;
  // A station reporting once a minute from 17 May 2024, 10:15.
  int minuteOfDay = 10 * 60 + 15;
  int day = 17;
  for (std::size_t i = 0; i < count; ++i) {
    std::string t = Fixed(rnd.Between(-2500, 3800) / 100.0, 2);
    std::string h = Fixed(rnd.Between(150, 1000) / 10.0, 1);
    std::string p = Fixed(rnd.Between(96000, 104000) / 100.0, 2);
    std::string w = Fixed(rnd.Between(0, 250) / 10.0, 1);
    int d = static_cast<int>(rnd.Between(0, 359));
    bool rain = rnd.Chance(0.3);
    char ts[64], iso[64];
    std::snprintf(ts, sizeof ts, "%02d.05.2024 %02d:%02d:00", day, minuteOfDay / 60, minuteOfDay % 60);
    std::snprintf(iso, sizeof iso, "2024-05-%02dT%02d:%02d:00", day, minuteOfDay / 60, minuteOfDay % 60);
    // The clock starts at minute 615, so after 825 records it reaches 1440 and the next one is
    // stamped 00:00 on the 18th.
    if (++minuteOfDay == 24 * 60) {
      minuteOfDay = 0;
      ++day;  // at most a few hundred records: May has days to spare
    }
    Record r;
    r.bytes = "T=" + t + ";H=" + h + ";P=" + p + ";W=" + w + ";D=" + std::to_string(d) + ";R=" + (rain ? "Yes" : "No") +
              ";TS=" + ts + "\r";
    // Expected numbers are parsed from the rounded text that was sent, not from the random draw,
    // so they match what the host can read.
    r.values = {{"TEMP", AsHostPrintsFloat(t)}, {"HUM", AsHostPrintsFloat(h)},       {"PRESS", AsHostPrintsFloat(p)},
                {"WIND", AsHostPrintsFloat(w)}, {"WDIR", std::to_string(d)},         {"RAIN", rain ? "true" : "false"},
                {"TIME", iso}};
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Record> ScaleRecords(std::size_t count, uint64_t seed, bool withUnstable) {
  Random rnd(seed);
  std::vector<Record> out;
  for (std::size_t i = 0; i < count; ++i) {
    bool stable = !withUnstable || !rnd.Chance(0.25);
    bool net = rnd.Chance(0.4);
    int64_t hundredths = rnd.Between(net ? -500 : 0, 9999999);
    char weight[16];
    // The sign is written apart from the zero-padded size: -123 hundredths gives "-000001.23", and
    // zero gets a plus.
    std::snprintf(weight, sizeof weight, "%c%09.2f", hundredths < 0 ? '-' : '+', std::llabs(hundredths) / 100.0);
    Record r;
    std::string status = stable ? "ST" : "US", mode = net ? "NT" : "GS";
    r.bytes = "\x02" + status + "," + mode + "," + weight + "kg\x03";
    if (stable)
      r.values = {{"STATUS", status}, {"MODE", mode}, {"WEIGHT", AsHostPrintsFloat(weight)}, {"UNIT", "kg"}};
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Record> BurstRecords(std::size_t count, uint64_t seed) {
  Random rnd(seed);
  std::vector<Record> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string sensor = "VIB" + std::to_string(rnd.Between(1, 9));
    std::string samples, check;
    // Byte 0 is left out: a NUL inside a text is where many readers stop.
    for (int k = 0; k < 8; ++k) samples.push_back(static_cast<char>(rnd.Between(1, 255)));
    unsigned sum = 0;
    // Kept to 16 bits: "VIB" gives 86, 2739, then 84975, which wraps to 19439. The cast keeps
    // bytes above 127 from counting as negative.
    for (char c : sensor + samples) sum = (sum * 31 + static_cast<unsigned char>(c)) & 0xFFFF;
    // Setting the lowest bit keeps both check bytes from being NUL: a sum of 0x1234 is sent as
    // 0x13 0x35.
    check.push_back(static_cast<char>((sum >> 8) | 1));
    check.push_back(static_cast<char>((sum & 0xFF) | 1));
    Record r;
    r.bytes = sensor + samples + check;
    r.values = {{"SENSOR", sensor}, {"SAMPLES", vlhost::HexBytes(samples)}, {"CHECK", vlhost::HexBytes(check)}};
    out.push_back(std::move(r));
  }
  return out;
}

std::string GarbageFor(const std::string& device) {
  // Weather records start with "T=", scale records with STX: garbage never
  // holds them.  Line ends in garbage only end nothing, since the module
  // waits for a start sign between records.
  using namespace std::string_literals;
  if (device == "weather") return "xyz#@!?~*0123456789abc\r\n\x7F\xFF\x01"s;
  if (device == "scale") return "ST,GS+-0123456789kg\r\n\x7F\xFF\x01\x03"s;
  return {};
}

}  // namespace vlsim
