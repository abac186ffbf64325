// The programs' command line: --help and --version print and touch nothing, a
// wrong argument is a usage error that runs nothing, and --job/--output runs
// report their outcome in the exit code.
#include <gtest/gtest.h>

#include <map>

#include "testkit/selpost_job_writer.h"
#include "tests/e2e/paged_run.h"
#include "tests/support/package_entries.h"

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
    WriteJobFor(PagedRun::TemplateHostPath());
    fs::create_directories(OutputDir());
  }

  // The job at the fixed path, naming the template `templateHostPath`;
  // selpost's table starts at `selpostFirstRow`.
  void WriteJobFor(const std::string& templateHostPath, int selpostFirstRow = 3) {
    if (IsSelpost()) {
      SelpostHeaderFields header;
      header.templatePath = templateHostPath;
      header.columnLayout = "ac";
      header.firstRow = selpostFirstRow;
      SelpostRecordFields record;
      record.textC = "x";
      WriteBytesFile(run.JobPath(), SelpostJobBytes(header, {record}));
    } else {
      PagedJob job;
      job.templatePath = templateHostPath;
      job.columnLayout = "ab";
      job.records = NumberedRecords(2);
      run.WriteJob(job);
    }
  }

  bool IsSelpost() const { return GetParam().name == "selpost"; }
  fs::path PicturePath() const { return run.TempDir() / "post_excel_sheet_pictrue.bmp"; }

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
    EXPECT_NE(r.out.find("share/doc/qy-tables/messages.md"), std::string::npos) << r.out;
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
  std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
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
  // Only selpost pastes a picture; it names its own with --picture.
  const std::string picture = OutputDir().string() + "/p.bmp";
  if (IsSelpost()) {
    const std::string job = run.JobPath().string();
    cases.push_back({{"--picture", picture}, "--picture is only taken together with --job"});
    cases.push_back({{"--job", job, "--picture", picture, "--picture", picture}, "--picture is given twice"});
    cases.push_back({{"--job", job, "--picture"}, "--picture needs a file name"});
    cases.push_back({{"--help", "--picture", picture}, "--help takes no other argument"});
  } else {
    cases.push_back({{"--job", run.JobPath().string(), "--picture", picture}, "unknown argument '--picture'"});
  }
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
  if (IsSelpost()) {
    // Saved over its template, as the host's run does, and the path told.
    EXPECT_EQ(r.out, run.TemplateFile().string() + "\n");
    EXPECT_NE(ReadText(run.TemplateFile()), templateBefore);
    EXPECT_EQ(run.Read(run.TemplateFile()).Value("Sheet1", "B3"), "x");
  } else {
    const fs::path filled = OutputDir() / (GetParam().name + "_filled.xlsx");
    EXPECT_EQ(r.out, filled.string() + "\n");
    EXPECT_EQ(run.Read(filled).Value("Sheet1", "A6"), "r1");
    EXPECT_EQ(ReadText(run.TemplateFile()), templateBefore);
  }
}

// The programs that hand over a filled copy (selpost saves over its template).
class FilledCopyTest : public CommandLineTest {};

// A template that is itself an earlier filled workbook beside the job file is
// never replaced by the hand-over: the filled workbook takes the next name.
TEST_P(FilledCopyTest, HandOverNeverReplacesATemplateUnderItsDefaultName) {
  const std::string name = GetParam().name + "_filled.xlsx";
  const fs::path tpl = run.JobPath().parent_path() / name;
  fs::copy_file(run.TemplateFile(), tpl);
  WriteJobFor("D:\\qy_conf\\temp\\" + name);
  const std::string templateBefore = ReadText(tpl);
  RunResult r = Run({"--job", run.JobPath().string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const fs::path filled = run.JobPath().parent_path() / (GetParam().name + "_filled_2.xlsx");
  EXPECT_EQ(r.out, filled.string() + "\n");
  EXPECT_EQ(ReadText(tpl), templateBefore);
  EXPECT_EQ(run.Read(filled).Value("Sheet1", "A6"), "r1");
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

// An output that is one of the run's inputs (the same file under any name) is
// refused before anything is written, naming the input it would overwrite.
TEST_P(CommandLineTest, OutputThatIsAnInputIsAUsageErrorThatWritesNothing) {
  const fs::path out = OutputDir();
  fs::create_symlink(run.TemplateFile(), out / "template link.xlsx");
  fs::create_hard_link(run.TemplateFile(), out / "template hard link.xlsx");
  fs::create_directory_symlink(run.TempDir(), out / "temp folder link");
  // The programs run in the tests' working folder.
  const fs::path relativeJob = fs::relative(run.JobPath());
  const std::string tpl = "the template 'D:\\tpl\\t.xlsx'";
  const std::string job = "the job file '" + run.JobPath().string() + "'";
  struct Case {
    std::string name;
    fs::path output;
    std::string overwritten;
    std::vector<std::string> extraArgs;
  };
  std::vector<Case> cases = {
      {"template", run.TemplateFile(), tpl, {}},
      {"template spelled with dots", run.Drives() / "d/qy_conf/../tpl/./t.xlsx", tpl, {}},
      {"template through a symlink", out / "template link.xlsx", tpl, {}},
      {"template through a hard link", out / "template hard link.xlsx", tpl, {}},
      {"job file", run.JobPath(), job, {}},
      {"job file spelled relative", relativeJob, job, {}},
      {"job file through a linked folder", out / "temp folder link" / GetParam().jobFileName, job, {}},
  };
  if (IsSelpost()) {
    const std::string picture = "the picture 'D:\\qy_conf\\temp\\post_excel_sheet_pictrue.bmp'";
    // A picture not there yet is still the host's: the names are compared.
    cases.push_back(
        {"missing picture through a linked folder", out / "temp folder link" / PicturePath().filename(), picture, {}});
    const fs::path own = out / "own.bmp";
    fs::copy_file(SharedTemplate("bmp24_bottomup_64x32.bmp"), own);
    cases.push_back(
        {"picture named with --picture", own, "the picture '" + own.string() + "'", {"--picture", own.string()}});
  }
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--job", run.JobPath().string(), "--output", c.output.string()};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    RunResult r = RunTouchingNothing(args);
    EXPECT_EQ(r.exitCode, 2) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    const std::string reason = "--output '" + c.output.string() + "' would overwrite " + c.overwritten;
    EXPECT_EQ(r.err.rfind(GetParam().name + ": " + reason + "\nUsage: ", 0), 0u) << c.name << "\n" << r.err;
  }
}

// The filled workbook is written in one format, the one the template's
// content declares whatever its name says: an --output named for another is
// refused, whatever its case.
TEST_P(CommandLineTest, OutputMustEndInTheFilledWorkbooksExtension) {
  struct Case {
    std::string templateName;  // copied from `source` into D:\tpl
    std::string source;        // "" for the generated .xlsx template
    std::vector<std::string> refused;
    std::string accepted;
    std::string wanted;
    int selpostFirstRow;  // below the rows a template holds
  };
  const Case cases[] = {
      {"t.xlsx", "", {"o.xls", "o.ods", "o", "o.xlsm", "o.xlsx.bak", "o.xltx"}, "O.XLSX", ".xlsx", 3},
      {"m.xlsm", SharedTemplate("xlsxwriter_macro_2sheets_active2.xlsm"), {"o.xlsx", "o.xls"}, "o.xlsm", ".xlsm", 5},
      {"macro-named.xlsx", SharedTemplate("xlsxwriter_macro_2sheets_active2.xlsm"), {"o.xlsx"}, "o.xlsm", ".xlsm", 5},
      {"plain-named.xlsm", run.TemplateFile().string(), {"o.xlsm"}, "o.xlsx", ".xlsx", 3},
  };
  for (const Case& c : cases) {
    if (!c.source.empty()) run.CopyTemplate(c.source, c.templateName);
    WriteJobFor(PagedRun::TemplateHostPath(c.templateName), c.selpostFirstRow);
    for (const std::string& name : c.refused) {
      const std::string output = (OutputDir() / name).string();
      RunResult r = RunTouchingNothing({"--job", run.JobPath().string(), "--output", output});
      EXPECT_EQ(r.exitCode, 2) << name << "\n" << r.err;
      const std::string reason = "--output '" + output + "' must end in " + c.wanted +
                                 ": the filled workbook of the template 'D:\\tpl\\" + c.templateName +
                                 "' is written in that format";
      EXPECT_EQ(r.err.rfind(GetParam().name + ": " + reason + "\nUsage: ", 0), 0u) << name << "\n" << r.err;
    }
    const fs::path output = OutputDir() / c.accepted;
    RunResult r = Run({"--job", run.JobPath().string(), "--output", output.string()});
    EXPECT_EQ(r.exitCode, 0) << c.accepted << "\n" << r.err;
    EXPECT_EQ(r.out, output.string() + "\n");
    EXPECT_TRUE(HasEntryStartingWith(PackageEntries(output.string()), "xl/workbook.xml")) << c.accepted;
    const bool macroPackage = ReadPackage(output.string())["[Content_Types].xml"].find("macroEnabled.main+xml") !=
                              std::string::npos;
    EXPECT_EQ(macroPackage, c.wanted == ".xlsm") << c.templateName << ": the name tells the format";
    fs::remove(output);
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
INSTANTIATE_TEST_SUITE_P(Programs, FilledCopyTest, ::testing::Values(Multitab(), Monotab()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qy::test
