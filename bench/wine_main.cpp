// vorlane_bench_host.exe: W1 and W2 through vorlane.dll, the 32-bit product,
// beside the parse limit and the row floor of the same workloads, for
// running under Wine.  Every result is checked first; then the module, the
// limit and the floor take turns for 5 rounds of at least 0.3 s each, and
// the medians are printed as
//   RESULT <workload> <module|limit|floor> <packets/s> <bytes/s>
// lines that vorlane_bench puts into bench/RESULTS.md.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "baselines.h"
#include "io/host_io.h"
#include "module_run.h"
#include "client/plugin.h"
#include "workloads.h"

namespace {

constexpr int kRounds = 5;
constexpr double kMinRoundSeconds = 0.3;

template <typename PassFn>
bool Round(const vlbench::Workload& w, PassFn pass, double& packetsPerSecond) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  int64_t passes = 0, rows = 0;
  double seconds = 0;
  do {
    rows += pass();
    ++passes;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < kMinRoundSeconds);
  packetsPerSecond = static_cast<double>(passes * w.packets) / seconds;
  return rows == passes * w.rows;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main() {
  using namespace vlbench;
  try {
    SettingsFolder folder;
    vlhost::PluginModule module = vlhost::PluginModule::Load(vlhost::io::DefaultModulePath());
    uint32_t instance = 1;
    for (WorkloadId id : {WorkloadId::W1, WorkloadId::W2}) {
      const Workload& w = GetWorkload(id);
      ModuleRun run(module, w, 1, folder, instance++);
      std::unique_ptr<Baseline> limit = MakeLimit(w);
      std::unique_ptr<Baseline> floor = MakeFloor(w, BenchSource(1));
      std::string error;
      if (!run.CheckedPass(1, error) || !limit->CheckedPass(error) || !floor->CheckedPass(error)) {
        std::fprintf(stderr, "vorlane_bench_host: wrong results, nothing timed: %s\n", error.c_str());
        return 1;
      }
      std::vector<double> moduleRates, limitRates, floorRates;
      for (int r = 0; r < kRounds; ++r) {
        double m = 0, l = 0, f = 0;
        bool ok = Round(w, [&] { return run.Pass(1); }, m) && Round(w, [&] { return limit->Pass(); }, l) &&
                  Round(w, [&] { return floor->Pass(); }, f);
        if (!ok) {
          std::fprintf(stderr, "vorlane_bench_host: %s gave a wrong number of rows\n", w.name.c_str());
          return 1;
        }
        moduleRates.push_back(m);
        limitRates.push_back(l);
        floorRates.push_back(f);
      }
      double bytesPerPacket = static_cast<double>(w.data.size()) / static_cast<double>(w.packets);
      double m = Median(moduleRates), l = Median(limitRates), f = Median(floorRates);
      std::printf("RESULT %s module %.1f %.1f\n", w.name.c_str(), m, m * bytesPerPacket);
      std::printf("RESULT %s limit %.1f %.1f\n", w.name.c_str(), l, l * bytesPerPacket);
      std::printf("RESULT %s floor %.1f %.1f\n", w.name.c_str(), f, f * bytesPerPacket);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorlane_bench_host: %s\n", e.what());
    return 1;
  }
  return 0;
}
