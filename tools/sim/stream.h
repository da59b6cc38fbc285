// How a device puts its records on the line: the pause between records,
// where the bytes are split into separate writes (and the pause between the
// pieces), and garbage bursts between records.  The plan is a pure function
// of its inputs, so a failing run can be repeated with its seed.
//
//   StreamOptions o;
//   o.split = StreamOptions::Split::Random;
//   o.garbage = 0.2;                        // a burst before one record in five
//   o.garbageBytes = GarbageFor("weather");
//   std::vector<Write> plan = PlanStream(records, o);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlsim {

struct Write {
  uint32_t delayMs = 0;  // pause before this write
  std::string bytes;
};

struct StreamOptions {
  uint32_t intervalMs = 0;  // pause before every record but the first
  enum class Split { None, Random, Bytes, Every } split = Split::None;
  std::size_t every = 0;       // piece size for Split::Every
  std::size_t randomMean = 6;  // mean piece size for Split::Random
  uint32_t gapMs = 0;          // pause between the pieces of one record
  double garbage = 0;          // chance of a burst before a record
  std::string garbageBytes;    // what bursts are made of
  std::size_t garbageMax = 12; // longest burst
  uint64_t seed = 1;
};

// Without a pause between records the whole stream is one run of bytes,
// and split points fall anywhere, also across records.
std::vector<Write> PlanStream(const std::vector<std::string>& records, const StreamOptions& o);
// One record as the same options split it (answers to poll requests).
std::vector<Write> PlanRecord(const std::string& record, const StreamOptions& o, uint64_t index);

}  // namespace vlsim
