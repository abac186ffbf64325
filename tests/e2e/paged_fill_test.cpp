// The paged table through the built programs: where every record row, page
// header, subtotal row and total row lands, on which worksheet, with which
// border, for both paged-table programs.
#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/paged_run.h"

namespace qy::test {
namespace {

// A cell that must hold `value` (an independent reader's text of it) on the
// 0-based sheet; `boxed`: with a thin box. A cell with `absent` holds neither
// a value nor a border.
struct CellCheck {
  int sheet;
  std::string ref;
  std::string value;
  bool boxed = true;
  bool absent = false;
};
CellCheck Absent(int sheet, std::string ref) { return {sheet, std::move(ref), "", false, true}; }
CellCheck Plain(int sheet, std::string ref, std::string value) { return {sheet, std::move(ref), std::move(value), false}; }

struct FillCase {
  std::string name;
  PagedProgram program;
  std::function<void(PagedJob&)> job;
  int sheets = 1;
  int activeSheet = 0;
  std::vector<TemplateCell> templateCells;
  std::vector<CellCheck> checks;
  std::string message = "";  // the one message expected, "" for none
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.program.name << " " << c.name; }

// Two rows a page (5 and 6), layout a e n, counts and amounts subtotalled.
PagedJob BaseJob(int records) {
  PagedJob job;
  job.columnLayout = "aen";
  job.firstRow = 5;
  job.lastRow = 6;
  job.countTotalText = "CT";
  job.amountTotalText = "AT";
  job.pageBreaks = true;
  job.countSubtotals = true;
  job.amountSubtotals = true;
  job.records = NumberedRecords(records);
  return job;
}

const char* kSub = "小计:";
const char* kTot = "总计:";
const char* kNotEnoughSheets = "图纸页数不够,请增加图框中的图纸页数!";
const char* kRecordRead = "读表体信息错误!";

std::vector<FillCase> Cases() {
  const PagedProgram mt = Multitab(), mo = Monotab();
  std::vector<FillCase> cases;

  cases.push_back({"NoRecordsWritesNothing", mt,
                   [](PagedJob& j) {
                     j = BaseJob(0);
                     j.cells[0] = {"H", true, 1, 1};
                   },
                   1, 0, {}, {Absent(0, "A1"), Absent(0, "A5"), Absent(0, "B5")}});

  cases.push_back({"WithoutPageBreaksAllRowsGoToTheActiveSheet", mt,
                   [](PagedJob& j) {
                     j = BaseJob(3);
                     j.pageBreaks = false;
                   },
                   2, 0, {},
                   {{0, "A5", "r0"}, {0, "B5", "1"}, {0, "C5", "1.25"}, {0, "A7", "r2"}, {0, "A8", kTot},
                    // The amount's label would land on the count total: it is left out.
                    {0, "B8", "CT"}, {0, "C8", "AT"}, Absent(1, "A5")}});

  cases.push_back({"PagesGetSubtotalsAndTheLastPageTheTotal", mt, [](PagedJob& j) { j = BaseJob(5); }, 3, 0, {},
                   {{0, "A5", "r0"}, {0, "A6", "r1"}, {0, "A7", kSub}, {0, "B7", "3"}, {0, "C7", "2.5"},
                    Absent(0, "A8"), {1, "A5", "r2"}, {1, "B7", "7"}, {1, "C7", "2.5"}, {2, "A5", "r4"},
                    {2, "A6", kSub}, {2, "B6", "5"}, {2, "C6", "1.25"}, {2, "A7", kTot}, {2, "B7", "CT"},
                    {2, "C7", "AT"}}});

  cases.push_back({"PageBreaksWithoutSubtotals", mt,
                   [](PagedJob& j) {
                     j = BaseJob(3);
                     j.countSubtotals = j.amountSubtotals = false;
                   },
                   2, 0, {},
                   {{0, "A6", "r1"}, Absent(0, "A7"), {1, "A5", "r2"}, {1, "A6", kTot}, {1, "B6", "CT"}}});

  cases.push_back({"LastRecordOnLastRowGetsSubtotalThenTotalOnTheSamePage", mt, [](PagedJob& j) { j = BaseJob(2); },
                   1, 0, {}, {{0, "A6", "r1"}, {0, "A7", kSub}, {0, "B7", "3"}, {0, "A8", kTot}, {0, "B8", "CT"}}});

  cases.push_back({"LastRecordOnLastRowWithoutSubtotals", mt,
                   [](PagedJob& j) {
                     j = BaseJob(2);
                     j.countSubtotals = j.amountSubtotals = false;
                   },
                   1, 0, {}, {{0, "A6", "r1"}, {0, "A7", kTot}, {0, "B7", "CT"}}});

  cases.push_back({"ExactlyTwoPagesNeedTwoSheets", mt, [](PagedJob& j) { j = BaseJob(4); }, 2, 0, {},
                   {{1, "A6", "r3"}, {1, "B7", "7"}, {1, "A8", kTot}}});

  cases.push_back({"TooFewSheetsStopsAtTheFirstMissingOne", mt, [](PagedJob& j) { j = BaseJob(5); }, 2, 0, {},
                   {{0, "B7", "3"}, {1, "A6", "r3"}, {1, "B7", "7"}, Absent(1, "A8"), Absent(1, "B8")},
                   kNotEnoughSheets});

  cases.push_back({"FirstRowBelowLastRowPutsEachRecordOnItsOwnSheet", mt,
                   [](PagedJob& j) {
                     j = BaseJob(2);
                     j.lastRow = 4;
                   },
                   3, 0, {},
                   {Absent(0, "A5"), {1, "A5", "r0"}, {1, "A6", kSub}, {1, "B6", "1"}, {2, "A5", "r1"},
                    {2, "B6", "2"}, {2, "A7", kTot}}});

  cases.push_back({"CountInColumnAGetsNoLabel", mt,
                   [](PagedJob& j) {
                     j = BaseJob(2);
                     j.columnLayout = "ena";
                   },
                   1, 0, {}, {{0, "A7", "3"}, {0, "B7", "2.5"}, {0, "A8", "CT"}, {0, "B8", "AT"}}});

  cases.push_back({"AmountLeftOfCountOverwritesTheCountLabel", mt,
                   [](PagedJob& j) {
                     j = BaseJob(1);
                     j.pageBreaks = false;
                     j.columnLayout = "ane";
                   },
                   1, 0, {}, {{0, "A6", kTot}, {0, "B6", "AT"}, {0, "C6", "CT"}}});

  cases.push_back({"CountSubtotalsWithoutCountColumn", mt,
                   [](PagedJob& j) {
                     j = BaseJob(2);
                     j.columnLayout = "an";
                   },
                   1, 0, {}, {{0, "A7", kSub}, {0, "B7", "2.5"}, {0, "A8", kTot}, {0, "B8", "AT"}}});

  cases.push_back({"BlankColumnKeepsTheTemplateCellAndBordersIt", mt,
                   [](PagedJob& j) {
                     j = BaseJob(1);
                     j.pageBreaks = false;
                     j.columnLayout = "awb";
                   },
                   1, 0, {{0, "B5", "keep"}}, {{0, "A5", "r0"}, {0, "B5", "keep"}, {0, "C5", "b0"}}});

  cases.push_back({"LayoutPastColumnZ", mt,
                   [](PagedJob& j) {
                     j = BaseJob(1);
                     j.pageBreaks = false;
                     j.columnLayout = std::string(27, 'a') + "e";
                   },
                   1, 0, {}, {{0, "Z5", "r0"}, {0, "AA5", "r0"}, {0, "AB5", "1"}, {0, "AA6", kTot}, {0, "AB6", "CT"}}});

  cases.push_back({"ShortRecordFileKeepsTheRowsBefore", mt,
                   [](PagedJob& j) {
                     j = BaseJob(2);
                     j.lastRow = 30;
                     j.recordCount = 3;
                   },
                   1, 0, {}, {{0, "A6", "r1"}, Absent(0, "A7"), Absent(0, "B7")}, kRecordRead});

  cases.push_back({"SumsAreFormattedAsCountAndThreeDecimals", mt,
                   [](PagedJob& j) {
                     j = BaseJob(2);
                     j.records[0]['e'] = j.records[1]['e'] = "0";
                   },
                   1, 0,
                   // Text-formatted cells keep the texts exactly as written.
                   {{0, "B7", "", false, 1}, {0, "C7", "", false, 1}},
                   {{0, "B7", "0"}, {0, "C7", "2.500"}}});

  cases.push_back({"UpperCaseLetterTakesNoColumn", mt,
                   [](PagedJob& j) {
                     j = BaseJob(1);
                     j.columnLayout = "aAb1";
                   },
                   1, 0, {}, {{0, "A5", "r0"}, {0, "B5", "b0"}, Absent(0, "C5")}});

  cases.push_back({"PageHeaderOnEveryPage", mt,
                   [](PagedJob& j) {
                     j = BaseJob(3);
                     j.cells[0] = {"\xB1\xEA\xCC\xE2", true, 2, 8};  // 标题
                     j.cells[1] = {"off", false, 3, 8};
                     j.cells[4] = {"last", true, 1, 30};
                   },
                   2, 0, {},
                   {Plain(0, "H2", "标题"), Absent(0, "H3"), Plain(0, "AD1", "last"), Plain(1, "H2", "标题"),
                    Absent(1, "H3")}});

  cases.push_back({"EmptyLayoutStillAdvancesPages", mt,
                   [](PagedJob& j) {
                     j = BaseJob(3);
                     j.columnLayout = "";
                   },
                   1, 0, {}, {Absent(0, "A5"), Absent(0, "A7"), Absent(0, "A8")}, kNotEnoughSheets});

  cases.push_back({"PagingStartsOnTheActiveSheet", mt, [](PagedJob& j) { j = BaseJob(3); }, 3, 1, {},
                   {Absent(0, "A5"), {1, "A5", "r0"}, {1, "B7", "3"}, {2, "A5", "r2"}, {2, "A7", kTot}}});

  // monotab: subtotal rows wait until a record row reaches the last row.
  cases.push_back({"MonotabTableAboveLastRowHasNoSubtotal", mo,
                   [](PagedJob& j) {
                     j = BaseJob(3);
                     j.lastRow = 30;
                   },
                   1, 0, {}, {{0, "A7", "r2"}, {0, "A8", kTot}, {0, "B8", "CT"}, {0, "C8", "AT"}}});

  cases.push_back({"MonotabLastRecordOnLastRow", mo, [](PagedJob& j) { j = BaseJob(2); }, 1, 0, {},
                   {{0, "A7", kSub}, {0, "B7", "3"}, {0, "C7", "2.5"}, {0, "A8", kTot}}});

  cases.push_back({"MonotabThreePagesEachWithItsOwnSums", mo, [](PagedJob& j) { j = BaseJob(5); }, 3, 0, {},
                   {{0, "B7", "3"}, {1, "B7", "7"}, {2, "A5", "r4"}, {2, "A6", kSub}, {2, "B6", "5"},
                    {2, "C6", "1.25"}, {2, "A7", kTot}}});

  cases.push_back({"MonotabTooFewSheets", mo, [](PagedJob& j) { j = BaseJob(3); }, 1, 0, {},
                   {{0, "B7", "3"}, Absent(0, "A8")}, kNotEnoughSheets});

  cases.push_back({"MonotabFirstRowBelowLastRow", mo,
                   [](PagedJob& j) {
                     j = BaseJob(2);
                     j.lastRow = 4;
                   },
                   3, 0, {}, {Absent(0, "A5"), {1, "A5", "r0"}, {1, "B6", "1"}, {2, "B6", "2"}, {2, "A7", kTot}}});

  // A byte that is no code borders the current cell, which the next code fills.
  cases.push_back({"MonotabUpperCaseLetterBordersTheNextCell", mo,
                   [](PagedJob& j) {
                     j = BaseJob(1);
                     j.pageBreaks = false;
                     j.columnLayout = "aAb";
                   },
                   1, 0, {}, {{0, "A5", "r0"}, {0, "B5", "b0"}, Absent(0, "C5")}});

  cases.push_back({"MonotabTrailingNonCodeLeavesABorderedEmptyCell", mo,
                   [](PagedJob& j) {
                     j = BaseJob(1);
                     j.pageBreaks = false;
                     j.columnLayout = "ab#";
                   },
                   1, 0, {}, {{0, "B5", "b0"}, {0, "C5", ""}, Absent(0, "D5")}});

  cases.push_back({"MonotabBlankAndDigitCodes", mo,
                   [](PagedJob& j) {
                     j = BaseJob(1);
                     j.pageBreaks = false;
                     j.columnLayout = "abw3";
                     j.records[0]['3'] = "three";
                   },
                   1, 0, {}, {{0, "A5", "r0"}, {0, "B5", "b0"}, {0, "C5", ""}, {0, "D5", "three"}}});

  cases.push_back({"MonotabAmountRightOfCount", mo,
                   [](PagedJob& j) {
                     j = BaseJob(2);
                     j.columnLayout = "aen";
                   },
                   1, 0, {}, {{0, "A7", kSub}, {0, "B7", "3"}, {0, "C7", "2.5"}, {0, "B8", "CT"}}});

  cases.push_back({"MonotabAmountLeftOfCount", mo,
                   [](PagedJob& j) {
                     j = BaseJob(2);
                     j.columnLayout = "ane";
                   },
                   1, 0, {}, {{0, "A7", kSub}, {0, "B7", "2.5"}, {0, "C7", "3"}, {0, "B8", "AT"}, {0, "C8", "CT"}}});

  cases.push_back({"MonotabEmptyLayoutStillAdvancesPages", mo,
                   [](PagedJob& j) {
                     j = BaseJob(3);
                     j.columnLayout = "";
                   },
                   1, 0, {}, {Absent(0, "A5"), Absent(0, "A8")}, kNotEnoughSheets});

  // Fields without NUL are taken at their full widths.
  cases.push_back({"MonotabFullWidthFields", mo,
                   [](PagedJob& j) {
                     j = BaseJob(1);
                     j.pageBreaks = false;
                     j.columnLayout = "lm231z";
                     j.records[0] = {{'l', std::string(512, 'l')}, {'m', std::string(512, 'm')},
                                     {'2', std::string(256, 't')}, {'3', std::string(256, 'h')},
                                     {'1', std::string(80, 'o')},  {'z', std::string(84, 'z')}};
                   },
                   1, 0, {},
                   {{0, "A5", std::string(512, 'l')}, {0, "B5", std::string(512, 'm')}, {0, "C5", std::string(256, 't')},
                    {0, "D5", std::string(256, 'h')}, {0, "E5", std::string(80, 'o')}, {0, "F5", std::string(84, 'z')}}});

  return cases;
}

class PagedFillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(PagedFillTest, CellsLandWhereTheTableSays) {
  const FillCase& c = GetParam();
  PagedRun run(c.program);
  TemplateSpec spec;
  spec.sheetNames.clear();
  for (int i = 0; i < c.sheets; ++i) spec.sheetNames.push_back("S" + std::to_string(i + 1));
  spec.activeSheet = c.activeSheet;
  spec.cells = c.templateCells;
  run.MakeTemplate(spec);
  PagedJob job;
  c.job(job);
  run.WriteJob(job);

  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, c.message.empty() ? "" : MessageLine(c.program.name, c.message));
  ASSERT_EQ(r.out, run.OutputPath().string() + "\n") << r.err;

  ReadWorkbook book = run.Output();
  ASSERT_EQ(book.sheets.size(), static_cast<std::size_t>(c.sheets));
  for (const CellCheck& check : c.checks) {
    const std::string& sheet = book.sheets[check.sheet];
    const ReadCell* cell = book.Find(sheet, check.ref);
    if (check.absent) {
      EXPECT_EQ(cell, nullptr) << sheet << "!" << check.ref << " holds " << (cell ? cell->value : "");
      continue;
    }
    ASSERT_NE(cell, nullptr) << sheet << "!" << check.ref;
    EXPECT_EQ(cell->value, check.value) << sheet << "!" << check.ref;
    EXPECT_EQ(cell->border, check.boxed ? kThinBox : kNoBorder) << sheet << "!" << check.ref;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PagedFillTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A real template with five sheets whose third is active: the table pages
// through the third to the fifth sheet and the template keeps its features.
TEST(PagedFillOnRealTemplate, PagesFromTheActiveSheetOfAFiveSheetTemplate) {
  PagedRun run(Multitab());
  run.CopyTemplate(SharedTemplate("xlsxwriter_frame_5sheets_active3.xlsx"));
  PagedJob job;
  job.columnLayout = "abcden";
  job.firstRow = 5;
  job.lastRow = 30;
  job.pageBreaks = job.countSubtotals = job.amountSubtotals = true;
  job.countTotalText = "60";
  job.amountTotalText = "75.000";
  job.records = NumberedRecords(60);
  job.records[0]['b'] = "12";
  run.WriteJob(job);
  RunResult r = run.Run();
  ASSERT_EQ(r.err, "");
  ReadWorkbook book = run.Output();
  ASSERT_EQ(book.sheets.size(), 5u);
  EXPECT_EQ(book.active, 2);
  EXPECT_EQ(book.Value("Page2", "A5"), "");
  EXPECT_EQ(book.Value("Page3", "A5"), "r0");
  EXPECT_EQ(book.Value("Page3", "A30"), "r25");
  EXPECT_EQ(book.Value("Page3", "D31"), kSub);
  EXPECT_EQ(book.Value("Page4", "A5"), "r26");
  EXPECT_EQ(book.Value("Page5", "A12"), "r59");
  EXPECT_EQ(book.Value("Page5", "D13"), kSub);
  EXPECT_EQ(book.Value("Page5", "E13"), "452");  // 53 + ... + 60
  EXPECT_EQ(book.Value("Page5", "F13"), "10");
  EXPECT_EQ(book.Value("Page5", "D14"), kTot);
  EXPECT_EQ(book.Border("Page5", "F14"), kThinBox);
  // Column B of the frame is formatted as Text: digits stay text there.
  ASSERT_NE(book.Find("Page3", "B5"), nullptr);
  EXPECT_EQ(book.Find("Page3", "B5")->type, "s");
  EXPECT_EQ(book.Value("Page3", "B5"), "12");
}

}  // namespace
}  // namespace qy::test
