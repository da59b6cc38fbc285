/*
 * Merges the drop counts of one worker, or of all of them, and writes them as text into the
 * caller's parameter list. The workers are visited through ParsingCore under its read lock; the
 * parameters are filled after that lock is released.
 */
#include "module/packet_counts.h"

#include "module/parsing_core.h"
#include "sdk/params_list.h"

namespace vorlane::module {

int RunPacketCountsCommand(ParsingCore& core, VlCallRec* rec) {
  if (!sdk::Find(rec->Params, "RESULT")) return -1;
  const bool details = sdk::Find(rec->Params, "DETAILS") != nullptr;
  const auto source = static_cast<int32_t>(rec->DataSourceID);
  parser::DropCounts counts;
  std::string lines;
  bool found = false;
  auto take = [&](DataSourceWorker& worker) {
    found = true;
    counts.Merge(worker.Drops());
    if (!details) return;
    uint64_t lost = 0;
    for (const std::string& line : worker.TakeDropLines(lost)) lines += worker.Identity().name + ": " + line + "\r\n";
    if (lost) lines += worker.Identity().name + ": " + std::to_string(lost) + " more drops not listed\r\n";
  };
  if (source == 0) core.ForEachWorkerLastFirst(take);
  else core.WithWorker(source, take);
  // Reached for an unknown data source, and also for source 0 when no worker exists; no parameter
  // has been changed by then.
  if (!found) return -1;
  sdk::SetValue(rec->Params, "RESULT", sdk::Variant::Text(parser::DropCountsText(counts)).get(), false);
  if (sdk::Find(rec->Params, "SUMMARY"))
    sdk::SetValue(rec->Params, "SUMMARY", sdk::Variant::Text(parser::DropSummary(counts)).get(), false);
  if (details) sdk::SetValue(rec->Params, "DETAILS", sdk::Variant::Text(lines).get(), false);
  return 0;
}

}  // namespace vorlane::module
