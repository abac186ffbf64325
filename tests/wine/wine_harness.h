// One test's runs of a Windows program under Wine against the stand-in server,
// and of its Linux twin on the same job: the scratch folders (drive D: of the
// shared Wine prefix is mapped to the Windows one), the inputs written to both,
// and the checks every Windows run has to pass.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "testkit/template_writer.h"
#include "tests/support/workbook_reader.h"
#include "tests/wine/standin_report.h"
#include "tests/support/fixture_files.h"

namespace qy::test::wine {

using Bytes = std::vector<std::uint8_t>;

struct Program {
  std::string name;     // "multitab"
  std::string exe;      // the Windows build
  std::string linuxBuild;  // the Linux build of the same program
  std::string jobFile;     // its job file's name under D:\qy_conf\temp
};

// Test names show the program by its name.
inline void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

inline Program Multitab() { return {"multitab", QY_WIN_MULTITAB_EXE, QY_MULTITAB_BIN, "multitab_temp.dat"}; }
inline Program Monotab() { return {"monotab", QY_WIN_MONOTAB_EXE, QY_MONOTAB_BIN, "monotab_temp.dat"}; }
inline Program Selpost() { return {"selpost", QY_WIN_SELPOST_EXE, QY_SELPOST_BIN, "selpost.dat"}; }

// The workbook a run starts from: an .xlsx template for the Linux twin and the
// stand-in server's fixture for the Windows run, from the same description.
struct Book {
  TemplateSpec spec;
  // Stand-in only: column widths, row heights, used-range origins, rejections
  // (the fixture's own lines, "colwidth\t0\t2\t50").
  std::vector<std::string> standinLines;
};

inline const char* kTemplateHostPath = "D:\\tpl\\t.xlsx";
inline const char* kPictureName = "post_excel_sheet_pictrue.bmp";

inline std::string SharedFile(const std::string& name) { return fixtures::FixturePath(name); }

inline std::string FixtureText(const Book& book) {
  std::string text;
  for (const std::string& name : book.spec.sheetNames) text += "sheet\t" + name + "\n";
  text += "active\t" + std::to_string(book.spec.activeSheet) + "\n";
  for (const TemplateCell& c : book.spec.cells)
    text += "cell\t" + std::to_string(c.sheet) + "\t" + c.ref + "\t" + c.value + "\n";
  for (const std::string& line : book.standinLines) text += line + "\n";
  return text;
}

// The weight of an edge as the spreadsheet names its line style.
inline std::string EdgeStyle(const std::string& weight) {
  static const std::map<std::string, std::string> names = {
      {"0", "none"}, {"1", "hair"}, {"2", "thin"}, {"-4138", "medium"}, {"4", "thick"}};
  auto it = names.find(weight);
  return it == names.end() ? "weight " + weight : it->second;
}

inline std::string EdgeStyles(const std::string& edges) {
  std::string out;
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t slash = edges.find('/', start);
    out += (i ? "/" : "") + EdgeStyle(edges.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

inline bool SameNumber(const std::string& a, const std::string& b) {
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA);
  const double y = std::strtod(b.c_str(), &endB);
  return !a.empty() && !b.empty() && *endA == '\0' && *endB == '\0' && x == y;
}

// Where the Windows run's final workbook differs from the Linux run's: cell
// values (numbers the Linux engine stored as numbers compared as numbers),
// borders, sheets.
inline std::vector<std::string> StateDifferences(const StandinReport& windows, const ReadWorkbook& twin) {
  std::vector<std::string> diffs;
  if (windows.sheets != twin.sheets) diffs.push_back("the sheets differ");
  std::map<std::string, std::map<std::string, bool>> refs;
  for (const auto& [sheet, cells] : windows.cells)
    for (const auto& entry : cells) refs[sheet][entry.first] = true;
  for (const auto& [sheet, cells] : twin.cells)
    for (const auto& entry : cells) refs[sheet][entry.first] = true;
  for (const auto& [sheet, cells] : refs) {
    for (const auto& entry : cells) {
      const std::string& ref = entry.first;
      const StandinCell* w = windows.Find(sheet, ref);
      const ReadCell* l = twin.Find(sheet, ref);
      const std::string wText = w ? w->text : "";
      const std::string wBorder = EdgeStyles(w ? w->edges : "0/0/0/0");
      const std::string lType = l ? l->type : "-";
      const std::string lValue = l ? l->value : "";
      const std::string lBorder = l ? l->border : "none/none/none/none";
      const bool sameValue = lType == "n" ? SameNumber(wText, lValue) : (lType == "-" ? wText.empty() : wText == lValue);
      if (!sameValue)
        diffs.push_back(sheet + "!" + ref + ": Windows \"" + wText + "\", Linux " + lType + " \"" + lValue + "\"");
      if (wBorder != lBorder) diffs.push_back(sheet + "!" + ref + ": Windows border " + wBorder + ", Linux " + lBorder);
    }
  }
  return diffs;
}

// How each member has to arrive at the server: its DISPID, the kind of call,
// and its arguments in declaration order ("VT_I4:*" is any VT_I4).
struct CallShape {
  std::string member, kind, dispid;
  std::vector<std::string> args;
};

inline const std::vector<CallShape>& CallShapes() {
  const std::string omitted = "VT_ERROR:0x80020004";
  static const std::vector<CallShape> shapes = {
      {"_Application.Visible", "put", "0x22E", {"VT_BOOL:-1"}},
      {"_Application.Workbooks", "get", "0x23C", {}},
      {"_Application.Quit", "method", "0x12E", {}},
      {"Workbooks.Open", "method", "0x783", {"VT_BSTR:*", "VT_I2:0", omitted, omitted, omitted, omitted, omitted,
                                             omitted, omitted, omitted, omitted, omitted, omitted, omitted, omitted}},
      {"Workbooks.Close", "method", "0x115", {}},
      {"_Workbook.Worksheets", "get", "0x1EE", {}},
      {"_Workbook.ActiveSheet", "get", "0x133", {}},
      {"_Workbook.Close", "method", "0x115", {omitted, "VT_BSTR:*", omitted}},
      {"_Workbook.Save", "method", "0x11B", {}},
      {"_Worksheet.UsedRange", "get", "0x19C", {}},
      {"_Worksheet.Range", "get", "0xC5", {"VT_BSTR:*", "VT_BSTR:*"}},
      {"_Worksheet.Next", "get", "0x1F6", {}},
      {"_Worksheet.Shapes", "get", "0x561", {}},
      {"Range.Item", "get", "0xAA", {"VT_I4:*", "VT_I4:*"}},
      {"Range.Item", "put", "0xAA", {"VT_I4:*", "VT_I4:*", "VT_BSTR:*"}},
      {"Range.Rows", "get", "0x102", {}},
      {"Range.Text", "get", "0x8A", {}},
      {"Range.BorderAround", "method", "0x42B", {"VT_I2:1", "VT_I2:*", "VT_I2:1", "VT_UI4:0"}},
      {"Range.Left", "get", "0x7F", {}},
      {"Range.Top", "get", "0x7E", {}},
      {"Range.Width", "get", "0x7A", {}},
      {"Range.Height", "get", "0x7B", {}},
      {"Range.Row", "get", "0x101", {}},
      {"Range.Column", "get", "0xF0", {}},
      {"Shapes.AddPicture", "method", "0x6BB",
       {"VT_BSTR:*", "VT_I4:0", "VT_I4:1", "VT_R4:*", "VT_R4:*", "VT_R4:*", "VT_R4:*"}},
  };
  return shapes;
}

inline bool ArgMatches(const std::string& pattern, const std::string& arg) {
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ":*") == 0)
    return arg.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return arg == pattern;
}

// Every call that does not arrive the way its member expects.
inline std::vector<std::string> ProtocolViolations(const StandinReport& report) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < report.calls.size(); ++i) {
    const Call& c = report.calls[i];
    std::string at = "call " + std::to_string(i) + " " + c.member + " " + c.kind + ": ";
    const auto& shapes = CallShapes();
    auto shape = std::find_if(shapes.begin(), shapes.end(),
                              [&](const CallShape& s) { return s.member == c.member && s.kind == c.kind; });
    if (shape == shapes.end()) {
      out.push_back(at + "no such member");
      continue;
    }
    if (c.dispid != shape->dispid) out.push_back(at + "DISPID " + c.dispid);
    // The value of a put is the one named argument DISPID_PROPERTYPUT (-3).
    if (c.named != (c.kind == "put" ? "-3" : "")) out.push_back(at + "named arguments '" + c.named + "'");
    bool same = c.args.size() == shape->args.size();
    for (std::size_t a = 0; same && a < c.args.size(); ++a) same = ArgMatches(shape->args[a], c.args[a]);
    if (!same) {
      std::string got;
      for (const std::string& a : c.args) got += " " + a;
      out.push_back(at + "arguments" + got);
    }
  }
  return out;
}

// A test's scratch folders: `windows/d` is drive D: of the Wine prefix while
// the test runs, `linux` the drives root of the Linux twin.
class WineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(WindowsDrive() / "qy_conf" / "temp");
    fs::create_directories(WindowsDrive() / "tpl");
    fs::create_directories(WindowsDrive() / "standin");
    fs::create_directories(LinuxDrive() / "qy_conf" / "temp");
    fs::create_directories(LinuxDrive() / "tpl");
    const fs::path drive = fs::path(QY_WINE_PREFIX) / "dosdevices" / "d:";
    fs::remove(drive);
    fs::create_directory_symlink(WindowsDrive(), drive);
  }

  void TearDown() override {
    // No Wine process of this test outlives it.
    Shell("WINEPREFIX='" + std::string(QY_WINE_PREFIX) + "' wineserver -k >/dev/null 2>&1; WINEPREFIX='" +
          QY_WINE_PREFIX + "' wineserver -w");
    std::error_code ignored;
    fs::remove(fs::path(QY_WINE_PREFIX) / "dosdevices" / "d:", ignored);
  }

  static int Shell(const std::string& command) { return std::system(command.c_str()); }

 public:
  fs::path WindowsDrive() const { return scratch_.path() / "windows" / "d"; }
  fs::path LinuxDrives() const { return scratch_.path() / "linux"; }
  fs::path LinuxDrive() const { return LinuxDrives() / "d"; }
  fs::path ReportFile() const { return WindowsDrive() / "standin" / "report.txt"; }

  // The same template, job file and (when named) picture for both runs.
  void Prepare(const Program& program, const Book& book, const Bytes& job, const std::string& picture = "") {
    for (const fs::path& drive : {WindowsDrive(), LinuxDrive()}) {
      WriteTemplate((drive / "tpl" / "t.xlsx").string(), book.spec);
      WriteJob(program, drive, job);
      if (!picture.empty())
        fs::copy_file(SharedFile(picture), drive / "qy_conf" / "temp" / kPictureName,
                      fs::copy_options::overwrite_existing);
    }
    std::ofstream(WindowsDrive() / "standin" / "fixture.txt", std::ios::binary) << FixtureText(book);
  }
  static void WriteJob(const Program& program, const fs::path& drive, const Bytes& job) {
    std::ofstream out(drive / "qy_conf" / "temp" / program.jobFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
  }

  // The Windows program under Wine; messages come on standard error. Its line
  // ends are CR LF, which the result has as LF.
  RunResult RunWindows(const Program& program, std::map<std::string, std::string> env = {},
                       const std::vector<std::string>& args = {}) {
    fs::remove(ReportFile());
    const std::vector<std::string> command = WindowsCommand(program, env, args);
    RunResult r = RunProgram("/usr/bin/timeout", command, env, scratch_.path());
    for (std::string* text : {&r.out, &r.err}) text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    return r;
  }

  // The arguments of /usr/bin/timeout that run the Windows program, with
  // `env` completed by what every run has.
  static std::vector<std::string> WindowsCommand(const Program& program, std::map<std::string, std::string>& env,
                                                 const std::vector<std::string>& args) {
    const std::map<std::string, std::string> base = {
        {"WINEPREFIX", QY_WINE_PREFIX},
        {"WINEDEBUG", "-all"},
        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
        {"LOCPATH", QY_WINE_LOCALE},
        {"LANG", "zh_CN.UTF-8"},
        {"LC_ALL", "zh_CN.UTF-8"},
        {"DISPLAY", ""},
        {"QY_MESSAGES", "stderr"},
        {"QY_STANDIN_FIXTURE", "D:\\standin\\fixture.txt"},
        {"QY_STANDIN_REPORT", "D:\\standin\\report.txt"},
    };
    for (const auto& [key, value] : base) env.emplace(key, value);
    // A run that hangs is ended, so the test fails instead of waiting forever.
    std::vector<std::string> command = {"-k", "10", "120", "wine", program.exe};
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }

  RunResult RunLinux(const Program& program) {
    return RunProgram(program.linuxBuild, {}, {{"QY_DRIVES", LinuxDrives().string()}}, scratch_.path());
  }

  StandinReport Report() const { return ParseStandinReport(ReadText(ReportFile())); }
  bool HasReport() const { return fs::exists(ReportFile()); }

  // The workbook the Linux run left: its hand-over file, else the template
  // (which selpost saves over, and which nothing else writes).
  ReadWorkbook LinuxBook(const Program& program, const std::string& templateName = "t.xlsx") const {
    const fs::path filled = LinuxDrive() / "qy_conf" / "temp" / (program.name + "_filled.xlsx");
    const fs::path file = fs::exists(filled) ? filled : LinuxDrive() / "tpl" / templateName;
    return ReadWorkbookFile(QY_READ_XLSX, file.string());
  }

  // Every call shaped as its member expects, every object the program took
  // given back, and, when the run ends with COM shut down, given back before.
  static void ExpectCleanSession(const StandinReport& report, bool comShutDown = true) {
    ASSERT_TRUE(report.complete) << "the stand-in's report is cut off";
    for (const std::string& v : ProtocolViolations(report)) ADD_FAILURE() << v;
    EXPECT_EQ(report.created, report.destroyed) << "objects still referenced";
    for (const std::string& live : report.live) ADD_FAILURE() << "still referenced: " << live;
    const int released = report.EventIndex("application released");
    EXPECT_GE(released, 0);
    const int unloadCheck = report.EventIndex("DllCanUnloadNow live=0");
    if (comShutDown) {
      EXPECT_GT(unloadCheck, released) << "COM was shut down before every object was released";
      EXPECT_TRUE(report.HasEvent("unloaded by COM"));
    } else {
      EXPECT_EQ(report.EventIndex("DllCanUnloadNow live=0"), -1) << "COM was shut down";
    }
  }

  static void ExpectSameState(const StandinReport& windows, const ReadWorkbook& twin) {
    for (const std::string& d : StateDifferences(windows, twin)) ADD_FAILURE() << d;
  }

 private:
  ScratchDir scratch_{"wine"};
};

// The message line of a message box, as the programs write it on standard error.
inline std::string MessageLine(const std::string& program, const std::string& text) {
  return program + ": " + text + "\n";
}

}  // namespace qy::test::wine
