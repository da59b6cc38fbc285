/*
 * Serves two host commands that look up a client by ClientID in the worker of the record's data
 * source and answer with a byte count in RESULT. Dropping changes the client and takes the client
 * list's write lock; counting only reads sizes and takes the read lock.
 */
#include "module/client_reset.h"

#include "module/parsing_core.h"
#include "sdk/params_list.h"

namespace vorlane::module {

int DropPartialPacket(ParsingCore& core, VlCallRec* rec) {
  // Checked first, so a call that has no place for the answer returns -1 with the client's bytes
  // still there.
  if (!sdk::Find(rec->Params, "RESULT")) return -1;
  int32_t dropped = 0;
  core.WithWorker(static_cast<int32_t>(rec->DataSourceID), [&](DataSourceWorker& worker) {
    // The write lock: no data call or timer works on the client meanwhile.
    base::WriteGuard write(worker.Clients.Lock());
    for (parser::ClientState* c : worker.Clients.Unlocked()) {
      if (c->ClientID != rec->ClientID) continue;
      // The size must be read before ClearBuffer empties it.
      dropped += static_cast<int32_t>(c->Buffer.Size());
      c->ClearBuffer();
      c->ResetAssembly();
      c->PartialSince = 0;
    }
  });
  sdk::SetValue(rec->Params, "RESULT", sdk::Variant::Int(dropped).get(), false);
  return 0;
}

int CountPendingBytes(ParsingCore& core, VlCallRec* rec) {
  if (!sdk::Find(rec->Params, "RESULT")) return -1;
  int32_t pending = 0;
  core.WithWorker(static_cast<int32_t>(rec->DataSourceID), [&](DataSourceWorker& worker) {
    base::ReadGuard read(worker.Clients.Lock());
    for (parser::ClientState* c : worker.Clients.Unlocked())
      if (c->ClientID == rec->ClientID) pending += static_cast<int32_t>(c->Buffer.Size());
  });
  sdk::SetValue(rec->Params, "RESULT", sdk::Variant::Int(pending).get(), false);
  return 0;
}

}  // namespace vorlane::module
