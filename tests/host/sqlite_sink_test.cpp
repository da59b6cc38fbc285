/*
 * Runs SqliteSink against real database files and reads the results back with separate SQL
 * queries. The tests build the sink from settings with a fixed clock and host name, so the columns
 * it fills in itself have known values. What goes wrong while the sink is constructed is expected
 * as a HostError with an exit code. What goes wrong while rows are written is expected as a log
 * line and as a count of lost rows from Finish. The last test covers the text form of the
 * timestamps by itself.
 */
#include "output/sqlite_sink.h"

#include <gtest/gtest.h>

#include <mutex>

#include "db_test_support.h"
#include "output/csv.h"

namespace vlhost {
namespace {

using hosttest::MakeRow;
using hosttest::ScratchDir;
using hosttest::SqliteQuery;

// The settings not named here keep their defaults; a test that needs others changes them in its
// own copy.
SqliteSettings Settings(const std::string& path) {
  SqliteSettings s;
  s.path = path;
  s.hostName = "gw1";
  s.clock = [] { return int64_t{1715940900250}; };  // 2024-05-17T10:15:00.250Z
  return s;
}

// The function from Log holds a pointer to this object, so a Logged must be declared before the
// sink that uses it and so outlive it. The lock lets the sink log from another thread; the tests
// read lines only after Finish.
struct Logged {
  std::mutex m;
  std::vector<std::string> lines;
  SqliteSink::Log Log() {
    return [this](const std::string& l) {
      std::lock_guard<std::mutex> lock(m);
      lines.push_back(l);
    };
  }
};

// SqliteQuery gives its cells as text, hence the stoi. The table name goes into the SQL unquoted,
// so it must be a plain identifier.
int CountRows(const std::string& file, const std::string& table = "vorlane_rows") {
  return std::stoi(SqliteQuery(file, "SELECT count(*) FROM " + table)[0][0]);
}

// The CSV writer serves as the reference: one row goes through both outputs and the cells must
// agree, booleans and nulls aside.
TEST(SqliteSink, EveryItemTypeReadsBackAsTheCsvShowsIt) {
  struct Case {
    ItemType type;
    Value value;
    const char* storage;  // typeof() in SQLite
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes back changed if it
  // passes through floating point on the way. The Bytes text has a NUL in the middle, which shows
  // that the blob is not cut there. The last case puts a null into a Float column, so typeof tells
  // the value's storage and not the column's type.
  const std::vector<Case> cases = {
      {ItemType::Integer, Value::Int(-42), "integer"},
      {ItemType::Int64, Value::Int(9007199254740993), "integer"},
      {ItemType::Float, Value::Double(21.53), "real"},
      {ItemType::Currency, Value::Currency(1234500), "real"},
      {ItemType::Boolean, Value::Bool(true), "integer"},
      {ItemType::String, Value::Text(u"Gr\u00fc\u00dfe, \"x\"\nzwei"), "text"},
      {ItemType::Memo, Value::Text(u"tab\there"), "text"},
      {ItemType::Bytes, Value::Text(std::u16string{u'\x02', u'A', u'\xff', u'\0', u'\n'}), "blob"},
      {ItemType::DateTime, Value::Date(45429.5), "text"},
      {ItemType::Date, Value::Date(45429), "text"},
      {ItemType::Time, Value::Date(0.75), "text"},
      {ItemType::Float, Value::Null(), "null"},
  };
  std::vector<Column> columns;
  std::vector<std::pair<std::string, Value>> fields;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    columns.push_back({"C" + std::to_string(i), cases[i].type});
    fields.emplace_back("C" + std::to_string(i), cases[i].value);
  }
  Row row = MakeRow(fields);

  std::string csv;
  auto writer = MakeWriter(OutputFormat::Csv, [&](std::string_view s) {
    csv += s;
    return true;
  });
  writer->Begin(columns);
  writer->Row(row);
  writer->Flush(true);
  // Record 0 is the header and record 1 the row. If the writer gave no row, at throws instead of
  // reading past the end.
  const std::vector<std::string> expected = ParseCsv(csv).at(1);

  ScratchDir dir;
  {
    // The inner scope destroys the sink before the queries open the file.
    SqliteSink sink(Settings(dir / "rows.db"), columns, {});
    sink.Row("COM1", row);
    EXPECT_EQ(sink.Finish(), 0u);
    EXPECT_EQ(sink.stats().stored, 1u);
  }
  std::string select = "SELECT received_at, host_name, source_name", types = "SELECT ";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    select += ", C" + std::to_string(i);
    types += std::string(i ? ", " : "") + "typeof(C" + std::to_string(i) + ")";
  }
  auto got = SqliteQuery(dir / "rows.db", select + " FROM vorlane_rows");
  auto storage = SqliteQuery(dir / "rows.db", types + " FROM vorlane_rows");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][0], "2024-05-17T10:15:00.250Z");
  EXPECT_EQ(got[0][1], "gw1");
  EXPECT_EQ(got[0][2], "COM1");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("column C" + std::to_string(i));
    std::string want = expected[i];
    // SQLite has no boolean storage class: true is kept as the integer 1, where the CSV has the
    // word.
    if (cases[i].type == ItemType::Boolean) want = want == "true" ? "1" : "0";
    // SqliteQuery shows a null as <null>, which keeps it apart from an empty text.
    if (cases[i].value.absent()) want = "<null>";
    // The three fixed columns lead the first query, so C0 is at index 3 there; the typeof query
    // has only the items and starts at 0.
    EXPECT_EQ(got[0][i + 3], want);
    EXPECT_EQ(storage[0][i], cases[i].storage);
  }
}

TEST(SqliteSink, LaterRunsAppendAndGainColumnsForNewItems) {
  ScratchDir dir;
  const std::string file = dir / "rows.db";
  {
    SqliteSink sink(Settings(file), {{"A", ItemType::Integer}, {"B", ItemType::String}}, {});
    sink.Row("COM1", MakeRow({{"A", Value::Int(1)}, {"B", Value::Text(u"one")}}));
    sink.Row("COM2", MakeRow({{"A", Value::Int(2)}, {"B", Value::Text(u"two")}}));
    sink.Finish();
  }
  {
    // B renamed to C (and a Float): a new column; B's rows stay.
    SqliteSink sink(Settings(file), {{"A", ItemType::Integer}, {"C", ItemType::Float}}, {});
    sink.Row("COM1", MakeRow({{"A", Value::Int(3)}, {"C", Value::Double(0.5)}}));
    sink.Finish();
  }
  // The third row_id shows that the second run appended. Each row reads null in the column its own
  // run did not have.
  auto rows = SqliteQuery(file, "SELECT row_id, source_name, A, B, C FROM vorlane_rows ORDER BY row_id");
  const std::vector<std::vector<std::string>> want = {
      {"1", "COM1", "1", "one", "<null>"}, {"2", "COM2", "2", "two", "<null>"}, {"3", "COM1", "3", "<null>", "0.5"}};
  EXPECT_EQ(rows, want);
}

TEST(SqliteSink, RefusesWhatTheTableCannotTakeBeforeWritingAnything) {
  struct Case {
    const char* what;
    std::vector<Column> columns;
    const char* message;
  };
  // In the first case the acceptable item NEW stands before the retyped A: a sink that added
  // columns as it checked them would leave NEW behind, and the table would have 6 columns, not
  // row_id, received_at, host_name, source_name and A. The second case differs from the table's
  // column in case only, which SQLite does not tell apart in column names.
  const std::vector<Case> cases = {
      {"a retyped item", {{"NEW", ItemType::Integer}, {"A", ItemType::Float}}, "column A holds INTEGER, but the item A now needs REAL"},
      {"an item named as the table's own column", {{"Source_Name", ItemType::String}}, "the item Source_Name has the name of the table's own column source_name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string file = dir / "rows.db";
    {
      // Finish is not called, so the row must be stored by the time the sink is destroyed; the row
      // count below depends on it.
      SqliteSink sink(Settings(file), {{"A", ItemType::Integer}}, {});
      sink.Row("COM1", MakeRow({{"A", Value::Int(1)}}));
    }
    try {
      SqliteSink sink(Settings(file), c.columns, {});
      ADD_FAILURE() << "no error";
    } catch (const HostError& e) {
      EXPECT_EQ(e.code(), kExitUsage);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Nothing changed: no column added, the row still there.
    EXPECT_EQ(SqliteQuery(file, "SELECT count(*) FROM pragma_table_info('vorlane_rows')")[0][0], "5");
    EXPECT_EQ(CountRows(file), 1);
  }
}

TEST(SqliteSink, AFileThatCannotBeOpenedIsAnOutputError) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "a-folder");
  // One path lies in a folder that does not exist, the other is itself a folder.
  for (const std::string& path : {dir / "missing/rows.db", dir / "a-folder"}) {
    SCOPED_TRACE(path);
    try {
      SqliteSink sink(Settings(path), {{"A", ItemType::Integer}}, {});
      ADD_FAILURE() << "no error";
    } catch (const HostError& e) {
      EXPECT_EQ(e.code(), kExitOutput);
      // rfind with position 0 tests for a prefix; the reason that follows it is left open.
      EXPECT_EQ(std::string(e.what()).rfind("SQLite: cannot use " + path + ": ", 0), 0u) << e.what();
    }
  }
}

#ifndef _WIN32
using hosttest::SmallFileSystem;

TEST_F(SmallFileSystem, AFullDiskIsLoggedOnceAndTheRowsCountAsNotStored) {
  const std::string file = dir_ / "rows.db";
  Logged log;
  SqliteSettings s = Settings(file);
  // At 20 rows a batch, 400 rows make many commits, so the disk can fill after some of them have
  // succeeded.
  s.batchRows = 20;
  SqliteSink sink(s, {{"TEXT", ItemType::String}}, log.Log());
  const std::u16string big(2000, u'x');
  for (int i = 0; i < 400; ++i) sink.Row("COM1", MakeRow({{"TEXT", Value::Text(big)}}));
  uint64_t lost = sink.Finish();
  EXPECT_TRUE(sink.failed());
  EXPECT_GT(lost, 0u);
  // A row counts either as stored or as lost, so the two add up to the 400 given, including those
  // handed over after the failure.
  EXPECT_EQ(sink.stats().stored + lost, 400u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("database or disk is full"), std::string::npos) << log.lines[0];
  // What was committed is whole and readable.
  EXPECT_EQ(SqliteQuery(file, "PRAGMA integrity_check")[0][0], "ok");
  EXPECT_EQ(CountRows(file), static_cast<int>(sink.stats().stored));
}

// The first sink creates the file while writing is still possible, so the second meets an existing
// file and fails for the read-only state alone.
TEST_F(SmallFileSystem, AReadOnlyFileSystemIsAnOutputError) {
  const std::string file = dir_ / "rows.db";
  { SqliteSink sink(Settings(file), {{"A", ItemType::Integer}}, {}); }
  ASSERT_TRUE(MakeReadOnly());
  try {
    SqliteSink sink(Settings(file), {{"A", ItemType::Integer}}, {});
    ADD_FAILURE() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), kExitOutput);
    EXPECT_EQ(std::string(e.what()).rfind("SQLite: cannot use " + file + ": ", 0), 0u) << e.what();
  }
}
#endif

TEST(DbRows, UtcTimesAsIso8601) {
  // -1 must round down to the day before. Division that truncates towards zero would stay on
  // 1970-01-01 with a negative rest. 2000 is a century year that does have a 29 February.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {1715940900250, "2024-05-17T10:15:00.250Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(FormatUtcMs(ms), text) << ms;
}

}  // namespace
}  // namespace vlhost
