#include "sdk/parser_items.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/ole_date.h"
#include "support/test_support.h"

namespace vorlane::plugin {
namespace {

TEST(ParserItemsTest, TypeNamesAndIndexes) {
  EXPECT_EQ(sdk::TypeIndex("float"), 5);
  EXPECT_EQ(sdk::TypeIndex("CURRENCY"), 16);
  EXPECT_EQ(sdk::TypeIndex("Double"), 17);
  EXPECT_EQ(sdk::TypeIndex(""), 17);
  EXPECT_EQ(sdk::TypeName(0), "String");
  EXPECT_EQ(sdk::TypeName(16), "Currency");
  EXPECT_EQ(sdk::TypeName(17), "");
  EXPECT_EQ(sdk::TypeName(200), "");
}

TEST(ParserItemsTest, ReadItemsTextFieldRules) {
  std::vector<sdk::ParserItem> items;
  sdk::ReadItemsText(items,
                "Temp|TEMP|float|0\r\n"
                "no bars at all\n"
                "Two|FIELDS\r"
                "||String|\r\n"
                "A|B|C|D|E",
                true);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].DataType, 5);
  EXPECT_EQ(items[0].Extra, "0");
  EXPECT_EQ(items[1].Name, "FIELDS");
  EXPECT_EQ(items[1].DataType, sdk::kNoDataType);
  EXPECT_EQ(items[1].Extra, "");
  EXPECT_EQ(items[2].Caption, "") << "empty fields between bars count";
  EXPECT_EQ(items[2].DataType, 0);
  EXPECT_EQ(items[3].DataType, sdk::kNoDataType);
  EXPECT_EQ(items[3].Extra, "D");
  sdk::ReadItemsText(items, "X|Y", false);
  EXPECT_EQ(items.size(), 5u) << "without replace the items are appended";
}

TEST(ParserItemsTest, WriteThenReadGivesTheItemsBack) {
  std::vector<sdk::ParserItem> items;
  EXPECT_EQ(sdk::WriteItemsText(items), "");
  sdk::AddStandardItems(items, true);
  AddItem(items, "TEMP", "Temperature (TEMP)", "0", 5);
  AddItem(items, "ODD", "Odd", "0", 40);
  std::string text = sdk::WriteItemsText(items);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "Full data packet|FULL_DATA_PACKET|String|");
  EXPECT_NE(text.substr(text.size() - 2), "\r\n") << "no line break after the last line";
  std::vector<sdk::ParserItem> back;
  sdk::ReadItemsText(back, text, true);
  ASSERT_EQ(back.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(back[i].Name, items[i].Name);
    EXPECT_EQ(back[i].Caption, items[i].Caption);
    EXPECT_EQ(back[i].Extra, items[i].Extra);
    EXPECT_EQ(back[i].DataType, items[i].DataType > 17 ? 17 : items[i].DataType);
  }
  std::vector<sdk::ParserItem> six;
  sdk::AddStandardItems(six, false);
  EXPECT_EQ(six.size(), 6u);
  EXPECT_EQ(six.back().Name, "DATA_SOURCE_FULL_NAME");
}

std::vector<std::pair<std::string, std::string>> Row(VlParamsList* row) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < row->Count; ++i)
    out.emplace_back(std::string(sdk::ItemName(row->Items[i])), sdk::VariantToText(row->Items[i]->Value));
  return out;
}

TEST(ParserItemsTest, StandardValuesWithAndWithoutClient) {
  testing::VirtualClock clock;
  testing::Params row(sdk::ListKind::Rows);
  const double stamp = base::EncodeOleDate(clock.local_);
  EXPECT_EQ(sdk::AddStandardValues(row.get(), stamp, "<p>", "p", 7, "COM1", "Port COM1", 0, "ignored"), 6);
  using V = std::vector<std::pair<std::string, std::string>>;
  V got = Row(row.get());
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"FULL_DATA_PACKET", "<p>"}));
  EXPECT_EQ(got[1], (std::pair<std::string, std::string>{"DATA_PACKET", "p"}));
  EXPECT_EQ(got[2].first, "DATE_TIME_STAMP");
  EXPECT_EQ(row.get()->Items[2]->Value.vt, VL_VT_DATE);
  EXPECT_DOUBLE_EQ(row.get()->Items[2]->Value.u.date, stamp);
  EXPECT_EQ(got[3], (std::pair<std::string, std::string>{"DATA_SOURCE_ID", "7"}));
  EXPECT_EQ(row.get()->Items[3]->Value.vt, VL_VT_I4);
  EXPECT_EQ(got[4], (std::pair<std::string, std::string>{"DATA_SOURCE_FULL_NAME", "Port COM1"}));
  EXPECT_EQ(got[5], (std::pair<std::string, std::string>{"DATA_SOURCE_NAME", "COM1"}));

  testing::Params withClient(sdk::ListKind::Rows);
  EXPECT_EQ(sdk::AddStandardValues(withClient.get(), stamp, "", "", 7, "COM1", "Port COM1", 12, "10.0.0.1"), 5);
  got = Row(withClient.get());
  EXPECT_EQ(got[0].first, "DATE_TIME_STAMP") << "empty packets add no packet values";
  EXPECT_EQ(got[3], (std::pair<std::string, std::string>{"CLIENTID", "12"}));
  EXPECT_EQ(got[4], (std::pair<std::string, std::string>{"DATA_SOURCE_NAME", "10.0.0.1"}));
}

TEST(OleDateTest, EncodesAndDecodesAroundTheEpoch) {
  struct Case {
    platform::LocalDateTime t;
    double d;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0, 6}, 0.0},
      {{1899, 12, 31, 0, 0, 0, 0, 0}, 1.0},
      {{1900, 1, 1, 12, 0, 0, 0, 1}, 2.5},
      {{1899, 12, 29, 6, 0, 0, 0, 5}, -1.25},
      {{2020, 3, 3, 0, 0, 0, 0, 2}, 43893.0},
      {{2000, 2, 29, 18, 0, 0, 0, 2}, 36585.75},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(base::EncodeOleDate(c.t), c.d) << c.d;
    platform::LocalDateTime back = base::DecodeOleDate(c.d);
    EXPECT_EQ(back.year, c.t.year);
    EXPECT_EQ(back.month, c.t.month);
    EXPECT_EQ(back.day, c.t.day);
    EXPECT_EQ(back.hour, c.t.hour);
    EXPECT_EQ(back.dayOfWeek, c.t.dayOfWeek) << c.d;
  }
  double d;
  EXPECT_FALSE(base::TryEncodeOleDate(2021, 2, 29, d));
  EXPECT_FALSE(base::TryEncodeOleDate(1900, 2, 29, d)) << "1900 is no leap year";
  EXPECT_TRUE(base::TryEncodeOleDate(2000, 2, 29, d));
  EXPECT_FALSE(base::TryEncodeOleDate(2020, 13, 1, d));
  EXPECT_FALSE(base::TryEncodeOleTime(24, 0, 0, 0, d));
  EXPECT_FALSE(base::TryEncodeOleTime(1, 60, 0, 0, d));
}

}  // namespace
}  // namespace vorlane::plugin
