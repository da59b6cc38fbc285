// What the database sinks (--sqlite, --postgres) share: the table's shape,
// the SQL type of each item type, the change a run makes to a table an
// earlier run left, and the bounded queue that carries rows to the thread
// that stores them.
//
// One table holds the rows of every source and every host: a row id (the
// order rows were stored in), the receive time in UTC, the host's name, the
// source's name, then one column per chosen item, named as the item.
//
//   TableShape t{SqlDialect::Sqlite, "vorlane_rows", {{"TEMP", ItemType::Float}}};
//   t.CreateSql();   // CREATE TABLE IF NOT EXISTS "vorlane_rows" (... "TEMP" REAL)
//   t.EvolveSql({{"id", "INTEGER"}, ..., {"TEMP", "TEXT"}});   // HostError(kExitUsage): TEMP is TEXT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "client/values.h"
#include "output/output.h"

namespace vlhost {

enum class SqlDialect { Sqlite, Postgres };

// The table's own columns, before the items.
// Named so that items (often "ID", "TIME", "SOURCE") rarely meet them.
inline constexpr std::string_view kIdColumn = "row_id", kReceivedColumn = "received_at", kHostColumn = "host_name",
                                  kSourceColumn = "source_name";
inline constexpr std::string_view kDefaultTable = "vorlane_rows";

// The type an item's column gets.  SQLite: INTEGER, REAL, NUMERIC
// (currency), TEXT (text and dates as ISO 8601, as the CSV shows them),
// BLOB (Bytes, Blob).  PostgreSQL: bigint, double precision,
// numeric(19,4), boolean, text, bytea, timestamp/date/time without time
// zone (the module's dates carry no zone), spelt as the server names them.
std::string SqlType(SqlDialect dialect, ItemType type);
// "a\"b" -> "\"a\"\"b\"".
std::string QuoteIdentifier(std::string_view name);
// A table name, "NAME" or "SCHEMA.NAME", each part quoted.
std::string QuoteTable(std::string_view table);
// Letters, digits and "_", optionally one "." between a schema and a name.
bool ValidTableName(std::string_view table);

struct ExistingColumn {
  std::string name, sqlType;
};

struct TableShape {
  SqlDialect dialect = SqlDialect::Sqlite;
  std::string table;
  std::vector<Column> items;

  // HostError(kExitUsage) when an item is named as one of the table's own
  // columns.
  void CheckNames() const;
  std::string CreateSql() const;
  // The ALTER TABLE statements that give a table of these columns a column
  // for every item (old columns and rows stay).  HostError(kExitUsage) when
  // an item's column exists with another type, an item is named as one of
  // the table's own columns, or the table lacks those.
  std::vector<std::string> EvolveSql(const std::vector<ExistingColumn>& existing) const;
  // The columns a row is stored into: received_at, host, source, the items.
  std::string InsertColumnsSql() const;
};

// Milliseconds since 1970 in UTC as "2024-05-17T10:15:00.250Z".
std::string FormatUtcMs(int64_t unixMs);
int64_t SystemUnixMs();

// A row on its way to the database: the values of the columns, in order.
struct StoredRow {
  int64_t receivedMs = 0;
  std::string source;
  std::vector<Value> values;
};

// Copies the chosen columns out of the module's rows.
class RowCopier {
 public:
  explicit RowCopier(const std::vector<Column>& columns) { matcher_.Begin(columns); }
  StoredRow Copy(std::string_view source, RowView row, int64_t receivedMs);
  // The same into a row that held one before, reusing its storage.
  void CopyInto(StoredRow& out, std::string_view source, RowView row, int64_t receivedMs);

 private:
  ColumnMatcher matcher_;
};

// Rows between the host's loop and a sink's thread.  At most `limit` rows
// wait; a row beyond that waits for room (while the caller's keepWaiting
// says so) or is dropped.
//
//   RowQueue q(1000);
//   q.Push(std::move(row), nullptr);   // false: dropped
//   q.Take(batch, 500, 500);   // on the sink's thread
class RowQueue {
 public:
  explicit RowQueue(std::size_t limit) : limit_(limit) {}
  // False when the row was dropped (queue full and no more waiting, or
  // closed).  keepWaiting is asked every 50 ms while the queue is full;
  // null: no waiting.
  bool Push(StoredRow row, const std::function<bool()>& keepWaiting);
  // Moves up to `most` rows into `out` (cleared first), waiting at most
  // waitMs for that many to gather.  False once closed and empty.
  bool Take(std::vector<StoredRow>& out, std::size_t most, uint32_t waitMs);
  // No row is taken in any more; Take returns what is left, then false.
  void Close();
  // Waits at most waitMs until every row is taken and done.
  bool WaitEmpty(uint32_t waitMs);
  // The sink's thread has stored (or given up on) what it took last.
  void Done();
  // Rows done with, kept so that the next rows reuse their storage: a row
  // then costs no allocation on either thread.
  void Recycle(std::vector<StoredRow>& rows);
  // A row to fill: a recycled one, else a new one.
  StoredRow Spare();
  std::size_t size() const;
  uint64_t dropped() const;

 private:
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<StoredRow> rows_;
  std::vector<StoredRow> spare_;
  std::size_t wakeAt_ = 1;  // the taker's batch size
  bool busy_ = false;       // a taken batch not yet done
  bool closed_ = false;
  uint64_t dropped_ = 0;
};

}  // namespace vlhost
