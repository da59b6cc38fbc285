// The host's "PACKET-COUNTS" command: how many packets of a data source
// became rows and why the others did not (parser/drop_counts.h).  The host
// names the data source by DataSourceID (0: every data source together) and
// passes
//   RESULT   filled with the counts, "NAME=VALUE" lines (DropCountsText);
//   SUMMARY  optional, filled with the one-line summary (DropSummary):
//            "36 frames: 2 rows; 34 dropped: checksum 34 (first: expected 5A, found 3C)";
//   DETAILS  optional, filled with one line per drop since the last call
//            that asked for them, CR LF after each; the first such call
//            starts the keeping (so its own answer may be empty).
//
//   RunPacketCountsCommand(Parsing, rec);   // 0; -1 without RESULT or for
//                                           // a data source without a worker
#pragma once

#include <vorlane/sdk.h>

namespace vorlane::module {

class ParsingCore;

int RunPacketCountsCommand(ParsingCore& core, VlCallRec* rec);

}  // namespace vorlane::module
