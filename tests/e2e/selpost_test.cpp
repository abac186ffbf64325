// selpost through the built program: header cells, record rows, group totals,
// the picture and the save over the template, and its failure paths.
#include <gtest/gtest.h>

#include "tests/e2e/paged_run.h"
#include "tests/support/package_entries.h"
#include "testkit/selpost_job_writer.h"

namespace qy::test {
namespace {

const char* kTot = "总计:";

SelpostRecordFields Record(const std::string& key, double numL) {
  SelpostRecordFields r;
  r.groupKey = key;
  r.numL = numL;
  return r;
}

class SelpostTest : public ::testing::Test {
 protected:
  PagedRun run{Selpost()};

  SelpostHeaderFields Header(const std::string& layout) const {
    SelpostHeaderFields h;
    h.templatePath = PagedRun::TemplateHostPath();
    h.columnLayout = layout;
    h.firstRow = 5;
    h.borderWeight = 2;
    return h;
  }
  void WriteJob(const SelpostHeaderFields& h, const std::vector<SelpostRecordFields>& records) {
    run.WriteJobBytes(SelpostJobBytes(h, records));
  }
  fs::path PicturePath() const { return run.TempDir() / "post_excel_sheet_pictrue.bmp"; }
  void PutPicture(const std::string& name) {
    fs::copy_file(SharedTemplate(name), PicturePath(),
                  fs::copy_options::overwrite_existing);
  }
  // The saved template, read back.
  ReadWorkbook Saved() const { return run.Read(run.TemplateFile()); }
  bool SavedHasPicture() const {
    auto entries = PackageEntries(run.TemplateFile().string());
    return HasEntryStartingWith(entries, "xl/media/") && HasEntryStartingWith(entries, "xl/drawings/drawing");
  }
  std::string Message(const std::string& text) const { return MessageLine("selpost", text); }
  // A run started with --job on the job at its fixed path, and `args`.
  RunResult RunScripted(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--job", run.JobPath().string()});
    return RunProgram(QY_SELPOST_BIN, args, {{"QY_DRIVES", run.Drives().string()}}, run.Drives().parent_path());
  }
};

TEST_F(SelpostTest, GroupsAreClosedByTotalRows) {
  run.MakeTemplate({});
  WriteJob(Header("bl"), {Record("P", 2), Record("P", 3), Record("Q", 4)});
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, run.TemplateFile().string() + "\n") << "saved over the template: nothing else is written";
  EXPECT_FALSE(fs::exists(run.OutputPath()));
  ReadWorkbook book = Saved();
  const std::string s = "Sheet1";
  const std::pair<const char*, const char*> cells[] = {
      {"A5", "P"}, {"B5", "2"}, {"A6", ""}, {"B6", "3"}, {"A7", kTot}, {"B7", "5"},
      {"A8", "Q"}, {"B8", "4"}, {"A9", kTot}, {"B9", "4"},
  };
  for (auto [ref, value] : cells) {
    EXPECT_EQ(book.Value(s, ref), value) << ref;
    EXPECT_EQ(book.Border(s, ref), kThinBox) << ref;
  }
  EXPECT_EQ(book.Find(s, "A10"), nullptr);
}

struct TotalsCase {
  std::string name;
  std::string layout;
  std::vector<SelpostRecordFields> records;
  std::vector<std::pair<std::string, std::string>> cells;  // ref → value (bordered)
  std::vector<std::string> absent;
};

void PrintTo(const TotalsCase& c, std::ostream* os) { *os << c.name; }

class SelpostTotals : public SelpostTest, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(SelpostTotals, TotalRowsWhereTheLayoutPutsThem) {
  const TotalsCase& c = GetParam();
  run.MakeTemplate({});
  WriteJob(Header(c.layout), c.records);
  RunResult r = run.Run();
  ASSERT_EQ(r.err, "");
  ReadWorkbook book = Saved();
  for (const auto& [ref, value] : c.cells) {
    EXPECT_EQ(book.Value("Sheet1", ref), value) << ref;
    EXPECT_EQ(book.Border("Sheet1", ref), kThinBox) << ref;
  }
  for (const auto& ref : c.absent) EXPECT_EQ(book.Find("Sheet1", ref), nullptr) << ref;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelpostTotals,
    ::testing::Values(
        // A group whose total ends at 0.0 gets no total row.
        TotalsCase{"GroupTotallingZero", "bl", {Record("P", -10000.0)}, {{"A5", "P"}, {"B5", "-"}}, {"A6", "B6"}},
        TotalsCase{"NoTotalColumnNoTotals", "bc", {Record("P", 2), Record("Q", 3)},
                   {{"A5", "P"}, {"A6", "Q"}}, {"A7", "B7"}},
        // Without b the previous key stays empty: every keyed record starts a group.
        TotalsCase{"NoGroupKeyColumn", "l", {Record("K", 2), Record("K", 3)},
                   {{"A5", "2"}, {"A6", "2"}, {"A7", "3"}, {"A8", "3"}}, {"A9"}},
        TotalsCase{"TotalColumnPastZ", std::string(27, 'c') + "l", {Record("P", 2)},
                   {{"AB5", "2"}, {"AA6", kTot}, {"AB6", "2"}}, {"AC6"}},
        // A byte that is no column code does not move the total column.
        TotalsCase{"NonCodeBeforeTotalColumn", "b0l", {Record("P", 2)},
                   {{"A5", "P"}, {"B5", "2"}, {"A6", kTot}, {"B6", "2"}}, {"C5", "C6"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(SelpostTest, NoRecordsStillWritesHeaderCellsPicturesAndSaves) {
  run.MakeTemplate({});
  SelpostHeaderFields h = Header("bl");
  h.cells[0] = {"title", 1, 2, 1};
  h.cells[2] = {"third", 1, 3, 2};  // its place lies at offset 160
  h.cells[3] = {"off", 0, 3, 3};
  h.pictureEnabled = 1;
  h.pictureCell1 = "B10";
  h.pictureCell2 = "D14";
  PutPicture("bmp24_bottomup_64x32.bmp");
  WriteJob(h, {});
  RunResult r = run.Run();
  EXPECT_EQ(r.err, "");
  ReadWorkbook book = Saved();
  EXPECT_EQ(book.Value("Sheet1", "A2"), "title");
  EXPECT_EQ(book.Border("Sheet1", "A2"), kNoBorder);
  EXPECT_EQ(book.Value("Sheet1", "B3"), "third");
  EXPECT_EQ(book.Find("Sheet1", "C3"), nullptr);
  EXPECT_TRUE(SavedHasPicture());
}

struct PictureCase {
  std::string name;
  bool enabled;
  std::string file;  // "" for no picture file
  std::string messagePart;
  bool pictureExpected;
  int scriptedExitCode;  // with --job: 3 when the table was saved with a warning
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class SelpostPicture : public SelpostTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(SelpostPicture, TheTableIsSavedWhateverHappensToThePicture) {
  const PictureCase& c = GetParam();
  run.MakeTemplate({});
  SelpostHeaderFields h = Header("bl");
  h.pictureEnabled = c.enabled;
  h.pictureCell1 = "$D$2";
  h.pictureCell2 = "F8";
  if (!c.file.empty()) PutPicture(c.file);
  WriteJob(h, {Record("P", 2)});
  // The host's run ends with 0 whatever happened; a script learns the outcome.
  for (const bool scripted : {false, true}) {
    run.MakeTemplate({});
    RunResult r = scripted ? RunScripted() : run.Run();
    EXPECT_EQ(r.exitCode, scripted ? c.scriptedExitCode : 0) << "scripted: " << scripted;
    EXPECT_EQ(r.out, run.TemplateFile().string() + "\n");
    if (c.messagePart.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Saved().Value("Sheet1", "B6"), "2") << "the table was saved";
    EXPECT_EQ(SavedHasPicture(), c.pictureExpected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelpostPicture,
    ::testing::Values(PictureCase{"Disabled", false, "", "", false, 0},
                      PictureCase{"DisabledWithFilePresent", false, "bmp24_bottomup_64x32.bmp", "", false, 0},
                      PictureCase{"Present", true, "bmp8_palette256_63x32.bmp", "", true, 0},
                      PictureCase{"Missing", true, "", "selpost: 没有产生图片文件, 将不可以帖图!", false, 3},
                      PictureCase{"Unreadable", true, "not_a_picture.bmp", "selpost: Shapes.AddPicture", false, 3}),
    [](const auto& info) { return info.param.name; });

// --picture names the picture instead of the host's fixed path.
TEST_F(SelpostTest, PictureOptionNamesThePicture) {
  SelpostHeaderFields h = Header("bl");
  h.pictureEnabled = 1;
  h.pictureCell1 = "D2";
  h.pictureCell2 = "F8";
  WriteJob(h, {Record("P", 2)});
  const fs::path own = run.Drives().parent_path() / "my picture.bmp";
  fs::copy_file(SharedTemplate("bmp24_topdown_50x30.bmp"), own);
  PutPicture("not_a_picture.bmp");  // the fixed path holds one the application refuses

  run.MakeTemplate({});
  RunResult r = RunScripted({"--picture", own.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(SavedHasPicture());

  // A named picture that is not there: saved without it, with a warning.
  run.MakeTemplate({});
  r = RunScripted({"--picture", (own.parent_path() / "none.bmp").string()});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, Message("没有产生图片文件, 将不可以帖图!"));
  EXPECT_EQ(Saved().Value("Sheet1", "B5"), "2");
  EXPECT_FALSE(SavedHasPicture());
}

// A failure after a warning: the exit code tells the failure.
TEST_F(SelpostTest, FailureOutweighsAWarning) {
  run.MakeTemplate({});
  const std::string before = ReadText(run.TemplateFile());
  SelpostHeaderFields h = Header("bl");
  h.pictureEnabled = 1;
  h.pictureCell1 = "D2";
  h.pictureCell2 = "F8";
  WriteJob(h, {Record("P", 2)});
  const fs::path out = run.Drives().parent_path() / "no such folder" / "o.xlsx";
  RunResult r = RunScripted({"--output", out.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind(Message("没有产生图片文件, 将不可以帖图!"), 0), 0u) << r.err;
  EXPECT_NE(r.err.find(out.string()), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadText(run.TemplateFile()), before);
}

TEST_F(SelpostTest, TextInColumnOneOfFirstRowAloneRefusesTheTemplate) {
  run.CopyTemplate(SharedTemplate("openpyxl_notempty_a5.xlsx"));
  const std::string before = ReadText(run.TemplateFile());
  WriteJob(Header("bl"), {Record("P", 2)});
  RunResult r = run.Run();
  EXPECT_EQ(r.err, Message("模板文件“D:\\tpl\\t.xlsx”, 不是一个空的表格, 请清除表格内的内容!"));
  EXPECT_EQ(ReadText(run.TemplateFile()), before);
  EXPECT_FALSE(fs::exists(run.OutputPath()));
}

TEST_F(SelpostTest, RecordShortLeavesTheTemplateAndHandsOverTheRowsBefore) {
  run.MakeTemplate({});
  const std::string before = ReadText(run.TemplateFile());
  SelpostHeaderFields h = Header("bl");
  h.recordCount = 3;
  WriteJob(h, {Record("P", 2), Record("Q", 3)});
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, Message("读表体信息错误!"));
  EXPECT_EQ(ReadText(run.TemplateFile()), before);
  ASSERT_EQ(r.out, run.OutputPath().string() + "\n");
  ReadWorkbook book = run.Output();
  EXPECT_EQ(book.Value("Sheet1", "A5"), "P");
  EXPECT_EQ(book.Value("Sheet1", "A6"), kTot);
  EXPECT_EQ(book.Value("Sheet1", "A7"), "Q");
  EXPECT_EQ(book.Find("Sheet1", "A8"), nullptr) << "no total row after a failed read";
}

}  // namespace
}  // namespace qy::test
