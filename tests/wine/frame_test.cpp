// The run frame of the three Windows programs under Wine: every way a run ends
// around starting the server, with its message, what the server was asked to
// do, and the references given back.
#include <functional>
#include <optional>
#include <tuple>

#include "tests/wine/jobs.h"
#include "tests/wine/prefix_changes.h"

namespace qy::test::wine {
namespace {

// 模板 in code page 936: a template name that only reaches the file system
// and the server intact as wide text.
const std::string kChineseTemplateHost = "D:\\tpl\\\xC4\xA3\xB0\xE5.xlsx";
const std::string kChineseTemplateUtf8 = "D:\\tpl\\模板.xlsx";

enum class Ending {
  BeforeServer,   // the server was never created
  Refused,        // the template was refused: closed, workbooks closed, application quit
  Filled,         // the table is in the workbook
};

struct FrameCase {
  std::string name;
  // Writes the inputs; returns the message expected.
  std::function<std::string(class FrameTest&, const Program&)> prepare;
  Ending ending;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class FrameTest : public WineTest, public ::testing::WithParamInterface<std::tuple<Program, FrameCase>> {
 public:
  const Program& program() const { return std::get<0>(GetParam()); }
};

Book Empty() { return {}; }

// A template that shows text in column 1 of the first table row and the row
// below: every program refuses it.
Book WithATable() {
  Book book;
  book.spec.cells = {{0, "A5", "旧表"}, {0, "A6", "old"}};
  return book;
}

std::vector<FrameCase> Cases() {
  return {
      {"NoJobFile",
       [](FrameTest&, const Program&) { return std::string("打开 excel 的临时文件错误!"); }, Ending::BeforeServer},
      {"ShortHeader",
       [](FrameTest& t, const Program& p) {
         Bytes job = OneRecordJob(p);
         job.resize(100);
         t.Prepare(p, Empty(), job);
         return std::string("读头信息错误!");
       },
       Ending::BeforeServer},
      {"MissingTemplate",
       [](FrameTest& t, const Program& p) {
         t.Prepare(p, Empty(), OneRecordJob(p, "D:\\tpl\\missing.xlsx"));
         return std::string("模板文件“D:\\tpl\\missing.xlsx”, 不存在!");
       },
       Ending::BeforeServer},
      {"ServerNotRegistered",
       [](FrameTest& t, const Program& p) {
         t.Prepare(p, Empty(), OneRecordJob(p));
         return std::string("无法启动Excel服务器!");
       },
       Ending::BeforeServer},
      {"TemplateNotEmpty",
       [](FrameTest& t, const Program& p) {
         t.Prepare(p, WithATable(), OneRecordJob(p));
         return "模板文件“" + std::string(kTemplateHostPath) + "”, 不是一个空的表格, 请清除表格内的内容!";
       },
       Ending::Refused},
      {"OpenRejectedByTheServer",
       [](FrameTest& t, const Program& p) {
         Book book;
         book.standinLines = {"reject\tWorkbooks.Open\t1\t文件已损坏"};
         t.Prepare(p, book, OneRecordJob(p));
         // The server's description and source reach the message.
         return std::string("Workbooks.Open: 文件已损坏 (qy stand-in)");
       },
       Ending::Refused},
      {"Success",
       [](FrameTest& t, const Program& p) {
         t.Prepare(p, Empty(), OneRecordJob(p, kChineseTemplateHost));
         // The template under its Chinese name, for both runs.
         for (const fs::path& drive : {t.WindowsDrive(), t.LinuxDrive()})
           fs::rename(drive / "tpl" / "t.xlsx", drive / "tpl" / "模板.xlsx");
         return std::string();
       },
       Ending::Filled},
  };
}

TEST_P(FrameTest, EndsWithItsMessageAndEveryReferenceReturned) {
  const FrameCase& c = std::get<1>(GetParam());
  const std::string message = c.prepare(*this, program());
  std::optional<ServerUnregistered> unregistered;
  std::map<std::string, std::string> env;
  if (c.name == "ServerNotRegistered") {
    unregistered.emplace();
    // Chosen by name: `auto` would fill with the embedded engine instead.
    env["QY_ENGINE"] = "application";
  }

  RunResult r = RunWindows(program(), env);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, message.empty() ? "" : MessageLine(program().name, message));

  if (c.ending == Ending::BeforeServer) {
    EXPECT_FALSE(HasReport()) << "the server was started";
    return;
  }
  ASSERT_TRUE(HasReport());
  StandinReport report = Report();
  ExpectCleanSession(report);
  EXPECT_EQ(report.state["visible"], "1");

  if (c.ending == Ending::Refused) {
    const bool opened = c.name != "OpenRejectedByTheServer";
    // A workbook that was opened is closed under its own name, unchanged.
    EXPECT_EQ(report.state["workbook_closed"], opened ? "1" : "0");
    EXPECT_EQ(report.state["closed_as"], opened ? kTemplateHostPath : "");
    EXPECT_EQ(report.state["workbooks_closed"], "1");
    EXPECT_EQ(report.state["quit"], "1");
    EXPECT_TRUE(report.CallsTo("Range.Item", "put").empty()) << "nothing may be written";
    EXPECT_TRUE(report.CallsTo("Range.BorderAround").empty());
    if (opened) {
      RunLinux(program());
      ExpectSameState(report, LinuxBook(program()));
    }
    return;
  }

  EXPECT_EQ(report.state["opened"], kChineseTemplateUtf8);
  EXPECT_EQ(report.state["workbook_closed"], "0");
  EXPECT_EQ(report.state["quit"], "0");
  EXPECT_EQ(report.state["saves"], program().name == "selpost" ? "1" : "0");
  RunResult twin = RunLinux(program());
  EXPECT_EQ(twin.err, "");
  ExpectSameState(report, LinuxBook(program(), "模板.xlsx"));
  const StandinCell* written = report.Find("Sheet1", "B5");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->text, "x");
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameTest,
                         ::testing::Combine(::testing::Values(Multitab(), Monotab(), Selpost()),
                                            ::testing::ValuesIn(Cases())),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace qy::test::wine
