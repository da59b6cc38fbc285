/*
 * Moves rows from the host's thread into a PostgreSQL table through a thread of the sink's own.
 * The constructor connects once and then starts Run(); from then on Row() fills the queue and
 * Run() empties it, handing batches to Store() and calling Connect() whenever the connection is
 * gone. The connection has no lock: the constructor uses it before the thread starts, and
 * afterwards Run() does. The two threads otherwise meet in the queue and the atomic flags and
 * counters. Finish() closes the queue, waits up to a deadline, stops the thread and counts what is
 * left.
 */
#include "output/postgres_sink.h"

#include <libpq-fe.h>

#include "io/host_io.h"
#include "sources/reconnect.h"

namespace vlhost {

namespace {

// libpq's messages run over several lines; the host's log takes one.
std::string OneLine(const char* message) {
  // A line break becomes "; " unless nothing or a space comes before it, so "\r\n" gives one
  // separator. The break that ends a message is trimmed again: "a\nb\n" gives "a; b".
  std::string out;
  for (const char* p = message ? message : ""; *p; ++p) {
    if (*p == '\n' || *p == '\r') {
      if (!out.empty() && out.back() != ' ') out += "; ";
    } else {
      out += *p;
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

}  // namespace

// Owns the PGconn. Close() may be called repeatedly, since pg is null afterwards, and a connection
// that failed needs it too: libpq wants PQfinish for both.
struct PostgresSink::Conn {
  PGconn* pg = nullptr;
  bool outageLogged = false;
  ~Conn() { Close(); }
  void Close() {
    if (pg) PQfinish(pg);
    pg = nullptr;
  }
  // PQstatus tells what libpq last learned and does not ask the server, so a lost server shows
  // after a command has failed.
  bool Up() const { return pg && PQstatus(pg) == CONNECTION_OK; }
  std::string Error() const { return OneLine(pg ? PQerrorMessage(pg) : "out of memory"); }
  // A command that returns no rows; false (see Error) when it failed.
  bool Exec(const std::string& sql, ExecStatusType want = PGRES_COMMAND_OK, std::string* error = nullptr) {
    // PQexec may return null; libpq then reports a fatal status and an empty message, which is why
    // Connect falls back to Error() when the text is empty.
    PGresult* r = PQexec(pg, sql.c_str());
    bool ok = PQresultStatus(r) == want;
    if (!ok && error) *error = OneLine(PQresultErrorMessage(r));
    PQclear(r);
    return ok;
  }
};

// settings_ is declared first, so the members after it read the moved-in settings and not the
// emptied parameter. The thread starts last, when all it uses is in place; a HostError leaves
// before there is a thread to join.
PostgresSink::PostgresSink(PostgresSettings settings, std::vector<Column> columns, Log log)
    : settings_(std::move(settings)),
      log_(std::move(log)),
      shape_{SqlDialect::Postgres, settings_.table, std::move(columns)},
      copier_(shape_.items),
      conn_(std::make_unique<Conn>()),
      queue_(settings_.queueLimit) {
  shape_.CheckNames();
  std::string why;
  bool permanent = false;
  if (!Connect(why, permanent)) {
    if (permanent) throw HostError(kExitOutput, "PostgreSQL: " + why);
    conn_->outageLogged = true;
    log_("PostgreSQL: cannot reach " + settings_.shown + " (" + why +
         "); rows wait in the queue, connecting again every 0.5 s to 30 s");
  }
  up_ = conn_->Up();
  if (settings_.waitWhenFull) waitWhileUp_ = [this] { return up_.load(); };
  thread_ = std::thread([this] { Run(); });
}

PostgresSink::~PostgresSink() { Finish(0); }

bool PostgresSink::Connect(std::string& why, bool& permanent) {
  permanent = false;
  // Reconnecting comes through here too, so the old connection is released first.
  conn_->Close();
  // Later entries win: the address may set its own time-out; the password
  // file wins over what libpq would find.
  const char* keys[] = {"connect_timeout", "fallback_application_name", "dbname", "client_encoding",
                        settings_.password.empty() ? nullptr : "password", nullptr};
  // A null key ends the list: without a password the keys stop one entry early and the empty value
  // is not read. The encoding stands after dbname, so the address cannot change it.
  const char* values[] = {"5", "vorlane-host", settings_.conninfo.c_str(), "UTF8", settings_.password.c_str(), nullptr};
  conn_->pg = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
  if (!conn_->Up()) {
    why = conn_->Error();
    // The login itself refused: trying again would only be refused again.
    permanent = conn_->pg && (PQconnectionNeedsPassword(conn_->pg) || PQconnectionUsedPassword(conn_->pg));
    if (permanent) why = "the server refused the login to " + settings_.shown + ": " + why;
    conn_->Close();
    return false;
  }
  // libpq prints notices to stderr by default. The processor belongs to one connection, so each
  // new one needs it set.
  PQsetNoticeProcessor(conn_->pg, [](void*, const char*) {}, nullptr);
  // Hosts starting together make the table one at a time.
  std::string error;
  std::vector<ExistingColumn> existing;
  // The lock lasts until the transaction ends, so reading the columns and changing them below
  // happen under it as well. The first command that fails skips the others and leaves its message
  // in error.
  bool ok = conn_->Exec("BEGIN", PGRES_COMMAND_OK, &error) &&
            conn_->Exec("SELECT pg_advisory_xact_lock(hashtext('vorlane-host table ' || " +
                            std::string("'") + settings_.table + "'))",
                        PGRES_TUPLES_OK, &error) &&
            conn_->Exec(shape_.CreateSql(), PGRES_COMMAND_OK, &error);
  if (ok) {
    const std::string table = QuoteTable(settings_.table);
    const char* params[] = {table.c_str()};
    PGresult* r = PQexecParams(conn_->pg,
                               "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute "
                               "WHERE attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
                               1, nullptr, params, nullptr, nullptr, 0);
    ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) error = OneLine(PQresultErrorMessage(r));
    for (int i = 0; ok && i < PQntuples(r); ++i) existing.push_back({PQgetvalue(r, i, 0), PQgetvalue(r, i, 1)});
    PQclear(r);
  }
  std::vector<std::string> evolve;
  try {
    if (ok) evolve = shape_.EvolveSql(existing);
  } catch (const HostError&) {
    // Closing drops the open transaction, so the table stays as it was.
    conn_->Close();
    throw;
  }
  for (const std::string& sql : evolve)
    if (!(ok = conn_->Exec(sql, PGRES_COMMAND_OK, &error))) break;
  // Makes the table changes last and lets go of the lock.
  if (ok) ok = conn_->Exec("COMMIT", PGRES_COMMAND_OK, &error);
  if (!ok) {
    // A refusal on a live connection (no right to make the table, ...) stays.
    permanent = conn_->Up();
    why = (permanent ? "cannot make the table " + settings_.table + ": " : std::string()) +
          (error.empty() ? conn_->Error() : error);
    conn_->Close();
    return false;
  }
  return true;
}

void PostgresSink::Row(std::string_view sourceName, RowView row) {
  // Once refused for good, rows are counted here and not queued. The counter is atomic because
  // Run() adds to it too.
  if (failed_) {
    ++notStored_;
    return;
  }
  StoredRow r = queue_.Spare();
  // The clock is read as the row arrives, so time spent in the queue does not shift it.
  copier_.CopyInto(r, sourceName, row, settings_.clock());
  // Waiting holds the host back only while the server takes rows: while it
  // is away, a full queue drops (and counts) as for a live source.
  queue_.Push(std::move(r), waitWhileUp_);
}

bool PostgresSink::Store(std::vector<StoredRow>& batch) {
  std::string data;
  // Kept apart until the commit: a batch sent twice would otherwise count its misfits twice.
  uint64_t misfits = 0;
  for (const StoredRow& row : batch) AppendCopyLine(data, row, settings_.hostName, shape_.items, misfits);
  std::string error;
  Conn& c = *conn_;
  bool ok = c.Exec("BEGIN", PGRES_COMMAND_OK, &error) &&
            c.Exec("COPY " + QuoteTable(settings_.table) + " (" + shape_.InsertColumnsSql() + ") FROM STDIN",
                   PGRES_COPY_IN, &error);
  if (ok) {
    ok = PQputCopyData(c.pg, data.data(), static_cast<int>(data.size())) == 1 && PQputCopyEnd(c.pg, nullptr) == 1;
    // COPY's errors arrive here and not from the put calls, and libpq takes no new command until
    // PQgetResult has returned null.
    for (PGresult* r; (r = PQgetResult(c.pg)) != nullptr; PQclear(r))
      if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        ok = false;
        error = OneLine(PQresultErrorMessage(r));
      }
  }
  if (ok) ok = c.Exec("COMMIT", PGRES_COMMAND_OK, &error);
  if (ok) {
    stored_ += batch.size();
    misfits_ += misfits;
    return true;
  }
  if (!c.Up()) return false;  // sent again once connected
  // The server took the connection but not the rows: sending them again
  // would meet the same refusal.
  c.Exec("ROLLBACK");
  // COPY takes all rows or none: one bad row among 5000 counts 5000 as not stored.
  notStored_ += batch.size();
  log_("PostgreSQL: the server refused " + std::to_string(batch.size()) + " rows (" + error + ")");
  return true;
}

void PostgresSink::Run() {
  Conn& c = *conn_;
  Backoff backoff;
  // After a failed first connect the next try waits for the backoff; otherwise it is due at once.
  uint64_t nextTry = io::NowMs() + (c.Up() ? 0 : backoff.Next());
  std::vector<StoredRow> batch;
  // A batch survives an outage here and is sent before newer rows are taken.
  bool pending = false;  // batch taken, not yet stored
  while (!stop_) {
    if (!c.Up()) {
      if (io::NowMs() >= stopAtMs_) break;
      if (io::NowMs() < nextTry) {
        // Short sleeps, so that a stop or the deadline is noticed within about 20 ms and not after
        // a wait of up to 30 s.
        io::SleepMs(20);
        continue;
      }
      std::string why;
      bool permanent = false;
      bool connected = false;
      try {
        connected = Connect(why, permanent);
      } catch (const HostError& e) {
        // The table may have changed while the server was away. An exception leaving the thread
        // would end the process, so it becomes a permanent failure.
        why = e.what();
        permanent = true;
      }
      if (!connected) {
        if (permanent) {
          // Set before the queue closes, so later rows are counted by Row(); it also ends the wait
          // in Finish().
          failed_ = true;
          log_("PostgreSQL: " + why + "; no more rows are stored");
          queue_.Close();  // a host waiting for room goes on
          break;
        }
        if (!c.outageLogged)
          log_("PostgreSQL: lost " + settings_.shown + " (" + why +
               "); rows wait in the queue, connecting again every 0.5 s to 30 s");
        c.outageLogged = true;
        nextTry = io::NowMs() + backoff.Next();
        continue;
      }
      up_ = true;
      if (c.outageLogged) log_("PostgreSQL: connected to " + settings_.shown + " again");
      c.outageLogged = false;
      backoff.Reset();
    }
    if (!pending) {
      if (!queue_.Take(batch, settings_.batchRows, settings_.commitMs)) break;
      if (batch.empty()) {
        queue_.Done();
        continue;
      }
      pending = true;
    }
    if (Store(batch)) {
      pending = false;
      queue_.Recycle(batch);
      queue_.Done();
    } else {
      // Cleared first, so a host waiting for room stops waiting while the server is away.
      up_ = false;
      c.Close();
      nextTry = io::NowMs();  // the first try at once: a restart is often quick
    }
  }
  // Rows taken but not stored; Finish() adds those still queued.
  if (pending) notStored_ += batch.size();
  up_ = false;
  c.Close();
  queue_.Done();
}

uint64_t PostgresSink::Finish(uint32_t waitMs) {
  if (thread_.joinable()) {
    // The deadline is set before the queue closes. With Finish(5000), a server back after 2 s
    // still has about 3 s to take rows.
    stopAtMs_ = io::NowMs() + waitMs;
    queue_.Close();
    // A server that stays away past the wait gives up the rows that wait.
    while (!queue_.WaitEmpty(20) && io::NowMs() < stopAtMs_ && !failed_) {
    }
    stop_ = true;
    thread_.join();
    // Read after the join, when the thread takes no more rows. A second Finish() skips this block
    // and adds nothing twice.
    notStored_ += queue_.size();
  }
  return notStored_ + queue_.dropped();
}

// The counters are read one by one, so while rows flow they may belong to slightly different
// moments.
PostgresSink::Stats PostgresSink::stats() const { return {stored_, queue_.dropped(), notStored_, misfits_}; }

// Counts of zero are left out: "PostgreSQL: 120 rows stored, 3 not stored".
std::string PostgresSink::Summary() const {
  Stats s = stats();
  std::string out = "PostgreSQL: " + std::to_string(s.stored) + " rows stored";
  if (s.dropped)
    out += ", " + std::to_string(s.dropped) + " dropped (the queue of " + std::to_string(settings_.queueLimit) +
           " rows was full)";
  if (s.notStored) out += ", " + std::to_string(s.notStored) + " not stored";
  if (s.misfits) out += ", " + std::to_string(s.misfits) + " values stored as NULL (not of their column's type)";
  return out;
}

}  // namespace vlhost
