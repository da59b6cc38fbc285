// The figures of one benchmark run and the table they make (bench/RESULTS.md).
//
//   Figures f;
//   f.native["W1"] = {module, limit, floor};   // medians of the repetitions
//   f.threads[8] = rateWith8Threads;
//   std::string md = ResultsTable(f);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vlbench {

struct Rate {
  double packetsPerSecond = 0;
  double bytesPerSecond = 0;
  double allocsPerPacket = -1;  // negative: not counted
  bool present() const { return packetsPerSecond > 0; }
};

struct WorkloadFigures {
  std::string title;
  Rate module, limit, floor;
};

// vorlane-host end to end on a workload's capture.
struct HostRate {
  std::string target;    // native or wine
  std::string workload;  // W1
  std::string format;    // csv or jsonl
  std::string columns;   // items (--no-standard) or standard
  double packetsPerSecond = 0;
  double startSeconds = 0;  // the fixed cost of a run, left out of the rate
};

struct Figures {
  std::string date;        // UTC, YYYY-MM-DD HH:MM
  unsigned cores = 0;      // hardware threads
  std::string cpu;         // model name when known
  int repetitions = 0;
  std::map<std::string, WorkloadFigures> native;  // by workload name
  std::map<int, Rate> threads;                    // W1 by host threads
  std::map<int, Rate> floorThreads;               // W1's row floor by threads (1 and 8)
  std::map<std::string, WorkloadFigures> wine;    // the 32-bit product
  std::map<std::string, WorkloadFigures> wineX87; // the same built for the x87, measured before
  std::string wineX87Note;                        // where those figures come from
  std::vector<HostRate> host;
  std::string wineNote;    // why there are no Wine figures, when there are none
  std::string notes;       // Markdown put after the tables (what limits the figures)
};

// Reads the lines "RESULT <workload> <module|limit|floor> <packets/s> <bytes/s>"
// that the Win32 bench host prints.
void ReadWineResults(const std::string& text, Figures& f);
void ReadWineResults(const std::string& text, std::map<std::string, WorkloadFigures>& into);
// Reads "HOST <target> <workload> <format> <columns> <packets/s> <start-up s>"
// lines (scripts/bench_host).
void ReadHostResults(const std::string& text, Figures& f);

std::string ResultsTable(const Figures& f);

}  // namespace vlbench
