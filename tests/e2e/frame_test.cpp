// The run frame through the built programs: every way a run can end before and
// around the hand-over to the filling, with its message, exit code and output.
#include <gtest/gtest.h>

#include "tests/e2e/paged_run.h"

namespace qy::test {
namespace {

class FrameTest : public ::testing::TestWithParam<PagedProgram> {
 protected:
  PagedRun run{GetParam()};
  std::string Message(const std::string& text) const { return MessageLine(GetParam().name, text); }

  PagedJob OneRecordJob() const {
    PagedJob job;
    job.columnLayout = "ab";
    job.records = {{{'a', "1"}, {'b', "x"}}};
    return job;
  }
};

TEST_P(FrameTest, MissingJobFileIsReportedAndNothingStarts) {
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, Message("打开 excel 的临时文件错误!"));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(run.OutputPath()));
}

TEST_P(FrameTest, ShortHeaderIsReported) {
  for (long size : {0L, 100L, 951L}) {
    PagedJob job = OneRecordJob();
    job.truncateTo = size;
    run.WriteJob(job);
    RunResult r = run.Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, Message("读头信息错误!")) << size;
    EXPECT_FALSE(fs::exists(run.OutputPath()));
  }
}

TEST_P(FrameTest, MissingTemplateIsQuotedAsTheJobFileHoldsIt) {
  PagedJob job = OneRecordJob();
  job.templatePath = "D:\\tpl\\\xC4\xA3\xB0\xE5.xlsx";  // 模板 in code page 936
  run.WriteJob(job);
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, Message("模板文件“D:\\tpl\\模板.xlsx”, 不存在!"));
  EXPECT_FALSE(fs::exists(run.OutputPath()));
}

TEST_P(FrameTest, TemplateWithATableIsRefusedAndLeftAlone) {
  QY_NEEDS_FIXTURE("lo_notempty_a5_a6.xlsx");
  run.CopyTemplate(SharedTemplate("lo_notempty_a5_a6.xlsx"));
  const std::string before = ReadText(run.TemplateFile());
  run.WriteJob(OneRecordJob());
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, Message("模板文件“D:\\tpl\\t.xlsx”, 不是一个空的表格, 请清除表格内的内容!"));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(run.OutputPath()));
  EXPECT_EQ(ReadText(run.TemplateFile()), before);
}

// Text in column 1 of firstRow alone, or text in other columns, passes the
// two-row check; the table's first row is then written over that row.
TEST_P(FrameTest, TextInFirstRowAloneOrInOtherColumnsIsAccepted) {
  run.CopyTemplate(SharedTemplate("openpyxl_notempty_a5.xlsx"));
  const std::string before = ReadText(run.TemplateFile());
  run.WriteJob(OneRecordJob());
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, run.OutputPath().string() + "\n");
  ReadWorkbook book = run.Output();
  EXPECT_EQ(book.Value("材料表", "A5"), "1");
  EXPECT_EQ(book.Value("材料表", "B5"), "x");
  EXPECT_EQ(book.Value("材料表", "C6"), "残留内容 leftover (C6)");
  EXPECT_EQ(ReadText(run.TemplateFile()), before) << "the template itself is never written";
}

TEST_P(FrameTest, TemplateThatIsNoWorkbookIsReportedWithItsFormat) {
  // An OLE2 compound file signature: a legacy workbook.
  WriteFile(run.TemplateFile("old.xls").string(), {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0});
  PagedJob job = OneRecordJob();
  job.templatePath = PagedRun::TemplateHostPath("old.xls");
  run.WriteJob(job);
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find(GetParam().name + ": Workbooks.Open"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("xls"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message";
  EXPECT_FALSE(fs::exists(run.OutputPath(".xls")));
}

TEST_P(FrameTest, RuntimeWithoutCodePageConverterFailsAtEntry) {
  run.WriteJob(OneRecordJob());
  RunResult r = run.Run({{"LD_PRELOAD", QY_NO_CODE_PAGE_SHIM}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Fatal Error: MFC initialization failed\n");
}

// The host removes the job file after the header pass: the workbook is closed
// unchanged and nothing is handed over.
TEST_P(FrameTest, JobFileGoneBeforeTheFillPass) {
  run.MakeTemplate({});
  run.WriteJob(OneRecordJob());
  RunResult r = run.Run({{"LD_PRELOAD", QY_JOB_FILE_VANISHES_SHIM}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, Message("打开 excel 的临时文件错误!"));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(run.OutputPath()));
}

TEST_P(FrameTest, SuccessfulRunHandsTheFilledWorkbookOver) {
  run.MakeTemplate({});
  const std::string before = ReadText(run.TemplateFile());
  run.WriteJob(OneRecordJob());
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, run.OutputPath().string() + "\n");
  EXPECT_EQ(run.Output().Value("Sheet1", "B5"), "x");
  EXPECT_EQ(ReadText(run.TemplateFile()), before);
}

TEST_P(FrameTest, DefaultDrivesFolderIsUnderHome) {
  run.MakeTemplate({});
  PagedJob job = OneRecordJob();
  run.WriteJob(job);
  // Without QY_DRIVES, D: is ~/.qy/drives/d.
  const fs::path home = run.Drives().parent_path() / "home";
  fs::create_directories(home / ".qy");
  fs::create_symlink(run.Drives(), home / ".qy" / "drives");
  RunResult r = RunProgram(GetParam().binary, {}, {{"HOME", home.string()}, {"QY_DRIVES", ""}},
                           run.Drives().parent_path());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, (home / ".qy/drives/d/qy_conf/temp" / (GetParam().name + "_filled.xlsx")).string() + "\n");
}

INSTANTIATE_TEST_SUITE_P(PagedPrograms, FrameTest, ::testing::Values(Multitab(), Monotab()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qy::test
