// Sheet geometry in points. The expected figures are worked out by hand from
// the column width rule of ECMA-376 Part 1 (18.3.1.13):
//   pixels = Truncate(((256 * width + Truncate(128 / MDW)) / 256) * MDW)
// at 96 dpi (a pixel is 0.75 pt), with the maximum digit width (MDW) of the
// workbook's Normal font. Where LibreOffice 7.4 agrees it is said so: those
// figures were read once through its UNO API (headless soffice, a Python
// script reading each cell range's Position and Size in 1/100 mm; Carlito,
// Liberation Sans and Liberation Serif stood in for Calibri, Arial and Times
// New Roman). LibreOffice sizes custom-width columns by its own rule (the
// font's fractional digit width, no padding), so those are not compared.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/media/template_files.h"
#include "workbook/media/drawings.h"
#include "workbook/media/geometry.h"

namespace qy::workbook {
namespace {

using qy::testing::TemplateParts;

SheetGeometry TemplateGeometry(const std::string& workbook, const std::string& sheetPart) {
  const auto parts = TemplateParts(workbook);
  SheetFormat format;
  DefaultFont font;
  std::string error;
  EXPECT_TRUE(ParseSheetFormat(parts.at(sheetPart), format, error)) << error;
  EXPECT_TRUE(ParseDefaultFont(parts.at("xl/styles.xml"), font, error)) << error;
  return SheetGeometry(format, font);
}

SheetGeometry FixtureGeometry(const std::string& worksheetXml, const DefaultFont& font = {}) {
  SheetFormat format;
  std::string error;
  EXPECT_TRUE(ParseSheetFormat(worksheetXml, format, error)) << error;
  return SheetGeometry(format, font);
}

void ExpectRect(const PointRect& got, double left, double top, double width, double height) {
  EXPECT_DOUBLE_EQ(got.left, left);
  EXPECT_DOUBLE_EQ(got.top, top);
  EXPECT_DOUBLE_EQ(got.width, width);
  EXPECT_DOUBLE_EQ(got.height, height);
}

TEST(ColumnWidthRule, StoredWidthsToPixels) {
  struct Case {
    double width;
    int mdw;
    int pixels;
  };
  const Case cases[] = {
      // The standard's own example: Truncate(((2230 + 18) / 256) * 7) = Truncate(61.47).
      {8.7109375, 7, 61},
      // openpyxl stores the width asked for: (2048 + 18) / 256 * 7 = 56.49.
      {8, 7, 56},
      // LibreOffice's 7.2: (1843.2 + 18) / 256 * 7 = 50.89.
      {7.2, 7, 50},
      // LibreOffice's default 10.08203125: (2581 + 18) / 256 * 7 = 71.07.
      {10.08203125, 7, 71},
      // 8.38 characters at an 8-pixel digit, stored as 2305/256:
      // (2305 + 16) / 256 * 8 = 72.53.
      {9.00390625, 8, 72},
      {0, 7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ColumnWidthPixels(c.width, c.mdw), c.pixels) << c.width << " at " << c.mdw;
}

TEST(ColumnWidthRule, DefaultWidthIsBaseDigitsPlusPaddingInStepsOfEight) {
  // 8 * 7 + 5 = 61, shown by the application as its standard 8.43 characters
  // = 64 pixels = 48 pt. LibreOffice reports 48.161 pt for the columns
  // without a width in the Calibri 11 templates (J of openpyxl_frame_1sheet,
  // A of xlsxwriter_offset_b2).
  EXPECT_EQ(DefaultColumnPixels(8, 7), 64);
  // 8 * 8 + 5 = 69, shown as 8.38 characters = 72 pixels with an 8-pixel digit.
  EXPECT_EQ(DefaultColumnPixels(8, 8), 72);
}

TEST(DigitWidths, FontsWithAnIndependentFigure) {
  struct Case {
    const char* name;
    double size;
    int mdw;
  };
  const Case cases[] = {
      // The standard's example. LibreOffice measures Carlito 11 digits at
      // 44.391 pt per 8 characters = 7.40 px.
      {"Calibri", 11, 7},
      {"calibri", 11, 7},
      // LibreOffice measures Liberation Sans 10 digits at 55.502 pt per 10
      // characters = 7.40 px.
      {"Arial", 10, 7},
      // LibreOffice measures Liberation Serif 12 digits at 60.009 pt per 10
      // characters = 8.00 px.
      {"Times New Roman", 12, 8},
      // The Chinese and the Latin name of one font.
      {"宋体", 11, 8},
      {"SimSun", 11, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(MaxDigitWidth({c.name, c.size}), c.mdw) << c.name << " " << c.size;
}

TEST(DigitWidths, UnknownFontsGetAPlausibleWidth) {
  const int small = MaxDigitWidth({"No Such Font", 8});
  const int usual = MaxDigitWidth({"No Such Font", 11});
  const int large = MaxDigitWidth({"No Such Font", 36});
  EXPECT_GE(small, 4);
  EXPECT_LE(small, usual);
  EXPECT_LT(usual, large);
  EXPECT_GE(MaxDigitWidth({"No Such Font", 0.5}), 1);
}

TEST(DefaultFont, NormalStyleOfEachMaker) {
  QY_NEEDS_FIXTURE("lo_frame_3sheets.xlsx");
  struct Case {
    const char* workbook;
    const char* name;
    double size;
  };
  const Case cases[] = {
      {"openpyxl_frame_1sheet.xlsx", "Calibri", 11},
      {"xlsxwriter_offset_b2.xlsx", "Calibri", 11},
      {"lo_frame_3sheets.xlsx", "宋体", 10},
  };
  for (const Case& c : cases) {
    DefaultFont font;
    std::string error;
    ASSERT_TRUE(ParseDefaultFont(TemplateParts(c.workbook).at("xl/styles.xml"), font, error)) << error;
    EXPECT_EQ(font.name, c.name) << c.workbook;
    EXPECT_EQ(font.size, c.size) << c.workbook;
  }
}

TEST(DefaultFont, FollowsTheNormalStyleNotTheFirstFont) {
  const std::string styles =
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"3\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<font><sz val=\"9\"/><name val=\"Tahoma\"/></font><font><sz val=\"11\"/><name val=\"宋体\"/></font></fonts>"
      "<cellStyleXfs count=\"2\"><xf fontId=\"1\"/><xf fontId=\"2\"/></cellStyleXfs>"
      "<cellStyles count=\"2\"><cellStyle name=\"Note\" xfId=\"0\" builtinId=\"10\"/>"
      "<cellStyle name=\"Normal\" xfId=\"1\" builtinId=\"0\"/></cellStyles></styleSheet>";
  DefaultFont font;
  std::string error;
  ASSERT_TRUE(ParseDefaultFont(styles, font, error)) << error;
  EXPECT_EQ(font.name, "宋体");
  EXPECT_EQ(font.size, 11);
}

TEST(DefaultFont, RefusesPartsWithoutFonts) {
  DefaultFont font;
  std::string error;
  EXPECT_FALSE(ParseDefaultFont("<styleSheet><fonts/></styleSheet>", font, error));
  EXPECT_NE(error.find("no font"), std::string::npos) << error;
  EXPECT_FALSE(ParseDefaultFont("<styleSheet>", font, error));
  EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
}

// --- The templates' ranges.

struct RangeCase {
  const char* name;
  const char* workbook;
  const char* sheet;
  int row1, column1, row2, column2;
  double left, top, width, height;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class TemplateRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(TemplateRangeTest, LeftTopWidthHeight) {
  const RangeCase& c = GetParam();
  QY_NEEDS_FIXTURE(c.workbook);
  const SheetGeometry geometry = TemplateGeometry(c.workbook, c.sheet);
  ExpectRect(geometry.Range(c.row1, c.column1, c.row2, c.column2), c.left, c.top, c.width, c.height);
  // The same range named by its other two corners.
  ExpectRect(geometry.Range(c.row2, c.column1, c.row1, c.column2), c.left, c.top, c.width, c.height);
}

// Rows 1-4 are 26, 22, 22 and 32 pt in the frame templates: the table starts
// 102 pt down; rows 5-32 are 18 pt (LibreOffice: 18.0 for each).
//
// openpyxl_frame_1sheet, Calibri 11 (7 px digit), widths 8 14 22 20 11 9 11 11
// 16 stored as given: whole numbers w give 7w px exactly (the 18/256 added is
// less than a pixel): 56 98 154 140 77 63 77 77 112, A-I = 854 px.
//
// xlsxwriter, Calibri 11, widths w + 0.7109375: 7w + 5 px:
// 61 103 159 145 82 68 82 82 117, A-I = 899 px.
//
// lo_frame_3sheets, 宋体 10 (7 px digit), widths 7.2 12.16 18.78 17.12 9.69
// 8.03 9.69 9.69 13.82:
//   (1843.2+18)/256*7 = 50.89 -> 50     (3112.96+18)/256*7 = 85.61 -> 85
//   (4807.68+18)/256*7 = 131.95 -> 131  (4382.72+18)/256*7 = 120.33 -> 120
//   (2480.64+18)/256*7 = 68.32 -> 68    (2055.68+18)/256*7 = 56.70 -> 56
//   (3537.92+18)/256*7 = 97.23 -> 97    A-I = 743 px; J (the default
//   8.59375) = (2200+18)/256*7 = 60.65 -> 60 px; LibreOffice stores rows in
//   whole pixels: 1-4 are 25.5 21.75 21.75 31.5 = 100.5 pt, then 18, row 33
//   19.5, and the default 12.75 pt after it.
//
// lo_wide_60cols, 宋体 10: A 5.55 -> (1420.8+18)/256*7 = 39.34 -> 39 px,
// B-BH 8.86 -> (2268.16+18)/256*7 = 62.51 -> 62 px; rows 27.75 15.75 19.5 36
// (99 pt), then 15.75.
INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateRangeTest,
    ::testing::Values(
        RangeCase{"openpyxl_table", "openpyxl_frame_1sheet.xlsx", "xl/worksheets/sheet1.xml", 5, 1, 30, 9,
                  0, 102, 854 * 0.75, 26 * 18},
        // C10:F20: A+B = 154 px; C-F = 154+140+77+63 = 434 px; 5 rows of 18 above.
        RangeCase{"openpyxl_C10_F20", "openpyxl_frame_1sheet.xlsx", "xl/worksheets/sheet1.xml", 10, 3, 20, 6,
                  115.5, 192, 325.5, 198},
        // H1:I2, the logo area: A-G = 665 px, H+I = 189 px.
        RangeCase{"openpyxl_logo_area", "openpyxl_frame_1sheet.xlsx", "xl/worksheets/sheet1.xml", 1, 8, 2, 9,
                  498.75, 0, 141.75, 48},
        // J1 has no <col>: the 64 px default (LibreOffice: 48.161 pt).
        RangeCase{"openpyxl_default_column", "openpyxl_frame_1sheet.xlsx", "xl/worksheets/sheet1.xml", 1, 10, 1, 10,
                  640.5, 0, 48, 26},
        RangeCase{"xlsxwriter_table", "xlsxwriter_frame_5sheets_active3.xlsx", "xl/worksheets/sheet3.xml", 5, 1, 30,
                  9, 0, 102, 674.25, 468},
        // C10:F20: A+B = 164 px, C-F = 159+145+82+68 = 454 px.
        RangeCase{"xlsxwriter_C10_F20", "xlsxwriter_frame_5sheets_active3.xlsx", "xl/worksheets/sheet3.xml", 10, 3,
                  20, 6, 123, 192, 340.5, 198},
        // The frame moved to B2: column A and row 1 have the defaults, 64 px and
        // 15 pt (LibreOffice: A1 is 48.189 x 15.024 pt).
        RangeCase{"offset_table", "xlsxwriter_offset_b2.xlsx", "xl/worksheets/sheet1.xml", 6, 2, 31, 10, 48, 117,
                  674.25, 468},
        RangeCase{"offset_A1", "xlsxwriter_offset_b2.xlsx", "xl/worksheets/sheet1.xml", 1, 1, 1, 1, 0, 0, 48, 15},
        RangeCase{"lo_table", "lo_frame_3sheets.xlsx", "xl/worksheets/sheet1.xml", 5, 1, 30, 9, 0, 100.5, 557.25,
                  468},
        // C10:F20: A+B = 135 px, C-F = 131+120+68+56 = 375 px.
        RangeCase{"lo_C10_F20", "lo_frame_3sheets.xlsx", "xl/worksheets/sheet1.xml", 10, 3, 20, 6, 101.25, 190.5,
                  281.25, 198},
        // J40, past the stored rows: 100.5 + 28*18 + 19.5 + 6*12.75 = 700.5 down.
        RangeCase{"lo_past_the_frame", "lo_frame_3sheets.xlsx", "xl/worksheets/sheet1.xml", 40, 10, 40, 10, 557.25,
                  700.5, 45, 12.75},
        // A5:BH20: 39 + 59*62 = 3697 px wide, 16 rows of 15.75 pt, 99 pt down.
        RangeCase{"wide_table", "lo_wide_60cols.xlsx", "xl/worksheets/sheet1.xml", 5, 1, 20, 60, 0, 99, 2772.75,
                  252},
        // BA1:BH2: 39 + 51*62 = 3201 px from the left, 8 columns of 62 px, 27.75 + 15.75 pt.
        RangeCase{"wide_logo_area", "lo_wide_60cols.xlsx", "xl/worksheets/sheet1.xml", 1, 53, 2, 60, 2400.75, 0,
                  372, 43.5}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// --- Hidden and default-sized columns and rows.

// Calibri 11 (the default font): default column 10 * 7 + 5 = 75 -> 80 px = 60 pt.
// B-C hidden, D zero wide, F without a width (the default); row 3 follows row
// 2 without an r and is hidden, row 5 is hidden despite its ht.
const char* const kHiddenFixture =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetFormatPr baseColWidth=\"10\" defaultRowHeight=\"20\"/>"
    "<cols><col min=\"2\" max=\"3\" width=\"9\" hidden=\"1\"/><col min=\"4\" max=\"4\" width=\"0\"/>"
    "<col min=\"6\" max=\"6\" customWidth=\"1\"/></cols>"
    "<sheetData><row r=\"2\" ht=\"30\"/><row hidden=\"true\"/><row r=\"5\" ht=\"40\" hidden=\"1\"/>"
    "<row r=\"7\" spans=\"1:3\"/></sheetData></worksheet>";

TEST(HiddenCells, TakeNoSpace) {
  const SheetGeometry g = FixtureGeometry(kHiddenFixture);
  const double widths[] = {60, 0, 0, 0, 60, 60};
  for (int c = 1; c <= 6; ++c) EXPECT_DOUBLE_EQ(g.ColumnWidth(c), widths[c - 1]) << "column " << c;
  const double heights[] = {20, 30, 0, 20, 0, 20, 20};
  for (int r = 1; r <= 7; ++r) EXPECT_DOUBLE_EQ(g.RowHeight(r), heights[r - 1]) << "row " << r;
  EXPECT_DOUBLE_EQ(g.RowTop(8), 110);
  // Rows 2-4 and columns A-E: B, C, D and row 3 add nothing.
  ExpectRect(g.Range(2, 1, 4, 5), 0, 20, 120, 50);
}

TEST(HiddenCells, PositionsOnTheirEdgeBelongToTheNextVisibleCell) {
  const SheetGeometry g = FixtureGeometry(kHiddenFixture);
  struct Case {
    double at;
    bool column;
    int index;
    double offset;
  };
  const Case cases[] = {
      {59.5, true, 1, 59.5},
      {60, true, 5, 0},  // B, C and D have no width
      {61, true, 5, 1},
      {50, false, 4, 0},  // row 3 is hidden
      {70, false, 6, 0},  // row 5 is hidden
      {109, false, 7, 19},
      {130, false, 9, 0},  // default rows after the last stored one
  };
  for (const Case& c : cases) {
    const CellOffset got = c.column ? g.ColumnAt(c.at) : g.RowAt(c.at);
    EXPECT_EQ(got.index, c.index) << (c.column ? "x " : "y ") << c.at;
    EXPECT_DOUBLE_EQ(got.offset, c.offset) << (c.column ? "x " : "y ") << c.at;
  }
}

TEST(HiddenCells, RowsHiddenByDefault) {
  const SheetGeometry g = FixtureGeometry(
      "<worksheet><sheetFormatPr defaultRowHeight=\"15\" zeroHeight=\"1\"/>"
      "<sheetData><row r=\"3\"/><row r=\"5\" ht=\"25\"/></sheetData></worksheet>");
  EXPECT_DOUBLE_EQ(g.RowHeight(1), 0);
  EXPECT_DOUBLE_EQ(g.RowHeight(3), 15);
  EXPECT_DOUBLE_EQ(g.RowHeight(5), 25);
  EXPECT_DOUBLE_EQ(g.RowTop(6), 40);
  EXPECT_EQ(g.RowAt(10).index, 3);
  EXPECT_EQ(g.RowAt(15).index, 5);
}

TEST(SheetDefaults, ComeFromTheFontWhenTheSheetGivesNone) {
  // 宋体 11: 8 px digits, 8 * 8 + 5 = 69 -> 72 px = 54 pt; standard row 13.5 pt.
  const SheetGeometry g = FixtureGeometry("<worksheet><sheetData/></worksheet>", {"宋体", 11});
  EXPECT_DOUBLE_EQ(g.ColumnWidth(1), 54);
  EXPECT_DOUBLE_EQ(g.RowHeight(1), 13.5);
  ExpectRect(g.Range(2, 2, 3, 3), 54, 13.5, 108, 27);
}

TEST(SheetEdges, PositionsOutsideTheSheetAreClamped) {
  QY_NEEDS_FIXTURE("lo_frame_3sheets.xlsx");
  const SheetGeometry g = TemplateGeometry("lo_frame_3sheets.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_EQ(g.ColumnAt(-5).index, 1);
  EXPECT_EQ(g.RowAt(-5).index, 1);
  const CellOffset farRight = g.ColumnAt(1e9);
  EXPECT_EQ(farRight.index, kSheetColumns);
  EXPECT_DOUBLE_EQ(farRight.offset, g.ColumnWidth(kSheetColumns));
  const CellOffset farDown = g.RowAt(1e12);
  EXPECT_EQ(farDown.index, kSheetRows);
  // The last row starts after 1048575 rows: the stored ones, then 12.75 pt each.
  EXPECT_DOUBLE_EQ(g.RowTop(kSheetRows), 700.5 + (kSheetRows - 40) * 12.75);
  EXPECT_EQ(g.RowAt(g.RowTop(kSheetRows) + 1).index, kSheetRows);
}

TEST(SheetEdges, PositionRoundTripsThroughEveryColumnOfTheWideSheet) {
  QY_NEEDS_FIXTURE("lo_wide_60cols.xlsx");
  const SheetGeometry g = TemplateGeometry("lo_wide_60cols.xlsx", "xl/worksheets/sheet1.xml");
  for (int c = 1; c <= 62; ++c) {
    for (double part : {0.0, 0.25, 0.999}) {
      const double offset = g.ColumnWidth(c) * part;
      const CellOffset got = g.ColumnAt(g.ColumnLeft(c) + offset);
      EXPECT_EQ(got.index, c) << part;
      EXPECT_NEAR(got.offset, offset, 1e-9);
    }
  }
  for (int r = 1; r <= 30; ++r) {
    const CellOffset got = g.RowAt(g.RowTop(r) + 0.5);
    EXPECT_EQ(got.index, r);
    EXPECT_NEAR(got.offset, 0.5, 1e-9);
  }
}

TEST(SheetFormatParsing, RefusesMalformedXml) {
  SheetFormat format;
  std::string error;
  EXPECT_FALSE(ParseSheetFormat("<worksheet><sheetData>", format, error));
  EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
}

// --- Anchors for a picture rectangle.

TEST(PictureAnchor, PictureInsideARangeOfTheOpenpyxlTemplate) {
  const SheetGeometry g = TemplateGeometry("openpyxl_frame_1sheet.xlsx", "xl/worksheets/sheet1.xml");
  // C10:F20 is (115.5, 192, 325.5, 198) (see above). The picture is placed 2 pt
  // in from the left, 3 pt down, 4 pt narrower and lower, each truncated:
  // (117, 195, 321, 194).
  const PointRect range = g.Range(10, 3, 20, 6);
  const PointRect picture{std::trunc(range.left + 2), std::trunc(range.top + 3), std::trunc(range.width - 4),
                          std::trunc(range.height - 4)};
  PictureAnchor anchor;
  std::string error;
  ASSERT_TRUE(AnchorForRect(g, picture, anchor, error)) << error;
  // From: column C (index 2), 117 - 115.5 = 1.5 pt = 19050 EMU in; row 10
  // (index 9), 195 - 192 = 3 pt = 38100 EMU down.
  EXPECT_EQ(anchor.from.column, 2);
  EXPECT_EQ(anchor.from.columnOffset, 19050);
  EXPECT_EQ(anchor.from.row, 9);
  EXPECT_EQ(anchor.from.rowOffset, 38100);
  // To: 117 + 321 = 438 pt lies in F (393.75 .. 441), 44.25 pt = 561975 EMU in;
  // 195 + 194 = 389 pt lies in row 20 (372 .. 390), 17 pt = 215900 EMU down.
  EXPECT_EQ(anchor.to.column, 5);
  EXPECT_EQ(anchor.to.columnOffset, 561975);
  EXPECT_EQ(anchor.to.row, 19);
  EXPECT_EQ(anchor.to.rowOffset, 215900);
  EXPECT_EQ(anchor.x, 117 * 12700);
  EXPECT_EQ(anchor.y, 195 * 12700);
  EXPECT_EQ(anchor.cx, 321 * 12700);
  EXPECT_EQ(anchor.cy, 194 * 12700);
}

TEST(PictureAnchor, RectangleEndingOnACellEdge) {
  const SheetGeometry g = TemplateGeometry("openpyxl_frame_1sheet.xlsx", "xl/worksheets/sheet1.xml");
  // A1 exactly (42 x 26 pt): the end lies at the start of B2.
  PictureAnchor anchor;
  std::string error;
  ASSERT_TRUE(AnchorForRect(g, {0, 0, 42, 26}, anchor, error)) << error;
  EXPECT_EQ(anchor.to.column, 1);
  EXPECT_EQ(anchor.to.columnOffset, 0);
  EXPECT_EQ(anchor.to.row, 1);
  EXPECT_EQ(anchor.to.rowOffset, 0);
}

TEST(PictureAnchor, RefusesEmptyOrNonsenseRectangles) {
  const SheetGeometry g = FixtureGeometry("<worksheet/>");
  const PointRect cases[] = {
      {10, 10, 0, 5}, {10, 10, 5, 0}, {10, 10, -4, 5}, {10, 10, 5, -1}, {NAN, 10, 5, 5}, {10, 10, INFINITY, 5}};
  for (const PointRect& r : cases) {
    PictureAnchor anchor;
    std::string error;
    EXPECT_FALSE(AnchorForRect(g, r, anchor, error)) << r.left << " " << r.width << " " << r.height;
    EXPECT_NE(error.find("positive width and height"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace qy::workbook
