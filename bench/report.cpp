/*
 * Turns benchmark measurements into a single Markdown report. The two line readers parse printed
 * results into a Figures, skipping lines that don't fit, and ResultsTable then renders whatever
 * the Figures holds, so all reading must be done before it is called. Small formatting helpers
 * turn numbers into table cells, and the goal helpers supply the thresholds behind the verdict
 * cells. Missing measurements mostly become a dash, a note or an omitted section. Nothing here
 * keeps state between calls.
 */
#include "report.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vlbench {

namespace {

std::string Num(double v, int decimals) {
  // The precision comes in through the * in the format, so Num(2.5, 2) gives "2.50" and Num(x, 0)
  // rounds to a whole number without a point.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// 1234567 -> "1 234 567"
std::string Big(double v) {
  // Rounds to a whole number first, then groups by the count of digits still to come. With the 7
  // digits of 1234567, a space goes in before k = 1 (6 left) and k = 4 (3 left); the k > 0 test
  // keeps a 6-digit number from starting with a space.
  std::string digits = Num(v, 0), out;
  int n = static_cast<int>(digits.size());
  for (int k = 0; k < n; ++k) {
    if (k > 0 && (n - k) % 3 == 0) out += ' ';
    out += digits[static_cast<std::size_t>(k)];
  }
  return out;
}

// Rounded for display only. A ratio of 0.746 prints as "75 %" yet still misses a goal of 0.75,
// because the verdicts compare the unrounded ratio.
std::string Percent(double ratio) { return Num(100.0 * ratio, 0) + " %"; }

// Zero is a real count and prints as "0.00"; only a negative value, the default of Rate, means
// that nothing was counted.
std::string Allocs(double a) { return a < 0 ? "n/a" : Num(a, 2); }

// A missing divisor gives 0 rather than a division by zero, so the cell reads "0 %" and a
// comparison with a positive goal fails.
double Ratio(const Rate& a, const Rate& b) { return b.present() ? a.packetsPerSecond / b.packetsPerSecond : 0; }

// The host's goal against the module: natively items only 95 %, with the
// standard columns 75 %; under Wine items only 90 %, standard 60 %.
double HostGoal(const HostRate& r) {
  // Only the exact words "wine" and "standard" are tested: any other target gets the native goals,
  // any other column set the goals for items only.
  if (r.target == "wine") return r.columns == "standard" ? 0.60 : 0.90;
  return r.columns == "standard" ? 0.75 : 0.95;
}

// Several sources at once against one: 8 at least 5 times the rate.
constexpr double kSourcesGoal = 5.0;

// "W1_x8" -> 8, with "W1" in base; 1 for a workload of one source.
int SourcesOf(const std::string& workload, std::string& base) {
  // Without "_x", find returns npos, and substr(0, npos) copies the whole name into base. For
  // "W1_x8" the mark is at 2, so base is "W1" and atoi starts at index 4, on the "8".
  std::size_t at = workload.find("_x");
  base = workload.substr(0, at);
  return at == std::string::npos ? 1 : std::atoi(workload.c_str() + at + 2);
}

// Finds the one-source rate to set a several-source rate against. Target, format and columns must
// agree, so that only the number of sources differs; the first match wins, and null means that no
// such run was recorded. The pointer goes into the vector and lasts only while the vector is
// unchanged.
const HostRate* OneSource(const std::vector<HostRate>& rates, const HostRate& of, const std::string& base) {
  for (const HostRate& r : rates)
    if (r.target == of.target && r.workload == base && r.format == of.format && r.columns == of.columns) return &r;
  return nullptr;
}

// The floor goal of a workload: 75 % for W1 and W4, 60 % for the others.
double FloorGoal(const std::string& workload) { return workload == "W1" || workload == "W4" ? 0.75 : 0.60; }

std::string Verdict(bool met) { return met ? "met" : "**not met**"; }

}  // namespace

// The overload with a map does the work, so the same parser can also fill another map, such as the
// x87 figures.
void ReadWineResults(const std::string& text, Figures& f) { ReadWineResults(text, f.wine); }

void ReadHostResults(const std::string& text, Figures& f) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string tag;
    HostRate r;
    // The extractions run first and stop at the first field that is missing or not a number; the
    // tag is compared only after all seven succeeded. Other output mixed into the text is
    // therefore skipped without an error. Fields are split at white space, so none of them can
    // contain a space.
    if (!(l >> tag >> r.target >> r.workload >> r.format >> r.columns >> r.packetsPerSecond >> r.startSeconds) ||
        tag != "HOST")
      continue;
    // Appended in input order, which is also the row order of the host tables; repeated lines are
    // all kept.
    f.host.push_back(r);
  }
}

void ReadWineResults(const std::string& text, std::map<std::string, WorkloadFigures>& into) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string tag, workload, kind, title;
    Rate r;
    if (!(l >> tag >> workload >> kind >> r.packetsPerSecond >> r.bytesPerSecond) || tag != "RESULT") continue;
    // The lines of one workload arrive separately and meet in one map entry. A repeated line for
    // the same workload and kind replaces the earlier rate. These lines carry no allocation count,
    // so allocsPerPacket stays at -1.
    WorkloadFigures& w = into[workload];
    if (kind == "module") w.module = r;
    if (kind == "limit") w.limit = r;
    if (kind == "floor") w.floor = r;
  }
}

std::string ResultsTable(const Figures& f) {
  std::ostringstream o;
  o << "# Packet-path benchmark\n\n"
    << "Written by `scripts/bench` on " << f.date << " (UTC), on a machine with " << f.cores << " cores";
  if (!f.cpu.empty()) o << " (" << f.cpu << ")";
  o << ". Every figure is the median of " << f.repetitions
    << " runs; the ratios compare medians of the same run, whose repetitions are interleaved. The machine was"
       " shared with other builds and tests while this ran: absolute rates move from run to run, the ratios much"
       " less. A pass feeds a workload's whole capture (about 8 MB) in 4 KB chunks through `ProcessData` and"
       " empties every returned rows list as a host does. MB are 10^6 bytes. Allocations are the heap"
       " allocations per packet, counted by the benchmark program's hook (the row floor's are the row's own"
       " objects).\n\n";

  o << "## Native (x86_64, the `native` preset, -O2)\n\n"
    << "| Workload | packets/s | MB/s | ns/packet | allocations/packet | parse limit, packets/s | row floor, packets/s "
       "| of the limit | of the floor | floor allocations/packet |\n"
    << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  // The map iterates in name order, so the rows are sorted whatever order they were measured in.
  // The time per packet is the inverse of the rate: 2 000 000 packets/s gives 1e9 / 2e6 = 500 ns.
  for (const auto& [name, w] : f.native) {
    o << "| " << name << " " << w.title << " | " << Big(w.module.packetsPerSecond) << " | "
      << Num(w.module.bytesPerSecond / 1e6, 1) << " | " << Num(1e9 / w.module.packetsPerSecond, 0) << " | "
      << Allocs(w.module.allocsPerPacket) << " | " << Big(w.limit.packetsPerSecond) << " | "
      << Big(w.floor.packetsPerSecond) << " | " << Percent(Ratio(w.module, w.limit)) << " | "
      << Percent(Ratio(w.module, w.floor)) << " | " << Allocs(w.floor.allocsPerPacket) << " |\n";
  }

  o << "\n## Threads (W1, one data source per host thread)\n\n"
    << "| host threads | packets/s | of one thread | allocations/packet | row floor on as many threads | "
       "of one thread | module of the floor |\n|---:|---:|---:|---:|---:|---:|---:|\n";
  // The one-thread rates are the base of both scaling columns. Each pointer is null when that run
  // is absent, and `one` is used again for the thread goal at the end.
  const Rate* one = f.threads.count(1) ? &f.threads.at(1) : nullptr;
  const Rate* floorOne = f.floorThreads.count(1) ? &f.floorThreads.at(1) : nullptr;
  for (const auto& [n, r] : f.threads) {
    o << "| " << n << " | " << Big(r.packetsPerSecond) << " | "
      << (one ? Num(Ratio(r, *one), 2) + " x" : std::string("-")) << " | " << Allocs(r.allocsPerPacket) << " | ";
    // The floor may be measured on fewer thread counts than the module. The three floor cells need
    // both this count and the one-thread floor; otherwise they are left empty, which keeps the row
    // at its seven columns.
    if (f.floorThreads.count(n) && floorOne)
      o << Big(f.floorThreads.at(n).packetsPerSecond) << " | " << Num(Ratio(f.floorThreads.at(n), *floorOne), 2)
        << " x | " << Percent(Ratio(r, f.floorThreads.at(n))) << " |\n";
    else
      o << " | | |\n";
  }

  o << "\n## The 32-bit product under Wine (vorlane.dll, i686)\n\n";
  // With no Wine figures the section keeps its heading and gives the reason in place of a table.
  if (f.wine.empty()) {
    o << (f.wineNote.empty() ? std::string("Not run.") : f.wineNote) << "\n";
  } else {
    o << "Measured by `vorlane_bench_host.exe` in its own process just before the native run (5 rounds of each,"
         " taking turns; no allocation hook there). *Of native* compares with the native module's median above.\n\n"
      << "| Workload | packets/s | MB/s | ns/packet | parse limit, packets/s | row floor, packets/s | of the limit "
         "| of the floor | of native |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& [name, w] : f.wine) {
      // The lookup by name pairs the 32-bit figure with the native one for the same workload.
      // Testing count first matters, because at() throws on a name that isn't there.
      const Rate* native = f.native.count(name) ? &f.native.at(name).module : nullptr;
      o << "| " << name << " | " << Big(w.module.packetsPerSecond) << " | " << Num(w.module.bytesPerSecond / 1e6, 1)
        << " | " << Num(1e9 / w.module.packetsPerSecond, 0) << " | "
        << (w.limit.present() ? Big(w.limit.packetsPerSecond) : std::string("-")) << " | "
        << Big(w.floor.packetsPerSecond) << " | "
        << (w.limit.present() ? Percent(Ratio(w.module, w.limit)) : std::string("-")) << " | "
        << Percent(Ratio(w.module, w.floor)) << " | "
        << (native && native->present() ? Percent(Ratio(w.module, *native)) : std::string("-")) << " |\n";
    }
  }

  if (!f.wineX87.empty()) {
    o << "\n### Before and after SSE2\n\n" << f.wineX87Note << "\n\n"
      << "| Workload | x87: packets/s | x87: of the floor | SSE2: packets/s | SSE2: of the floor | SSE2 / x87 |\n"
         "|---|---:|---:|---:|---:|---:|\n";
    for (const auto& [name, before] : f.wineX87) {
      // A comparison needs both builds, so a workload with only an x87 figure is left out. This
      // also guards the at() below.
      if (!f.wine.count(name)) continue;
      const WorkloadFigures& after = f.wine.at(name);
      o << "| " << name << " | " << Big(before.module.packetsPerSecond) << " | "
        << Percent(Ratio(before.module, before.floor)) << " | " << Big(after.module.packetsPerSecond) << " | "
        << Percent(Ratio(after.module, after.floor)) << " | " << Num(Ratio(after.module, before.module), 2)
        << " x |\n";
    }
  }

  if (!f.host.empty()) {
    o << "\n## vorlane-host end to end\n\n"
      << "`scripts/bench_host` runs `vorlane-host --ini Wn.ini --file Wn.cap --format csv|jsonl --linger 0"
         " [--no-standard]` with the rows going to a file (no wait for late rows after the file: W5's capture"
         " ends with the line end after its last frame, which the module holds as the start of a packet), on each workload's capture fed three times over in one run (the"
         " same bytes the module's figures above are measured on), 5 rounds taking turns. The rate is"
         " packets / (time of the run - time of the same run on an empty capture): the fixed cost of starting"
         " the program and loading the module, shown as *start-up*, is left out. *Of the module* compares with"
         " the module's own median of this run (native, or under Wine the figure of `vorlane_bench_host.exe`)."
         " *items*: the parser items only (`--no-standard`); *standard*: the default columns, the seven"
         " standard values first.\n\n"
      << "| Target | Workload | format | columns | host packets/s | module packets/s | of the module | start-up, s "
         "| goal | |\n|---|---|---|---|---:|---:|---:|---:|---:|---|\n";
    for (const HostRate& h : f.host) {
      std::string base;
      // Rates such as "W1_x8" have no module figure of that name and belong to the table of
      // several sources further down.
      if (SourcesOf(h.workload, base) != 1) continue;
      // The baseline must come from the same target: a host run under Wine is divided by the
      // 32-bit module's rate, not by the native one.
      const std::map<std::string, WorkloadFigures>& m = h.target == "wine" ? f.wine : f.native;
      const Rate* module = m.count(h.workload) ? &m.at(h.workload).module : nullptr;
      // Host rate over module rate: 900 000 against 1 000 000 gives 0.90, which meets the Wine
      // goal for items only but misses the native 0.95.
      double ratio = module && module->present() ? h.packetsPerSecond / module->packetsPerSecond : 0;
      o << "| " << h.target << " | " << h.workload << " | " << h.format << " | " << h.columns << " | "
        << Big(h.packetsPerSecond) << " | " << (module ? Big(module->packetsPerSecond) : std::string("-")) << " | "
        << (module ? Percent(ratio) : std::string("-")) << " | " << Num(h.startSeconds, 3) << " | "
        << Percent(HostGoal(h)) << " | " << (module ? Verdict(ratio >= HostGoal(h)) : std::string("-")) << " |\n";
    }
  }

  // The heading is written together with the first usable row, so a run without such rates leaves
  // no empty table behind.
  bool several = false;
  for (const HostRate& h : f.host) {
    std::string base;
    int n = SourcesOf(h.workload, base);
    // A one-source rate gets no partner and is skipped below, as is a rate whose one-source
    // counterpart is missing or zero, since there is nothing to divide by.
    const HostRate* single = n == 1 ? nullptr : OneSource(f.host, h, base);
    if (!single || single->packetsPerSecond <= 0) continue;
    if (!several) {
      o << "\n### Several sources at once\n\n"
           "The same program on as many copies of the capture at once (`--file` given once for each), against"
           " one of them in the same run; the rate counts the packets of all of them.\n\n"
           "| Target | Workload | sources | format | columns | packets/s | one source, packets/s | of one source |"
           " goal | |\n|---|---|---:|---|---|---:|---:|---:|---:|---|\n";
      several = true;
    }
    double ratio = h.packetsPerSecond / single->packetsPerSecond;
    o << "| " << h.target << " | " << base << " | " << n << " | " << h.format << " | " << h.columns << " | "
      << Big(h.packetsPerSecond) << " | " << Big(single->packetsPerSecond) << " | " << Num(ratio, 2) << " x | "
      << (n >= 8 ? Num(kSourcesGoal, 0) + " x" : std::string("-")) << " | "
      << (n < 8 ? std::string("-") : Verdict(ratio >= kSourcesGoal)) << " |\n";
  }

  o << "\n## Goals\n\n| Goal | Figure | |\n|---|---:|---|\n";
  for (const auto& [name, w] : f.native) {
    // The raw ratio is compared, not the rounded percentage shown beside it.
    double goal = FloorGoal(name), got = Ratio(w.module, w.floor);
    o << "| " << name << " at least " << Percent(goal) << " of its row floor | " << Percent(got) << " | "
      << Verdict(got >= goal) << " |\n";
  }
  if (f.native.count("W1")) {
    const WorkloadFigures& w1 = f.native.at("W1");
    // Both counts must be real. With the -1 of an uncounted rate the difference would mean
    // nothing: 3 - (-1) would show 4 extra allocations.
    if (w1.module.allocsPerPacket >= 0 && w1.floor.allocsPerPacket >= 0) {
      double extra = w1.module.allocsPerPacket - w1.floor.allocsPerPacket;
      o << "| W1 at most 1 allocation per packet beyond the row's own objects | " << Num(extra, 2) << " | "
        << Verdict(extra <= 1.0) << " |\n";
    }
  }
  if (one && f.threads.count(8)) {
    double s = Ratio(f.threads.at(8), *one);
    // The measured factor is shown either way, but it is judged only on a machine with at least 8
    // cores, as fewer can't run the 8 threads side by side.
    o << "| 8 threads on 8 sources at least 6 x one thread | " << Num(s, 2) << " x | "
      << (f.cores >= 8 ? Verdict(s >= 6.0) : std::string("fewer than 8 cores")) << " |\n";
  }
  // Inserted as it is, so the text must already be Markdown.
  if (!f.notes.empty()) o << "\n" << f.notes;
  return o.str();
}

}  // namespace vlbench
