// Memory soak: feeds 1 GB through 100 clients of one data source, through
// the exports as a host does, and prints the peak resident memory as it
// goes.  The memory the packet path may keep is bounded by the clients'
// buffers (65535 bytes each) and the per-thread results, so the peak must
// stop growing once every client is in use, however much more is fed.
//
//   build/native/fuzz/vorlane_soak [--mib 1024] [--clients 100] [--threads 4]
//
// A tenth of the clients never send an end sign, so their buffers fill up
// and overflow all the time.  A second phase runs ten data sources with
// requests for an hour of virtual time against a host whose "fSendData"
// refuses everything, and prints the resident memory before and after.  Exits 1 when the peak grew by more than 16 MiB
// between the first tenth of the volume and the end.  Meant for the native
// build: under AddressSanitizer freed blocks wait in its quarantine (256 MB)
// and the figure says nothing about the module.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "module/vorlane_module.h"
#include "platform/timer.h"
#include "support/test_support.h"

using namespace vorlane;
using testing::Params;
using testing::V;

namespace {

constexpr uint8_t kParser = 1u << VL_MTT_DATA_PARSER;
constexpr uint8_t kQuery = 1u << VL_MTT_DATA_QUERY;

double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // KiB on Linux
}

double CurrentRssMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::atomic<uint64_t> g_refused{0};

int32_t VL_STDCALL RefuseData(uint32_t, uint32_t, uint32_t, const void*, int32_t) {
  ++g_refused;
  return -1;
}
int32_t VL_STDCALL RefuseByte(uint32_t, uint32_t, uint32_t, uint32_t) {
  ++g_refused;
  return -1;
}

// An hour of virtual time, ten sources with requests, a host that refuses
// every send.  Returns the growth of resident memory in MiB.
double RefusingHost() {
  const std::string ini = fuzz::Sandbox::Get().File("soakrequests");
  {
    std::ofstream out(ini, std::ios::binary);
    out << "[Common]\r\nRequests=1|E|EVERY-1-1,TIMEOUT-500%0D%0A1|T[[HDZ2]][[NDZ2]][[SDZ2]]|EVERY-2-1%0D%0A"
           "1|B|EVERY-3-1,DELAY-20%0D%0A1|ON|ONCE%0D%0A\r\n";
  }
  testing::VirtualClock clock;
  uint32_t id = testing::NewInstanceId();
  {
    Params p;
    p.Text("INI-FILE", ini);
    if (testing::Command(id, p, "LOAD") != 0) std::exit(1);
  }
  VlCallRec r = testing::Rec(id);
  auto& module = dynamic_cast<module::VorlaneModule&>(*plugin::FindPlugin(&r));
  module.SendData = &RefuseData;
  module.SendByte = &RefuseByte;
  {
    std::string sources;
    for (int s = 1; s <= 10; ++s) sources += std::to_string(s) + ";COM" + std::to_string(s) + ";Port\r\n";
    Params p;
    p.Text("DATA-SOURCES-IN-CFG", sources).Int("RESULT", 1);
    if (testing::Command(id, p, "SET-STATE", kParser | kQuery) != 0) std::exit(1);
  }
  auto runMinutes = [&](int minutes) {
    for (uint32_t ms = 0; ms < static_cast<uint32_t>(minutes) * 60'000; ms += 10) {
      clock.Advance(10);
      platform::Timers().FireDue();
    }
  };
  runMinutes(5);  // everything allocated once
  double before = CurrentRssMiB();
  uint64_t offersBefore = g_refused.load();
  runMinutes(60);
  double after = CurrentRssMiB();
  std::printf("refusing host: %llu offers in 60 virtual minutes over 10 sources, resident %.1f -> %.1f MiB\n",
              static_cast<unsigned long long>(g_refused.load() - offersBefore), before, after);
  testing::Release(id);
  return after - before;
}

struct Options {
  uint64_t mib = 1024;
  uint32_t clients = 100;
  uint32_t threads = 4;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
    if (name == "--mib") o.mib = value;
    else if (name == "--clients") o.clients = static_cast<uint32_t>(value);
    else if (name == "--threads") o.threads = static_cast<uint32_t>(value);
    else {
      std::fprintf(stderr, "usage: %s [--mib N] [--clients N] [--threads N]\n", argv[0]);
      std::exit(2);
    }
  }
  if (o.clients == 0) o.clients = 1;
  if (o.threads == 0 || o.threads > o.clients) o.threads = o.clients;
  return o;
}

// One host thread: its share of the clients, in turns, each turn a chunk of
// its stream cut at a random point.
struct Feeder {
  uint32_t instance = 0;
  std::vector<uint32_t> clients;
  uint64_t budget = 0;  // bytes to feed
  uint64_t fed = 0, rows = 0;
  std::atomic<uint64_t>* progress = nullptr;

  void Run() {
    std::mt19937 random(instance ^ clients.front());
    std::vector<uint64_t> seq(clients.size(), 0);
    std::vector<std::string> pending(clients.size());
    const std::string payload(1000, 'p');
    Params p;
    while (fed < budget) {
      for (std::size_t i = 0; i < clients.size() && fed < budget; ++i) {
        uint32_t client = clients[i];
        bool endless = client % 10 == 0;  // never an end sign: its buffer overflows
        std::string& stream = pending[i];
        while (stream.size() < 16384) {
          stream += std::to_string(client) + ";" + std::to_string(seq[i]++) + ";" + payload;
          if (!endless) stream += "\r";
        }
        std::size_t n = 1 + random() % 8192;
        VlCallRec r = testing::Rec(instance, p.get(), kParser);
        r.DataSourceID = 7;
        r.ClientID = client;
        std::snprintf(r.ClientName, sizeof r.ClientName, "10.0.%u.%u:5000", client / 256, client % 256);
        r.DataKind = VL_DATAKIND_BYTES;
        r.Data = stream.data();
        r.DataSize = static_cast<int32_t>(n);
        int32_t result = ProcessData(&r);
        if (result < 0) {
          std::fprintf(stderr, "ProcessData failed: %d\n", result);
          std::exit(1);
        }
        if (V(r.ResultKind) == VL_RESULTKIND_ROWS) {
          auto* list = reinterpret_cast<VlParamsList*>(V(r.ResultValue));
          for (int k = 0; k < list->Count; ++k) rows += sdk::ItemName(list->Items[k]) == VL_NEW_ROW;
        }
        stream.erase(0, n);
        fed += n;
        *progress += n;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  const std::string ini = fuzz::Sandbox::Get().File("soak");
  {
    std::ofstream out(ini, std::ios::binary);
    out << "[Common]\r\nParser config=Client|C|2|Integer|||;|1||||%0D%0ASeq|S|2|Int64|||;|2||||%0D%0A\r\n";
  }
  uint32_t id = testing::NewInstanceId();
  {
    Params p;
    p.Text("INI-FILE", ini);
    if (testing::Command(id, p, "LOAD") != 0) return 1;
  }
  {
    Params p;
    p.Text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1").Int("RESULT", 1);
    if (testing::Command(id, p, "SET-STATE", kParser) != 0) return 1;
  }

  const uint64_t total = o.mib << 20;
  std::atomic<uint64_t> progress{0};
  std::vector<Feeder> feeders(o.threads);
  for (uint32_t c = 1; c <= o.clients; ++c) feeders[(c - 1) % o.threads].clients.push_back(c);
  for (uint32_t t = 0; t < o.threads; ++t) {
    feeders[t].instance = id;
    feeders[t].budget = total / o.threads;
    feeders[t].progress = &progress;
  }
  std::printf("soak: %llu MiB through %u clients of one source on %u threads\n",
              static_cast<unsigned long long>(o.mib), o.clients, o.threads);
  std::printf("%10s %14s\n", "fed MiB", "peak RSS MiB");
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (Feeder& f : feeders) threads.emplace_back([&f] { f.Run(); });

  double peakAtTenth = 0;
  uint64_t nextReport = total / 10;
  while (progress.load() < total / o.threads * o.threads) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint64_t now = progress.load();
    if (now >= nextReport) {
      double peak = PeakRssMiB();
      if (peakAtTenth == 0) peakAtTenth = peak;
      std::printf("%10llu %14.1f\n", static_cast<unsigned long long>(now >> 20), peak);
      std::fflush(stdout);
      nextReport += total / 10;
    }
  }
  for (std::thread& t : threads) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint64_t rows = 0;
  for (const Feeder& f : feeders) rows += f.rows;
  double peak = PeakRssMiB();
  if (peakAtTenth == 0) peakAtTenth = peak;
  std::printf("%10llu %14.1f\n", static_cast<unsigned long long>(progress.load() >> 20), peak);
  std::printf("rows: %llu in %.1f s; peak grew %.1f MiB after the first tenth\n",
              static_cast<unsigned long long>(rows), seconds, peak - peakAtTenth);
  testing::Release(id);
  bool grew = peak - peakAtTenth > 16.0;
  if (grew) std::printf("FAIL: resident memory kept growing\n");
  if (RefusingHost() > 1.0) {
    std::printf("FAIL: resident memory grew while the host refused the requests\n");
    grew = true;
  }
  return grew ? 1 : 0;
}
