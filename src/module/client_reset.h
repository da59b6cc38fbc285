// The host's "DROP-PARTIAL" command: a device that went away (a port
// unplugged, a connection reset) leaves half a packet in its client's
// buffer, which the bytes after the reopen must not complete.  The host
// names the data source (DataSourceID) and client (ClientID); the client's
// unfinished bytes and sign matching are dropped, the client itself (its
// last packet time, its requests) stays.  RESULT: the bytes dropped.
//
//   DropPartialPacket(Parsing, rec);   // 0; RESULT = 17
#pragma once

#include <vorlane/sdk.h>

namespace vorlane::module {

class ParsingCore;

// 0 with RESULT set (0 bytes when the client had none or does not exist).
int DropPartialPacket(ParsingCore& core, VlCallRec* rec);

// The host's "PENDING-BYTES" command: RESULT is the bytes the client holds
// that no packet took yet, without touching them.  A host whose sources
// all ended asks it to know whether a packet can still be completed (by a
// pause, in timeout mode) and so whether rows may still come.
int CountPendingBytes(ParsingCore& core, VlCallRec* rec);

}  // namespace vorlane::module
