// --postgres URL: every row also goes into a table of a PostgreSQL
// server, in batches (COPY, one transaction each), from a thread of its
// own.  The table is the one --sqlite makes (db_rows.h); several hosts may
// write into one table, the host and source columns keep their rows apart.
//
//   PostgresSettings s = ParsePostgresUrl("postgresql://logger@db:5432/plant?table=line1");
//   PostgresSink pg(s, columns, log);   // connects; HostError for a refused login
//   pg.Row("COM1", row);                // never blocks; dropped when the queue is full
//   uint64_t lost = pg.Finish(5000);    // waits for the server; rows not stored
//
// The password comes from a file (--postgres-password-file) or as libpq
// finds it (PGPASSWORD, ~/.pgpass); an address holding one is refused, and
// no message shows one.  A lost server is logged once per outage and once
// on recovery; rows wait in the queue (at most queueLimit, the rest
// dropped and counted) and the connection is made again after 0.5 s,
// doubling to 30 s.  A batch is committed or sent again whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "output/db_rows.h"

namespace vlhost {

struct PostgresSettings {
  std::string conninfo;  // the address without "table=", for libpq
  std::string shown;     // the address as messages show it
  std::string table = std::string(kDefaultTable);
  std::string password;  // empty: as libpq finds it
  std::string hostName;
  std::size_t queueLimit = 100000;
  // A full queue holds the host back instead of dropping while the server
  // takes rows: for sources that lose nothing by waiting (files).
  bool waitWhenFull = false;
  uint32_t commitMs = 500;
  std::size_t batchRows = 5000;
  std::function<int64_t()> clock = SystemUnixMs;
};

// "postgresql://[USER@]HOST[:PORT]/DB[?table=NAME&...]" (or postgres://);
// libpq's other parameters pass through.  HostError(kExitUsage) for another
// form, a password in the address, or a bad table name.
PostgresSettings ParsePostgresUrl(std::string_view url);

// A row's values as one line of COPY's text format, tab between the
// fields, \N for a value the column cannot take; `misfits` counts those.
void AppendCopyLine(std::string& out, const StoredRow& row, const std::string& hostName,
                    const std::vector<Column>& items, uint64_t& misfits);

class PostgresSink {
 public:
  using Log = std::function<void(const std::string& line)>;
  struct Stats {
    uint64_t stored = 0, dropped = 0, notStored = 0, misfits = 0;
  };

  // Connects once: HostError(kExitOutput) when the server refuses the login
  // (a wrong password, an unknown user or database), HostError(kExitUsage)
  // when the table cannot take these columns.  A server that cannot be
  // reached yet is logged and tried again while rows queue.
  PostgresSink(PostgresSettings settings, std::vector<Column> columns, Log log);
  ~PostgresSink();
  PostgresSink(const PostgresSink&) = delete;
  PostgresSink& operator=(const PostgresSink&) = delete;

  void Row(std::string_view sourceName, RowView row);
  // Waits at most waitMs for the queue to be stored, then disconnects.
  // Returns the rows not stored (dropped ones included).
  uint64_t Finish(uint32_t waitMs);
  // The server refused us for good (login, table): nothing more is stored.
  bool failed() const { return failed_; }
  Stats stats() const;
  std::string Summary() const;

  struct Conn;  // libpq's side, in postgres_sink.cpp

 private:
  void Run();
  // True when the batch is done with (stored, or refused by the server).
  bool Store(std::vector<StoredRow>& batch);
  // Connects and readies the table; on failure says why and whether to try again.
  bool Connect(std::string& why, bool& permanent);

  PostgresSettings settings_;
  Log log_;
  TableShape shape_;
  RowCopier copier_;
  std::unique_ptr<Conn> conn_;
  RowQueue queue_;
  std::atomic<uint64_t> stored_{0}, notStored_{0}, misfits_{0};
  std::atomic<bool> failed_{false}, stop_{false};
  std::atomic<bool> up_{false};  // connected, rows going in
  std::function<bool()> waitWhileUp_;  // for waitWhenFull, else empty
  std::atomic<uint64_t> stopAtMs_{UINT64_MAX};
  std::thread thread_;
};

}  // namespace vlhost
