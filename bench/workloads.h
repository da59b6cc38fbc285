// The five workloads of the packet-path benchmark: a capture generated in
// memory from a fixed seed (about 8 MB, ending on a packet boundary), the
// settings that parse it, and the expected content of a sample of its rows.
//
//   const Workload& w = GetWorkload(WorkloadId::W1);
//   // w.data: the bytes a host would receive; w.commonSection: the [Common]
//   // keys of the INI file; w.rows: rows a correct parser returns
//
// Captures are plain ASCII apart from the STX/ETX frame signs of W5, so the
// text values are the same bytes on every code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlbench {

enum class WorkloadId { W1, W2, W3, W4, W5 };
inline constexpr WorkloadId kAllWorkloads[] = {WorkloadId::W1, WorkloadId::W2, WorkloadId::W3,
                                               WorkloadId::W4, WorkloadId::W5};

// One parser item value as the host must receive it.
struct ExpectedValue {
  enum class Kind { Double, Int, Date };
  std::string name;
  Kind kind = Kind::Double;
  double d = 0;  // Double, Date (an OLE date)
  int32_t i = 0;
};

struct SampleRow {
  int64_t row = 0;          // index among the rows of one pass over the capture
  std::string body;         // DATA_PACKET: the packet between its signs, translated
  std::string full;         // FULL_DATA_PACKET: with its signs
  std::vector<ExpectedValue> values;  // the parser items, in definition order
};

struct Workload {
  WorkloadId id = WorkloadId::W1;
  std::string name;   // "W1"
  std::string title;  // "delimited"
  std::string commonSection;  // lines of the INI section [Common], CR LF ended
  std::string extraSections;  // further INI sections (translation maps)
  std::string data;           // the capture
  int64_t packets = 0;        // packets in the capture
  int64_t rows = 0;           // rows one pass gives (W4: the packets not filtered out)
  int itemsPerRow = 0;        // parser items per row
  std::vector<SampleRow> samples;  // sorted by row
};

const Workload& GetWorkload(WorkloadId id);

inline constexpr std::size_t kChunkBytes = 4096;
inline constexpr std::size_t kCaptureBytes = 8u << 20;
// Every kSampleEvery-th row is checked, and the last one.
inline constexpr int64_t kSampleEvery = 97;

// A text as the settings store writes it ("%0D%0A" for CR LF, "%2B" for "+").
std::string EncodeSettingText(std::string_view text);

// An OLE date (days since 1899-12-30) of a civil date and time.
double OleDate(int year, int month, int day, int hour, int minute, int second);

}  // namespace vlbench
