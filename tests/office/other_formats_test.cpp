// Templates in .xls and .ods, read and written through LibreOffice: multitab
// hands the filled workbook over as .xlsx, selpost saves over the template in
// its own format; the conversion's failures are messages that say why.
#include <gtest/gtest.h>

#include "tests/e2e/paged_run.h"
#include "tests/office/office_convert.h"
#include "testkit/selpost_job_writer.h"

namespace qy::test {
namespace {

// Writes `spec` as an .xlsx, converts it to `format` ("xls", "ods", ...) and puts
// it in the run's template folder as "t.<format>"; returns that name.
std::string PlaceConvertedTemplate(const PagedRun& run, const TemplateSpec& spec, const std::string& format) {
  const fs::path xlsx = run.Drives() / "d" / "tpl" / "src.xlsx";
  WriteTemplate(xlsx.string(), spec);
  const fs::path made = ConvertWithPlainOffice(xlsx, format, xlsx.parent_path(), run.TempDir());
  const std::string name = "t." + format;
  fs::rename(made, run.TemplateFile(name));
  return name;
}

// The displayed cells of every sheet of `file`, by sheet name.
std::map<std::string, CsvSheet> ShownCells(const fs::path& file, const fs::path& work) {
  fs::create_directories(work / "csv");
  RunResult r = ConvertToCsv({file}, work / "csv", work / "profile", work);
  if (r.exitCode != 0) throw std::runtime_error("cannot read " + file.string() + ": " + r.out + r.err);
  return CsvSheets(work / "csv", file.stem().string());
}

class OtherFormat : public ::testing::TestWithParam<std::string> {};

TEST_P(OtherFormat, MultitabFillsItAndHandsItOverAsXlsx) {
  const std::string format = GetParam();
  PagedRun run(Multitab());
  TemplateSpec spec;
  spec.sheetNames = {"Frame", "Next"};
  spec.cells = {{0, "A1", "Title"}, {0, "C2", "12.5", true}};
  const std::string name = PlaceConvertedTemplate(run, spec, format);
  PagedJob job;
  job.templatePath = PagedRun::TemplateHostPath(name);
  job.columnLayout = "ae";
  job.firstRow = 5;
  job.lastRow = 30;
  job.records = NumberedRecords(3);
  run.WriteJob(job);
  const std::string before = ReadText(run.TemplateFile(name));

  RunResult r = run.Run();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, run.OutputPath(".xlsx").string() + "\n");
  ReadWorkbook book = run.Read(run.OutputPath(".xlsx"));
  ASSERT_EQ(book.sheets, (std::vector<std::string>{"Frame", "Next"}));
  EXPECT_EQ(book.Value("Frame", "A1"), "Title");
  EXPECT_EQ(book.Value("Frame", "C2"), "12.5");
  for (int i = 0; i < 3; ++i) {
    const std::string row = std::to_string(5 + i);
    EXPECT_EQ(book.Value("Frame", "A" + row), "r" + std::to_string(i));
    EXPECT_EQ(book.Value("Frame", "B" + row), std::to_string(i + 1));
    EXPECT_EQ(book.Border("Frame", "A" + row), kThinBox);
  }
  EXPECT_EQ(ReadText(run.TemplateFile(name)), before) << "the template is never written";
}

TEST_P(OtherFormat, SelpostSavesOverTheTemplateInItsOwnFormat) {
  const std::string format = GetParam();
  PagedRun run(Selpost());
  TemplateSpec spec;
  spec.cells = {{0, "A1", "Posts"}};
  const std::string name = PlaceConvertedTemplate(run, spec, format);
  SelpostHeaderFields h;
  h.templatePath = PagedRun::TemplateHostPath(name);
  h.columnLayout = "bl";
  h.firstRow = 5;
  h.borderWeight = 2;
  SelpostRecordFields p, q;
  p.groupKey = "P";
  p.numL = 2;
  q.groupKey = "P";
  q.numL = 3;
  run.WriteJobBytes(SelpostJobBytes(h, {p, q}));

  RunResult r = run.Run();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, run.TemplateFile(name).string() + "\n");
  // Still the template's format: LibreOffice reads it as such and shows the table.
  const std::string head = ReadText(run.TemplateFile(name)).substr(0, 8);
  if (format == "ods") EXPECT_EQ(head.substr(0, 2), "PK");
  else if (format == "fods") EXPECT_EQ(head.substr(0, 5), "<?xml");
  else EXPECT_EQ(head, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));  // the legacy format, also as .et/.ett
  const std::map<std::string, CsvSheet> shown = ShownCells(run.TemplateFile(name), run.TempDir() / "read");
  ASSERT_EQ(shown.size(), 1u);
  const CsvSheet& sheet = shown.begin()->second;
  EXPECT_EQ(CsvCell(sheet, 1, 1), "Posts");
  EXPECT_EQ(CsvCell(sheet, 5, 1), "P");
  EXPECT_EQ(CsvCell(sheet, 5, 2), "2");
  EXPECT_EQ(CsvCell(sheet, 6, 2), "3");
  EXPECT_EQ(CsvCell(sheet, 7, 1), "总计:");
  EXPECT_EQ(CsvCell(sheet, 7, 2), "5");
  for (const auto& entry : fs::directory_iterator(run.TemplateFile(name).parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << "left behind";
}

// .fods is flat OpenDocument XML; .et and .ett are WPS Spreadsheets' names of
// the legacy format.
INSTANTIATE_TEST_SUITE_P(Formats, OtherFormat, ::testing::Values("xls", "ods", "fods", "et", "ett"),
                         [](const auto& info) { return info.param; });

// The converter's failures: the time limit, and no office to be found on the
// PATH (the message names the package to install). Nothing is filled and
// nothing written.
TEST(OtherFormatFailures, TheConvertersFailureIsTheMessage) {
  struct Case {
    std::string name, bytes;
    std::map<std::string, std::string> env;
    std::string says;
    bool officeThatHangs = false;
  };
  const std::vector<Case> cases = {
      {"time limit", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
       {{"QY_OFFICE_TIMEOUT", "1"}}, "LibreOffice did not finish within 1 seconds", true},
      {"no office", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
       {{"PATH", "/nonexistent"}},
       "LibreOffice, which is not installed (install the package libreoffice-calc-nogui, or save the template as .xlsx)"},
  };
  for (const Case& c : cases) {
    PagedRun run(Multitab());
    std::ofstream(run.TemplateFile("t.xls"), std::ios::binary) << c.bytes;
    PagedJob job;
    job.templatePath = PagedRun::TemplateHostPath("t.xls");
    job.columnLayout = "ae";
    job.records = NumberedRecords(1);
    run.WriteJob(job);
    std::map<std::string, std::string> env = c.env;
    if (c.officeThatHangs) {
      env["PATH"] = HangingOfficeFolder(run.TempDir()).string() + ":/usr/bin:/bin";
    }
    RunResult r = run.Run(env);
    EXPECT_NE(r.err.find("cannot open '" + run.TemplateFile("t.xls").string() +
                         "': it is a legacy Excel workbook (.xls): "),
              std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": one message";
    EXPECT_FALSE(fs::exists(run.OutputPath(".xlsx"))) << c.name;
    EXPECT_FALSE(fs::exists(run.OutputPath(".xls"))) << c.name;
  }
}

}  // namespace
}  // namespace qy::test
