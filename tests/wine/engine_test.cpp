// The embedded engine in the Windows programs under Wine: the workbook it
// writes is the Linux build's, part for part; which engine a run takes (the
// settings file beside the program, QY_ENGINE, --engine, and with `auto`
// whether a spreadsheet application is registered); and how the written
// workbook is handed over: to the registered application, to the program the
// shell opens workbooks with, or named in a message.
#include <chrono>
#include <optional>
#include <thread>

#include "tests/wine/jobs.h"
#include "tests/wine/prefix_changes.h"
#include "tests/wine/workbook_parts.h"

namespace qy::test::wine {
namespace {

// A fixture template copied to D:\<folder>\<name> for both runs.
struct TemplatePlace {
  std::string fixture;     // file of build/fixtures
  std::string folderHost;  // folder under D:, in code page 936 as the job holds it
  std::string folderUtf8;  // the same folder as the file system names it
};

std::string HostPath(const TemplatePlace& place) { return "D:\\" + place.folderHost + "\\" + place.fixture; }
// The same path as the program shows it, in UTF-8.
std::string ShownPath(const TemplatePlace& place) {
  std::string folder = place.folderUtf8;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  return "D:\\" + folder + "\\" + place.fixture;
}

std::string Extension(const std::string& name) { return name.substr(name.rfind('.')); }

struct EmbeddedCase {
  std::string name;
  Program program;
  TemplatePlace place;
  std::function<Bytes(const std::string& templateHostPath)> job;
  std::string picture;  // selpost's picture from build/fixtures, "" for none
};

void PrintTo(const EmbeddedCase& c, std::ostream* out) { *out << c.name; }

// Sixty numbered records, 26 rows a page with subtotals and a total.
Bytes PagesJob(const Program& program, const std::string& templatePath) {
  PagedJob job;
  job.templatePath = templatePath;
  job.columnLayout = "abcden";
  job.firstRow = 5;
  job.lastRow = 30;
  job.pageBreaks = job.countSubtotals = job.amountSubtotals = true;
  job.countTotalText = "60";
  job.amountTotalText = "75.000";
  job.cells[0] = {"\xB9\xA4\xB3\xCC", true, 2, 1};  // 工程
  job.records = NumberedRecords(60);
  job.records[0]['b'] = "12";
  return PagedBytes(program, job);
}

// A few records with Chinese texts on one page.
Bytes ChineseTextsJob(const Program& program, const std::string& templatePath) {
  PagedJob job;
  job.templatePath = templatePath;
  job.columnLayout = "abcen";
  job.firstRow = 5;
  job.lastRow = 30;
  job.borderWeight = -4138;
  job.countTotalText = "CT";
  job.amountTotalText = "AT";
  job.records = NumberedRecords(7);
  job.records[1]['b'] = "\xD6\xD0\xCE\xC4";                      // 中文
  job.records[3]['c'] = "\xB1\xED\xB8\xF1 \xA3\xA8" "1\xA3\xA9";  // 表格 （1）
  return PagedBytes(program, job);
}

// Groups with totals and the picture fitted into B3:C3.
Bytes SelpostPictureJob(const std::string& templatePath) {
  SelpostHeaderFields h;
  h.templatePath = templatePath;
  h.columnLayout = "abcl";
  h.firstRow = 5;
  h.borderWeight = 2;
  h.cells[0] = {"\xB9\xA4\xB3\xCC", 1, 1, 1};  // 工程
  h.pictureEnabled = 1;
  h.pictureCell1 = "B3";
  h.pictureCell2 = "$C$3";
  return SelpostJobBytes(h, {SelpostRecord("P", 2), SelpostRecord("P", 3), SelpostRecord("Q", -4.5)});
}

const TemplatePlace kChineseFolder{"openpyxl_frame_1sheet.xlsx", "\xB2\xC4\xC1\xCF\\\xC4\xA3\xB0\xE5", "材料/模板"};

std::vector<EmbeddedCase> EmbeddedCases() {
  return {
      {"MultitabPagesThroughFiveSheets", Multitab(), {"xlsxwriter_frame_5sheets_active3.xlsx", "tpl", "tpl"},
       [](const std::string& path) { return PagesJob(Multitab(), path); }, ""},
      {"MonotabInAChineseFolder", Monotab(), kChineseFolder,
       [](const std::string& path) { return ChineseTextsJob(Monotab(), path); }, ""},
      {"MultitabOnAMacroWorkbook", Multitab(), {"xlsxwriter_macro_2sheets_active2.xlsm", "tpl", "tpl"},
       [](const std::string& path) { return ChineseTextsJob(Multitab(), path); }, ""},
      {"SelpostSavesOverItsTemplateInAChineseFolder", Selpost(),
       {"openpyxl_frame_1sheet.xlsx", "\xC4\xA3\xB0\xE5", "模板"}, SelpostPictureJob, "bmp24_bottomup_64x32.bmp"},
      {"SelpostOnAnOfficeTemplate", Selpost(), {"lo_frame_3sheets.xlsx", "tpl", "tpl"}, SelpostPictureJob,
       "bmp32_bgrx_64x32.bmp"},
  };
}

class EngineTest : public WineTest {
 protected:
  // The template, job and picture on both drives, and a stand-in fixture for
  // a hand-over to the registered application.
  void PrepareCase(const EmbeddedCase& c) {
    for (const fs::path& drive : {WindowsDrive(), LinuxDrive()}) {
      fs::create_directories(drive / fs::u8path(c.place.folderUtf8));
      const fs::path copy = TemplateFile(drive, c.place);
      fs::copy_file(SharedFile(c.place.fixture), copy, fs::copy_options::overwrite_existing);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
      WriteJob(c.program, drive, c.job(HostPath(c.place)));
      if (!c.picture.empty())
        fs::copy_file(SharedFile(c.picture), drive / "qy_conf" / "temp" / kPictureName,
                      fs::copy_options::overwrite_existing);
    }
    WriteStandinFixture();
  }

  void WriteStandinFixture() { std::ofstream(WindowsDrive() / "standin" / "fixture.txt") << FixtureText(Book{}); }

  static fs::path TemplateFile(const fs::path& drive, const TemplatePlace& place) {
    return drive / fs::u8path(place.folderUtf8) / place.fixture;
  }

  // Where a run of `program` leaves its workbook on `drive`: selpost saves over
  // its template, the others write <program>_filled<extension> beside the job.
  static fs::path Written(const fs::path& drive, const Program& program, const TemplatePlace& place) {
    if (program.name == "selpost") return TemplateFile(drive, place);
    return drive / "qy_conf" / "temp" / (program.name + "_filled" + Extension(place.fixture));
  }
  // The same file as the Windows program names it.
  static std::string WrittenHostPath(const Program& program, const TemplatePlace& place) {
    if (program.name == "selpost") return ShownPath(place);
    return "D:\\qy_conf\\temp\\" + program.name + "_filled" + Extension(place.fixture);
  }

  // The calls of a hand-over of `file` to the registered application: the
  // workbook opened and the application shown, and nothing filled through it.
  static void ExpectHandedOverToTheServer(const StandinReport& report, const std::string& file) {
    ASSERT_TRUE(report.complete) << "the stand-in's report is cut off";
    for (const std::string& v : ProtocolViolations(report)) ADD_FAILURE() << v;
    for (const std::string& live : report.live) ADD_FAILURE() << "still referenced: " << live;
    std::vector<std::string> members;
    for (const Call& c : report.calls) members.push_back(c.member + " " + c.kind);
    std::sort(members.begin(), members.end());
    const std::vector<std::string> expected = {"Workbooks.Open method", "_Application.Visible put",
                                               "_Application.Workbooks get"};
    EXPECT_EQ(members, expected);
    EXPECT_EQ(report.state.at("opened"), file);
    EXPECT_EQ(report.state.at("visible"), "1");
    EXPECT_EQ(report.state.at("saves"), "0");
    EXPECT_EQ(report.state.at("quit"), "0") << "the application stays open on the workbook";
  }
};

class EmbeddedSameAsLinuxTest : public EngineTest, public ::testing::WithParamInterface<EmbeddedCase> {};

// Embedded chosen while the stand-in is registered: the program fills with its
// own engine, writes the Linux build's workbook, and hands it to the
// application.
TEST_P(EmbeddedSameAsLinuxTest, WritesTheLinuxBuildsWorkbookAndHandsItOver) {
  const EmbeddedCase& c = GetParam();
  QY_NEEDS_FIXTURE(c.place.fixture);
  PrepareCase(c);
  const std::string before = ReadText(TemplateFile(WindowsDrive(), c.place));

  RunResult windows = RunWindows(c.program, {}, {"--engine", "embedded"});
  RunResult twin = RunLinux(c.program);
  EXPECT_EQ(windows.exitCode, 0);
  EXPECT_EQ(windows.err, "");
  ASSERT_EQ(twin.err, "") << "the Linux run failed: the case needs mending";

  const fs::path written = Written(WindowsDrive(), c.program, c.place);
  ASSERT_TRUE(fs::exists(written)) << written;
  for (const std::string& d :
       PartDifferences(ReadWorkbookParts(written.string()),
                       ReadWorkbookParts(Written(LinuxDrive(), c.program, c.place).string())))
    ADD_FAILURE() << d;
  if (c.program.name != "selpost") {
    EXPECT_EQ(ReadText(TemplateFile(WindowsDrive(), c.place)), before) << "the template was changed";
  }

  ASSERT_TRUE(HasReport()) << "the written workbook was not handed to the registered application";
  ExpectHandedOverToTheServer(Report(), WrittenHostPath(c.program, c.place));
}

INSTANTIATE_TEST_SUITE_P(Cases, EmbeddedSameAsLinuxTest, ::testing::ValuesIn(EmbeddedCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- the choice

enum class Took { Application, Embedded, Neither };

std::string Name(Took took) {
  return took == Took::Application ? "application" : took == Took::Embedded ? "embedded" : "neither";
}

struct ChoiceCase {
  std::string name;
  std::optional<std::string> settings;  // qy_tables.ini beside the program
  std::optional<std::string> variable;  // QY_ENGINE
  std::vector<std::string> args;
  Took took;
  int exitCode = 0;
  std::string errStart;  // what standard error starts with, when the run is refused
};

// A copy of the program in D:\bin, so that its settings file concerns this
// test alone.
class EngineChoiceTest : public EngineTest, public ::testing::WithParamInterface<Program> {
 protected:
  Program Copied() {
    Program copy = GetParam();
    const fs::path bin = WindowsDrive() / "bin";
    fs::create_directories(bin);
    const fs::path exe = bin / (copy.name + ".exe");
    fs::copy_file(copy.exe, exe, fs::copy_options::overwrite_existing);
    copy.exe = exe.string();
    return copy;
  }

  fs::path Filled(const Program& program) const {
    return WindowsDrive() / "qy_conf" / "temp" / (program.name + "_filled.xlsx");
  }

  // Which engine filled the table: the application's cells were written
  // through the stand-in, the embedded engine's workbook was written to a file.
  Took Observed(const Program& program) {
    const bool throughServer = HasReport() && !Report().CallsTo("Range.Item", "put").empty();
    const bool toFile = program.name == "selpost" ? ReadText(WindowsDrive() / "tpl" / "t.xlsx") != template_
                                                  : fs::exists(Filled(program));
    if (throughServer && toFile) ADD_FAILURE() << "both engines filled the table";
    return throughServer ? Took::Application : toFile ? Took::Embedded : Took::Neither;
  }

  void Reset(const Program& program) {
    fs::remove(Filled(program));
    Prepare(program, {}, OneRecordJob(program));
    template_ = ReadText(WindowsDrive() / "tpl" / "t.xlsx");
  }

 private:
  std::string template_;
};

std::vector<ChoiceCase> ChoiceCases(const std::string& program) {
  const std::string usage = program + ": ";
  return {
      {"NothingSetTakesTheRegisteredApplication", std::nullopt, std::nullopt, {}, Took::Application, 0, ""},
      {"SettingsFileAlone", "engine=embedded\n", std::nullopt, {}, Took::Embedded, 0, ""},
      {"SettingsFileWithSectionCommentsAndSpaces",
       "; how the programs fill their tables\r\n[qy_tables]\r\n# application, embedded or auto\r\n"
       "  engine = embedded  \r\n",
       std::nullopt, {}, Took::Embedded, 0, ""},
      {"SettingsFileAutoTakesTheRegisteredApplication", "engine=auto\n", std::nullopt, {}, Took::Application, 0, ""},
      {"VariableOverSettingsFile", "engine=embedded\n", "application", {}, Took::Application, 0, ""},
      {"VariableOverSettingsFileTheOtherWay", "engine=application\n", "embedded", {}, Took::Embedded, 0, ""},
      {"CommandLineOverVariable", "engine=application\n", "application", {"--engine", "embedded"}, Took::Embedded, 0, ""},
      {"CommandLineAutoOverVariable", std::nullopt, "embedded", {"--engine", "auto"}, Took::Application, 0, ""},
      {"CommandLineApplicationOverVariable", "engine=embedded\n", "embedded", {"--engine", "application"},
       Took::Application, 0, ""},
      // A value that names no engine is told in one message, and auto is used.
      {"VariableBadValue", "engine=embedded\n", "excel", {}, Took::Application, 0,
       program + ": QY_ENGINE=excel names no engine"},
      {"SettingsFileBadValue", "[qy_tables]\nengine=fast\n", std::nullopt, {}, Took::Application, 0,
       program + ": engine=fast in "},
      // Keys of other sections do not count.
      {"OtherSectionIgnored", "[other]\nengine=embedded\n", std::nullopt, {}, Took::Application, 0, ""},
      {"CommandLineBadValue", std::nullopt, std::nullopt, {"--engine", "excel"}, Took::Neither, 2,
       usage + "--engine"},
      {"CommandLineWithoutValue", std::nullopt, std::nullopt, {"--engine"}, Took::Neither, 2, usage + "--engine"},
  };
}

// Each case from a fresh job and template, one after the other.
TEST_P(EngineChoiceTest, SettingsFileVariableAndCommandLineChooseInThatOrder) {
  const Program program = Copied();
  const fs::path settings = fs::path(program.exe).parent_path() / "qy_tables.ini";
  for (const ChoiceCase& c : ChoiceCases(program.name)) {
    SCOPED_TRACE(c.name);
    Reset(program);
    fs::remove(settings);
    if (c.settings) std::ofstream(settings, std::ios::binary) << *c.settings;
    std::map<std::string, std::string> env;
    if (c.variable) env["QY_ENGINE"] = *c.variable;
    RunResult r = RunWindows(program, env, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.errStart.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    }
    EXPECT_EQ(Name(Observed(program)), Name(c.took));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, EngineChoiceTest, ::testing::Values(Multitab(), Monotab(), Selpost()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- no application

class NoApplicationTest : public EngineTest, public ::testing::WithParamInterface<Program> {
 protected:
  fs::path RecorderLog() const { return WindowsDrive() / "recorder.txt"; }

  // The recorder runs on its own once the program started it: its line is
  // waited for.
  std::string RecordedCommandLine() const {
    for (int i = 0; i < 100 && !fs::exists(RecorderLog()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ReadText(RecorderLog());
  }

  EmbeddedCase OneRecord(const Program& program) {
    return {program.name, program, {"openpyxl_frame_1sheet.xlsx", "tpl", "tpl"},
            [program](const std::string& path) { return OneRecordJob(program, path); }, ""};
  }
};

// `auto` without an application fills with the engine; the shell opens the
// written workbook with the program associated with it.
TEST_P(NoApplicationTest, AutoFillsWithTheEngineAndTheShellOpensTheWorkbook) {
  const EmbeddedCase c = OneRecord(GetParam());
  PrepareCase(c);
  ServerUnregistered unregistered;
  WorkbookFilesAssociated associated;
  RunResult r = RunWindows(c.program, {{"QY_RECORDER_LOG", "D:\\recorder.txt"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(HasReport()) << "the stand-in was started";
  EXPECT_EQ(ReadWorkbookParts(Written(WindowsDrive(), c.program, c.place).string()).error, "");
  // One start of the recorder, with the written workbook as its argument.
  const std::string recorded = RecordedCommandLine();
  const std::string argument = " \"" + WrittenHostPath(c.program, c.place) + "\"\n";
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '\n'), 1) << recorded;
  EXPECT_TRUE(recorded.size() > argument.size() &&
              recorded.compare(recorded.size() - argument.size(), argument.size(), argument) == 0)
      << "the shell did not open the written workbook: " << recorded;
}

INSTANTIATE_TEST_SUITE_P(Programs, NoApplicationTest, ::testing::Values(Multitab(), Monotab(), Selpost()),
                         [](const auto& info) { return info.param.name; });

class NoApplicationNoAssociationTest : public NoApplicationTest {};

// Nothing opens workbooks: one message names the written file.
TEST_F(NoApplicationNoAssociationTest, MessageNamesTheWrittenWorkbook) {
  const EmbeddedCase c = OneRecord(Multitab());
  PrepareCase(c);
  ServerUnregistered unregistered;
  RunResult r = RunWindows(c.program);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.rfind("multitab: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(WrittenHostPath(c.program, c.place)), std::string::npos) << r.err;
  EXPECT_EQ(ReadWorkbookParts(Written(WindowsDrive(), c.program, c.place).string()).error, "");
}

// The application chosen where none is registered: today's refusal, and the
// engine does not stand in.
TEST_F(NoApplicationNoAssociationTest, ApplicationChosenButNoneRegistered) {
  const EmbeddedCase c = OneRecord(Multitab());
  PrepareCase(c);
  ServerUnregistered unregistered;
  RunResult r = RunWindows(c.program, {}, {"--engine", "application"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, MessageLine("multitab", "无法启动Excel服务器!"));
  EXPECT_FALSE(fs::exists(Written(WindowsDrive(), c.program, c.place)));
}

}  // namespace
}  // namespace qy::test::wine
