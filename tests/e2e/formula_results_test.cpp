// Formulas after a fill: the filled workbook carries no result that the fill
// may have made stale, asks readers to calculate on load, and its calculation
// chain lists only formulas that are still there. Read with openpyxl, a
// reader independent of ours (it does not calculate, so it must find no
// stored result rather than a stale one).
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "tests/e2e/paged_run.h"
#include "tests/support/formula_template.h"
#include "testkit/xlsx_package_writer.h"

namespace qy::test {
namespace {

struct FormulaCell {
  std::string formula, stored;
};

struct FormulaRead {
  std::map<std::string, FormulaCell> cells;  // "sheet!ref"
  bool fullCalcOnLoad = false;
};

FormulaRead ReadFormulas(const fs::path& file) {
  const std::string command = "python3 '" + std::string(QY_READ_FORMULAS) + "' '" + file.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, got);
  FormulaRead read;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() == 2 && f[0] == "#fullCalcOnLoad") read.fullCalcOnLoad = f[1] == "1";
    else if (f.size() == 4) read.cells[f[0] + "!" + f[1]] = {f[2], f[3]};
  }
  return read;
}

PagedJob SevenRecordsInColumnB() {
  PagedJob job;
  job.columnLayout = "ae";
  job.firstRow = 5;
  job.lastRow = 40;
  job.records = NumberedRecords(7);
  return job;
}

TEST(FormulaResults, FilledWorkbookCarriesNoStaleResultAndAsksForCalculation) {
  PagedRun run(Multitab());
  WriteFormulaTemplate(run.TemplateFile().string());
  run.WriteJob(SevenRecordsInColumnB());
  RunResult result = run.Run();
  ASSERT_EQ(result.err, "");
  ASSERT_TRUE(fs::exists(run.OutputPath()));

  const FormulaRead read = ReadFormulas(run.OutputPath());
  const std::map<std::string, std::string> kept = {
      {"Table!D1", "=SUM(B5:B40)"}, {"Table!D2", "=D1+1"}, {"Table!E1", "=\"n=\"&D1"}, {"Other!A1", "=Table!D1*2"}};
  EXPECT_EQ(read.cells.size(), kept.size()) << "the formula in B7 was written over";
  for (const auto& [cell, formula] : kept) {
    auto found = read.cells.find(cell);
    ASSERT_NE(found, read.cells.end()) << cell;
    EXPECT_EQ(found->second.formula, formula) << cell;
    EXPECT_EQ(found->second.stored, "-") << cell << " keeps the result of the empty template";
  }
  EXPECT_TRUE(read.fullCalcOnLoad);
  EXPECT_EQ(run.Output().Value("Table", "B7"), "3");
}

TEST(FormulaResults, CalculationChainListsOnlyFormulasThatRemain) {
  PagedRun run(Multitab());
  WriteFormulaTemplate(run.TemplateFile().string());
  run.WriteJob(SevenRecordsInColumnB());
  ASSERT_EQ(run.Run().err, "");
  std::map<std::string, std::string> parts = ReadPackage(run.OutputPath().string());
  auto chain = parts.find("xl/calcChain.xml");
  if (chain != parts.end()) {
    EXPECT_EQ(chain->second.find("r=\"B7\""), std::string::npos) << chain->second;
  } else {
    // Without the part nothing may point at it.
    EXPECT_EQ(parts["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
    EXPECT_EQ(parts["[Content_Types].xml"].find("calcChain"), std::string::npos);
  }
}

TEST(FormulaResults, WorkbookPartChangesOnlyInItsCalculationProperties) {
  PagedRun run(Multitab());
  WriteFormulaTemplate(run.TemplateFile().string());
  run.WriteJob(SevenRecordsInColumnB());
  ASSERT_EQ(run.Run().err, "");
  std::string before = ReadPackage(run.TemplateFile().string()).at("xl/workbook.xml");
  const std::string after = ReadPackage(run.OutputPath().string()).at("xl/workbook.xml");
  before = std::regex_replace(before, std::regex("<calcPr calcId=\"191029\"/>"),
                              "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>");
  EXPECT_EQ(after, before);
}

// A sheet without formulas is not rewritten for them, and a workbook without
// any keeps its workbook part as it was.
TEST(FormulaResults, WorkbookWithoutFormulasKeepsItsParts) {
  PagedRun run(Multitab());
  TemplateSpec spec;
  spec.sheetNames = {"A", "B"};
  run.MakeTemplate(spec);
  run.WriteJob(SevenRecordsInColumnB());
  ASSERT_EQ(run.Run().err, "");
  std::map<std::string, std::string> before = ReadPackage(run.TemplateFile().string());
  std::map<std::string, std::string> after = ReadPackage(run.OutputPath().string());
  EXPECT_EQ(after.at("xl/workbook.xml"), before.at("xl/workbook.xml"));
  EXPECT_EQ(after.at("xl/worksheets/sheet2.xml"), before.at("xl/worksheets/sheet2.xml"));
}

}  // namespace
}  // namespace qy::test
