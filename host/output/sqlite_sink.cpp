/*
 * Copies rows into a queue on the caller's thread, and a thread of the sink's own inserts them,
 * one transaction per batch. The constructor opens the database, fits the table to the columns and
 * prepares the insert before that thread starts; from then on the thread alone uses the
 * connection, until Finish has joined it and closes the file. The first batch that fails sets
 * failed_, after which both threads only count rows. The counters are atomic because both threads
 * use them.
 */
#include "output/sqlite_sink.h"

#include <sqlite3.h>

#include "io/host_io.h"

namespace vlhost {

namespace {

// How long SQLite keeps trying while another connection holds the lock, before a statement fails
// as busy.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

// Owns the connection and the prepared insert. Both start null, and finalize and close do nothing
// on null, so a constructor that throws half way can still destroy this.
struct SqliteSink::Db {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  ~Db() {
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
  }
  // A failed open normally still leaves a handle that holds the message; without one SQLite had no
  // memory for it.
  std::string Error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
  bool Exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  // The first column of the first row, empty when there is none.
  bool Text(const std::string& sql, std::string& out) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    int rc = sqlite3_step(st);
    // out stays as it was when there is no row or the value is NULL. The text is copied here
    // because finalize frees it.
    if (rc == SQLITE_ROW && sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
  }
  bool Columns(const std::string& table, std::vector<ExistingColumn>& out) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, ("PRAGMA table_info(" + QuoteTable(table) + ")").c_str(), -1, &st, nullptr) != SQLITE_OK)
      return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      auto text = [&](int i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
      };
      // In a table_info row, column 1 is the name and column 2 the declared type.
      out.push_back({text(1), text(2)});
    }
    sqlite3_finalize(st);
    // The loop also ends on an error; only SQLITE_DONE means the list is whole.
    return rc == SQLITE_DONE;
  }
};

SqliteSink::SqliteSink(SqliteSettings settings, std::vector<Column> columns, Log log)
    : settings_(std::move(settings)),
      log_(std::move(log)),
      shape_{SqlDialect::Sqlite, settings_.table, std::move(columns)},
      copier_(shape_.items),
      db_(std::make_unique<Db>()),
      queue_(settings_.queueLimit) {
  const std::string what = "SQLite: cannot use " + settings_.path + ": ";
  auto fail = [&](const std::string& why) { throw HostError(kExitOutput, what + why); };
  // Tested before the open, so a wrong name does not create a file.
  if (!ValidTableName(settings_.table) || settings_.table.find('.') != std::string::npos)
    throw HostError(kExitUsage, "--sqlite-table: '" + settings_.table + "' is not a table name (letters, digits, _)");
  shape_.CheckNames();
  // NOMUTEX leaves out SQLite's own locking of the connection, so no two threads may use it at
  // once: the constructor is done with it before Run starts, and Finish closes it after the join.
  if (sqlite3_open_v2(settings_.path.c_str(), &db_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    fail(db_->Error());
  sqlite3_busy_timeout(db_->db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_->db, 1);
  // WAL: readers never block the writer, and a crash leaves the file whole.
  // FULL: each commit is on the disk before the next batch is taken.
  std::string mode;
  // SQLite answers with the mode now in force, and a refused switch need not be an error, so the
  // answer itself is compared. This has to come before BEGIN, as the mode cannot change to WAL
  // inside a transaction.
  if (!db_->Text("PRAGMA journal_mode=WAL", mode)) fail(db_->Error());
  if (mode != "wal") fail("the file cannot be switched to WAL mode (journal mode " + mode + ")");
  if (!db_->Exec("PRAGMA synchronous=FULL")) fail(db_->Error());
  // IMMEDIATE takes the write lock at once, so no other connection can change the table between
  // reading its columns and adding to them.
  if (!db_->Exec("BEGIN IMMEDIATE") || !db_->Exec(shape_.CreateSql())) fail(db_->Error());
  std::vector<ExistingColumn> existing;
  if (!db_->Columns(settings_.table, existing)) fail(db_->Error());
  try {
    for (const std::string& sql : shape_.EvolveSql(existing))
      if (!db_->Exec(sql)) fail(db_->Error());
  } catch (...) {
    // Reached when EvolveSql refuses a column as well as when a statement fails; it also undoes a
    // table made just above. The error's text was built before the throw, so the rollback cannot
    // replace it.
    db_->Exec("ROLLBACK");
    throw;
  }
  if (!db_->Exec("COMMIT")) fail(db_->Error());
  // Three fixed values, then one per item: two items give five question marks. Store binds in this
  // order.
  std::string insert = "INSERT INTO " + QuoteTable(settings_.table) + " (" + shape_.InsertColumnsSql() + ") VALUES (?, ?, ?";
  for (std::size_t i = 0; i < shape_.items.size(); ++i) insert += ", ?";
  insert += ")";
  if (sqlite3_prepare_v2(db_->db, insert.c_str(), -1, &db_->insert, nullptr) != SQLITE_OK) fail(db_->Error());
  // Last, because Run uses the prepared statement and nothing after this may throw with the thread
  // running.
  thread_ = std::thread([this] { Run(); });
}

SqliteSink::~SqliteSink() { Finish(); }

void SqliteSink::Row(std::string_view sourceName, RowView row) {
  if (failed_) {
    ++notStored_;
    return;
  }
  StoredRow r = queue_.Spare();
  // The time is taken here and not in Store, so waiting in the queue does not shift it.
  copier_.CopyInto(r, sourceName, row, settings_.clock());
  // The file takes rows as fast as the disk does; its thread never stops
  // taking (a failed write makes it count them instead).
  static const std::function<bool()> kAlways = [] { return true; };
  if (!queue_.Push(std::move(r), kAlways)) ++notStored_;
}

uint64_t SqliteSink::Finish() {
  // Only the first call finds the thread joinable, so the destructor's call after an explicit
  // Finish just returns the count. The join must come before the reset, as the thread still uses
  // db_ for the last batches.
  if (thread_.joinable()) {
    queue_.Close();
    thread_.join();
    db_.reset();
  }
  return notStored_;
}

SqliteSink::Stats SqliteSink::stats() const { return {stored_, notStored_}; }

std::string SqliteSink::Summary() const {
  std::string out = "SQLite: " + std::to_string(stored_) + " rows stored in " + settings_.path;
  if (notStored_) out += ", " + std::to_string(notStored_) + " not stored";
  return out;
}

void SqliteSink::Run() {
  std::vector<StoredRow> batch;
  while (queue_.Take(batch, settings_.batchRows, settings_.commitMs)) {
    // Take can return with no rows; then no empty transaction is made.
    if (!batch.empty()) Store(batch);
    queue_.Recycle(batch);
    queue_.Done();
  }
}

void SqliteSink::Store(std::vector<StoredRow>& batch) {
  if (failed_) {
    notStored_ += batch.size();
    return;
  }
  sqlite3_stmt* st = db_->insert;
  std::string received;
  // One text per column, bound without a copy: they live until the step.
  std::vector<std::string> cells(shape_.items.size());
  // A start value unlike a real receive time, so the first row gets its text formatted.
  int64_t receivedMs = INT64_MIN;
  bool ok = db_->Exec("BEGIN IMMEDIATE");
  for (std::size_t r = 0; ok && r < batch.size(); ++r) {
    const StoredRow& row = batch[r];
    if (row.receivedMs != receivedMs) {  // rows of one millisecond share the text
      receivedMs = row.receivedMs;
      received = FormatUtcMs(receivedMs);
    }
    sqlite3_bind_text(st, 1, received.c_str(), static_cast<int>(received.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, settings_.hostName.c_str(), static_cast<int>(settings_.hostName.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 3, row.source.c_str(), static_cast<int>(row.source.size()), SQLITE_STATIC);
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      const Value& v = row.values[i];
      const ItemType type = shape_.items[i].type;
      // Parameters count from 1 and the first three are taken, so item 0 is bound at 4 and item 2
      // at 6.
      const int at = static_cast<int>(i) + 4;
      switch (v.kind) {
        case Value::Kind::Int: sqlite3_bind_int64(st, at, v.i); break;
        case Value::Kind::Double: sqlite3_bind_double(st, at, v.d); break;
        case Value::Kind::Bool: sqlite3_bind_int(st, at, v.b ? 1 : 0); break;
        case Value::Kind::Currency:
        case Value::Kind::Date:
          cells[i].clear();
          AppendValue(cells[i], v, type);
          sqlite3_bind_text(st, at, cells[i].c_str(), static_cast<int>(cells[i].size()), SQLITE_STATIC);
          break;
        case Value::Kind::Text:
          // The value holds UTF-16: byte items go back to single bytes and are stored as a blob,
          // other texts become UTF-8, which bind_text expects.
          if (type == ItemType::Bytes || type == ItemType::Blob) {
            cells[i] = io::Utf16ToAnsi(v.text);
            sqlite3_bind_blob(st, at, cells[i].data(), static_cast<int>(cells[i].size()), SQLITE_STATIC);
          } else {
            cells[i].clear();
            AppendUtf16AsUtf8(cells[i], v.text);
            sqlite3_bind_text(st, at, cells[i].c_str(), static_cast<int>(cells[i].size()), SQLITE_STATIC);
          }
          break;
        // Has to be bound too: reset keeps the bindings, so the previous row's value would be
        // stored again.
        default: sqlite3_bind_null(st, at); break;
      }
    }
    ok = sqlite3_step(st) == SQLITE_DONE;
    // A statement that was stepped takes no new bindings until it is reset.
    sqlite3_reset(st);
  }
  if (ok) ok = db_->Exec("COMMIT");
  if (ok) {
    stored_ += batch.size();
    return;
  }
  // Read before the rollback, which would replace the message.
  std::string why = db_->Error();
  db_->Exec("ROLLBACK");
  failed_ = true;
  // The whole batch counts, even rows whose step went well: if row 3001 of 5000 fails, the
  // rollback takes back the 3000 before it.
  notStored_ += batch.size();
  log_("SQLite: cannot store rows in " + settings_.path + " (" + why + "); no more rows are stored");
}

}  // namespace vlhost
