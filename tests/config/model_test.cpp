// The configuration object: defaults, the property table and the
// property map.
#include <gtest/gtest.h>

#include "config/cfg_options.h"
#include "config/settings_store.h"

namespace vorlane::testing {
namespace {

using config::DataSourceSettings;
using config::TypeKind;

// The whole table is compared by position, so adding, removing or moving a property means changing
// this list too. Check boxes and radio buttons are published as enumerations, and string lists as
// classes.
TEST(ConfigModel, PublishedPropertiesInDeclarationOrderWithTheirKinds) {
  struct Expect {
    const char* name;
    TypeKind kind;
  } expected[] = {
      {"Name", TypeKind::LString},
      {"Tag", TypeKind::Integer},
      {"Left", TypeKind::Integer},
      {"Top", TypeKind::Integer},
      {"Height", TypeKind::Integer},
      {"Width", TypeKind::Integer},
      {"OpenDialog_FileName", TypeKind::LString},
      {"OpenDialog_FilterIndex", TypeKind::Integer},
      {"SaveDialog_FileName", TypeKind::LString},
      {"SaveDialog_FilterIndex", TypeKind::Integer},
      {"Param_Hint", TypeKind::LString},
      {"spIntBetween_Value", TypeKind::Float},
      {"Requests_Hint", TypeKind::LString},
      {"BegSign_Text", TypeKind::LString},
      {"chkBegSignRE_Checked", TypeKind::Enumeration},
      {"EndSign_Text", TypeKind::LString},
      {"chkEndSignRE_Checked", TypeKind::Enumeration},
      {"chkParseFull_Checked", TypeKind::Enumeration},
      {"LenSign_Value", TypeKind::Float},
      {"spMinInt_Value", TypeKind::Float},
      {"CharToDelete_Text", TypeKind::LString},
      {"LeftTrim_Checked", TypeKind::Enumeration},
      {"RightTrim_Checked", TypeKind::Enumeration},
      {"FmtDate_Text", TypeKind::LString},
      {"FmtTime_Text", TypeKind::LString},
      {"FmtDateTime_Text", TypeKind::LString},
      {"chkUseNowTime_Checked", TypeKind::Enumeration},
      {"chkUseNowDate_Checked", TypeKind::Enumeration},
      {"spLocaleID_Value", TypeKind::Float},
      {"Filters_Hint", TypeKind::LString},
      {"rbSplitSignCharacters_Checked", TypeKind::Enumeration},
      {"rbSplitTime_Checked", TypeKind::Enumeration},
      {"spSplitTimeout_Value", TypeKind::Float},
      {"spSignTimeout_Value", TypeKind::Float},
      {"chkRestartAtSign_Checked", TypeKind::Enumeration},
      {"spMaxLen_Value", TypeKind::Float},
      {"spMinLen_Value", TypeKind::Float},
      {"comboChecksum_Text", TypeKind::Enumeration},
      {"spTrailerLen_Value", TypeKind::Float},
      {"comboChecksumPlace_Text", TypeKind::Enumeration},
      {"MapTransl0_Strings", TypeKind::Class},
      {"MapTransl1_Strings", TypeKind::Class},
      {"MapTransl2_Strings", TypeKind::Class},
      {"comboTransDirection_Tag", TypeKind::Integer},
      {"comboChar_Tag", TypeKind::Integer},
  };
  DataSourceSettings c;
  const auto& table = c.Properties();
  // This has to stop the test on a mismatch, since the loop below indexes both tables with the
  // same i.
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].name) << i;
    EXPECT_EQ(table[i].kind, expected[i].kind) << expected[i].name;
  }
}

TEST(ConfigModel, PropertiesAreFoundIgnoringCaseAndReachTheFields) {
  DataSourceSettings c;
  // The lookup ignores case, but the entry found still reports the declared spelling.
  const config::PropertyInfo* p = c.FindProperty("SPSPLITTIMEOUT_value");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "spSplitTimeout_Value");
  // An entry is not bound to an instance, so the setter is given the object whose field it
  // changes.
  p->setFloat(c, 12.5);
  EXPECT_EQ(c.spSplitTimeout_Value, 12.5);
  const config::PropertyInfo* b = c.FindProperty("chkParseFull_Checked");
  ASSERT_NE(b, nullptr);
  // A bool is published as an enumeration whose ordinal is the index into these names: 0 is False
  // and 1 is True.
  EXPECT_EQ(b->enumNames, (std::vector<std::string>{"False", "True"}));
  b->setOrdinal(c, 1);
  EXPECT_TRUE(c.chkParseFull_Checked);
  EXPECT_EQ(c.FindProperty("NoSuchProperty"), nullptr);
}

TEST(ConfigModel, StringListsAreReadOnlyClassPropertiesHoldingTheOwnedLists) {
  DataSourceSettings c;
  const config::PropertyInfo* p = c.FindProperty("MapTransl1_Strings");
  ASSERT_NE(p, nullptr);
  // Without a setter the list cannot be exchanged for another one, but its contents can still be
  // changed through the pointer from getObject.
  EXPECT_FALSE(p->HasSetter());
  EXPECT_EQ(p->getObject(c), &c.MapTransl1_Strings);
  // A lone CR, a CR LF pair and a lone LF each end one line. Text joins with CR LF and also ends
  // the last line with it, so the original kinds of line break are not restored.
  c.MapTransl1_Strings.SetText("x\ry\r\nz\n");
  EXPECT_EQ(c.MapTransl1_Strings.Lines, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(c.MapTransl1_Strings.Text(), "x\r\ny\r\nz\r\n");
}

TEST(ConfigModel, WholeNumbersTruncateTowardZero) {
  EXPECT_EQ(config::WholeNumber(500.9), 500);
  EXPECT_EQ(config::WholeNumber(500), 500);
  EXPECT_EQ(config::WholeNumber(-1.9), -1);
  EXPECT_EQ(config::WholeNumber(0.99), 0);
  // A value beyond the int32_t range is clamped. A plain cast would be undefined behaviour in C++
  // for such a value.
  EXPECT_EQ(config::WholeNumber(1e20), INT32_MAX);
}

TEST(ConfigModel, ThePropertyMapInOrder) {
  const auto& map = config::DataSourcePropertyMap();
  // The fixed indexes below rely on this size, so a wrong one must stop the test.
  ASSERT_EQ(map.size(), 47u);
  EXPECT_EQ(map[0], "Left,Left");
  EXPECT_EQ(map[3], "Width,Width");
  // The leading semicolon makes ParseMapLine skip this line, while ShortMap uses it to find where
  // to cut.
  EXPECT_EQ(map[4], ";---short---");
  EXPECT_EQ(map[5], "OpenDialog.FileName,Open files dir");
  EXPECT_EQ(map[10], "spIntBetween.Value,Interval between requests");
  EXPECT_EQ(map[32], "spSignTimeout.Value,Sign timeout");
  EXPECT_EQ(map[33], "chkRestartAtSign.Checked,Restart at start sign");
  EXPECT_EQ(map[34], "spMaxLen.Value,Maximum length");
  EXPECT_EQ(map[35], "spMinLen.Value,Minimum length");
  EXPECT_EQ(map[36], "comboChecksum.Text,Checksum");
  EXPECT_EQ(map[37], "spTrailerLen.Value,Trailer length");
  EXPECT_EQ(map[38], "comboChecksumPlace.Text,Checksum position");
  EXPECT_EQ(map[39], "");
  EXPECT_EQ(map[40], "MapTransl0.Strings,Translation\\Map0");
  EXPECT_EQ(map[44], "comboChar.Tag,Translation\\Character");
  EXPECT_EQ(map[45], " ");
  EXPECT_EQ(map[46], " ");
  // Every line that names a value resolves to a property of the
  // configuration, and to one of the right kind.
  DataSourceSettings c;
  int named = 0;
  for (const std::string& line : map) {
    config::MapLine l = config::ParseMapLine(line);
    if (!l.process) continue;
    ++named;
    config::ResolvedProperty r = config::ResolvePropertyPath(&c, l.propertyPath);
    EXPECT_EQ(r.object, &c) << line;
    // The object check above cannot catch a misspelled path, because the configuration is returned
    // as the object even for unknown names. The missing table entry is what gives such a line
    // away.
    EXPECT_NE(r.info, nullptr) << line;
  }
  // Of the 47 lines four name no value: the marker at 4 and the blank lines at 39, 45 and 46. That
  // leaves 43.
  EXPECT_EQ(named, 43);
}

// The marker itself is kept as the last line of the short map, which makes four bounds plus one
// line that is skipped on use.
TEST(ConfigModel, TheShortMapIsTheBoundsUpToTheMarker) {
  auto shortMap = config::ShortMap(config::DataSourcePropertyMap());
  EXPECT_EQ(shortMap, (std::vector<std::string>{"Left,Left", "Top,Top", "Height,Height", "Width,Width",
                                                ";---short---"}));
  std::vector<std::string> noMarker = {"A,a", "B,b"};
  // Without a marker there is nothing to cut at, and the whole map comes back unchanged.
  EXPECT_EQ(config::ShortMap(noMarker), noMarker);
}

}  // namespace
}  // namespace vorlane::testing
