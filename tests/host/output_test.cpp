// What the user sees: the aligned table, CSV that reads back to the same
// fields, JSON Lines that are valid JSON for any text, and the packet texts.
#include <gtest/gtest.h>

#include <random>

#include "output/csv.h"
#include "output/expect.h"
#include "output/output.h"
#include "output/row_sink.h"

namespace vlhost {
namespace {

// A writer and everything it wrote.
struct Written {
  // Declared before writer, so it is built first and destroyed last: the callback held by writer
  // appends to it.
  std::string text;
  std::unique_ptr<RowWriter> writer;
  // The callback captures this, so a Written has to stay where it was built; after a move it would
  // still append to the old object's text.
  explicit Written(OutputFormat f, bool toTerminal = false)
      : writer(MakeWriter(
            f,
            [this](std::string_view s) {
              text += s;
              return true;
            },
            toTerminal)) {}
};

// The result is a temporary that lives to the end of the calling statement: a view of it may be
// passed to a call but not kept.
Row MakeRow(std::vector<Field> fields) { return fields; }

// Shared by many tests. Their rows often leave out a field or give the fields in another order,
// which shows that values are matched to columns by name.
const std::vector<Column> kColumns = {{"NAME", ItemType::String}, {"TEMP", ItemType::Float}, {"WHEN", ItemType::DateTime}};

TEST(HostCsv, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A comma, a quote, either line-end character, or a space at the start or end brings quotes; an
  // inner space or a semicolon does not. Quotes inside are doubled.
  const Case cases[] = {
      {"plain", "plain"},      {"", ""},
      {"a,b", "\"a,b\""},      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""},
      {" lead", "\" lead\""},  {"trail ", "\"trail \""},
      {"in side", "in side"},  {"semi;colon", "semi;colon"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
  // The empty third field shows only as the trailing comma, and the line ends in a line feed
  // alone.
  EXPECT_EQ(CsvLine({"a", "b,c", ""}), "a,\"b,c\",\n");
}

TEST(HostCsv, WhatIsWrittenReadsBack) {
  // The fixed seed gives the same rows on each run, so a failing round can be repeated.
  std::mt19937 rng(11);
  // Mostly characters that CSV must treat with care, so that separators, quotes and line ends
  // often land inside fields and next to each other.
  const std::string alphabet = "ab ,\"\r\n;x\x01";
  for (int round = 0; round < 500; ++round) {
    std::vector<std::vector<std::string>> rows(1 + rng() % 4);
    std::string text;
    for (auto& row : rows) {
      // Rows of one text may differ in length, from 1 to 5 fields, so the parser must not demand
      // that they match.
      row.resize(1 + rng() % 5);
      for (auto& f : row)
        for (unsigned n = rng() % 6; n; --n) f.push_back(alphabet[rng() % alphabet.size()]);
      // A row of one empty field is a blank line, which carries nothing.
      if (row.size() == 1 && row[0].empty()) row[0].assign(1, 'x');
      text += CsvLine(row);
    }
    ASSERT_EQ(ParseCsv(text), rows) << text;
  }
  // Carriage return and line feed together end a row too, although CsvLine writes only the line
  // feed.
  EXPECT_EQ(ParseCsv("a,b\r\nc,d\r\n"), (std::vector<std::vector<std::string>>{{"a", "b"}, {"c", "d"}}));
  // The last row counts even without a line end.
  EXPECT_EQ(ParseCsv("a,b"), (std::vector<std::vector<std::string>>{{"a", "b"}}));
  // The quote is never closed: the line feed belongs to the field and the text ends inside it.
  EXPECT_THROW(ParseCsv("a,\"b\n"), HostError);
}

TEST(HostJson, StringsEscapeWhatJsonForbids) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("q\"b\\s/"), "\"q\\\"b\\\\s/\"");
  EXPECT_EQ(JsonString("\n\r\t\b\f"), "\"\\n\\r\\t\\b\\f\"");
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once. 0x7F is escaped as well, although JSON would allow it as it is.
  EXPECT_EQ(JsonString(std::string("\x00\x02\x1f\x7f", 4)), "\"\\u0000\\u0002\\u001f\\u007f\"");
  EXPECT_EQ(JsonString("\xC2\xB0" "C"), "\"\xC2\xB0" "C\"");  // UTF-8 stays as it is
}

TEST(HostJson, ValuesByKind) {
  EXPECT_EQ(JsonValue(Value::Int(-3), ItemType::Integer), "-3");
  EXPECT_EQ(JsonValue(Value::Double(0.5), ItemType::Float), "0.5");
  // JSON has no way to write NaN, so it becomes null, just as a Null value does.
  EXPECT_EQ(JsonValue(Value::Double(std::nan("")), ItemType::Float), "null");
  // Currency counts ten-thousandths: 15000 / 10000 = 1.5.
  EXPECT_EQ(JsonValue(Value::Currency(15000), ItemType::Currency), "1.5");
  EXPECT_EQ(JsonValue(Value::Bool(true), ItemType::Boolean), "true");
  EXPECT_EQ(JsonValue(Value::Null(), ItemType::Float), "null");
  // Dates are days counted from 30 December 1899, so 45429 is 17 May 2024; a fraction would be the
  // time of day.
  EXPECT_EQ(JsonValue(Value::Date(45429.0), ItemType::Date), "\"2024-05-17\"");
  // The same text is written in two ways, chosen by the item type: String escapes the control
  // character, Bytes gives hex pairs, 02 and 61 for the letter a.
  EXPECT_EQ(JsonValue(Value::Text(u"\x02" u"a"), ItemType::String), "\"\\u0002a\"");
  EXPECT_EQ(JsonValue(Value::Text(u"\x02" u"a"), ItemType::Bytes), "\"02 61\"");
}

TEST(HostOutput, CsvHasAHeaderAndOneLinePerRow) {
  Written w(OutputFormat::Csv);
  w.writer->Begin(kColumns);
  // TEMP comes before NAME here and OTHER has no column: the output follows the columns and drops
  // OTHER.
  w.writer->Row(MakeRow({{"TEMP", Value::Double(21.53)}, {"NAME", Value::Text(u"a,b")}, {"OTHER", Value::Int(1)}}));
  // The half day in 45429.5 is 12:00:00. NAME and TEMP are missing and stay empty, which leaves
  // the two leading commas.
  w.writer->Row(MakeRow({{"WHEN", Value::Date(45429.5)}}));
  w.writer->Flush(true);
  EXPECT_EQ(w.text, "NAME,TEMP,WHEN\n\"a,b\",21.53,\n,,2024-05-17T12:00:00\n");
}

TEST(HostOutput, JsonLinesAreOneObjectPerRowInColumnOrder) {
  Written w(OutputFormat::Jsonl);
  w.writer->Begin(kColumns);
  w.writer->Row(MakeRow({{"TEMP", Value::Double(-1)}, {"NAME", Value::Text(u"x\"y")}}));
  w.writer->Flush(true);
  // The missing WHEN is written as null rather than left out, so the object still has a key for
  // each column.
  EXPECT_EQ(w.text, "{\"NAME\":\"x\\\"y\",\"TEMP\":-1,\"WHEN\":null}\n");
}

TEST(HostOutput, TableAlignsColumnsAndEscapesControls) {
  Written w(OutputFormat::Table);
  w.writer->Begin(kColumns);
  w.writer->Row(MakeRow({{"NAME", Value::Text(u"\x02" u"ab")}, {"TEMP", Value::Double(5)}}));
  w.writer->Row(MakeRow({{"NAME", Value::Text(u"\u00e9")}, {"TEMP", Value::Double(-10.25)}}));
  EXPECT_EQ(w.text, "") << "the first rows wait, so that the columns fit them";
  w.writer->Flush(true);
  // Widths count what is shown, not bytes. The escaped control takes four places, so the first
  // name is 6 wide and sets the column; the accented letter is two bytes but one place and gets
  // five spaces of padding. Numbers are set to the right, and the empty WHEN leaves no trailing
  // spaces.
  EXPECT_EQ(w.text,
            "NAME    TEMP    WHEN\n"
            "------  ------  ----\n"
            "\\x02ab       5\n"
            "\xC3\xA9" "       -10.25\n");
}

// Escape sequences a device sends (OSC: set the title; CSI in its C1
// form) are shown, not obeyed: C0, DEL and C1 as \xHH, columns aligned.
TEST(HostOutput, EveryControlIsEscapedAndTheColumnsStayAligned) {
  struct Case {
    std::string in, out;
  };
  // U+009B is two bytes in UTF-8 but gives one escape, \x9B. U+0080 and U+009F are the ends of the
  // C1 range; U+00A0, just after it, is kept.
  const Case cases[] = {{"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
                        {"a\x7f" "b", "a\\x7Fb"},
                        {"\xC2\x9B" "2J \xC2\x80\xC2\x9F", "\\x9B2J \\x80\\x9F"},
                        {"\xC2\xA0\xC3\xA9\xE2\x82\xAC", "\xC2\xA0\xC3\xA9\xE2\x82\xAC"}};  // printable: kept
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.in;

  Written w(OutputFormat::Table);
  w.writer->Begin({{"A", ItemType::String}, {"B", ItemType::String}});
  w.writer->Row(MakeRow({{"A", Value::Text(u"\u009b" u"1m")}, {"B", Value::Text(u"x")}}));
  w.writer->Row(MakeRow({{"A", Value::Text(u"plain12")}, {"B", Value::Text(u"y")}}));
  w.writer->Flush(true);
  // The escape counts as four places: the first value is 6 wide against 7 for plain12, so one
  // space of padding joins the two between columns.
  EXPECT_EQ(w.text, "A        B\n-------  -\n\\x9B1m   x\nplain12  y\n");

  Written text(OutputFormat::Text);
  text.writer->Packets({std::string("\x1b[2J\x9d")});  // ANSI 0x9D is U+009D
  text.writer->Flush(true);
  EXPECT_EQ(text.text, "\\x1B[2J\\x9D\n");

  // CSV escapes them on a terminal only: to a file or a pipe the bytes stay.
  for (bool terminal : {true, false}) {
    Written csv(OutputFormat::Csv, terminal);
    csv.writer->Begin({{"A\x07", ItemType::String}});
    // The value is found under the raw column name; escaping touches only what is printed. Control
    // characters alone do not bring CSV quotes.
    csv.writer->Row(MakeRow({{"A\x07", Value::Text(u"\x1b]0;owned\x07" u"\u009b" u"z")}}));
    csv.writer->Flush(true);
    EXPECT_EQ(csv.text, terminal ? "A\\x07\n\\x1B]0;owned\\x07\\x9Bz\n" : "A\x07\n\x1b]0;owned\x07\xC2\x9Bz\n");
  }
}

// Rows of very many items: each writer's time grows with the items, not
// with their square (200,000 items took minutes).
TEST(HostOutput, RowsOfManyItemsAreWrittenWhole) {
  constexpr int kItems = 200000;
  std::vector<Column> columns;
  Row row;
  for (int i = 0; i < kItems; ++i) {
    columns.push_back({"I" + std::to_string(i), ItemType::Integer});
    row.push_back({"I" + std::to_string(i), Value::Int(i)});
  }
  std::vector<PublishedItem> items;
  for (const Column& c : columns) items.push_back({c.name, c.name, "Integer", ""});
  // The names all differ, so none is dropped as a duplicate.
  ASSERT_EQ(ChooseColumns(items, {}, false).size(), static_cast<std::size_t>(kItems));
  for (OutputFormat f : {OutputFormat::Csv, OutputFormat::Jsonl, OutputFormat::Table}) {
    Written w(f);
    w.writer->Begin(columns);
    w.writer->Row(row);
    w.writer->Flush(true);
    EXPECT_EQ(w.writer->rowsWritten(), 1u);
    EXPECT_NE(w.text.find("199999"), std::string::npos);
    // The digits also stand in the column name I199998. The last match is the value, in JSON Lines
    // too, where the name comes right before it.
    std::size_t last = w.text.rfind("199998");
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(w.text.rfind("1999"), w.text.size());
    EXPECT_LT(last, w.text.rfind("199999")) << "values in column order";
  }
}

// Rows count once their text is written; after a failed write nothing more.
TEST(HostOutput, RowsCountOnlyWhenWritten) {
  for (OutputFormat f : {OutputFormat::Csv, OutputFormat::Jsonl, OutputFormat::Table}) {
    int calls = 0;
    // Calls 1 and 2 succeed, the third fails; a fourth would show up in the count checked below.
    auto writer = MakeWriter(f, [&](std::string_view) { return ++calls < 3; });
    writer->Begin(kColumns);
    for (int i = 0; i < 5; ++i) {
      writer->Row(MakeRow({{"TEMP", Value::Double(i)}}));
      // The table holds its first rows back until a forced flush, so without true its rows would
      // not go out one by one.
      writer->Flush(f == OutputFormat::Table);
    }
    EXPECT_TRUE(writer->failed());
    // Each flush is one write: rows 0 and 1 went out, row 2's write failed.
    EXPECT_EQ(writer->rowsWritten(), 2u);
    EXPECT_EQ(calls, 3) << "nothing is written after a failure";
  }
}

TEST(HostOutput, TableWidensAColumnForALaterWiderValue) {
  Written w(OutputFormat::Table);
  w.writer->Begin({{"A", ItemType::String}, {"B", ItemType::String}});
  w.writer->Row(MakeRow({{"A", Value::Text(u"x")}, {"B", Value::Text(u"y")}}));
  w.writer->Flush(true);
  w.writer->Row(MakeRow({{"A", Value::Text(u"wide")}, {"B", Value::Text(u"z")}}));
  w.writer->Flush(true);
  // Lines already written cannot be changed, so the header and first row keep the width of 1, and
  // only the row with the wider value moves its next column.
  EXPECT_EQ(w.text, "A  B\n-  -\nx  y\nwide  z\n");
}

TEST(HostOutput, TableWithoutRowsStillHasItsHeader) {
  Written w(OutputFormat::Table);
  w.writer->Begin({{"A", ItemType::String}});
  // With no row to wait for, the forced flush alone brings out the header.
  w.writer->Flush(true);
  EXPECT_EQ(w.text, "A\n-\n");
}

TEST(HostOutput, TextFormatWritesThePackets) {
  Written w(OutputFormat::Text);
  w.writer->Begin(kColumns);
  w.writer->Row(MakeRow({{"TEMP", Value::Double(1)}}));
  // The literal is split because a, b and c are hex digits and would be read as part of the \x02
  // escape.
  w.writer->Packets({"T=1", std::string("\x02" "abc\x03")});
  w.writer->Flush(true);
  // The row leaves no trace: in this format only packets are written, one per line.
  EXPECT_EQ(w.text, "T=1\n\\x02abc\\x03\n");
}

TEST(HostOutput, ColumnChoice) {
  // The second string is the name that columns take. TEMP is published twice but becomes one
  // column, at the place of its first entry.
  std::vector<PublishedItem> items = {{"Full data packet", "FULL_DATA_PACKET", "String", ""},
                                      {"Datetime stamp", "DATE_TIME_STAMP", "DateTime", ""},
                                      {"Client ID", "CLIENTID", "Integer", ""},
                                      {"Temperature", "TEMP", "Float", "0"},
                                      {"When", "TIME", "Time", "0"},
                                      {"Again", "TEMP", "Float", "0"}};
  auto names = [](const std::vector<Column>& cs) {
    std::vector<std::string> out;
    for (const Column& c : cs) out.push_back(c.name);
    return out;
  };
  EXPECT_EQ(names(ChooseColumns(items, {}, false)),
            (std::vector<std::string>{"FULL_DATA_PACKET", "DATE_TIME_STAMP", "CLIENTID", "TEMP", "TIME"}));
  // With true, the first three items, here those with an empty last string, are left out.
  EXPECT_EQ(names(ChooseColumns(items, {}, true)), (std::vector<std::string>{"TEMP", "TIME"}));
  // Columns asked for by name come in the order asked. The flag does not remove DATE_TIME_STAMP,
  // and the unpublished NOPE stays as a column of unknown type.
  std::vector<Column> chosen = ChooseColumns(items, {"TIME", "NOPE", "DATE_TIME_STAMP"}, true);
  EXPECT_EQ(names(chosen), (std::vector<std::string>{"TIME", "NOPE", "DATE_TIME_STAMP"}));
  EXPECT_EQ(chosen[0].type, ItemType::Time);
  EXPECT_EQ(chosen[1].type, ItemType::Unknown);
  EXPECT_EQ(chosen[2].type, ItemType::DateTime);
}

TEST(HostExpect, ComparesTheNamedColumnsRowByRow) {
  Expectation expected = Expectation::FromText("TEMP,WHEN\n21.5,2024-05-17\n\n-3,\n", "expected.csv");
  EXPECT_EQ(expected.columns(), (std::vector<std::string>{"TEMP", "WHEN"}));
  // The blank line between the two rows is not counted.
  EXPECT_EQ(expected.expectedRows(), 2u);
  std::vector<Column> types = {{"TEMP", ItemType::Float}, {"WHEN", ItemType::Date}};
  // Field order does not matter, and X is not compared because the expected header does not name
  // it.
  expected.Add(MakeRow({{"WHEN", Value::Date(45429.0)}, {"TEMP", Value::Double(21.5)}, {"X", Value::Int(1)}}), types);
  EXPECT_NE(expected.Compare(), "") << "one row is missing";
  // The missing WHEN matches the empty expected field.
  expected.Add(MakeRow({{"TEMP", Value::Double(-3)}}), types);
  EXPECT_EQ(expected.Compare(), "");
  expected.Add(MakeRow({{"TEMP", Value::Double(4)}}), types);
  EXPECT_NE(expected.Compare().find("3 rows where expected.csv expects 2"), std::string::npos) << expected.Compare();

  // A byte-order mark before the header is not part of the first name.
  Expectation marked = Expectation::FromText("\xEF\xBB\xBFTEMP,WHEN\n-3,\n", "expected.csv");
  EXPECT_EQ(marked.columns(), (std::vector<std::string>{"TEMP", "WHEN"}));
  marked.Add(MakeRow({{"TEMP", Value::Double(-3)}}), types);
  EXPECT_EQ(marked.Compare(), "");

  Expectation wrong = Expectation::FromText("TEMP\n21.5\n", "expected.csv");
  wrong.Add(MakeRow({{"TEMP", Value::Double(21.25)}}), types);
  EXPECT_EQ(wrong.Compare(), "row 1, TEMP: expected '21.5', got '21.25'\n");
  // Even an expectation of no rows needs a header line.
  EXPECT_THROW(Expectation::FromText("", "expected.csv"), HostError);

  // Numeric items compare by value, text as text; a difference names its
  // row and column.
  struct Case {
    const char* expected;
    Value got;
    ItemType type;
    const char* diff;
  };
  // As numbers, 80605.330 equals 80605.33 and +1e3 equals 1000; as text, 007 differs from 7. An
  // empty expected field stands for no value, so a 0 does not match it.
  const Case cases[] = {{"80605.330", Value::Double(80605.33), ItemType::Float, ""},
                        {"+1e3", Value::Int(1000), ItemType::Integer, ""},
                        {"12.50", Value::Currency(125000), ItemType::Currency, ""},
                        {"80605.331", Value::Double(80605.33), ItemType::Float, "row 2, V: expected '80605.331', got '80605.33'\n"},
                        {"007", Value::Text(u"7"), ItemType::String, "row 2, V: expected '007', got '7'\n"},
                        {"", Value::Double(0), ItemType::Float, "row 2, V: expected '', got '0'\n"}};
  for (const Case& c : cases) {
    // Row 1 matches in each case, so a reported difference has to name row 2, which shows that
    // rows are counted from 1 without the header.
    Expectation e = Expectation::FromText(std::string("N,V\n1,1\n2,") + c.expected + "\n", "e.csv");
    std::vector<Column> t = {{"N", ItemType::Integer}, {"V", c.type}};
    e.Add(MakeRow({{"N", Value::Int(1)}, {"V", Value::Int(1)}}), t);
    e.Add(MakeRow({{"N", Value::Int(2)}, {"V", c.got}}), t);
    EXPECT_EQ(e.Compare(), c.diff) << c.expected;
  }
  // A row with fewer fields than the header is refused when the text is read, before any
  // comparison.
  EXPECT_THROW(Expectation::FromText("A,B\n1\n", "expected.csv"), HostError);
}

// A sink that notes what reached it.
class NotingSink : public RowSink {
 public:
  // The log is held by reference and shared by the sinks of a test, so one string shows how their
  // calls interleave; it must outlive them.
  NotingSink(std::string& log, std::string name, bool packets) : log_(log), name_(std::move(name)), packets_(packets) {}
  void Begin(const std::vector<Column>& columns) override { log_ += name_ + " begin " + std::to_string(columns.size()) + ";"; }
  void Row(const RowOrigin& from, RowView row) override {
    // Notes only the first field, so a row passed here must have at least one.
    log_ += name_ + " row " + std::string(from.sourceName) + " " + FormatValue(row[0].value, ItemType::Integer) + ";";
  }
  bool WantsPackets() const override { return packets_; }
  void Packets(const RowOrigin&, const std::vector<std::string>& packets) override {
    log_ += name_ + " packets " + std::to_string(packets.size()) + ";";
  }
  void Poll() override { log_ += name_ + " poll;"; }
  SinkResult Finish() override {
    log_ += name_ + " finish;";
    return {{}, name_ + " done"};
  }

 private:
  std::string& log_;
  std::string name_;
  bool packets_;
};

// Every sink gets the columns once, then each row in order, in the order
// the sinks were added; only a sink that shows packets gets them.
TEST(HostRowFanOut, EverySinkGetsEveryRowInOrder) {
  std::string log;
  RowFanOut rows;
  // Without sinks nobody wants packets; one sink that does is enough to turn the answer to true.
  EXPECT_FALSE(rows.WantsPackets());
  rows.Add(std::make_unique<NotingSink>(log, "a", false));
  rows.Add(std::make_unique<NotingSink>(log, "b", true));
  EXPECT_TRUE(rows.WantsPackets());
  rows.Begin(kColumns);
  Row first = MakeRow({{"N", Value::Int(1)}}), second = MakeRow({{"N", Value::Int(2)}});
  rows.Packets({1, "COM1"}, {"p1", "p2"});
  rows.Row({1, "COM1"}, first);
  rows.Row({2, "COM2"}, second);
  rows.Poll();
  std::vector<SinkResult> results = rows.Finish();
  // Each call goes through all the sinks before the next call starts, hence a, b, a, b rather than
  // all of a first. Only b notes the packets.
  EXPECT_EQ(log,
            "a begin 3;b begin 3;b packets 2;a row COM1 1;b row COM1 1;a row COM2 2;b row COM2 2;a poll;b poll;"
            "a finish;b finish;");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].summary, "a done");
  EXPECT_EQ(results[1].summary, "b done");
}

// The writer as a sink: the text format shows the packets, and a writer
// whose output failed says so when it finishes.
TEST(HostRowFanOut, WriterSinkShowsPacketsAndReportsAFailedOutput) {
  std::string text;
  bool outputWorks = true;
  auto writer = std::make_unique<WriterSink>(MakeWriter(OutputFormat::Text, [&](std::string_view s) {
    text += s;
    return outputWorks;
  }));
  // Has to come before Add, which takes the writer over and leaves this pointer empty.
  writer->ShowPackets();
  RowFanOut rows;
  rows.Add(std::move(writer));
  ASSERT_TRUE(rows.WantsPackets());
  rows.Begin(kColumns);
  rows.Packets({1, "a"}, {"T=1"});
  std::vector<SinkResult> ok = rows.Finish();
  EXPECT_EQ(text, "T=1\n");
  EXPECT_TRUE(ok[0].error.empty());

  // The callback reads this flag by reference at each write, so the next writer fails from its
  // first write on.
  outputWorks = false;
  auto failing = std::make_unique<WriterSink>(MakeWriter(OutputFormat::Csv, [&](std::string_view) { return outputWorks; }));
  failing->Begin(kColumns);
  failing->Row({1, "a"}, MakeRow({{"TEMP", Value::Double(1)}}));
  // The sink is used directly, without a fan-out. The lost output is reported in the result of
  // Finish, and the row is not counted as written.
  EXPECT_FALSE(failing->Finish().error.empty());
  EXPECT_EQ(failing->rowsWritten(), 0u);
}

}  // namespace
}  // namespace vlhost
