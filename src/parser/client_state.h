// Per-client state: one object per client of a data source, with its byte
// buffer and the state of packet assembly.
//
//   ClientStateList clients(/*ownsObjects=*/true);
//   ClientState* c = FindOrCreateClient(clients, {rec->ClientID, name, rec->DataSourceID},
//                                               &AsciiClientState::Create);
//   c->AppendBytes(data, n);
//   ...
//   SweepIdleClients(clients);   // from the worker's 300 ms timer
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/fifo_stream.h"
#include "base/thread_lists.h"

namespace vorlane::parser {

// Who a client is, as the host's data call names it.
struct ClientIdentity {
  uint32_t ClientID = 0;
  std::string ClientName;
  uint32_t DataSourceID = 0;
};

class ClientState {
 public:
  // Capacity 0 means the default of 16384 bytes.
  explicit ClientState(const ClientIdentity& who, int32_t capacity = 0);
  virtual ~ClientState() = default;
  ClientState(const ClientState&) = delete;
  ClientState& operator=(const ClientState&) = delete;

  virtual void SetMarker(bool value) { Marker = value; }
  virtual void ResetAssembly();
  virtual void ClearBuffer() { Buffer.Clear(); }
  virtual void AppendText(std::string_view text);
  virtual void AppendBytes(const void* bytes, int32_t count);

  // First position >= start where the count bytes of the buffer equal
  // pattern; -1 when count <= 0 or there is none.
  int32_t FindBytes(const void* pattern, int32_t count, int32_t start) const;
  void SetStale(bool value);
  void SetLastActivity(uint32_t time) { LastActivity = time; }

  int32_t Capacity;
  base::FifoStream Buffer;
  uint32_t ClientID;
  std::string ClientName;
  std::string ShortName;
  bool Stale = false;
  // Atomic: the sweep reads it under the list's read lock while a data call
  // for the client, holding the same shared lock, sets it.
  std::atomic<uint32_t> LastActivity{0};
  uint32_t LastPacketTime = 0;
  uint32_t DataSourceID;
  bool Marker = false;
  bool WaitingForStart = true;
  // The text the client's last data call returned (its accepted packets,
  // or what GetData collected): the host reads it after the call, so only
  // the client's next call replaces it.
  std::string OutputText;
  // Timeout mode: the text of the last packet the timer completed, which
  // GetData hands over.  Written by the timer, under the list's write lock.
  std::string TimedText;
  std::string MatchedStartSign;
  std::string MatchedEndSign;
  // The fixed bytes after the end sign that belong to the packet.
  std::string MatchedTrailer;
  // When the partial packet now in the buffer began (its start sign found,
  // or without a start sign its first byte), for the sign timeout.
  uint32_t PartialSince = 0;
};

class AsciiClientState : public ClientState {
 public:
  explicit AsciiClientState(const ClientIdentity& who) : ClientState(who, 65535) {}
  static ClientState* Create(const ClientIdentity& who) { return new AsciiClientState(who); }
};

using ClientStateList = base::ThreadObjectList<ClientState>;
using ParserClientClass = ClientState* (*)(const ClientIdentity& who);

// The part of a client name before its last "." or ":"; empty without either.
std::string ShortClientName(const std::string& name);

// The client with who's ClientID; created with clientClass when absent
// (none when no class is given).  Call it while holding the list's read
// lock: the client stays valid only while that lock is held, since the sweep
// frees clients under the write lock.
ClientState* FindOrCreateClient(ClientStateList& list, const ClientIdentity& who,
                                        ParserClientClass clientClass);

inline constexpr uint32_t kClientIdleLimitMs = 60000;
// Removes clients idle for more than a minute.  Returns true when the sweep
// timer should run again (more than one client left).
bool SweepIdleClients(ClientStateList& list);

}  // namespace vorlane::parser
