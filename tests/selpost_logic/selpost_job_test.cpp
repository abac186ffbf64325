#include "selpost/selpost_job.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/selpost_job_writer.h"

namespace qy::selpost {
namespace {

using test::Bytes;
using test::SelpostHeaderFields;
using test::SelpostRecordFields;

// A text filling its field to the last byte, without a terminator: a reader
// that runs past the field picks up the next field's bytes.
std::string FullWidth(std::size_t width, char fill) { return std::string(width, fill); }

std::string RawText(const Bytes& block, std::size_t offset, std::size_t width) {
  return std::string(block.begin() + offset, block.begin() + offset + width);
}

// ---- JobRecord layout ----

struct RecordText {
  const char* name;
  std::size_t offset, width;
  std::string SelpostRecordFields::*field;
  std::string (JobRecord::*read)() const;
};
struct RecordDouble {
  const char* name;
  std::size_t offset;
  double SelpostRecordFields::*field;
  double (JobRecord::*read)() const;
};
struct RecordInt {
  const char* name;
  std::size_t offset;
  std::int32_t SelpostRecordFields::*field;
  std::int32_t (JobRecord::*read)() const;
};

using R = SelpostRecordFields;
using J = JobRecord;
const RecordText kRecordTexts[] = {
    {"groupKey", 4, 346, &R::groupKey, &J::groupKey}, {"text5", 350, 500, &R::text5, &J::text5},
    {"textC", 850, 31, &R::textC, &J::textC},         {"textG", 881, 259, &R::textG, &J::textG},
    {"textW", 1280, 256, &R::textW, &J::textW},       {"text6", 1536, 256, &R::text6, &J::text6},
    {"text78", 1792, 516, &R::text78, &J::text78},    {"text2", 2308, 81, &R::text2, &J::text2},
    {"text3", 2389, 1000, &R::text3, &J::text3},      {"text4", 3389, 267, &R::text4, &J::text4},
};
const RecordDouble kRecordDoubles[] = {
    {"valueD", 1144, &R::valueD, &J::valueD}, {"valueR", 1152, &R::valueR, &J::valueR},
    {"numF", 1160, &R::numF, &J::numF},       {"numT", 1168, &R::numT, &J::numT},
    {"numN", 1176, &R::numN, &J::numN},       {"numM", 1184, &R::numM, &J::numM},
    {"numP", 1192, &R::numP, &J::numP},       {"numO", 1200, &R::numO, &J::numO},
    {"numH", 1208, &R::numH, &J::numH},       {"numI", 1216, &R::numI, &J::numI},
    {"numK", 1224, &R::numK, &J::numK},       {"numL", 1232, &R::numL, &J::numL},
    {"numU", 1248, &R::numU, &J::numU},       {"numV", 1256, &R::numV, &J::numV},
    {"numY", 1264, &R::numY, &J::numY},       {"subX", 1272, &R::subX, &J::subX},
};
const RecordInt kRecordInts[] = {
    {"intD", 1140, &R::intD, &J::intD},
    {"intZ", 1240, &R::intZ, &J::intZ},
};
constexpr std::size_t kFlag1Offset = 1244;

TEST(JobRecordLayout, EveryFieldIsReadAtItsOffset) {
  // Distinct values everywhere; texts fill their whole field; flag1 stays 0
  // between non-zero neighbours.
  SelpostRecordFields fields;
  char fill = 'A';
  for (const RecordText& t : kRecordTexts) fields.*t.field = FullWidth(t.width, fill++);
  double value = 1.25;
  for (const RecordDouble& d : kRecordDoubles) fields.*d.field = (value += 1.0);
  std::int32_t number = -7;
  for (const RecordInt& i : kRecordInts) fields.*i.field = (number *= 3);
  fields.flag1 = 0;

  const Bytes block = test::SelpostRecordBytes(fields);
  ASSERT_EQ(block.size(), kRecordSize);
  JobRecord record;
  ASSERT_TRUE(record.Assign(block));

  for (const RecordText& t : kRecordTexts) {
    EXPECT_EQ(RawText(block, t.offset, t.width), fields.*t.field) << t.name << " written elsewhere";
    EXPECT_EQ((record.*t.read)(), fields.*t.field) << t.name;
  }
  for (const RecordDouble& d : kRecordDoubles) {
    EXPECT_EQ(DoubleField(block, d.offset), fields.*d.field) << d.name << " written elsewhere";
    EXPECT_EQ((record.*d.read)(), fields.*d.field) << d.name;
  }
  for (const RecordInt& i : kRecordInts) {
    EXPECT_EQ(Int32Field(block, i.offset), fields.*i.field) << i.name << " written elsewhere";
    EXPECT_EQ((record.*i.read)(), fields.*i.field) << i.name;
  }
  EXPECT_FALSE(record.flag1());

  Bytes flagged = block;
  test::PutInt32(flagged, kFlag1Offset, -3);
  ASSERT_TRUE(record.Assign(flagged));
  EXPECT_TRUE(record.flag1());
}

TEST(JobRecordLayout, TextEndsAtItsTerminator) {
  Bytes block(kRecordSize, 0);
  test::PutText(block, 4, 346, std::string("P\0junk", 6), "groupKey");
  test::PutText(block, 850, 31, "", "textC");
  block[851] = 'x';  // behind an empty text's terminator
  JobRecord record;
  ASSERT_TRUE(record.Assign(block));
  EXPECT_EQ(record.groupKey(), "P");
  EXPECT_EQ(record.textC(), "");
}

// ---- JobHeader layout ----

struct CellPlace {
  std::size_t triple, text, width;
};
// Cells 3 and 4 keep their triples at 160 and 172, behind those of cells 5 to 15.
const CellPlace kCellPlaces[21] = {
    {4, 272, 256},    {16, 528, 80},    {160, 608, 256},  {172, 864, 80},   {28, 944, 133},
    {40, 1077, 256},  {52, 1333, 256},  {64, 1589, 133},  {76, 1722, 133},  {88, 1855, 80},
    {100, 1935, 256}, {112, 2191, 256}, {124, 2447, 133}, {136, 2580, 80},  {148, 2660, 80},
    {184, 2740, 80},  {196, 2820, 80},  {208, 2900, 80},  {220, 2980, 30},  {232, 3010, 30},
    {244, 3040, 30},
};

struct HeaderText {
  const char* name;
  std::size_t offset, width;
  std::string SelpostHeaderFields::*field;
  std::string (JobHeader::*read)() const;
};
struct HeaderDouble {
  const char* name;
  std::size_t offset;
  double SelpostHeaderFields::*field;
  double (JobHeader::*read)() const;
};
using H = SelpostHeaderFields;
const HeaderText kHeaderTexts[] = {
    {"templatePath", 3070, 256, &H::templatePath, &JobHeader::templatePath},
    {"columnLayout", 3326, 80, &H::columnLayout, &JobHeader::columnLayout},
    {"pictureCell1", 3406, 80, &H::pictureCell1, &JobHeader::pictureCell1},
    {"pictureCell2", 3486, 80, &H::pictureCell2, &JobHeader::pictureCell2},
};
const HeaderDouble kHeaderDoubles[] = {
    {"refValue", 3568, &H::refValue, &JobHeader::refValue},
    {"offsetE", 3576, &H::offsetE, &JobHeader::offsetE},
    {"offsetX", 3584, &H::offsetX, &JobHeader::offsetX},
    {"offsetY", 3592, &H::offsetY, &JobHeader::offsetY},
};

SelpostHeaderFields DistinctHeader() {
  SelpostHeaderFields fields;
  for (std::size_t i = 0; i < 21; ++i) {
    fields.cells[i].text = FullWidth(kCellPlaces[i].width, static_cast<char>('a' + i));
    fields.cells[i].enabled = i % 2 ? static_cast<std::int32_t>(i) : 0;
    fields.cells[i].row = static_cast<std::int32_t>(1000 + i);
    fields.cells[i].column = static_cast<std::int32_t>(2000 + i);
  }
  char fill = 'A';
  for (const HeaderText& t : kHeaderTexts) fields.*t.field = FullWidth(t.width, fill++);
  double value = 0.5;
  for (const HeaderDouble& d : kHeaderDoubles) fields.*d.field = (value *= -3.0);
  fields.pictureEnabled = 0;
  fields.borderWeight = -4138;
  fields.firstRow = 17;
  fields.recordCount = 123456;
  return fields;
}

TEST(JobHeaderLayout, EveryFieldIsReadAtItsOffset) {
  const SelpostHeaderFields fields = DistinctHeader();
  Bytes block = test::SelpostHeaderBytes(fields);
  ASSERT_EQ(block.size(), kHeaderSize);
  // The unread bytes hold junk, which no field may pick up.
  for (std::size_t offset : {268u, 269u, 270u, 271u, 3566u, 3567u}) block[offset] = 'Z';
  JobHeader header;
  ASSERT_TRUE(header.Assign(block));

  const auto cells = header.headerCells();
  for (std::size_t i = 0; i < 21; ++i) {
    const CellPlace& place = kCellPlaces[i];
    const test::SelpostHeaderCellFields& want = fields.cells[i];
    EXPECT_EQ(RawText(block, place.text, place.width), want.text) << "cell " << i + 1 << " written elsewhere";
    EXPECT_EQ(Int32Field(block, place.triple + 4), want.row) << "cell " << i + 1 << " written elsewhere";
    EXPECT_EQ(cells[i].text, want.text) << "cell " << i + 1;
    EXPECT_EQ(cells[i].enabled, want.enabled != 0) << "cell " << i + 1;
    EXPECT_EQ(cells[i].row, want.row) << "cell " << i + 1;
    EXPECT_EQ(cells[i].column, want.column) << "cell " << i + 1;
    EXPECT_EQ(header.headerCell(i).row, want.row) << "cell " << i + 1;
  }
  for (const HeaderText& t : kHeaderTexts) {
    EXPECT_EQ(RawText(block, t.offset, t.width), fields.*t.field) << t.name << " written elsewhere";
    EXPECT_EQ((header.*t.read)(), fields.*t.field) << t.name;
  }
  for (const HeaderDouble& d : kHeaderDoubles) {
    EXPECT_EQ(DoubleField(block, d.offset), fields.*d.field) << d.name << " written elsewhere";
    EXPECT_EQ((header.*d.read)(), fields.*d.field) << d.name;
  }
  EXPECT_FALSE(header.pictureEnabled());
  EXPECT_EQ(header.borderWeight(), -4138);
  EXPECT_EQ(header.firstRow(), 17);
  EXPECT_EQ(header.recordCount(), 123456);
  EXPECT_EQ(TemplatePathIn(block), fields.templatePath);  // the run frame's raw-block reads
  EXPECT_EQ(FirstRowIn(block), 17);

  test::PutInt32(block, 0, 1);
  ASSERT_TRUE(header.Assign(block));
  EXPECT_TRUE(header.pictureEnabled());
}

TEST(JobHeaderLayout, CellThreeAndFourTakeTheirTriplesFrom160And172) {
  SelpostHeaderFields fields;
  fields.cells[2] = {"third", 1, 3, 33};
  fields.cells[3] = {"fourth", 1, 4, 44};
  fields.cells[4] = {"fifth", 0, 5, 55};  // its triple sits at 28, where a straight count would put cell 3's
  JobHeader header;
  ASSERT_TRUE(header.Assign(test::SelpostHeaderBytes(fields)));
  const HeaderCell third = header.headerCell(2);
  const HeaderCell fourth = header.headerCell(3);
  EXPECT_EQ(third.text, "third");
  EXPECT_TRUE(third.enabled);
  EXPECT_EQ(third.row, 3);
  EXPECT_EQ(third.column, 33);
  EXPECT_EQ(fourth.text, "fourth");
  EXPECT_TRUE(fourth.enabled);
  EXPECT_EQ(fourth.row, 4);
  EXPECT_EQ(fourth.column, 44);
}

TEST(JobHeaderLayout, HeaderCellIndexBeyondTheLastIsRefused) {
  JobHeader header;
  EXPECT_THROW(header.headerCell(kHeaderCellCount), std::out_of_range);
}

TEST(JobHeaderLayout, NoRecordsToReadForACountOfZeroOrLess) {
  struct Case {
    std::int32_t recordCount, toRead;
  };
  for (const Case& c : {Case{0, 0}, Case{-5, 0}, Case{INT32_MIN, 0}, Case{1, 1}, Case{40, 40}}) {
    SelpostHeaderFields fields;
    fields.recordCount = c.recordCount;
    JobHeader header;
    ASSERT_TRUE(header.Assign(test::SelpostHeaderBytes(fields)));
    EXPECT_EQ(header.recordCount(), c.recordCount);
    EXPECT_EQ(header.recordsToRead(), c.toRead) << "recordCount " << c.recordCount;
  }
}

// ---- blocks of the wrong size ----

TEST(JobBlocks, ShortBlockIsRefusedAndTheOldContentStays) {
  SelpostHeaderFields headerFields;
  headerFields.firstRow = 9;
  SelpostRecordFields recordFields;
  recordFields.groupKey = "kept";

  JobHeader header;
  ASSERT_TRUE(header.Assign(test::SelpostHeaderBytes(headerFields)));
  headerFields.firstRow = 99;
  Bytes shortHeader = test::SelpostHeaderBytes(headerFields);
  shortHeader.pop_back();
  EXPECT_FALSE(header.Assign(shortHeader));
  EXPECT_EQ(header.firstRow(), 9);

  JobRecord record;
  ASSERT_TRUE(record.Assign(test::SelpostRecordBytes(recordFields)));
  recordFields.groupKey = "lost";
  Bytes shortRecord = test::SelpostRecordBytes(recordFields);
  shortRecord.pop_back();
  EXPECT_FALSE(record.Assign(shortRecord));
  EXPECT_EQ(record.groupKey(), "kept");
}

TEST(JobBlocks, BytesBeyondTheBlockAreIgnored) {
  SelpostRecordFields recordFields;
  recordFields.text4 = FullWidth(267, 'q');
  Bytes longer = test::SelpostRecordBytes(recordFields);
  longer.push_back('!');
  JobRecord record;
  ASSERT_TRUE(record.Assign(longer));
  EXPECT_EQ(record.text4(), FullWidth(267, 'q'));
}

// ---- reading job files ----

class JobFileReadTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("selpost_job_test_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const Bytes& bytes) {
    const std::filesystem::path path = dir_ / "selpost.dat";
    test::WriteBytesFile(path, bytes);
    return path.string();
  }

  std::filesystem::path dir_;
};

SelpostRecordFields RecordWithKey(const char* key) {
  SelpostRecordFields fields;
  fields.groupKey = key;
  return fields;
}

TEST_F(JobFileReadTest, ReadsTheHeaderThenEachRecordAndFailsOnAMissingOne) {
  SelpostHeaderFields headerFields;
  headerFields.recordCount = 3;
  headerFields.templatePath = "D:\\t\\template.xlsx";
  JobFile file = JobFile::Open(Write(test::SelpostJobBytes(headerFields, {RecordWithKey("P"), RecordWithKey("Q")})));
  ASSERT_TRUE(file.IsOpen());

  JobHeader header;
  ASSERT_TRUE(header.Read(file));
  EXPECT_EQ(header.recordsToRead(), 3);
  EXPECT_EQ(header.templatePath(), "D:\\t\\template.xlsx");

  JobRecord record;
  ASSERT_TRUE(record.Read(file));
  EXPECT_EQ(record.groupKey(), "P");
  ASSERT_TRUE(record.Read(file));
  EXPECT_EQ(record.groupKey(), "Q");
  EXPECT_FALSE(record.Read(file));
  EXPECT_EQ(record.groupKey(), "Q");
}

TEST_F(JobFileReadTest, PartialRecordFails) {
  Bytes bytes = test::SelpostJobBytes(SelpostHeaderFields{}, {RecordWithKey("P")});
  bytes.resize(kHeaderSize + kRecordSize - 1);
  JobFile file = JobFile::Open(Write(bytes));
  JobHeader header;
  ASSERT_TRUE(header.Read(file));
  EXPECT_EQ(header.recordsToRead(), 1);
  JobRecord record;
  EXPECT_FALSE(record.Read(file));
  EXPECT_EQ(record.groupKey(), "");
}

TEST_F(JobFileReadTest, ShortHeaderFails) {
  Bytes bytes = test::SelpostHeaderBytes(SelpostHeaderFields{});
  bytes.resize(kHeaderSize - 1);
  JobFile file = JobFile::Open(Write(bytes));
  ASSERT_TRUE(file.IsOpen());
  JobHeader header;
  EXPECT_FALSE(header.Read(file));
}

TEST_F(JobFileReadTest, MissingFileReadsNothing) {
  JobFile file = JobFile::Open((dir_ / "absent.dat").string());
  EXPECT_FALSE(file.IsOpen());
  JobHeader header;
  EXPECT_FALSE(header.Read(file));
}

}  // namespace
}  // namespace qy::selpost
