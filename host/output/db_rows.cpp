/*
 * Builds the SQL for the table that holds received rows, and carries those rows from the thread
 * that receives them to the one that stores them. TableShape compares the chosen items with the
 * columns a table has and gives the statements to create, extend and fill it. RowCopier puts a
 * row's values in column order, and RowQueue passes them on in batches. The storing thread calls
 * Done after each batch it took, or WaitEmpty keeps seeing work in progress; Recycle and Spare
 * bring used rows back to be filled again.
 */
#include "output/db_rows.h"

#include <algorithm>
#include <cctype>

#include "io/host_io.h"

namespace vlhost {

namespace {

bool SameName(SqlDialect dialect, std::string_view a, std::string_view b) {
  // SQLite's names ignore ASCII case; PostgreSQL's quoted names do not.
  if (dialect == SqlDialect::Postgres) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Type names are compared without regard to ASCII case in both dialects, unlike the column names
// of PostgreSQL.
bool SameType(SqlDialect dialect, std::string_view a, std::string_view b) {
  return SameName(SqlDialect::Sqlite, a, b) || (dialect == SqlDialect::Postgres && a == b);
}

// The database numbers the row id itself in both dialects, which is why InsertColumnsSql leaves
// that column out.
std::string OwnColumnsSql(SqlDialect dialect) {
  auto q = [](std::string_view n) { return QuoteIdentifier(n); };
  if (dialect == SqlDialect::Sqlite)
    return q(kIdColumn) + " INTEGER PRIMARY KEY, " + q(kReceivedColumn) + " TEXT NOT NULL, " + q(kHostColumn) +
           " TEXT NOT NULL, " + q(kSourceColumn) + " TEXT NOT NULL";
  return q(kIdColumn) + " bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, " + q(kReceivedColumn) +
         " timestamp with time zone NOT NULL, " + q(kHostColumn) + " text NOT NULL, " + q(kSourceColumn) +
         " text NOT NULL";
}

const std::string_view kOwnColumns[] = {kIdColumn, kReceivedColumn, kHostColumn, kSourceColumn};

}  // namespace

// EvolveSql compares this text with the type an existing column reports, so another spelling here
// makes it refuse the tables of earlier runs.
std::string SqlType(SqlDialect dialect, ItemType type) {
  const bool lite = dialect == SqlDialect::Sqlite;
  switch (type) {
    case ItemType::Integer:
    case ItemType::Int64: return lite ? "INTEGER" : "bigint";
    case ItemType::Boolean: return lite ? "INTEGER" : "boolean";
    case ItemType::Float: return lite ? "REAL" : "double precision";
    case ItemType::Currency: return lite ? "NUMERIC" : "numeric(19,4)";
    case ItemType::Bytes:
    case ItemType::Blob: return lite ? "BLOB" : "bytea";
    case ItemType::DateTime: return lite ? "TEXT" : "timestamp without time zone";
    case ItemType::Date: return lite ? "TEXT" : "date";
    case ItemType::Time: return lite ? "TEXT" : "time without time zone";
    case ItemType::String:
    case ItemType::Memo:
    case ItemType::Unknown: break;
  }
  return lite ? "TEXT" : "text";
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Only the first dot separates: a.b.c becomes "a"."b.c". ValidTableName refuses such a name, as a
// dot is no valid character of a part.
std::string QuoteTable(std::string_view table) {
  std::size_t dot = table.find('.');
  if (dot == std::string_view::npos) return QuoteIdentifier(table);
  return QuoteIdentifier(table.substr(0, dot)) + "." + QuoteIdentifier(table.substr(dot + 1));
}

bool ValidTableName(std::string_view table) {
  std::size_t dot = table.find('.');
  // A part is not empty and does not begin with a digit. The casts matter: the character functions
  // are undefined for a negative char.
  auto part = [](std::string_view p) {
    return !p.empty() && !std::isdigit(static_cast<unsigned char>(p[0])) && std::all_of(p.begin(), p.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
  };
  if (dot == std::string_view::npos) return part(table);
  return part(table.substr(0, dot)) && part(table.substr(dot + 1));
}

void TableShape::CheckNames() const {
  for (const Column& c : items)
    for (std::string_view own : kOwnColumns)
      if (SameName(dialect, c.name, own))
        throw HostError(kExitUsage, "table " + table + ": the item " + c.name + " has the name of the table's own column " +
                                        std::string(own) + "; leave it out with --columns");
}

std::string TableShape::CreateSql() const {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + QuoteTable(table) + " (" + OwnColumnsSql(dialect);
  for (const Column& c : items) sql += ", " + QuoteIdentifier(c.name) + " " + SqlType(dialect, c.type);
  return sql + ")";
}

// Every check that fails throws before any statement is returned, so a caller that runs the result
// never leaves a table half changed. The own columns are looked for first: a table without them is
// reported as foreign, whatever its items are.
std::vector<std::string> TableShape::EvolveSql(const std::vector<ExistingColumn>& existing) const {
  auto find = [&](std::string_view name) -> const ExistingColumn* {
    for (const ExistingColumn& e : existing)
      if (SameName(dialect, e.name, name)) return &e;
    return nullptr;
  };
  const std::string what = "table " + table + ": ";
  for (std::string_view own : kOwnColumns)
    if (!find(own))
      throw HostError(kExitUsage, what + "has no column " + std::string(own) +
                                      "; it was not made by vorlane-host, give another table name");
  std::vector<std::string> sql;
  std::vector<std::string> added;
  CheckNames();
  for (const Column& c : items) {
    const std::string type = SqlType(dialect, c.type);
    // A column that is there with the right type needs no statement. With TEMP present as REAL and
    // HUM new, both Float, SQLite gets one ALTER TABLE, for HUM.
    if (const ExistingColumn* e = find(c.name)) {
      if (!SameType(dialect, e->sqlType, type))
        throw HostError(kExitUsage, what + "column " + e->name + " holds " + e->sqlType + ", but the item " + c.name +
                                        " now needs " + type +
                                        "; a column's type cannot change: give another table name or rename the item");
      continue;
    }
    // Two items of one name share a column, as the writers show them.
    if (std::any_of(added.begin(), added.end(), [&](const std::string& a) { return SameName(dialect, a, c.name); }))
      continue;
    added.push_back(c.name);
    sql.push_back("ALTER TABLE " + QuoteTable(table) + " ADD COLUMN " + QuoteIdentifier(c.name) + " " + type);
  }
  return sql;
}

std::string TableShape::InsertColumnsSql() const {
  std::string sql = QuoteIdentifier(kReceivedColumn) + ", " + QuoteIdentifier(kHostColumn) + ", " +
                    QuoteIdentifier(kSourceColumn);
  for (const Column& c : items) sql += ", " + QuoteIdentifier(c.name);
  return sql;
}

// Days are rounded down, not towards zero, so that the time of day is never negative before 1970:
// -1 gives day -1 and 86399999 ms, which is 1969-12-31T23:59:59.999Z.
std::string FormatUtcMs(int64_t unixMs) {
  int64_t days = unixMs >= 0 ? unixMs / 86400000 : -((-unixMs + 86399999) / 86400000);
  int64_t msOfDay = unixMs - days * 86400000;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(msOfDay / 3600000), static_cast<long long>(msOfDay / 60000 % 60),
                static_cast<long long>(msOfDay / 1000 % 60), static_cast<long long>(msOfDay % 1000));
  return buf;
}

int64_t SystemUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

StoredRow RowCopier::Copy(std::string_view source, RowView row, int64_t receivedMs) {
  StoredRow out;
  CopyInto(out, source, row, receivedMs);
  return out;
}

// Overwrites a row in place. Resizing and assigning keep the capacity of the strings already
// there, which is what makes the rows from RowQueue::Spare worth reusing.
void RowCopier::CopyInto(StoredRow& out, std::string_view source, RowView row, int64_t receivedMs) {
  out.receivedMs = receivedMs;
  out.source.assign(source);
  const std::vector<const Value*>& values = matcher_.Match(row);
  out.values.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    Value& to = out.values[i];
    // A null entry is stored as Empty. Just the kind and the text are reset; the other members
    // keep what the row held before, so a reader must look at the kind first.
    if (!values[i]) {
      to.kind = Value::Kind::Empty;
      to.text.clear();
      continue;
    }
    const Value& from = *values[i];
    to.kind = from.kind;
    to.i = from.i;
    to.d = from.d;
    to.b = from.b;
    to.vt = from.vt;
    to.text.assign(from.text);  // keeps the storage it has
  }
}

// keepWaiting is called with the mutex held, so it must not call this queue: that would deadlock.
// The wait ends after 50 ms even without a wake-up, so that keepWaiting is asked again.
bool RowQueue::Push(StoredRow row, const std::function<bool()>& keepWaiting) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closed_ && rows_.size() >= limit_ && keepWaiting && keepWaiting())
    changed_.wait_for(lock, std::chrono::milliseconds(50));
  // Reached with the queue closed, or full with no more waiting; the row is counted and goes away
  // with the parameter.
  if (closed_ || rows_.size() >= limit_) {
    ++dropped_;
    return false;
  }
  rows_.push_back(std::move(row));
  // One wake-up a batch, not one a row: the taker waits for `most` rows or
  // its time-out.
  if (rows_.size() >= wakeAt_) changed_.notify_all();
  return true;
}

bool RowQueue::Take(std::vector<StoredRow>& out, std::size_t most, uint32_t waitMs) {
  out.clear();
  std::unique_lock<std::mutex> lock(mutex_);
  // Set under the lock before waiting, so that Push wakes this thread at the size it waits for.
  // With `most` at 500, the 499 rows before bring no wake-up.
  wakeAt_ = most;
  changed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return closed_ || rows_.size() >= most; });
  // A time-out without rows returns true with `out` empty: the caller goes on and asks again.
  // False comes only once the queue is closed and nothing is left.
  if (rows_.empty()) return !closed_;
  std::size_t n = std::min(most, rows_.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(std::move(rows_.front()));
    rows_.pop_front();
  }
  // Set under the same lock that removes the rows, so WaitEmpty cannot take the queue for finished
  // between the removal and the storing. The wake-up below is for a Push that waits for room.
  busy_ = true;
  changed_.notify_all();
  return true;
}

// Wakes both sides: a Push waiting for room drops its row, and a Take returns what is left without
// waiting for a full batch.
void RowQueue::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

// False means that the time ran out with rows still queued or a batch not yet done.
bool RowQueue::WaitEmpty(uint32_t waitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return rows_.empty() && !busy_; });
}

void RowQueue::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  busy_ = false;
  changed_.notify_all();
}

// Keeps at most limit_ spare rows, so the reserve is bounded like the queue; rows beyond that are
// freed by the clear.
void RowQueue::Recycle(std::vector<StoredRow>& rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (StoredRow& r : rows)
    if (spare_.size() < limit_) spare_.push_back(std::move(r));
  rows.clear();
}

// The row still holds its old values, and the caller must overwrite all of it, as CopyInto does.
// The last one returned is handed out first.
StoredRow RowQueue::Spare() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.empty()) return {};
  StoredRow r = std::move(spare_.back());
  spare_.pop_back();
  return r;
}

std::size_t RowQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_.size();
}

uint64_t RowQueue::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace vlhost
