// selpost under Wine: group totals, the picture fitted into its cell range, the
// save, and the failure paths, each ending with the Linux build's workbook.
#include <algorithm>
#include <functional>

#include "tests/wine/jobs.h"

namespace qy::test::wine {
namespace {

const char* kPicturePath = "D:\\qy_conf\\temp\\post_excel_sheet_pictrue.bmp";
const char* kNoPicture = "没有产生图片文件, 将不可以帖图!";

SelpostHeaderFields Header(const std::string& layout) {
  SelpostHeaderFields h;
  h.templatePath = kTemplateHostPath;
  h.columnLayout = layout;
  h.firstRow = 5;
  h.borderWeight = 2;
  h.cells[0] = {"\xB9\xA4\xB3\xCC", 1, 1, 1};  // 工程
  h.cells[3] = {"2024", 1, 2, 3};
  return h;
}

// The spreadsheet's geometry around B3:C3: left 48, top 25.5, width 100.75,
// height 13.5 points.
Book PictureGeometry() {
  Book book;
  book.standinLines = {"colwidth\t0\t2\t50",     "colwidth\t0\t3\t50.75", "rowheight\t0\t1\t12.75",
                       "rowheight\t0\t2\t12.75", "rowheight\t0\t3\t13.5"};
  return book;
}

SelpostHeaderFields PictureHeader() {
  SelpostHeaderFields h = Header("bcl");
  h.pictureEnabled = 1;
  h.pictureCell1 = "B3";
  h.pictureCell2 = "$C$3";
  return h;
}

class SelpostTest : public WineTest {
 protected:
  // Runs both builds on the job; returns the stand-in's report.
  StandinReport RunBoth(const Book& book, const Bytes& job, const std::string& picture, RunResult& windows,
                        RunResult& twin) {
    Prepare(Selpost(), book, job, picture);
    windows = RunWindows(Selpost());
    twin = RunLinux(Selpost());
    EXPECT_EQ(windows.exitCode, 0);
    EXPECT_TRUE(HasReport());
    StandinReport report = Report();
    ExpectCleanSession(report);
    ExpectSameState(report, LinuxBook(Selpost()));
    return report;
  }
};

TEST_F(SelpostTest, GroupsAreClosedByTotalRowsAndTheWorkbookSaved) {
  RunResult windows, twin;
  StandinReport report = RunBoth({},
                                 SelpostJobBytes(Header("abcl"), {SelpostRecord("P", 2), SelpostRecord("P", 3),
                                                                  SelpostRecord("Q", 4), SelpostRecord("Q", -10000.0)}),
                                 "", windows, twin);
  EXPECT_EQ(windows.err, "");
  EXPECT_EQ(report.state["saves"], "1");
  EXPECT_TRUE(report.pictures.empty());
  const StandinCell* total = report.Find("Sheet1", "D7");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->text, "5");
}

// A total column past Z: label and value addressed with two letters.
TEST_F(SelpostTest, TotalColumnPastZ) {
  RunResult windows, twin;
  StandinReport report = RunBoth(
      {}, SelpostJobBytes(Header("abcdfghimnopqrstuvwxyz12345l"), {SelpostRecord("P", 2.5), SelpostRecord("Q", 1)}), "",
      windows, twin);
  EXPECT_EQ(windows.err, "");
  ASSERT_NE(report.Find("Sheet1", "AA6"), nullptr);
  EXPECT_EQ(report.Find("Sheet1", "AA6")->text, "总计:");
  EXPECT_EQ(report.Find("Sheet1", "AB6")->edges, "2/2/2/2");
}

// The picture is fitted a few points inside B3:C3 and handed over as floats;
// the save follows it.
TEST_F(SelpostTest, PictureIsPlacedInsideItsRangeBeforeTheSave) {
  RunResult windows, twin;
  StandinReport report = RunBoth(PictureGeometry(), SelpostJobBytes(PictureHeader(), {SelpostRecord("P", 1)}),
                                 "bmp24_bottomup_64x32.bmp", windows, twin);
  EXPECT_EQ(windows.err, "");
  ASSERT_EQ(report.pictures.size(), 1u);
  const StandinPicture& p = report.pictures[0];
  EXPECT_EQ(p.file, kPicturePath);
  EXPECT_EQ(p.linkToFile, 0);
  EXPECT_EQ(p.saveWithDocument, 1);
  EXPECT_EQ(p.left, 50);
  EXPECT_EQ(p.top, 28);
  EXPECT_EQ(p.width, 96);
  EXPECT_EQ(p.height, 9);
  const std::vector<Call> add = report.CallsTo("Shapes.AddPicture");
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(add[0].args[3], "VT_R4:50");
  EXPECT_EQ(add[0].args[6], "VT_R4:9");
  auto position = [&](const std::string& member) {
    auto it = std::find_if(report.calls.begin(), report.calls.end(), [&](const Call& c) { return c.member == member; });
    return it - report.calls.begin();
  };
  EXPECT_LT(position("Range.Height"), position("Shapes.AddPicture"));
  EXPECT_LT(position("Shapes.AddPicture"), position("_Workbook.Save"));
}

struct PictureFailure {
  std::string name;
  std::string file;     // the picture given, "" for none
  std::string message;  // the Windows build's message
};

void PrintTo(const PictureFailure& f, std::ostream* out) { *out << f.name; }

class SelpostPictureFailureTest : public SelpostTest, public ::testing::WithParamInterface<PictureFailure> {};

// Without a usable picture the table is still saved.
TEST_P(SelpostPictureFailureTest, TableIsSavedAnyway) {
  RunResult windows, twin;
  StandinReport report = RunBoth(PictureGeometry(), SelpostJobBytes(PictureHeader(), {SelpostRecord("P", 1)}),
                                 GetParam().file, windows, twin);
  EXPECT_EQ(windows.err, MessageLine("selpost", GetParam().message));
  EXPECT_EQ(std::count(twin.err.begin(), twin.err.end(), '\n'), 1) << twin.err;
  EXPECT_TRUE(report.pictures.empty());
  EXPECT_EQ(report.state["saves"], "1");
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SelpostPictureFailureTest,
    ::testing::Values(PictureFailure{"Missing", "", kNoPicture},
                      PictureFailure{"NotAPicture", "not_a_picture.bmp",
                                     std::string("Shapes.AddPicture: the file '") + kPicturePath +
                                         "' holds no picture that can be inserted (qy stand-in)"}),
    [](const auto& info) { return info.param.name; });

// A record cut short: the rows before it stay, nothing is saved.
TEST_F(SelpostTest, ShortRecordLeavesTheRowsUnsaved) {
  Bytes job = SelpostJobBytes(Header("abcl"), {SelpostRecord("P", 2), SelpostRecord("P", 3)});
  job.resize(job.size() - 10);
  RunResult windows, twin;
  StandinReport report = RunBoth({}, job, "", windows, twin);
  EXPECT_EQ(windows.err, MessageLine("selpost", "读表体信息错误!"));
  EXPECT_EQ(twin.err, windows.err);
  EXPECT_EQ(report.state["saves"], "0");
  ASSERT_NE(report.Find("Sheet1", "C5"), nullptr);
  EXPECT_EQ(report.Find("Sheet1", "C5")->text, "CP");
}

}  // namespace
}  // namespace qy::test::wine
