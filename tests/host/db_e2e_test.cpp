// vorlane-host storing its rows in SQLite and PostgreSQL, run as a user
// runs it: a run killed mid-stream leaves a whole file that the next run
// appends to, a database the host cannot use ends the run with one line and
// its code, a full disk is counted.  (The rows against the CSV of the same
// run, native and under Wine: e2e_test.cpp.)
#ifndef _WIN32
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "db_test_support.h"
#include "device.h"
#include "module_fixture.h"
#include "output/csv.h"
#include "output/db_rows.h"
#include "pg_cluster.h"
#include "process.h"
#include "records.h"
#include "test_paths.h"

namespace vlhost {
namespace {

using hosttest::PgCluster;
using hosttest::ProcessResult;
using hosttest::ScratchDir;
using hosttest::SqliteQuery;

// Runs the host as a child process on the weather example's settings and judges it by its exit
// status, its two output streams and the database read back afterwards. Host supplies the fixed
// arguments, each test adds a data source and a database target, and SqliteQuery opens the file
// once the process has ended. This list and the SELECT in SelectWeather must keep the same column
// order, because stored rows and CSV rows are compared position by position.
const std::string kWeatherColumns = "TEMP,HUM,PRESS,WIND,WDIR,RAIN,TIME";

// Puts the program and its fixed options in front of the caller's arguments; started receives the
// child's process id, which is how a test can signal the running host.
ProcessResult Host(std::vector<std::string> args, uint32_t timeoutMs = 60000, const std::function<void(int)>& started = {}) {
  args.insert(args.begin(), {hosttest::Program("vorlane-host"), "--ini",
                             hosttest::Source("examples/weather-station/weather.ini"), "--no-reconnect"});
  return hosttest::RunProcess(args, {}, timeoutMs, {}, started);
}

// SQL promises no row order without ORDER BY, and the comparison with the CSV depends on it.
std::string SelectWeather(const std::string& table) {
  return "SELECT TEMP, HUM, PRESS, WIND, WDIR, RAIN, TIME FROM " + table + " ORDER BY row_id";
}


TEST(DatabaseRuns, AKilledRunLeavesAWholeFileThatTheNextRunAppendsTo) {
  SKIP_WITHOUT_PARSING();
  ScratchDir dir;
  const std::string file = dir / "rows.db";
  std::vector<vlsim::Record> records = vlsim::WeatherRecords(3000, 17);
  std::vector<std::string> bytes;
  for (const vlsim::Record& rec : records) bytes.push_back(rec.bytes);
  vlsim::DeviceOptions o;
  // 3000 records 10 ms apart last about 30 s, so a kill after 2.5 s lands while the device is
  // still sending.
  o.stream.intervalMs = 10;
  vlsim::TcpEndpoint line;
  std::atomic<bool> stop{false};
  std::thread device([&] { vlsim::RunDevice(line, bytes, o, stop); });
  std::atomic<int64_t> killedAt{0};
  std::thread killer;
  ProcessResult r = Host({"--tcp", "127.0.0.1:" + std::to_string(line.port()), "--format", "csv", "--columns",
                          kWeatherColumns, "--sqlite", file},
                         30000, [&](int pid) {
                           // The wait runs on its own thread so that this callback returns at
                           // once.
                           killer = std::thread([pid, &killedAt] {
                             std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                             // Taken before the signal, so the time is never later than the kill
                             // and the freshness check below is not made too strict.
                             killedAt = SystemUnixMs();
                             kill(pid, SIGKILL);
                           });
                         });
  killer.join();
  stop = true;
  device.join();
  // 128 plus the signal number, here 137. SIGKILL cannot be caught, so the host gets no chance to
  // flush or close the database.
  ASSERT_EQ(r.exitCode, 128 + SIGKILL) << r.err;

  EXPECT_EQ(SqliteQuery(file, "PRAGMA integrity_check")[0][0], "ok");
  auto stored = SqliteQuery(file, "SELECT TEMP, HUM FROM vorlane_rows ORDER BY row_id");
  ASSERT_FALSE(stored.empty());
  // The first records, in order: nothing lost in between.
  ASSERT_LE(stored.size(), records.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    ASSERT_EQ(stored[i][0], records[i].values[0].second) << "row " << i;
    ASSERT_EQ(stored[i][1], records[i].values[1].second) << "row " << i;
  }
  // At most the last second is missing.
  const std::string last = SqliteQuery(file, "SELECT max(received_at) FROM vorlane_rows")[0][0];
  // The times are compared as text: a kill at 12:00:02.500 needs a last row received at
  // 12:00:01.500 or later.
  EXPECT_GE(last, FormatUtcMs(killedAt - 1000)) << "killed at " << FormatUtcMs(killedAt);

  ProcessResult again = Host({"--file", hosttest::Source("examples/weather-station/weather.vcap"), "--format", "csv",
                              "--columns", kWeatherColumns, "--sqlite", file});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // Index 5 is RAIN in kWeatherColumns; its true and false become the 1 and 0 that SQLite gives
  // back.
  const auto appended = hosttest::CsvRows(again.out, 5, "1", "0");
  auto all = SqliteQuery(file, SelectWeather("vorlane_rows"));
  ASSERT_EQ(all.size(), stored.size() + appended.size());
  // Only the tail belongs to the second run: with 240 rows stored and 12 appended, this takes
  // indexes 240 to 251.
  EXPECT_EQ(std::vector<std::vector<std::string>>(all.end() - static_cast<std::ptrdiff_t>(appended.size()), all.end()),
            appended);
}

TEST(DatabaseRuns, ADatabaseTheHostCannotUseEndsTheRunWithOneLine) {
  ScratchDir dir;
  {
    // A table whose TEMP column is not the Float the module publishes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "other.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE vorlane_rows (row_id INTEGER PRIMARY KEY, received_at TEXT NOT NULL, host_name TEXT "
                           "NOT NULL, source_name TEXT NOT NULL, TEMP BLOB)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the host opens the same file.
    sqlite3_close(db);
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string line;  // the start of the one line on standard error
  };
  std::vector<Case> cases = {
      {"a folder that is not there", {"--sqlite", dir / "missing/rows.db"}, kExitOutput,
       "SQLite: cannot use " + dir / "missing/rows.db" + ": unable to open database file"},
      {"a column of another type", {"--sqlite", dir / "other.db"}, kExitUsage,
       "table vorlane_rows: column TEMP holds BLOB, but the item TEMP now needs REAL"},
  };
  PgCluster* pg = PgCluster::Get();
  std::ofstream(dir / "wrong-password") << "not-it\n";
  // Get gives null when no server could be started; the SQLite cases still run then.
  if (pg)
    cases.push_back({"a wrong password", {"--postgres", pg->Url("e2e_login"), "--postgres-password-file", dir / "wrong-password"},
                     kExitOutput, "PostgreSQL: the server refused the login to " + pg->Url() + ": "});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--file", hosttest::Source("examples/weather-station/weather.vcap"), "--format", "csv",
                                     "--columns", kWeatherColumns};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = Host(args);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    // The rows go to standard output as CSV, so an empty stream means that not even the header was
    // printed.
    EXPECT_EQ(r.out, "") << "rows were written";
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    // The password from the file must not show up in the error message.
    EXPECT_EQ(r.err.find("not-it"), std::string::npos) << r.err;
  }
  // The mismatched table was created empty and must still be empty after the refused run.
  EXPECT_EQ(SqliteQuery(dir / "other.db", "SELECT count(*) FROM vorlane_rows")[0][0], "0");
  // Skipped only here, after the SQLite cases have been checked.
  if (!pg) GTEST_SKIP() << "the wrong password skipped: no PostgreSQL 15 server could be started";
}

class DatabaseDiskFull : public hosttest::SmallFileSystem {};

TEST_F(DatabaseDiskFull, RowsNotStoredAreCountedAndTheExitSaysSo) {
  SKIP_WITHOUT_PARSING();
  std::string input;
  for (const vlsim::Record& rec : vlsim::WeatherRecords(6000, 5)) input += rec.bytes;
  // The input lies outside the small file system, so only the database uses up its 192 KiB.
  ScratchDir in;
  std::ofstream(in / "weather.txt", std::ios::binary) << input;
  ProcessResult r = Host({"--file", in / "weather.txt", "--format", "csv", "--sqlite", dir_ / "rows.db"});
  EXPECT_EQ(r.exitCode, kExitOutput) << r.err;
  EXPECT_NE(r.err.find("SQLite: cannot store rows in " + dir_ / "rows.db" + " (database or disk is full)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" not stored"), std::string::npos) << r.err;
  // A write that failed for lack of space must still leave a consistent database file.
  EXPECT_EQ(SqliteQuery(dir_ / "rows.db", "PRAGMA integrity_check")[0][0], "ok");
}

}  // namespace
}  // namespace vlhost
#endif
