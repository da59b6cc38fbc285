// vorlane_bench: the packet path through the exports of libvorlane.so, with
// the parse limit and the row floor of every workload in the same run, and
// W1 on 1, 2, 4 and 8 host threads.  Every result is checked before it is
// timed (rows, sampled values, no error in the module's log) and every
// timed pass is checked for its row count.
//
//   vorlane_bench [--results=bench/RESULTS.md] [--wine=wine.txt] [--notes=bench/limits.md]
//                 [--host=host.txt] [--wine-x87=bench/wine_x87.txt] [benchmark flags]
//   vorlane_bench --profile=W1[:module|:floor|:limit[:passes]]   (for perf, callgrind)
//   vorlane_bench --write-workloads=DIR   (DIR/W1.ini, DIR/W1.cap, ... for vorlane-host)
//
// Without flags of its own it runs 5 repetitions, randomly interleaved so a
// noisy neighbour hits all benchmarks alike, and prints the medians.
// --profile checks one workload and then runs untimed passes of it (one
// unless told), so a profiler sees little but the packet path.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "alloc_count.h"
#include "baselines.h"
#include "io/host_io.h"
#include "module_run.h"
#include "client/plugin.h"
#include "client/sdk_lists.h"
#include "report.h"
#include "workloads.h"

namespace vlbench {
namespace {

// Threads use data sources 1 to this number, and threadFloors must have as many slots.
constexpr int kMaxThreads = 8;
constexpr int kRepetitions = 5;

// Members are destroyed in reverse order, which matters here: the runs refer to the module and go
// before it, and the folder with the settings files goes last.
struct Bench {
  std::unique_ptr<SettingsFolder> folder;
  std::unique_ptr<vlhost::PluginModule> module;
  std::unique_ptr<ModuleRun> runs[5];
  std::unique_ptr<Baseline> limits[5], floors[5];
  std::unique_ptr<Baseline> threadFloors[8];  // W1, one per thread
};
// The registered functions receive only the state and a workload id, so they reach the prepared
// objects through this pointer. It must stay set until the benchmarks have run.
Bench* g_bench = nullptr;

// The result indexes arrays of five, so the workload ids have to stay within 0 to 4.
int Index(WorkloadId id) { return static_cast<int>(id); }

// passes counts the passes of one thread, while rows and allocations are sums over all threads.
// Three passes on 8 threads must therefore give 24 * w.rows rows; any other number marks the
// benchmark as failed and sets no rates.
void Finish(benchmark::State& state, const Workload& w, int64_t passes, int64_t rows, uint64_t allocations,
            int threads) {
  int64_t packets = passes * w.packets * threads;
  if (rows != passes * w.rows * threads) {
    state.SkipWithError((w.name + ": " + std::to_string(rows) + " rows, expected " +
                         std::to_string(passes * w.rows * threads)).c_str());
    return;
  }
  state.SetItemsProcessed(packets);
  state.SetBytesProcessed(passes * threads * static_cast<int64_t>(w.data.size()));
  if (AllocationsCounted())
    state.counters["allocs/packet"] = static_cast<double>(allocations) / static_cast<double>(packets);
}

template <typename PassFn>
void Run(benchmark::State& state, const Workload& w, PassFn pass) {
  int64_t rows = 0, passes = 0;
  uint64_t before = ThreadAllocations();
  for (auto _ : state) {
    rows += pass();
    ++passes;
  }
  Finish(state, w, passes, rows, ThreadAllocations() - before, 1);
}

void ModuleBench(benchmark::State& state, WorkloadId id) {
  Run(state, GetWorkload(id), [&] { return g_bench->runs[Index(id)]->Pass(1); });
}
void LimitBench(benchmark::State& state, WorkloadId id) {
  Run(state, GetWorkload(id), [&] { return g_bench->limits[Index(id)]->Pass(); });
}
void FloorBench(benchmark::State& state, WorkloadId id) {
  Run(state, GetWorkload(id), [&] { return g_bench->floors[Index(id)]->Pass(); });
}

// Host threads that live across the iterations, as a host's do: each round
// every member runs the work once, with its index, and Run returns when all
// have finished.
class Team {
 public:
  // threads_ is the last member, so the mutex, the condition variables and the counters exist
  // before the first thread runs Serve.
  explicit Team(int size) : size_(size) {
    for (int t = 0; t < size; ++t) threads_.emplace_back([this, t] { Serve(t); });
  }
  ~Team() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      // Waiting members test only for a changed round, so the round has to move for them to wake
      // and see stop_.
      ++round_;
    }
    start_.notify_all();
    for (std::thread& th : threads_) th.join();
  }
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  // Only a pointer to the work is kept, which is enough because Run doesn't return before the last
  // member is done. The calls must come one after another, since a second caller would reset done_
  // in the middle of a round.
  void Run(const std::function<void(int)>& work) {
    std::unique_lock<std::mutex> lock(mutex_);
    work_ = &work;
    done_ = 0;
    ++round_;
    start_.notify_all();
    // The wait releases the mutex, and only then can the members woken above go on.
    finished_.wait(lock, [&] { return done_ == size_; });
    work_ = nullptr;
  }

 private:
  void Serve(int t) {
    // Starts equal to the initial round_. A thread that first gets the lock after Run has moved
    // round_ to 1 still sees a difference and takes part.
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // Comparing round numbers makes each member run a round once and go back to sleep after a
      // spurious wakeup. No round can be missed, because the next one starts only when all have
      // reported.
      start_.wait(lock, [&] { return round_ != seen; });
      seen = round_;
      if (stop_) return;
      const std::function<void(int)>* work = work_;
      // The work runs without the lock, otherwise the members would take turns instead of running
      // at once.
      lock.unlock();
      (*work)(t);
      lock.lock();
      if (++done_ == size_) finished_.notify_one();
    }
  }

  const int size_;
  std::mutex mutex_;
  std::condition_variable start_, finished_;
  const std::function<void(int)>* work_ = nullptr;
  uint64_t round_ = 0;
  int done_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// W1 from `threads` host threads at once, each on its own data source; one
// iteration ends when the last thread has fed its whole capture.  The row
// floor on as many threads, each with rows of its own, shows what the
// machine itself gives for such work.
template <typename PassOnThread>
void Threads(benchmark::State& state, PassOnThread passOn) {
  const Workload& w = GetWorkload(WorkloadId::W1);
  const int threads = static_cast<int>(state.range(0));
  // The threads are created before the timed loop, so their start is not part of the measurement.
  Team team(threads);
  std::atomic<int64_t> rows{0};
  std::atomic<uint64_t> allocations{0};
  const std::function<void(int)> work = [&](int t) {
    // The allocation counter is thread-local, so the difference has to be taken on the thread that
    // does the work.
    uint64_t before = ThreadAllocations();
    rows += passOn(t);
    allocations += ThreadAllocations() - before;
  };
  int64_t passes = 0;
  for (auto _ : state) {
    team.Run(work);
    ++passes;
  }
  Finish(state, w, passes, rows, allocations, threads);
}

void ThreadsBench(benchmark::State& state) {
  ModuleRun& run = *g_bench->runs[Index(WorkloadId::W1)];
  Threads(state, [&](int t) { return run.Pass(static_cast<uint32_t>(t + 1)); });
}

void FloorThreadsBench(benchmark::State& state) {
  // Each thread uses its own baseline, since a pass changes its format, its rows and their list.
  Threads(state, [&](int t) { return g_bench->threadFloors[t]->Pass(); });
}

// The host's read of one row of state.range(0) items, every one of them a
// column shown (a configuration of 100,000 items): it must stay linear in
// the items, or the host's first row outlasts the module's sign timeout.
void HostRowBench(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back("I" + std::to_string(i));
  RowFloor floor(BenchSource(1), names);
  floor.Begin(LocalOleNow());
  floor.Standard("", "x", "\r");
  for (std::size_t i = 0; i < n; ++i) floor.Double(static_cast<int>(i), static_cast<double>(i));
  floor.EndRow();
  for (auto _ : state) {
    vlhost::RowSet rows;
    rows.KeepOnly(names);
    vlhost::ReadRows(floor.list(), rows);
    if (rows.size() != 1) state.SkipWithError("the row was not read");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.SetComplexityN(state.range(0));
}

// The error is taken by reference, so a call such as Check(b->CheckedPass(error), error) prints
// the message the checked pass wrote, whichever argument is evaluated first.
void Check(bool ok, const std::string& error) {
  if (ok) return;
  std::cerr << "vorlane_bench: wrong results, nothing timed: " << error << "\n";
  std::exit(1);
}

// Collects the medians while the console shows everything.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Looks at every run, not just the medians, so one failed repetition is enough to fail the
      // program.
      if (r.error_occurred) failed = true;
      // The library makes aggregates only from two repetitions on; with one, nothing is collected.
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
      Rate rate;
      auto counter = [&](const char* name) {
        auto it = r.counters.find(name);
        // A rate of -1 marks a counter that was not set, such as allocs/packet where allocations
        // are not counted.
        return it == r.counters.end() ? -1.0 : static_cast<double>(it->second);
      };
      rate.packetsPerSecond = counter("items_per_second");
      rate.bytesPerSecond = counter("bytes_per_second");
      rate.allocsPerPacket = counter("allocs/packet");
      // The key is the registered name plus the argument if there is one: "W1/module",
      // "W1/threads/8".
      medians[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] = rate;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Rate> medians;
  bool failed = false;
};

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests for a prefix without searching the rest of the line.
    if (line.rfind("model name", 0) != 0) continue;
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return {};
}

std::string UtcNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// One checked pass of a workload, then `passes` plain ones (1 unless given
// as a third part, W1:module:20): what a profiler looks at.
int Profile(std::string_view what) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t colon = what.find(':', start);
    // Without a further colon the length is npos, which takes the rest of the text. "W1:module:20"
    // gives three parts, and text without a colon gives one, so parts[0] exists in every case.
    parts.push_back(what.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  std::string_view name = parts[0];
  std::string_view kind = parts.size() > 1 ? parts[1] : "module";
  // atoi needs a terminated string, which a view into the middle of an argument is not, hence the
  // copy. Text that is no number gives 0 and is refused below.
  int passes = parts.size() > 2 ? std::atoi(std::string(parts[2]).c_str()) : 1;
  if (passes < 1 || (kind != "module" && kind != "floor" && kind != "limit")) {
    std::cerr << "vorlane_bench: --profile=W1[:module|:floor|:limit[:passes]]\n";
    return 2;
  }
  for (WorkloadId id : kAllWorkloads) {
    const Workload& w = GetWorkload(id);
    if (w.name != name) continue;
    std::string error;
    int64_t rows = 0;
    if (kind == "module") {
      // The folder comes first because on POSIX it sets environment variables for the module, and
      // because it is then destroyed after the run and the module.
      SettingsFolder folder;
      vlhost::PluginModule module = vlhost::PluginModule::Load(vlhost::io::DefaultModulePath());
      ModuleRun run(module, w, 1, folder, 1);
      Check(run.CheckedPass(1, error), error);
      for (int k = 0; k < passes; ++k) rows += run.Pass(1);
    } else {
      std::unique_ptr<Baseline> b = kind == "limit" ? MakeLimit(w) : MakeFloor(w, BenchSource(1));
      Check(b->CheckedPass(error), error);
      for (int k = 0; k < passes; ++k) rows += b->Pass();
    }
    std::cerr << rows << " rows in " << passes << " passes\n";
    return 0;
  }
  std::cerr << "vorlane_bench: no workload " << name << "\n";
  return 2;
}

// Each workload's settings and capture as files, for timing vorlane-host on
// them; prints "<workload> <packets> <rows>" per workload.
int WriteWorkloads(const std::string& dir) {
  for (WorkloadId id : kAllWorkloads) {
    const Workload& w = GetWorkload(id);
    std::ofstream ini(dir + "/" + w.name + ".ini", std::ios::binary | std::ios::trunc);
    ini << "[Common]\r\n" << w.commonSection << "\r\n" << w.extraSections;
    std::ofstream cap(dir + "/" + w.name + ".cap", std::ios::binary | std::ios::trunc);
    cap << w.data;
    if (!ini || !cap) {
      std::cerr << "vorlane_bench: cannot write the workloads to " << dir << "\n";
      return 1;
    }
    std::cout << w.name << " " << w.packets << " " << w.rows << "\n";
  }
  return 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace
}  // namespace vlbench

int main(int argc, char** argv) {
  using namespace vlbench;
  std::string resultsPath, winePath, notesPath, hostPath, x87Path;
  std::vector<char*> args;
  bool repetitionsGiven = false, interleavingGiven = false;
  for (int i = 0; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a.rfind("--results=", 0) == 0) {
      resultsPath = a.substr(10);
    } else if (a.rfind("--wine=", 0) == 0) {
      winePath = a.substr(7);
    } else if (a.rfind("--notes=", 0) == 0) {
      notesPath = a.substr(8);
    } else if (a.rfind("--host=", 0) == 0) {
      hostPath = a.substr(7);
    } else if (a.rfind("--wine-x87=", 0) == 0) {
      x87Path = a.substr(11);
    } else if (a.rfind("--profile=", 0) == 0) {
      return Profile(a.substr(10));
    } else if (a.rfind("--write-workloads=", 0) == 0) {
      return WriteWorkloads(std::string(a.substr(18)));
    } else {
      repetitionsGiven |= a.rfind("--benchmark_repetitions", 0) == 0;
      interleavingGiven |= a.rfind("--benchmark_enable_random_interleaving", 0) == 0;
      args.push_back(argv[i]);
    }
  }
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!repetitionsGiven) args.push_back(repetitions.data());
  if (!interleavingGiven) args.push_back(interleave.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;

  Bench bench;
  g_bench = &bench;
  try {
    bench.folder = std::make_unique<SettingsFolder>();
    bench.module = std::make_unique<vlhost::PluginModule>(vlhost::PluginModule::Load(vlhost::io::DefaultModulePath()));
    for (WorkloadId id : kAllWorkloads) {
      const Workload& w = GetWorkload(id);
      int i = Index(id);
      int sources = id == WorkloadId::W1 ? kMaxThreads : 1;
      bench.runs[i] = std::make_unique<ModuleRun>(*bench.module, w, sources, *bench.folder, 1 + i);
      bench.limits[i] = MakeLimit(w);
      bench.floors[i] = MakeFloor(w, BenchSource(1));
      std::string error;
      Check(bench.runs[i]->CheckedPass(1, error), error);
      Check(bench.limits[i]->CheckedPass(error), error);
      Check(bench.floors[i]->CheckedPass(error), error);
      std::cerr << w.name << " " << w.title << ": " << w.packets << " packets, " << w.rows << " rows, "
                << w.data.size() << " bytes, " << w.samples.size() << " sampled rows checked\n";
      benchmark::RegisterBenchmark((w.name + "/module").c_str(), ModuleBench, id)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((w.name + "/limit").c_str(), LimitBench, id)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((w.name + "/floor").c_str(), FloorBench, id)->Unit(benchmark::kMillisecond);
    }
    for (uint32_t s = 2; s <= kMaxThreads; ++s) {
      std::string error;
      Check(bench.runs[Index(WorkloadId::W1)]->CheckedPass(s, error), error);
    }
    for (int t = 0; t < kMaxThreads; ++t)
      bench.threadFloors[t] = MakeFloor(GetWorkload(WorkloadId::W1), BenchSource(static_cast<uint32_t>(t + 1)));
  } catch (const std::exception& e) {
    std::cerr << "vorlane_bench: " << e.what() << "\n";
    return 1;
  }
  benchmark::RegisterBenchmark("W1/threads", ThreadsBench)
      ->Arg(1)->Arg(2)->Arg(4)->Arg(8)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("W1/floor_threads", FloorThreadsBench)
      ->Arg(1)->Arg(8)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("Host/row_items", HostRowBench)
      ->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)
      ->Complexity(benchmark::oN)
      ->Unit(benchmark::kMillisecond);

  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  if (collector.failed) {
    std::cerr << "vorlane_bench: a benchmark failed its checks\n";
    return 1;
  }

  if (!resultsPath.empty()) {
    Figures f;
    f.date = UtcNow();
    f.cores = std::thread::hardware_concurrency();
    f.cpu = CpuModel();
    f.repetitions = kRepetitions;
    for (WorkloadId id : kAllWorkloads) {
      const Workload& w = GetWorkload(id);
      WorkloadFigures& wf = f.native[w.name];
      wf.title = w.title;
      wf.module = collector.medians[w.name + "/module"];
      wf.limit = collector.medians[w.name + "/limit"];
      wf.floor = collector.medians[w.name + "/floor"];
    }
    for (int t : {1, 2, 4, 8}) {
      // Real-time benchmarks carry "/real_time" in their name.
      for (const auto& [name, rate] : collector.medians)
        if (name.rfind("W1/threads/" + std::to_string(t), 0) == 0) f.threads[t] = rate;
      for (const auto& [name, rate] : collector.medians)
        if (name.rfind("W1/floor_threads/" + std::to_string(t), 0) == 0) f.floorThreads[t] = rate;
    }
    if (!winePath.empty()) ReadWineResults(ReadAll(winePath), f);
    if (f.wine.empty()) f.wineNote = "No figures: the Win32 bench host did not run (see scripts/bench).";
    if (!hostPath.empty()) ReadHostResults(ReadAll(hostPath), f);
    if (!x87Path.empty()) {
      // Its first line says where the figures come from.
      std::string x87 = ReadAll(x87Path);
      std::size_t eol = x87.find('\n');
      if (x87.rfind("# ", 0) == 0 && eol != std::string::npos) f.wineX87Note = x87.substr(2, eol - 2);
      ReadWineResults(x87, f.wineX87);
    }
    if (!notesPath.empty()) f.notes = ReadAll(notesPath);
    std::ofstream out(resultsPath, std::ios::binary | std::ios::trunc);
    out << ResultsTable(f);
    std::cerr << "wrote " << resultsPath << "\n";
  }
  g_bench = nullptr;
  return 0;
}
