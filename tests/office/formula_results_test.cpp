// Formulas after a fill, as LibreOffice shows them: it does not calculate an
// .xlsx on load by default, so a result the filled workbook still carried
// would be shown as it is. Every formula must show the filled table's result.
#include <gtest/gtest.h>

#include "tests/e2e/paged_run.h"
#include "tests/office/office_convert.h"
#include "tests/support/formula_template.h"

namespace qy::test {
namespace {

TEST(OfficeFormulaResults, TotalsBesideTheTableAndOnAnotherSheetShowTheFilledValues) {
  PagedRun run(Multitab());
  WriteFormulaTemplate(run.TemplateFile().string());
  PagedJob job;
  job.columnLayout = "ae";
  job.firstRow = 5;
  job.lastRow = 40;
  job.records = NumberedRecords(7);
  run.WriteJob(job);
  ASSERT_EQ(run.Run().err, "");
  ASSERT_TRUE(fs::exists(run.OutputPath()));

  const fs::path work = run.TempDir() / "office";
  fs::create_directories(work / "csv");
  RunResult converted = ConvertToCsv({run.OutputPath()}, work / "csv", work / "profile", work);
  ASSERT_EQ(converted.exitCode, 0) << converted.out << converted.err;
  EXPECT_TRUE(OfficeReports(converted.out + converted.err).empty()) << converted.out << converted.err;
  const std::map<std::string, CsvSheet> sheets = CsvSheets(work / "csv", "multitab_filled");
  ASSERT_EQ(sheets.size(), 2u);
  for (const FormulaExpectation& e : FormulaResultsAfterFill()) {
    auto [row, column] = std::pair<int, int>{std::stoi(e.ref.substr(1)), e.ref[0] - 'A' + 1};
    EXPECT_EQ(CsvCell(sheets.at(e.sheet), row, column), e.shown) << e.sheet << "!" << e.ref;
  }
  EXPECT_EQ(CsvCell(sheets.at("Table"), 7, 2), "3");
}

}  // namespace
}  // namespace qy::test
