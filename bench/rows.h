// Rows as the host receives them: the identity the benchmark's data calls
// carry, the check of returned rows lists against a workload's samples, and
// the row floor's builder, which makes the least a row must be for the host
// (an item array, one item per value, names as shared constant texts, one
// OLE string per text value, all on the shared heap) and is emptied the way
// the host empties the module's lists.
//
//   RowChecker check(w, source);
//   check.Take(list);            // after every data call
//   bool ok = check.Finish();    // every row there, samples equal
//
//   RowFloor floor(source, {"TEMP", "HUM"});
//   floor.Begin(LocalOleNow());
//   floor.Standard("", body, "\r"); floor.Double(0, 21.5); floor.EndRow();
//   vlhost::EmptyModuleList(floor.list());
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vorlane/sdk.h>

#include "workloads.h"

namespace vlbench {

// Who a data call comes from.  The client is not 0, so rows carry all seven
// standard values.
struct SourceInfo {
  uint32_t id = 1;
  std::string name;        // the data source's name (rows show the client's)
  std::string fullName;    // DATA_SOURCE_FULL_NAME
  uint32_t clientId = 1;   // CLIENTID
  std::string clientName;  // the call record's ClientName
  std::string shortName;   // DATA_SOURCE_NAME: ClientName before its last ":"
};
SourceInfo BenchSource(uint32_t id);

// Rows ("$NEW_ROW$" items) in a list.
int64_t CountRows(const VlParamsList* list);

// The local time as an OLE date.
double LocalOleNow();

class RowChecker {
 public:
  RowChecker(const Workload& w, const SourceInfo& source);
  // Takes the rows of one returned list; false once a row is wrong.
  bool Take(const VlParamsList* list);
  // True when every row of a pass was seen and no row was wrong.
  bool Finish();
  const std::string& error() const { return error_; }
  int64_t rows() const { return row_; }

 private:
  bool CheckRow(const VlParamsListItem* const* items, int32_t count, const SampleRow& s);
  bool Fail(const std::string& what);
  const Workload& w_;
  SourceInfo source_;
  int64_t row_ = 0;
  std::size_t sample_ = 0;
  std::vector<const VlParamsListItem*> pending_;  // items of a row not yet ended
  std::string error_;
  double earliest_, latest_;  // time stamps must fall in between
};

class RowFloor {
 public:
  RowFloor(const SourceInfo& source, const std::vector<std::string>& itemNames);
  ~RowFloor();
  RowFloor(const RowFloor&) = delete;
  RowFloor& operator=(const RowFloor&) = delete;

  VlParamsList* list() { return list_; }
  // The time stamp of the rows of one data call.
  void Begin(double stamp) { stamp_ = stamp; }
  // The seven standard values; the full packet is prefix + body + suffix.
  void Standard(std::string_view prefix, std::string_view body, std::string_view suffix);
  void Double(int item, double d);
  void Int(int item, int32_t i);
  void Date(int item, double d);
  void EndRow();

 private:
  struct Names;
  void Append(VlText name, VlText lower, const VlVariant& value);
  static constexpr std::size_t kLine = 64;
  std::unique_ptr<Names> names_;
  unsigned char* block_;
  VlParamsList* list_;
  std::string fullName_, shortName_;
  int32_t sourceId_, clientId_;
  double stamp_ = 0;
};

// An OLE string of ASCII pieces, on the shared heap.
VlBstr NewAsciiBstr(std::string_view a, std::string_view b = {}, std::string_view c = {});

}  // namespace vlbench
