// The two baselines of every workload, run on the same capture in the same
// 4 KB chunks as the module gets:
//   limit  the packets cut with memchr and their fields converted with
//          std::from_chars (W2: the four patterns with PCRE2 JIT on each
//          line; W3: the date fields by fixed positions) into a preallocated
//          array;
//   floor  the limit plus the rows the host receives (rows.h, RowFloor),
//          emptied after every chunk as the host empties the module's list.
//
//   std::unique_ptr<Baseline> b = MakeFloor(GetWorkload(WorkloadId::W1), BenchSource(1));
//   std::string error;
//   if (!b->CheckedPass(error)) ...   // samples equal, every row there
//   int64_t rows = b->Pass();         // what the benchmark times
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rows.h"
#include "workloads.h"

namespace vlbench {

class Baseline {
 public:
  virtual ~Baseline() = default;
  // One pass over the capture; the rows made.
  virtual int64_t Pass() = 0;
  // One pass whose results are checked against the workload's samples.
  virtual bool CheckedPass(std::string& error) = 0;
};

std::unique_ptr<Baseline> MakeLimit(const Workload& w);
std::unique_ptr<Baseline> MakeFloor(const Workload& w, const SourceInfo& source);

}  // namespace vlbench
