// Devices the simulator imitates, and what the host must print for them:
// every record comes with the values its row must carry, in the text the
// host's CSV output gives them.  The example configurations in examples/
// parse exactly these formats.
//
//   std::vector<Record> r = WeatherRecords(10, /*seed=*/7);
//   r[0].bytes   == "T=21.53;H=40.1;P=1013.25;W=3.4;D=270;R=No;TS=17.05.2024 10:15:00\r"
//   r[0].values  == {{"TEMP", "21.53"}, {"HUM", "40.1"}, ...}
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vlsim {

struct Record {
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> values;  // column, expected text
};

// examples/weather-station: "T=...;H=...;...;TS=DD.MM.YYYY HH:NN:SS" + CR.
std::vector<Record> WeatherRecords(std::size_t count, uint64_t seed);
// examples/scale: STX "ST,GS,+000123.45kg" ETX; unstable readings ("US")
// are dropped by the example's filter, so with withUnstable some records
// carry no values and must give no row.
std::vector<Record> ScaleRecords(std::size_t count, uint64_t seed, bool withUnstable = false);
// examples/vibration-sensor: 14-byte binary bursts without any framing,
// "VIB" + digit + 8 sample bytes + 2 check bytes; the pause ends a packet.
std::vector<Record> BurstRecords(std::size_t count, uint64_t seed);

// Bytes that can go between records of a device without starting or
// ending one of its records.
std::string GarbageFor(const std::string& device);

// A small, fixed pseudo-random source, so that a seed gives the same
// records on every platform and compiler.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next();
  // Uniform in [lo, hi].
  int64_t Between(int64_t lo, int64_t hi);
  bool Chance(double p);

 private:
  uint64_t state_;
};

}  // namespace vlsim
