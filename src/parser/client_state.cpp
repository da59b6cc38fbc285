/*
 * Keeps the clients of a data source and ages them out. FindOrCreateClient looks a client up under
 * the list's read lock and adds it under the write lock; the append methods then fill its buffer
 * and stamp LastActivity, which SweepIdleClients compares with the clock to drop quiet clients.
 * Both list functions repeat their check once they hold the write lock, because the list can
 * change while they wait for it.
 */
#include "parser/client_state.h"

#include <cstring>

#include "platform/platform.h"

namespace vorlane::parser {

namespace {

constexpr int32_t kDefaultCapacity = 16384;
constexpr std::size_t kChunk = 64;

uint32_t Now() { return platform::Clock().TickCount(); }

}  // namespace

// Cuts at whichever of the two marks comes last: "port:7.2" gives "port:7".
std::string ShortClientName(const std::string& name) {
  std::size_t cut = name.find_last_of(".:");
  return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

// Members are initialized in the order the class declares them, so Capacity must stay ahead of
// Buffer and ClientName ahead of ShortName: the later one reads the earlier.
ClientState::ClientState(const ClientIdentity& who, int32_t capacity)
    : Capacity(capacity > 0 ? capacity : kDefaultCapacity),
      Buffer(static_cast<std::size_t>(Capacity), kChunk, true),
      ClientID(who.ClientID),
      ClientName(who.ClientName),
      ShortName(ShortClientName(ClientName)),
      DataSourceID(who.DataSourceID) {}

void ClientState::ResetAssembly() {
  WaitingForStart = true;
  MatchedStartSign.clear();
  MatchedEndSign.clear();
  MatchedTrailer.clear();
  LastActivity = Now();
}

void ClientState::AppendText(std::string_view text) {
  if (!text.empty()) Buffer.Write(text.data(), text.size());
  if (!Stale) LastActivity = Now();
}

void ClientState::AppendBytes(const void* bytes, int32_t count) {
  if (count > 0 && bytes) Buffer.Write(bytes, static_cast<std::size_t>(count));
  if (!Stale) LastActivity = Now();
}

int32_t ClientState::FindBytes(const void* pattern, int32_t count, int32_t start) const {
  if (count <= 0 || !pattern) return -1;
  auto hold = Buffer.Hold();
  std::size_t n = static_cast<std::size_t>(count);
  std::size_t from = start < 0 ? 0 : static_cast<std::size_t>(start);
  // The size test comes first so that hold.size() - n cannot wrap below zero.
  if (hold.size() < n || from > hold.size() - n) return -1;
  const unsigned char* data = hold.data();
  const auto* pat = static_cast<const unsigned char*>(pattern);
  for (std::size_t p = from; p + n <= hold.size(); ++p) {
    // Searches only positions where a whole pattern still fits: with 10 bytes held, n = 3 and p =
    // 5 it looks at 3 bytes, 5 to 7.
    const void* hit = std::memchr(data + p, pat[0], hold.size() - n - p + 1);
    if (!hit) return -1;
    p = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
    if (std::memcmp(data + p, pat, n) == 0) return static_cast<int32_t>(p);
  }
  return -1;
}

void ClientState::SetStale(bool value) {
  if (value == Stale) return;
  Stale = value;
  // Stamped once on turning stale; appends then leave the time alone while the flag is set.
  if (value) LastActivity = Now();
}

ClientState* FindOrCreateClient(ClientStateList& list, const ClientIdentity& who,
                                        ParserClientClass clientClass) {
  base::ReadGuard read(list.Lock());
  auto find = [&]() -> ClientState* {
    for (ClientState* c : list.Unlocked())
      if (c->ClientID == who.ClientID) return c;
    return nullptr;
  };
  if (ClientState* c = find()) return c;
  if (!clientClass) return nullptr;
  base::WriteGuard write(list.Lock());
  // Another thread may have created it while this one waited.
  if (ClientState* c = find()) return c;
  // Owned here until Add has returned, so an exception from Add does not leak the client.
  std::unique_ptr<ClientState> created(clientClass(who));
  list.Unlocked().Add(created.get());
  return created.release();
}

bool SweepIdleClients(ClientStateList& list) {
  uint32_t now = Now();
  base::ReadGuard read(list.Lock());
  base::ObjectList<ClientState>& clients = list.Unlocked();
  // Runs backwards so that a deletion shifts only entries already visited.
  for (int i = clients.Count() - 1; i >= 0; --i) {
    // The unsigned difference survives a wrap of the tick count: now = 100 and LastActivity =
    // 0xFFFFFF00 give 356 ms.
    if (now - clients[i]->LastActivity <= kClientIdleLimitMs) continue;
    base::WriteGuard write(list.Lock());
    // The list may have changed while the write lock was awaited, and a data
    // call may have brought the client back since `now` was read: against a
    // later LastActivity a stale `now` reads as 49 days idle.
    now = Now();
    if (i >= clients.Count() || now - clients[i]->LastActivity <= kClientIdleLimitMs) continue;
    clients[i]->SetStale(true);
    clients.Delete(i);
  }
  return clients.Count() > 1;
}

}  // namespace vorlane::parser
