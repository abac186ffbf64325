#include "selpost/column_codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "testkit/selpost_job_writer.h"

namespace qy::selpost {
namespace {

using test::SelpostHeaderFields;
using test::SelpostRecordFields;

// A record whose every field holds a value of its own, so that a code reading
// the wrong field shows.
SelpostRecordFields DistinctRecord() {
  SelpostRecordFields r;
  r.groupKey = "key";
  r.text5 = "five";
  r.textC = "cee";
  r.textG = "gee";
  r.intD = -42;
  r.valueD = 12.5;
  r.valueR = 0.0;
  r.numF = 1.5;
  r.numT = 2.25;
  r.numN = 3.125;
  r.numM = 4.0625;
  r.numP = 5.1;
  r.numO = 6.2;
  r.numH = 7.3;
  r.numI = 8.4;
  r.numK = 7.2;
  r.numL = 2.5;
  r.intZ = 123;
  r.flag1 = 1;
  r.numU = 9.5;
  r.numV = 10.6;
  r.numY = 1.3;
  r.subX = 0.25;
  r.textW = "dub";
  r.text6 = "six";
  r.text78 = "seven-eight";
  r.text2 = "two";
  r.text3 = "three";
  r.text4 = "four";
  return r;
}

SelpostHeaderFields RuleParameters() {
  SelpostHeaderFields h;
  h.refValue = 10.0;
  h.offsetE = 0.3;
  h.offsetX = 0.1;
  h.offsetY = 0.2;
  return h;
}

class ColumnCodesTest : public testing::Test {
 protected:
  SelpostHeaderFields headerFields = RuleParameters();
  SelpostRecordFields recordFields = DistinctRecord();
  RunState state;

  ColumnCell Apply(char code) {
    JobHeader header;
    JobRecord record;
    EXPECT_TRUE(header.Assign(test::SelpostHeaderBytes(headerFields)));
    EXPECT_TRUE(record.Assign(test::SelpostRecordBytes(recordFields)));
    return ApplyColumnCode(code, record, header, state);
  }

  std::string TextOf(char code) {
    ColumnCell cell = Apply(code);
    EXPECT_EQ(cell.kind, ColumnKind::WithText) << "code " << code;
    return cell.text;
  }

  std::vector<PlacedCell> Columns(const std::string& layout) {
    JobHeader header;
    JobRecord record;
    EXPECT_TRUE(header.Assign(test::SelpostHeaderBytes(headerFields)));
    EXPECT_TRUE(record.Assign(test::SelpostRecordBytes(recordFields)));
    return RecordColumns(layout, record, header, state);
  }
};

TEST_F(ColumnCodesTest, EveryCodeWritesItsOwnField) {
  struct Case {
    char code;
    const char* text;
  };
  const Case cases[] = {
      {'a', "7"},      {'b', "key"},   {'c', "cee"},   {'d', "-42"},
      {'e', "3"},      // floor((10 - 7.2) + 0.3 + 0.5)
      {'f', "1.5"},    {'g', "gee"},   {'h', "7.3"},   {'i', "8.4"},
      {'j', "-2.8"},   {'k', "7.2"},   {'l', "3"},     {'m', "4.063"},
      {'n', "3.125"},  {'o', "6.2"},   {'p', "5.1"},   {'q', ""},
      {'s', "D12.5"},  {'t', "2.25"},  {'u', "9.5"},   {'v', "10.6"},
      {'w', "dub"},
      {'x', "1.35"},   // (1.5 - 0.25) + 0.1
      {'y', "2"},      // (0.2 + 1.3) + 0.5, then rounded to 0 decimals
      {'z', "123"},    {'1', "Yes"},   {'2', "two"},   {'3', "three"},
      {'4', "four"},   {'5', "five"},  {'6', "six"},   {'7', "seven-eight"},
      {'8', "seven-eight"},
  };
  for (const Case& c : cases) {
    state = RunState{};
    state.recordNumber = 7;
    EXPECT_EQ(TextOf(c.code), c.text) << "code " << c.code;
  }
}

TEST_F(ColumnCodesTest, CodeRTakesAColumnWithoutText) {
  const ColumnCell cell = Apply('r');
  EXPECT_EQ(cell.kind, ColumnKind::NoText);
  EXPECT_TRUE(IsColumnCode('r'));
}

TEST_F(ColumnCodesTest, OtherBytesAreNoColumnCode) {
  for (char byte : {'A', 'L', 'Z', '0', '9', ' ', '-', '.', '\0', '\x81', '\xff'}) {
    EXPECT_FALSE(IsColumnCode(byte)) << int(static_cast<unsigned char>(byte));
    EXPECT_EQ(Apply(byte).kind, ColumnKind::NotAColumn) << int(static_cast<unsigned char>(byte));
  }
  EXPECT_EQ(state.runningTotal, 0.0);
  EXPECT_EQ(state.previousGroupKey, "");
}

TEST_F(ColumnCodesTest, NoValueMarkerInNumKGivesDashes) {
  recordFields.numK = kNoValue;
  for (char code : {'e', 'j', 'k'}) EXPECT_EQ(TextOf(code), "-") << "code " << code;
}

TEST_F(ColumnCodesTest, CodeEKeepsEveryDigitBeyond32Bits) {
  recordFields.numK = -1e10;
  EXPECT_EQ(TextOf('e'), "10000000010");
}

TEST_F(ColumnCodesTest, CountRuleGivesTextAndGrowsOrClearsTheTotal) {
  struct Case {
    double numL;
    const char* text;
    double totalAfter;  // starting from 10
  };
  const Case cases[] = {
      {0.0, "1", 11.0},   {0.2, "1", 11.0},    {0.99, "1", 11.0},  {1.0, "1", 11.0},
      {2.5, "3", 13.0},   {-0.6, "0", 10.0},   {-2.7, "-2", 8.0},  {kNoValue, "-", 0.0},
      {-10000.5, "-10000", -9990.0},  // only the exact marker clears
      {1e10, "10000000000", 1e10 + 10.0},
  };
  for (const Case& c : cases) {
    recordFields.numL = c.numL;
    state.runningTotal = 10.0;
    EXPECT_EQ(TextOf('l'), c.text) << "numL " << c.numL;
    EXPECT_EQ(state.runningTotal, c.totalAfter) << "numL " << c.numL;
  }
}

TEST_F(ColumnCodesTest, CountWithoutANumberLeavesTheTotal) {
  for (double numL : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    recordFields.numL = numL;
    state.runningTotal = 10.0;
    EXPECT_EQ(TextOf('l'), "-");
    EXPECT_EQ(state.runningTotal, 10.0);
  }
}

TEST_F(ColumnCodesTest, CodeYShowsOnlyValuesAboveOneHundredth) {
  struct Case {
    double numY;
    const char* text;
  };
  // offsetY is 0.2: 0.02 gives (0.2 + 0.02) + 0.5 = 0.72, rounded to "1".
  const Case cases[] = {{0.01, "-"}, {-3.0, "-"}, {0.0, "-"}, {0.02, "1"}};
  for (const Case& c : cases) {
    recordFields.numY = c.numY;
    EXPECT_EQ(TextOf('y'), c.text) << "numY " << c.numY;
  }
}

TEST_F(ColumnCodesTest, CodeSAddsTheRadiusOnlyWhenPositive) {
  struct Case {
    double valueR;
    const char* text;
  };
  const Case cases[] = {{0.0, "D12.5"}, {-1.0, "D12.5"}, {3.25, "D12.5R3.25"}, {0.0004, "D12.5R0"}};
  for (const Case& c : cases) {
    recordFields.valueR = c.valueR;
    EXPECT_EQ(TextOf('s'), c.text) << "valueR " << c.valueR;
  }
}

TEST_F(ColumnCodesTest, CodeOneIsYesForAnyNonZeroFlag) {
  for (auto [flag, text] : {std::pair{0, "-"}, {1, "Yes"}, {-1, "Yes"}, {256, "Yes"}}) {
    recordFields.flag1 = flag;
    EXPECT_EQ(TextOf('1'), text) << "flag1 " << flag;
  }
}

TEST_F(ColumnCodesTest, EmptyTextsGetADashOnlyUnderCodesTwoToFour) {
  recordFields.text2 = recordFields.text3 = recordFields.text4 = "";
  recordFields.text5 = recordFields.text6 = recordFields.text78 = "";
  recordFields.textC = recordFields.textG = recordFields.textW = "";
  for (char code : {'2', '3', '4'}) EXPECT_EQ(TextOf(code), "-") << "code " << code;
  for (char code : {'5', '6', '7', '8', 'c', 'g', 'w'}) EXPECT_EQ(TextOf(code), "") << "code " << code;
}

TEST_F(ColumnCodesTest, RecordTextsAreWrittenWholeAsBytes) {
  recordFields.textC = " \xd6\xd0 x ";  // code page 936 bytes with blanks around
  EXPECT_EQ(TextOf('c'), " \xd6\xd0 x ");
}

TEST_F(ColumnCodesTest, GroupKeyShowsOnlyWhereAGroupStarts) {
  const char* keys[] = {"P", "P", "Q", "q", "Q "};
  const char* shown[] = {"P", "", "Q", "q", "Q "};  // byte for byte: case and blanks count
  for (int i = 0; i < 5; ++i) {
    recordFields.groupKey = keys[i];
    EXPECT_EQ(TextOf('b'), shown[i]) << "record " << i;
    EXPECT_EQ(state.previousGroupKey, keys[i]);
  }
}

TEST_F(ColumnCodesTest, SecondBCodeShowsNothing) {
  const std::vector<PlacedCell> cells = Columns("bb");
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].cell.text, "key");
  EXPECT_EQ(cells[1].cell.text, "");
}

TEST_F(ColumnCodesTest, SecondLCodeCountsTheRecordAgain) {
  recordFields.numL = 2.5;
  const std::vector<PlacedCell> cells = Columns("ll");
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].cell.text, "3");
  EXPECT_EQ(cells[1].cell.text, "3");
  EXPECT_EQ(state.runningTotal, 6.0);
}

TEST_F(ColumnCodesTest, LayoutWithoutBLeavesThePreviousKeyEmpty) {
  Columns("acl");
  EXPECT_EQ(state.previousGroupKey, "");
}

struct LayoutCase {
  const char* layout;
  std::vector<PlacedCell> expected;
};

class LayoutWalkTest : public ColumnCodesTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutWalkTest, PlacesEachCodeInItsColumn) {
  state.recordNumber = 1;
  const std::vector<PlacedCell> cells = Columns(GetParam().layout);
  const std::vector<PlacedCell>& expected = GetParam().expected;
  ASSERT_EQ(cells.size(), expected.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].column, expected[i].column) << "cell " << i;
    EXPECT_EQ(cells[i].cell.kind, expected[i].cell.kind) << "cell " << i;
    EXPECT_EQ(cells[i].cell.text, expected[i].cell.text) << "cell " << i;
  }
}

ColumnCell Text(const char* text) { return {ColumnKind::WithText, text}; }
const ColumnCell kBorderOnly{ColumnKind::NoText, ""};

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutWalkTest,
    testing::Values(
        LayoutCase{"a0b", {{1, Text("1")}, {2, Text("key")}}},
        LayoutCase{"arb", {{1, Text("1")}, {2, kBorderOnly}, {3, Text("key")}}},
        LayoutCase{"", {}},
        LayoutCase{"A Z9", {}},
        // a byte of a two-byte character that equals a code is that code
        LayoutCase{"\x81"
                   "a2",
                   {{1, Text("1")}, {2, Text("two")}}}));

TEST(TotalColumn, IsTheSheetColumnOfTheFirstL) {
  struct Case {
    const char* layout;
    std::int32_t column;
  };
  const Case cases[] = {
      {"", 0},     {"abc", 0},  {"L", 0},     {"l", 1},       {"abl", 3},
      {"a0l", 2},  // the 0 takes no column
      {"A l", 1},  {"rl", 2},   {"lbl", 1},   {"\x81l", 1},   {"\x81"
                                                                "al",
                                                                2},
  };
  for (const Case& c : cases) EXPECT_EQ(TotalColumn(c.layout), c.column) << "layout " << c.layout;
}

}  // namespace
}  // namespace qy::selpost
