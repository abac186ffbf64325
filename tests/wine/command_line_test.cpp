// The Windows programs' command line under Wine: --help and --version print and
// touch nothing, wrong arguments (and --output with the application, which
// keeps the workbook open instead) are usage errors that start nothing, a
// --job run tells its outcome in the exit code, and --output has the embedded
// engine write the workbook there.
#include <map>

#include "tests/wine/jobs.h"

namespace qy::test::wine {
namespace {

std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    files[fs::relative(entry.path(), root).string()] = entry.is_directory() ? "<dir>" : ReadText(entry.path());
  return files;
}

class WineCommandLineTest : public WineTest, public ::testing::WithParamInterface<Program> {};

TEST_P(WineCommandLineTest, HelpVersionAndWrongArgumentsTouchNothing) {
  const Program& program = GetParam();
  Prepare(program, {}, OneRecordJob(program));
  fs::create_directories(WindowsDrive() / "out");
  const auto before = Snapshot(WindowsDrive());

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inOut, inErr;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "D:\\qy_conf\\temp\\" + program.jobFile, ""},
      {{"--version"}, 0, program.name + " " + QY_EXPECTED_VERSION + "\n", ""},
      {{"--bogus"}, 2, "", program.name + ": unknown argument '--bogus'\nUsage: "},
      {{"--job"}, 2, "", program.name + ": --job needs a file name\n"},
      {{"--job", "D:\\qy_conf\\temp\\" + program.jobFile, "--output", "D:\\out\\o.xlsx", "--engine", "application"},
       2, "", program.name + ": --output is not available with --engine application"},
      {{"--engine", "bogus"}, 2, "", program.name + ": --engine takes application, embedded or auto, not 'bogus'\n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunWindows(program, {}, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << "\n" << r.err;
    if (c.exitCode == 0) {
      EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind(c.inErr, 0), 0u) << r.err;
    }
    EXPECT_FALSE(HasReport()) << c.args[0] << ": the automation server was started";
    EXPECT_EQ(Snapshot(WindowsDrive()), before) << c.args[0] << ": a file changed";
  }
  // --help names the variable that counts on Windows.
  EXPECT_NE(RunWindows(program, {}, {"--help"}).out.find("QY_MESSAGES"), std::string::npos);
}

TEST_P(WineCommandLineTest, JobRunTellsItsOutcomeInTheExitCode) {
  const Program& program = GetParam();
  Prepare(program, {}, OneRecordJob(program));
  fs::create_directories(WindowsDrive() / "jobs");
  fs::rename(WindowsDrive() / "qy_conf" / "temp" / program.jobFile, WindowsDrive() / "jobs" / "任务.dat");

  RunResult filled = RunWindows(program, {}, {"--job", "D:\\jobs\\任务.dat"});
  EXPECT_EQ(filled.exitCode, 0) << filled.err;
  EXPECT_EQ(filled.err, "");
  ASSERT_TRUE(HasReport()) << "the job given was not run";
  ExpectCleanSession(Report());
  const StandinCell* written = Report().Find("Sheet1", "B5");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->text, "x");

  RunResult missing = RunWindows(program, {}, {"--job", "D:\\jobs\\none.dat"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, program.name + ": 打开 excel 的临时文件错误!\n");
}

// --output is the embedded engine's: `auto` takes it although an application
// is registered, and the template stays as it was.
TEST_P(WineCommandLineTest, OutputIsWrittenByTheEmbeddedEngine) {
  const Program& program = GetParam();
  Prepare(program, {}, OneRecordJob(program));
  fs::create_directories(WindowsDrive() / "出");
  const std::string before = ReadText(WindowsDrive() / "tpl" / "t.xlsx");

  RunResult r = RunWindows(program, {{"QY_HANDOVER", "none"}},
                           {"--job", "D:\\qy_conf\\temp\\" + program.jobFile, "--output", "D:\\出\\表.xlsx"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(HasReport()) << "the application was started";
  EXPECT_EQ(ReadText(WindowsDrive() / "tpl" / "t.xlsx"), before);
  const ReadWorkbook written = ReadWorkbookFile(QY_READ_XLSX, (WindowsDrive() / "出" / "表.xlsx").string());
  EXPECT_EQ(written.Value("Sheet1", "B5"), "x");
}

INSTANTIATE_TEST_SUITE_P(Programs, WineCommandLineTest, ::testing::Values(Multitab(), Monotab(), Selpost()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qy::test::wine
