// Long fills: rows far above the one being written are written out and
// compressed while the fill goes on. Whatever the fill does afterwards (going
// back to those rows, reading them, saving twice, templates with formulas or
// rows below the table), the saved workbook holds every cell as written.
#include "tests/engine/engine_session.h"

namespace qy::test {
namespace {

constexpr int kFirstRow = 5;

// The cells of a filled row: a text, a number and a boxed text.
std::string TextAt(int row) { return "item " + std::to_string(row); }
std::string NumberAt(int row) { return std::to_string(row * 3); }

struct SpoolCase {
  const char* name;
  std::string templateRows;  // <row> elements of the template's sheet
  int rows;                  // filled from kFirstRow down
  // What the fill does once the rows are written, before the last save;
  // `saveMidway` saves after half the rows as well.
  enum class Then { Nothing, RewriteTopRow, ReadTopRow, BoxTopRows, FillOnAfterRewrite } then = Then::Nothing;
  bool saveMidway = false;
};

class RowSpool : public ::testing::TestWithParam<SpoolCase> {};

void FillRow(const DispatchRef& sheet, const DispatchRef& origin, int row) {
  ASSERT_FALSE(PutText(origin, row, 1, TextAt(row)).failed());
  ASSERT_FALSE(PutText(origin, row, 2, NumberAt(row)).failed());
  ASSERT_FALSE(PutText(origin, row, 3, "c").failed());
  const std::string ref = CellRefForTest(row, 3);
  ASSERT_FALSE(Border(SheetRange(sheet, ref, ref), Variant::I2(2)).failed());
}

TEST_P(RowSpool, EveryCellComesBackAsWritten) {
  const SpoolCase& c = GetParam();
  TempDir dir;
  MinimalWorkbook book;
  book.sheets = {{"S", std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + kMainNamespace +
                           "\"><dimension ref=\"A1\"/><sheetData>" + c.templateRows + "</sheetData></worksheet>"}};
  const std::string file = dir.File("spool.xlsx");
  WritePackage(file, book.Parts());

  int lastRow = kFirstRow + c.rows - 1;
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
    DispatchRef origin = SheetRange(sheet, "A1", "A1");
    for (int row = kFirstRow; row <= lastRow; ++row) {
      FillRow(sheet, origin, row);
      if (c.saveMidway && row == kFirstRow + c.rows / 2) {
        ASSERT_FALSE(Save(workbook).failed());
      }
    }
    switch (c.then) {
      case SpoolCase::Then::Nothing: break;
      case SpoolCase::Then::RewriteTopRow: ASSERT_FALSE(PutText(origin, kFirstRow, 1, "again").failed()); break;
      case SpoolCase::Then::ReadTopRow:
        EXPECT_EQ(TextOf(Item(origin, kFirstRow + 1, 1)), TextAt(kFirstRow + 1));
        EXPECT_EQ(TextOf(Item(origin, kFirstRow + 2, 2)), NumberAt(kFirstRow + 2));
        break;
      case SpoolCase::Then::BoxTopRows:
        ASSERT_FALSE(Border(SheetRange(sheet, "D5", "D6"), Variant::I2(4)).failed());
        break;
      case SpoolCase::Then::FillOnAfterRewrite:
        ASSERT_FALSE(PutText(origin, kFirstRow, 1, "again").failed());
        for (int row = lastRow + 1; row <= lastRow + 1500; ++row) FillRow(sheet, origin, row);
        lastRow += 1500;
        break;
    }
    ASSERT_FALSE(Save(workbook).failed());
  }

  const ReadWorkbook read = ReadBack(file);
  const bool rewritten = c.then == SpoolCase::Then::RewriteTopRow || c.then == SpoolCase::Then::FillOnAfterRewrite;
  for (int row = kFirstRow; row <= lastRow; ++row) {
    const std::string a = CellRefForTest(row, 1), b = CellRefForTest(row, 2), cc = CellRefForTest(row, 3);
    ASSERT_EQ(read.Value("S", a), row == kFirstRow && rewritten ? "again" : TextAt(row)) << a;
    ASSERT_EQ(read.Value("S", b), NumberAt(row)) << b;
    ASSERT_EQ(read.Value("S", cc), "c") << cc;
    ASSERT_EQ(read.Border("S", cc), "thin/thin/thin/thin") << cc;
    ASSERT_EQ(read.Border("S", a), "none/none/none/none") << a;
  }
  if (c.then == SpoolCase::Then::BoxTopRows) {
    EXPECT_EQ(read.Border("S", "D5"), "thick/thick/thick/none");
    EXPECT_EQ(read.Border("S", "D6"), "thick/none/thick/thick");
  }
  // The template's rows keep their place and content around the filled ones.
  if (c.templateRows.find("r=\"2\"") != std::string::npos) {
    ASSERT_NE(read.Find("S", "A2"), nullptr);
    EXPECT_EQ(read.Find("S", "A2")->type, "f");
  }
  if (c.templateRows.find("r=\"9000\"") != std::string::npos) {
    EXPECT_EQ(read.Value("S", "B9000"), "below");
  }
}

const std::string kFormulaInHeader = "<row r=\"2\"><c r=\"A2\"><f>1+1</f><v>2</v></c></row>";
const std::string kRowsBelow =
    "<row r=\"9000\"><c r=\"B9000\" t=\"inlineStr\"><is><t>below</t></is></c></row>"
    "<row r=\"9001\" ht=\"30\" customHeight=\"1\"/>";

INSTANTIATE_TEST_SUITE_P(
    Cases, RowSpool,
    ::testing::Values(SpoolCase{"FillDown", "", 3000},
                      SpoolCase{"SavedMidwayAndAtTheEnd", "", 3000, SpoolCase::Then::Nothing, true},
                      SpoolCase{"TopRowWrittenAgain", "", 3000, SpoolCase::Then::RewriteTopRow},
                      SpoolCase{"TopRowsRead", "", 3000, SpoolCase::Then::ReadTopRow},
                      SpoolCase{"TopRowsBoxed", "", 3000, SpoolCase::Then::BoxTopRows},
                      SpoolCase{"FillGoesOnAfterGoingBack", "", 2000, SpoolCase::Then::FillOnAfterRewrite, true},
                      SpoolCase{"FormulaAboveTheTable", kFormulaInHeader, 3000},
                      SpoolCase{"TemplateRowsBelowTheTable", kRowsBelow, 3000, SpoolCase::Then::Nothing, true}),
    [](const ::testing::TestParamInfo<SpoolCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy::test
