// --sqlite FILE: every row also goes into a table of an SQLite database
// file, from a thread of its own.  The file is in WAL mode with full
// synchronisation, and rows are committed in batches at least every
// commitMs, so a crash or power cut loses at most the rows of that last
// moment and never leaves a file that does not open; a later run appends.
//
//   SqliteSink db({.path = "plant.db", .hostName = "gw1"}, columns, log);  // HostError on a bad file
//   db.Row("COM1", row);      // waits only when queueLimit rows wait
//   uint64_t lost = db.Finish();   // stores what waits; the rows not stored
//
// A table of an earlier run gains a column for each new item and keeps its
// rows; an item whose column holds another type is refused before anything
// is written.  A write that fails (disk full, file made read-only) is
// logged once; from then on rows are counted as not stored.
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

struct SqliteSettings {
  std::string path;
  std::string table = std::string(kDefaultTable);
  std::string hostName;
  std::size_t queueLimit = 100000;
  uint32_t commitMs = 500;
  std::size_t batchRows = 5000;
  std::function<int64_t()> clock = SystemUnixMs;  // the receive time
};

class SqliteSink {
 public:
  using Log = std::function<void(const std::string& line)>;
  struct Stats {
    uint64_t stored = 0, notStored = 0;
  };

  // HostError(kExitOutput) when the file cannot be opened, made or written;
  // HostError(kExitUsage) when the table cannot take these columns.
  SqliteSink(SqliteSettings settings, std::vector<Column> columns, Log log);
  ~SqliteSink();
  SqliteSink(const SqliteSink&) = delete;
  SqliteSink& operator=(const SqliteSink&) = delete;

  void Row(std::string_view sourceName, RowView row);
  // Stores every row that waits and closes the file; the rows not stored.
  uint64_t Finish();
  // A write failed: no row is stored any more.
  bool failed() const { return failed_; }
  Stats stats() const;
  // "SQLite: N rows stored in FILE" and what was not.
  std::string Summary() const;

  struct Db;  // the library's side, in sqlite_sink.cpp

 private:
  void Run();
  void Store(std::vector<StoredRow>& batch);

  SqliteSettings settings_;
  Log log_;
  TableShape shape_;
  RowCopier copier_;
  std::unique_ptr<Db> db_;
  RowQueue queue_;
  std::atomic<uint64_t> stored_{0}, notStored_{0};
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

}  // namespace vlhost
