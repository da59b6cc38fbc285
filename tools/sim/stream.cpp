/*
 * Turns records into a list of timed writes. Both planners put an optional garbage burst in front
 * of a record and hand the result to one cutting routine, with a single generator behind all
 * choices. The order of draws thus shapes the plan: without an interval, all bursts are drawn
 * before any cut.
 */
#include "stream.h"

#include <algorithm>

#include "records.h"

namespace vlsim {

namespace {

// Every with 5 cuts 12 bytes into 5, 5 and 2. Each n is at least 1, so the loop ends; an empty
// unit adds no write, and its delay is dropped.
void Cut(const std::string& unit, const StreamOptions& o, Random& rnd, uint32_t firstDelay, std::vector<Write>& out) {
  std::size_t pos = 0;
  bool first = true;
  while (pos < unit.size()) {
    std::size_t n = unit.size() - pos;
    switch (o.split) {
      case StreamOptions::Split::None: break;
      case StreamOptions::Split::Bytes: n = 1; break;
      case StreamOptions::Split::Every: n = o.every ? o.every : n; break;
      case StreamOptions::Split::Random:
        n = static_cast<std::size_t>(rnd.Between(1, static_cast<int64_t>(2 * (o.randomMean ? o.randomMean : 1))));
        break;
    }
    n = std::min(n, unit.size() - pos);
    out.push_back({first ? firstDelay : o.gapMs, unit.substr(pos, n)});
    first = false;
    pos += n;
  }
}

std::string Burst(const StreamOptions& o, Random& rnd) {
  std::string out;
  if (o.garbageBytes.empty() || !rnd.Chance(o.garbage)) return out;
  auto len = static_cast<std::size_t>(rnd.Between(1, static_cast<int64_t>(std::max<std::size_t>(o.garbageMax, 1))));
  for (std::size_t i = 0; i < len; ++i)
    out.push_back(o.garbageBytes[static_cast<std::size_t>(rnd.Between(0, static_cast<int64_t>(o.garbageBytes.size()) - 1))]);
  return out;
}

}  // namespace

std::vector<Write> PlanStream(const std::vector<std::string>& records, const StreamOptions& o) {
  Random rnd(o.seed);
  std::vector<Write> out;
  if (o.intervalMs == 0) {
    std::string all;
    for (const std::string& r : records) all += Burst(o, rnd) + r;
    Cut(all, o, rnd, 0, out);
    return out;
  }
  for (std::size_t i = 0; i < records.size(); ++i) Cut(Burst(o, rnd) + records[i], o, rnd, i ? o.intervalMs : 0, out);
  return out;
}

std::vector<Write> PlanRecord(const std::string& record, const StreamOptions& o, uint64_t index) {
  // Each index gets its own generator, so an answer does not depend on those before it: seed 1 and
  // index 2 start from 15839.
  Random rnd(o.seed + index * 7919);
  std::vector<Write> out;
  Cut(Burst(o, rnd) + record, o, rnd, 0, out);
  return out;
}

}  // namespace vlsim
