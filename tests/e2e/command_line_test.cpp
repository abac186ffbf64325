// The programs' command line: --help and --version print and touch nothing, a
// wrong argument is a usage error that runs nothing, and --job/--output runs
// report their outcome in the exit code.
#include <gtest/gtest.h>

#include <map>

#include "tests/e2e/paged_run.h"
#include "testkit/selpost_job_writer.h"

namespace qy::test {
namespace {

// Every file under a folder with its bytes (folders as "<dir>").
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = entry.is_directory() ? "<dir>" : ReadText(entry.path());
  }
  return files;
}

// A ready job of each program at its fixed path, its template, and an empty
// output folder, so that any write or read-and-run would show.
class CommandLineTest : public ::testing::TestWithParam<PagedProgram> {
 protected:
  void SetUp() override {
    run.MakeTemplate({});
    if (GetParam().name == "selpost") {
      SelpostHeaderFields header;
      header.templatePath = PagedRun::TemplateHostPath();
      header.columnLayout = "ac";
      header.firstRow = 3;
      SelpostRecordFields record;
      record.textC = "x";
      WriteBytesFile(run.JobPath(), SelpostJobBytes(header, {record}));
    } else {
      PagedJob job;
      job.columnLayout = "ab";
      job.records = NumberedRecords(2);
      run.WriteJob(job);
    }
    fs::create_directories(OutputDir());
  }

  fs::path OutputDir() const { return run.Drives().parent_path() / "out"; }

  RunResult Run(const std::vector<std::string>& args) {
    return RunProgram(GetParam().binary, args, {{"QY_DRIVES", run.Drives().string()}}, run.Drives().parent_path());
  }

  // Runs and checks that nothing under the drives and the output folder changed.
  RunResult RunTouchingNothing(const std::vector<std::string>& args) {
    const auto drivesBefore = Snapshot(run.Drives()), outBefore = Snapshot(OutputDir());
    RunResult r = Run(args);
    EXPECT_EQ(Snapshot(run.Drives()), drivesBefore) << "job file, template or drive folder changed";
    EXPECT_EQ(Snapshot(OutputDir()), outBefore) << "output folder changed";
    return r;
  }

  PagedRun run{GetParam()};
};

TEST_P(CommandLineTest, HelpTellsWhereFilesAreAndTouchesNothing) {
  for (const char* flag : {"--help", "-h"}) {
    RunResult r = RunTouchingNothing({flag});
    EXPECT_EQ(r.exitCode, 0) << flag;
    EXPECT_EQ(r.err, "") << flag;
    // The mapped job path on this system, the variables that count, the filled workbook.
    EXPECT_NE(r.out.find(run.JobPath().string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("QY_DRIVES"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--job FILE"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(GetParam().name + "_filled"), std::string::npos) << r.out;
    if (GetParam().name == "selpost") {
      EXPECT_NE(r.out.find("saved over the template"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find((run.TempDir() / "post_excel_sheet_pictrue.bmp").string()), std::string::npos) << r.out;
    }
  }
}

TEST_P(CommandLineTest, VersionIsTheBuildsAndTouchesNothing) {
  RunResult r = RunTouchingNothing({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, GetParam().name + " " + QY_EXPECTED_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_P(CommandLineTest, WrongArgumentsAreUsageErrorsThatRunNothing) {
  const std::string out = OutputDir().string() + "/o.xlsx";
  const std::string kNoApplication =
      "--engine application: the spreadsheet application is driven on Windows only; on this system the embedded "
      "engine fills the workbook (--engine embedded or auto)";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"job.dat"}, "unknown argument 'job.dat'"},
      {{"--job"}, "--job needs a file name"},
      {{"--job", ""}, "--job needs a file name"},
      {{"--output", out}, "--output is only taken together with --job"},
      {{"--job", run.JobPath().string(), "--job", run.JobPath().string()}, "--job is given twice"},
      {{"--job", run.JobPath().string(), "--output"}, "--output needs a file name"},
      {{"--job", run.JobPath().string(), "--output", out, "--help"}, "--help takes no other argument"},
      {{"--version", "--job", run.JobPath().string()}, "--version takes no other argument"},
      {{"--help", "--version"}, "--help takes no other argument"},
      {{"--engine"}, "--engine needs application, embedded or auto"},
      {{"--engine", "excel"}, "--engine takes application, embedded or auto, not 'excel'"},
      {{"--engine", "auto", "--engine", "auto"}, "--engine is given twice"},
      // Only the embedded engine runs here, whatever else is asked.
      {{"--engine", "application"}, kNoApplication},
      {{"--job", run.JobPath().string(), "--engine", "Application"}, kNoApplication},
  };
  for (const auto& [args, reason] : cases) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    RunResult r = RunTouchingNothing(args);
    EXPECT_EQ(r.exitCode, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err.rfind(GetParam().name + ": " + reason + "\nUsage: ", 0), 0u) << shown << "\n" << r.err;
  }
}

TEST_P(CommandLineTest, JobRunWritesToTheOutputAndLeavesTheTemplate) {
  const fs::path out = OutputDir() / "filled.xlsx";
  const std::string templateBefore = ReadText(run.TemplateFile());
  // The job is taken from the given file, not from the fixed path.
  const fs::path job = OutputDir() / "my job.dat";
  fs::rename(run.JobPath(), job);
  RunResult r = Run({"--job", job.string(), "--output", out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, out.string() + "\n");
  EXPECT_EQ(ReadText(run.TemplateFile()), templateBefore);
  const std::string firstCell = GetParam().name == "selpost" ? "B3" : "A5";
  EXPECT_EQ(run.Read(out).Value("Sheet1", firstCell), GetParam().name == "selpost" ? "x" : "r0");
  EXPECT_FALSE(fs::exists(OutputDir() / (GetParam().name + "_filled.xlsx")));
  EXPECT_FALSE(fs::exists(run.OutputPath()));
}

TEST_P(CommandLineTest, JobRunWithoutOutputWritesBesideTheJob) {
  const fs::path job = OutputDir() / "job.dat";
  fs::rename(run.JobPath(), job);
  const std::string templateBefore = ReadText(run.TemplateFile());
  RunResult r = Run({"--job", job.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  if (GetParam().name == "selpost") {
    // Saved over its template, as the host's run does.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(ReadText(run.TemplateFile()), templateBefore);
    EXPECT_EQ(run.Read(run.TemplateFile()).Value("Sheet1", "B3"), "x");
  } else {
    const fs::path filled = OutputDir() / (GetParam().name + "_filled.xlsx");
    EXPECT_EQ(r.out, filled.string() + "\n");
    EXPECT_EQ(run.Read(filled).Value("Sheet1", "A6"), "r1");
    EXPECT_EQ(ReadText(run.TemplateFile()), templateBefore);
  }
}

TEST_P(CommandLineTest, JobRunThatShowsAFailureExitsWithOne) {
  const std::string templateBefore = ReadText(run.TemplateFile());
  {  // A job file that is not there.
    RunResult r = Run({"--job", (OutputDir() / "none.dat").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, MessageLine(GetParam().name, "打开 excel 的临时文件错误!"));
  }
  {  // The filled workbook cannot be written where asked: the failure names it.
    const fs::path out = OutputDir() / "no such folder" / "o.xlsx";
    RunResult r = Run({"--job", run.JobPath().string(), "--output", out.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(out.string()), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(run.TemplateFile()), templateBefore);
  }
  {  // A cut-off record: the rows before it are handed over, the exit code says it failed.
    std::string bytes = ReadText(run.JobPath());
    bytes.resize(bytes.size() - 1);
    WriteBytesFile(run.JobPath(), Bytes(bytes.begin(), bytes.end()));
    const fs::path out = OutputDir() / "partial.xlsx";
    RunResult r = Run({"--job", run.JobPath().string(), "--output", out.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, MessageLine(GetParam().name, "读表体信息错误!"));
    EXPECT_EQ(r.out, out.string() + "\n");
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(ReadText(run.TemplateFile()), templateBefore);
  }
}

// QY_ENGINE chooses the engine when the command line does not; here only the
// embedded engine exists, and a value that names no engine is told once.
TEST_P(CommandLineTest, TheEnvironmentChoosesTheEngineUnlessTheCommandLineDoes) {
  const std::string name = GetParam().name;
  const fs::path out = OutputDir() / "o.xlsx";
  struct Case {
    std::string variable;
    std::vector<std::string> extra;
    int exitCode;
    std::string err;  // for exit code 2: how the error starts
    bool written;
  };
  const std::vector<Case> cases = {
      {"embedded", {}, 0, "", true},
      {"auto", {}, 0, "", true},
      {"application",
       {},
       2,
       name + ": QY_ENGINE=application: the spreadsheet application is driven on Windows only",
       false},
      {"application", {"--engine", "embedded"}, 0, "", true},
      {"excel",
       {},
       1,
       MessageLine(name, "QY_ENGINE=excel names no engine (application, embedded or auto); auto is used"),
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--job", run.JobPath().string(), "--output", out.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    fs::remove(out);
    RunResult r = RunProgram(GetParam().binary, args, {{"QY_DRIVES", run.Drives().string()}, {"QY_ENGINE", c.variable}},
                             run.Drives().parent_path());
    const std::string what = "QY_ENGINE=" + c.variable + (c.extra.empty() ? "" : " --engine embedded");
    EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err;
    if (c.exitCode == 2) {
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << what << "\n" << r.err;
    } else {
      EXPECT_EQ(r.err, c.err) << what;
    }
    EXPECT_EQ(fs::exists(out), c.written) << what;
  }
}

// Without arguments a failure keeps the host's exit code.
TEST_P(CommandLineTest, HostRunKeepsExitCodeZeroAfterAFailure) {
  fs::remove(run.TemplateFile());
  RunResult r = Run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, MessageLine(GetParam().name, "模板文件“D:\\tpl\\t.xlsx”, 不存在!"));
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLineTest, ::testing::Values(Multitab(), Monotab(), Selpost()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qy::test
