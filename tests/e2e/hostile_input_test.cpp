// Hostile and faulty input through the built programs: each case is one small
// fixture from our own writers, run to the end. A refusal is one message that
// names what is wrong, with nothing written and the template untouched; a
// repair fills as usual. No case may crash, hang or leave files behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <functional>
#include <tuple>

#include "tests/e2e/paged_run.h"
#include "tests/support/hostile_files.h"
#include "testkit/selpost_job_writer.h"

namespace qy::test {
namespace {

std::vector<std::string> FolderListing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

struct TemplateCase {
  std::string name;
  std::function<void(const std::string& templatePath)> make;
  std::string message;  // a part of the one message; empty: the run fills as usual
};

void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

class HostileTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(HostileTemplate, RefusedWithOneMessageOrRepaired) {
  const TemplateCase& c = GetParam();
  PagedRun run(Multitab());
  c.make(run.TemplateFile().string());
  const bool regular = fs::is_regular_file(run.TemplateFile());
  const std::string before = regular ? ReadFileBytes(run.TemplateFile().string()) : "";
  PagedJob job;
  job.columnLayout = "ab";
  job.records = NumberedRecords(3);
  run.WriteJob(job);

  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  if (regular) {
    EXPECT_EQ(ReadFileBytes(run.TemplateFile().string()), before) << "the template is never written";
  }
  EXPECT_EQ(FolderListing(run.TemplateFile().parent_path()), std::vector<std::string>{"t.xlsx"});
  if (c.message.empty()) {
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(fs::exists(run.OutputPath()));
    ReadWorkbook book = run.Output();
    EXPECT_EQ(book.Value("Sheet1", "A5"), "r0");
    EXPECT_EQ(book.Value("Sheet1", "A7"), "r2");
    return;
  }
  EXPECT_EQ(CountLines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("t.xlsx"), std::string::npos) << "the message names the file: " << r.err;
  EXPECT_EQ(r.err.find("Workbooks: "), std::string::npos) << "the member is named once: " << r.err;
  EXPECT_FALSE(fs::exists(run.OutputPath())) << "nothing is written after a refused template";
  EXPECT_EQ(r.out, "");
}

// A padded sheet whose zip entry declares 3 GiB, as a zip bomb does: the
// size field of its local header and of its central directory entry.
void WriteGigabyteBombTemplate(const std::string& path) {
  WritePackage(path, ZipBombTemplate(1u << 20));
  std::string bytes = ReadFileBytes(path);
  const std::string name = "xl/worksheets/sheet1.xml";
  for (auto [signature, sizeAt, nameAt] :
       {std::tuple<std::string, std::size_t, std::size_t>{"PK\x03\x04", 22, 30}, {"PK\x01\x02", 24, 46}}) {
    for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4))
      if (bytes.compare(at + nameAt, name.size(), name) == 0) PutLe(bytes, at + sizeAt, 3u << 30, 4);
  }
  WriteFileBytes(path, bytes);
}

// A one-sheet template whose SpreadsheetML parts are in the namespace `uri`.
PackageParts TemplateInNamespace(const std::string& uri) {
  const std::string main = kMainNamespace;
  PackageParts parts = TemplateParts({});
  for (auto& [name, text] : parts) {
    if (name.rfind("xl/", 0) != 0) continue;
    for (std::size_t at = text.find(main); at != std::string::npos; at = text.find(main, at + uri.size()))
      text.replace(at, main.size(), uri);
  }
  return parts;
}

// Rows 3, 1 and an unnumbered one (row 2), which a reader repairs on open.
const char* const kRowsOutOfOrder =
    "<row r=\"3\"><c r=\"C3\"><v>3</v></c></row><row r=\"1\"><c><v>1</v></c>"
    "<c><v>2</v></c></row><row><c r=\"B2\"><v>4</v></c></row>";

const TemplateCase kTemplateCases[] = {
    {"InlineStringNested50kDeep",
     [](const std::string& p) { WritePackage(p, TemplateWithSheet(NestedRunsRow(50000))); }, ""},
    {"SharedStringNested50kDeep", [](const std::string& p) { WritePackage(p, TemplateWithNestedSharedString(50000)); },
     ""},
    // 20 MiB stored in 20 KiB: a sheet part that compresses well is no bomb.
    {"HighlyCompressedSheet", [](const std::string& p) { WritePackage(p, ZipBombTemplate(20u << 20)); }, ""},
    {"ZipBomb", [](const std::string& p) { WriteGigabyteBombTemplate(p); },
     "part 'xl/worksheets/sheet1.xml' inflates to 3221225472 bytes, more than the limit of"},
    {"PreReleaseNamespace",
     [](const std::string& p) {
       WritePackage(p, TemplateInNamespace("http://schemas.microsoft.com/office/excel/2006/2"));
     },
     "is in the XML namespace 'http://schemas.microsoft.com/office/excel/2006/2'"},
    {"DuplicateEntries", [](const std::string& p) { WriteDuplicateEntryTemplate(p); },
     "holds part 'xl/worksheets/sheet1.xml' twice"},
    {"BadCrc", [](const std::string& p) { WriteBadCrcTemplate(p); },
     "part 'xl/styles.xml' is damaged: its CRC check fails"},
    {"UnsupportedCompression", [](const std::string& p) { WriteUnsupportedMethodTemplate(p, 14); },
     "part 'xl/styles.xml' is compressed with method 14"},
    {"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "named pipe (FIFO)"},
    {"Folder", [](const std::string& p) { fs::create_directory(p); }, "folder"},
    {"RowBeyondTheSheet",
     [](const std::string& p) { WritePackage(p, TemplateWithSheet("<row r=\"2000000\"><c><v>1</v></c></row>")); },
     "row numbered '2000000', outside the sheet"},
    {"ColumnBeyondTheSheet",
     [](const std::string& p) { WritePackage(p, TemplateWithSheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")); },
     "cell 'XFE1' in row 1 that is not inside the sheet"},
    {"RowTwice",
     [](const std::string& p) {
       WritePackage(p, TemplateWithSheet("<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"1\"/>"
                                         "<row r=\"2\"><c r=\"B2\"><v>2</v></c></row>"));
     },
     "has row 2 twice"},
    {"CellTwice",
     [](const std::string& p) {
       WritePackage(p, TemplateWithSheet("<row r=\"3\"><c r=\"B3\"><v>1</v></c><c r=\"C3\"><v>2</v></c>"
                                         "<c r=\"B3\"><v>3</v></c></row>"));
     },
     "has cell B3 twice"},
    {"RowsOutOfOrderAndUnnumbered", [](const std::string& p) { WritePackage(p, TemplateWithSheet(kRowsOutOfOrder)); },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileTemplate, ::testing::ValuesIn(kTemplateCases),
                         [](const auto& info) { return info.param.name; });

// The template's own cells are kept where a repaired sheet put them.
TEST(HostileTemplateRepair, RowsOutOfOrderKeepTheirCells) {
  PagedRun run(Multitab());
  WritePackage(run.TemplateFile().string(), TemplateWithSheet(kRowsOutOfOrder));
  PagedJob job;
  job.columnLayout = "a";
  job.records = NumberedRecords(1);
  run.WriteJob(job);
  RunResult r = run.Run();
  ASSERT_EQ(r.err, "");
  ReadWorkbook book = run.Output();
  EXPECT_EQ(book.Value("Sheet1", "A1"), "1");
  EXPECT_EQ(book.Value("Sheet1", "B1"), "2");
  EXPECT_EQ(book.Value("Sheet1", "B2"), "4");
  EXPECT_EQ(book.Value("Sheet1", "C3"), "3");
  EXPECT_EQ(book.Value("Sheet1", "A5"), "r0");
}

// Rows near the 32-bit limit: the counters may not wrap around; cells past
// the sheet are neither written nor bordered and the run ends normally.
TEST(HostileJob, FirstRowNearTheIntegerLimit) {
  for (const PagedProgram& program : {Multitab(), Monotab()}) {
    PagedRun run(program);
    TemplateSpec spec;
    spec.sheetNames = {"S1", "S2"};
    run.MakeTemplate(spec);
    // Three records fill the first page up to its last row, 2^31 - 1; its
    // subtotal row is the next one; the fourth record starts the second page.
    PagedJob job;
    job.columnLayout = "ae";
    job.firstRow = 2147483645;
    job.lastRow = 2147483647;
    job.pageBreaks = true;
    job.countSubtotals = true;
    job.records = NumberedRecords(4);
    run.WriteJob(job);
    RunResult r = run.Run();
    EXPECT_EQ(r.exitCode, 0) << program.name;
    EXPECT_EQ(r.err, "") << program.name;
    EXPECT_TRUE(fs::exists(run.OutputPath())) << program.name;
  }
  PagedRun run(Selpost());
  run.MakeTemplate({});
  SelpostHeaderFields h;
  h.templatePath = PagedRun::TemplateHostPath();
  h.columnLayout = "bl";
  h.firstRow = 2147483646;
  std::vector<SelpostRecordFields> records(4);
  for (std::size_t i = 0; i < records.size(); ++i) records[i].groupKey = std::string(1, static_cast<char>('P' + i));
  for (auto& record : records) record.numL = 1;
  run.WriteJobBytes(SelpostJobBytes(h, records));
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

TEST(HostileJob, JobPathThatIsAFifoIsRefusedAtOnce) {
  PagedRun run(Multitab());
  run.MakeTemplate({});
  ASSERT_EQ(::mkfifo(run.JobPath().c_str(), 0644), 0);
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, MessageLine("multitab", "打开 excel 的临时文件错误!"));
}

// Control bytes of a corrupt template path reach the terminal escaped.
TEST(HostileJob, UnprintableBytesInMessagesAreEscaped) {
  PagedRun run(Multitab());
  PagedJob job;
  job.templatePath = "D:\\tpl\\a\x1b[2Jb\x07.xlsx";
  job.columnLayout = "a";
  job.records = NumberedRecords(1);
  run.WriteJob(job);
  RunResult r = run.Run();
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a\\x1B[2Jb\\x07.xlsx"), std::string::npos) << r.err;
}

class HostileSelpost : public ::testing::Test {
 protected:
  PagedRun run{Selpost()};

  void WriteJob(bool picture) {
    SelpostHeaderFields h;
    h.templatePath = PagedRun::TemplateHostPath();
    h.columnLayout = "bl";
    h.firstRow = 5;
    h.pictureEnabled = picture ? 1 : 0;
    h.pictureCell1 = "D2";
    h.pictureCell2 = "F8";
    SelpostRecordFields record;
    record.groupKey = "P";
    record.numL = 2;
    run.WriteJobBytes(SelpostJobBytes(h, {record}));
  }
};

// The application does not save over a read-only file: the save is refused
// with a message and the table reaches the user through the fallback copy.
TEST_F(HostileSelpost, ReadOnlyTemplateIsNotReplaced) {
  run.MakeTemplate({});
  fs::permissions(run.TemplateFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = ReadFileBytes(run.TemplateFile().string());
  WriteJob(false);
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(CountLines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(run.TemplateFile().string()), before);
  struct stat info;
  ASSERT_EQ(::stat(run.TemplateFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  ASSERT_TRUE(fs::exists(run.OutputPath())) << r.out;
  EXPECT_EQ(run.Output().Value("Sheet1", "B5"), "2");
  EXPECT_EQ(FolderListing(run.TemplateFile().parent_path()), std::vector<std::string>{"t.xlsx"});
}

// A save killed before its file is put in place leaves the template whole
// and one temporary file; the next save removes that file.
TEST_F(HostileSelpost, KilledSaveLeavesTheTemplateWholeAndItsFileIsSweptLater) {
  run.MakeTemplate({});
  const fs::path folder = run.TemplateFile().parent_path();
  const std::string before = ReadFileBytes(run.TemplateFile().string());
  WriteJob(false);
  RunResult killed = run.Run({{"LD_PRELOAD", QY_KILLED_SAVE_SHIM}});
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
  EXPECT_EQ(ReadFileBytes(run.TemplateFile().string()), before);
  std::vector<std::string> left = FolderListing(folder);
  ASSERT_EQ(left.size(), 2u) << "the template and one temporary file";
  EXPECT_EQ(left[0].rfind(".t.xlsx.saving-", 0), 0u) << left[0];

  RunResult r = run.Run();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FolderListing(folder), std::vector<std::string>{"t.xlsx"});
  EXPECT_EQ(run.Read(run.TemplateFile()).Value("Sheet1", "B5"), "2");
}

// Temporary files of other targets in the folder are ours as well; files of
// other names are left alone.
TEST_F(HostileSelpost, StaleTemporaryFilesOfAKilledSaveAreSwept) {
  run.MakeTemplate({});
  const fs::path folder = run.TemplateFile().parent_path();
  WriteFileBytes((folder / ".t.xlsx.saving-Ab12Cd").string(), "PK\x03\x04 half a workbook");
  WriteFileBytes((folder / ".other.xlsx.saving-Ab12Cd").string(), "PK");
  WriteFileBytes((folder / "notes.saving-Ab12Cd").string(), "not ours");
  WriteJob(false);
  RunResult r = run.Run();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FolderListing(folder), (std::vector<std::string>{"notes.saving-Ab12Cd", "t.xlsx"}));
  EXPECT_EQ(run.Read(run.TemplateFile()).Value("Sheet1", "B5"), "2");
}

struct PictureCase {
  std::string name;
  std::string bytes;
  std::string message;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class HostilePicture : public ::testing::TestWithParam<PictureCase> {};

// A picture that cannot be read soundly is refused with a message; the
// table is saved all the same.
TEST_P(HostilePicture, RefusedAndTheTableIsSaved) {
  const PictureCase& c = GetParam();
  PagedRun run(Selpost());
  run.MakeTemplate({});
  SelpostHeaderFields h;
  h.templatePath = PagedRun::TemplateHostPath();
  h.columnLayout = "bl";
  h.firstRow = 5;
  h.pictureEnabled = 1;
  h.pictureCell1 = "D2";
  h.pictureCell2 = "F8";
  SelpostRecordFields record;
  record.groupKey = "P";
  record.numL = 2;
  run.WriteJobBytes(SelpostJobBytes(h, {record}));
  WriteFileBytes((run.TempDir() / "post_excel_sheet_pictrue.bmp").string(), c.bytes);
  RunResult r = run.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(CountLines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(run.Read(run.TemplateFile()).Value("Sheet1", "B5"), "2");
}

const PictureCase kPictureCases[] = {
    {"BmpWithHugeCompressionValue", BmpBytes(16, 3670032, 24, 0x80000000u, 390), "compression"},
    {"BmpRleClaimingMillionsOfRows", BmpBytes(16, 3670032, 8, 1, 390), "BMP"},
    {"JpegWithOverfullHuffmanTable", JpegWithOverfullHuffmanTable(), "JPEG"},
    {"TruncatedPng", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x02", 24), "PNG"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostilePicture, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qy::test
