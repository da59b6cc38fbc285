/*
 * Checks the PostgreSQL output in two stages: the reading of its address, which needs no server,
 * and the sink itself against a live one, outside Windows only. The server tests push rows through
 * Row, let Finish drain the queue and report the losses, then compare the counters with what a
 * separate connection reads from the table. They share one server but use a table each, so a test
 * that stops the server has to start it again for those after it.
 */
#include "output/postgres_sink.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <mutex>
#include <thread>

#include "db_test_support.h"

#ifndef _WIN32
#include "pg_cluster.h"
#endif

namespace vlhost {
namespace {

using hosttest::MakeRow;

TEST(PostgresUrl, TakesTheTableAndLeavesTheRestToLibpq) {
  struct Case {
    const char* url;
    const char* conninfo;
    const char* table;
  };
  // The table parameter is cut out wherever it stands and the separators are mended: alone it
  // takes its "?" with it, and between two others one "&" remains. Without it a default name is
  // used.
  const std::vector<Case> cases = {
      {"postgresql://logger@db:5432/plant", "postgresql://logger@db:5432/plant", "vorlane_rows"},
      {"postgres://db/plant?table=line1", "postgres://db/plant", "line1"},
      {"postgresql://db/plant?sslmode=require&table=site.line1&connect_timeout=3",
       "postgresql://db/plant?sslmode=require&connect_timeout=3", "site.line1"},
  };
  for (const Case& c : cases) {
    PostgresSettings s = ParsePostgresUrl(c.url);
    EXPECT_EQ(s.conninfo, c.conninfo) << c.url;
    EXPECT_EQ(s.table, c.table) << c.url;
  }
}

TEST(PostgresUrl, RefusesPasswordsAndOtherFormsWithoutShowingThePassword) {
  // A password is refused both before the "@" and as a parameter. The message must say why without
  // repeating s3cret, since messages may end up in logs.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"postgresql://logger:s3cret@db/plant", "not in the address"},
      {"postgresql://db/plant?password=s3cret", "not in the address"},
      {"mysql://db/plant", "expected postgresql://"},
      {"postgresql://db/plant?table=a;drop", "is not a table name"},
  };
  for (const auto& [url, message] : cases) {
    try {
      ParsePostgresUrl(url);
      // Without this line an address that is wrongly accepted would pass the test in silence.
      ADD_FAILURE() << url << ": no error";
    } catch (const HostError& e) {
      EXPECT_EQ(e.code(), kExitUsage);
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    }
  }
}

#ifndef _WIN32
using hosttest::PgCluster;

class PostgresSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pg_ = PgCluster::Get();
    // A skip in SetUp also skips the test body, so the tests can use pg_ without checking it.
    if (!pg_) GTEST_SKIP() << "skipped: no PostgreSQL 15 server could be started";
    // Lower case: the queries below name the table unquoted.
    table_ = std::string("t_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : table_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The sink creates the table itself, so each test begins without one.
    pg_->Exec("DROP TABLE IF EXISTS " + table_);
  }
  PostgresSettings Settings(const std::string& hostName = "gw1") {
    PostgresSettings s = ParsePostgresUrl(pg_->Url(table_));
    s.password = PgCluster::kPassword;
    s.hostName = hostName;
    // A fixed clock in milliseconds since 1970, here 2024-05-17 10:15:00.25 UTC, makes the stored
    // receive time predictable.
    s.clock = [] { return int64_t{1715940900250}; };
    return s;
  }
  // Sinks on different threads can log at the same moment, so the list is guarded, and LogLines
  // returns a copy taken under the same lock.
  PostgresSink::Log Log() {
    return [this](const std::string& l) {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(l);
    };
  }
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

  PgCluster* pg_ = nullptr;
  std::string table_;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

TEST_F(PostgresSinkTest, EveryItemTypeInItsColumnType) {
  struct Case {
    ItemType type;
    Value value;
    const char* text;  // as the server gives it back
    const char* sqlType;
  };
  const std::vector<Case> cases = {
      {ItemType::Integer, Value::Int(-42), "-42", "bigint"},
      {ItemType::Float, Value::Double(21.53), "21.53", "double precision"},
      {ItemType::Currency, Value::Currency(1234500), "123.4500", "numeric"},
      {ItemType::Boolean, Value::Bool(true), "t", "boolean"},
      {ItemType::String, Value::Text(u"tab\there\\ \"x\"\nzwei \u00fc"), "tab\there\\ \"x\"\nzwei \u00fc", "text"},
      {ItemType::Bytes, Value::Text(std::u16string{u'\x02', u'A', u'\xff', u'\0'}), "\\x0241ff00", "bytea"},
      {ItemType::DateTime, Value::Date(45429.5), "2024-05-17 12:00:00", "timestamp without time zone"},
      {ItemType::Date, Value::Date(45429), "2024-05-17", "date"},
      {ItemType::Time, Value::Date(0.75), "18:00:00", "time without time zone"},
      // A value of another kind than its column is NULL, and counted.
      {ItemType::Integer, Value::Text(u"n/a"), "<null>", "bigint"},
  };
  std::vector<Column> columns;
  std::vector<std::pair<std::string, Value>> fields;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    columns.push_back({"C" + std::to_string(i), cases[i].type});
    fields.emplace_back("C" + std::to_string(i), cases[i].value);
  }
  PostgresSink sink(Settings(), columns, Log());
  sink.Row("COM1", MakeRow(fields));
  // The misfit in the last case costs only its value, not its row, so nothing counts as lost.
  EXPECT_EQ(sink.Finish(10000), 0u);
  EXPECT_EQ(sink.stats().misfits, 1u);

  std::string select = "SELECT received_at AT TIME ZONE 'UTC', host_name, source_name";
  // The quotes keep the capital C; unquoted names are folded to lower case. Three fixed columns
  // come first, which is why the results below are read at i + 3.
  for (std::size_t i = 0; i < cases.size(); ++i) select += ", \"C" + std::to_string(i) + "\"";
  auto rows = pg_->Query(select + " FROM " + table_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "2024-05-17 10:15:00.25");
  EXPECT_EQ(rows[0][1], "gw1");
  EXPECT_EQ(rows[0][2], "COM1");
  // LIKE is case-sensitive, so this picks the item columns and leaves out the sink's own
  // lower-case ones.
  auto types = pg_->Query("SELECT data_type FROM information_schema.columns WHERE table_name = '" + table_ +
                          "' AND column_name LIKE 'C%' ORDER BY ordinal_position");
  ASSERT_EQ(types.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("column C" + std::to_string(i));
    EXPECT_EQ(rows[0][i + 3], cases[i].text);
    EXPECT_EQ(types[i][0], cases[i].sqlType);
  }
}

TEST_F(PostgresSinkTest, TwoHostsIntoOneTableEveryRowOnceInOrderPerSource) {
  constexpr int kRows = 3000;
  // Each thread runs a sink of its own, so both may find the table missing at the same time and
  // must cope with the other creating it.
  auto feed = [&](const std::string& host) {
    PostgresSettings s = Settings(host);
    s.batchRows = 250;
    PostgresSink sink(s, {{"N", ItemType::Integer}}, Log());
    for (int i = 0; i < kRows; ++i) sink.Row(i % 2 ? "COM2" : "COM1", MakeRow({{"N", Value::Int(i)}}));
    EXPECT_EQ(sink.Finish(30000), 0u) << host;
  };
  std::thread a(feed, "gw-a"), b(feed, "gw-b");
  a.join();
  b.join();
  auto rows = pg_->Query("SELECT host_name, source_name, \"N\" FROM " + table_ + " ORDER BY row_id");
  ASSERT_EQ(rows.size(), 2u * kRows);
  std::map<std::string, int> last;
  std::map<std::string, int> count;
  for (const auto& r : rows) {
    // Rows from the two hosts may interleave freely; order is promised only within one host and
    // source. A number that does not rise there would mean a duplicate or a swap.
    const std::string key = r[0] + "/" + r[1];
    int n = std::stoi(r[2]);
    if (last.count(key)) {
      EXPECT_GT(n, last[key]) << key;
    }
    last[key] = n;
    ++count[key];
  }
  for (const char* key : {"gw-a/COM1", "gw-a/COM2", "gw-b/COM1", "gw-b/COM2"}) EXPECT_EQ(count[key], kRows / 2) << key;
}

TEST_F(PostgresSinkTest, ServerAwayAndBackRowsWaitAndTheQueueDrops) {
  PostgresSettings s = Settings();
  s.queueLimit = 20;
  s.batchRows = 10;
  PostgresSink sink(s, {{"N", ItemType::Integer}}, Log());
  int n = 0;
  for (; n < 10; ++n) sink.Row("COM1", MakeRow({{"N", Value::Int(n)}}));
  // Waits up to 5 seconds (500 times 10 ms) until the first ten rows are stored, so that they
  // cannot be among those lost in the outage.
  for (int i = 0; i < 500 && sink.stats().stored < 10; ++i) io::SleepMs(10);
  ASSERT_EQ(sink.stats().stored, 10u);

  ASSERT_TRUE(pg_->Stop());
  // Fifty rows meet a queue of 20 while nothing can be stored, so some must be dropped. How many
  // depends on timing, hence the checks on sums rather than exact counts.
  for (; n < 60; ++n) sink.Row("COM1", MakeRow({{"N", Value::Int(n)}}));
  ASSERT_TRUE(pg_->Start());
  uint64_t lost = sink.Finish(60000);
  PostgresSink::Stats st = sink.stats();
  EXPECT_GT(st.dropped, 0u);
  EXPECT_EQ(lost, st.dropped);
  EXPECT_EQ(st.stored + st.dropped, 60u);
  auto rows = pg_->Query("SELECT \"N\" FROM " + table_ + " ORDER BY row_id");
  ASSERT_EQ(rows.size(), st.stored);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GT(std::stoi(rows[i][0]), std::stoi(rows[i - 1][0]));
  auto lines = LogLines();
  // One line for the loss and one for the return: attempts in between must not add lines of their
  // own.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("PostgreSQL: lost " + pg_->Url(), 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "PostgreSQL: connected to " + pg_->Url() + " again");
  EXPECT_NE(sink.Summary().find("dropped (the queue of 20 rows was full)"), std::string::npos) << sink.Summary();
}

TEST_F(PostgresSinkTest, FromFilesAFullQueueWaitsOnlyWhileTheServerTakesRows) {
  for (bool serverAway : {false, true}) {
    SCOPED_TRACE(serverAway ? "server away" : "server up");
    pg_->Exec("DROP TABLE IF EXISTS " + table_);
    PostgresSettings s = Settings();
    s.queueLimit = 5;
    s.batchRows = 5;
    s.waitWhenFull = true;
    PostgresSink sink(s, {{"N", ItemType::Integer}}, Log());
    // The server stops only after the sink is built, because the constructor needs to log in.
    if (serverAway) {
      ASSERT_TRUE(pg_->Stop());
    }
    // With the server up, Row waits for room and all 200 rows arrive. With it away, Row must
    // return and drop instead: the restart follows on this same thread, so waiting for it would
    // never end.
    for (int n = 0; n < 200; ++n) sink.Row("file", MakeRow({{"N", Value::Int(n)}}));
    if (serverAway) {
      ASSERT_TRUE(pg_->Start());
    }
    uint64_t lost = sink.Finish(60000);
    PostgresSink::Stats st = sink.stats();
    EXPECT_EQ(st.stored + st.dropped, 200u);
    EXPECT_EQ(lost, st.dropped);
    if (serverAway) {
      EXPECT_GT(st.dropped, 0u);  // and the rows above did not wait for the server
    } else {
      EXPECT_EQ(st.dropped, 0u);
    }
    EXPECT_EQ(pg_->Query("SELECT count(*) FROM " + table_)[0][0], std::to_string(st.stored));
  }
}

TEST_F(PostgresSinkTest, AWrongPasswordIsOneLineAndAnOutputError) {
  PostgresSettings s = Settings();
  s.password = "not-the-password";
  try {
    // A refused login must surface from the constructor, as an exception, before any row is
    // accepted.
    PostgresSink sink(s, {{"N", ItemType::Integer}}, Log());
    ADD_FAILURE() << "no error";
  } catch (const HostError& e) {
    std::string m = e.what();
    EXPECT_EQ(e.code(), kExitOutput);
    EXPECT_EQ(m.rfind("PostgreSQL: the server refused the login to " + pg_->Url() + ": ", 0), 0u) << m;
    EXPECT_NE(m.find("password authentication failed"), std::string::npos) << m;
    // libpq ends its messages with a line break, which must not reach the user's single line.
    EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    EXPECT_EQ(m.find("not-the-password"), std::string::npos) << m;
  }
}

TEST_F(PostgresSinkTest, ARetypedItemIsRefusedAndANewOneAdded) {
  {
    PostgresSink sink(Settings(), {{"A", ItemType::Integer}}, Log());
    sink.Row("COM1", MakeRow({{"A", Value::Int(1)}}));
    sink.Finish(10000);
  }
  try {
    // The table left by the first sink has A as bigint. The mismatch is reported as a usage error,
    // and the existing column stays as it is.
    PostgresSink sink(Settings(), {{"A", ItemType::Float}}, Log());
    ADD_FAILURE() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), kExitUsage);
    EXPECT_NE(std::string(e.what()).find("column A holds bigint, but the item A now needs double precision"),
              std::string::npos)
        << e.what();
  }
  {
    // B is added to the existing table, so the row stored earlier reads NULL there while its A is
    // kept.
    PostgresSink sink(Settings(), {{"A", ItemType::Integer}, {"B", ItemType::String}}, Log());
    sink.Row("COM1", MakeRow({{"A", Value::Int(2)}, {"B", Value::Text(u"b")}}));
    sink.Finish(10000);
  }
  auto rows = pg_->Query("SELECT \"A\", \"B\" FROM " + table_ + " ORDER BY row_id");
  const std::vector<std::vector<std::string>> want = {{"1", "<null>"}, {"2", "b"}};
  EXPECT_EQ(rows, want);
}
#endif

}  // namespace
}  // namespace vlhost
