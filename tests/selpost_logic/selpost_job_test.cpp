#include "selpost/selpost_job.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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

namespace record_fields = job_fields::selpost_record;
namespace header_fields = job_fields::selpost_header;

struct RecordText {
  const char* name;
  FieldSpan span;
  std::string SelpostRecordFields::*field;
  std::string (JobRecord::*read)() const;
};
struct RecordDouble {
  const char* name;
  FieldSpan span;
  double SelpostRecordFields::*field;
  double (JobRecord::*read)() const;
};
struct RecordInt {
  const char* name;
  FieldSpan span;
  std::int32_t SelpostRecordFields::*field;
  std::int32_t (JobRecord::*read)() const;
};

using R = SelpostRecordFields;
using J = JobRecord;
const RecordText kRecordTexts[] = {
    {"groupKey", record_fields::groupKey, &R::groupKey, &J::groupKey}, {"text5", record_fields::text5, &R::text5, &J::text5},
    {"textC", record_fields::textC, &R::textC, &J::textC},         {"textG", record_fields::textG, &R::textG, &J::textG},
    {"textW", record_fields::textW, &R::textW, &J::textW},       {"text6", record_fields::text6, &R::text6, &J::text6},
    {"text78", record_fields::text78, &R::text78, &J::text78},    {"text2", record_fields::text2, &R::text2, &J::text2},
    {"text3", record_fields::text3, &R::text3, &J::text3},      {"text4", record_fields::text4, &R::text4, &J::text4},
};
const RecordDouble kRecordDoubles[] = {
    {"valueD", record_fields::valueD, &R::valueD, &J::valueD}, {"valueR", record_fields::valueR, &R::valueR, &J::valueR},
    {"numF", record_fields::numF, &R::numF, &J::numF},       {"numT", record_fields::numT, &R::numT, &J::numT},
    {"numN", record_fields::numN, &R::numN, &J::numN},       {"numM", record_fields::numM, &R::numM, &J::numM},
    {"numP", record_fields::numP, &R::numP, &J::numP},       {"numO", record_fields::numO, &R::numO, &J::numO},
    {"numH", record_fields::numH, &R::numH, &J::numH},       {"numI", record_fields::numI, &R::numI, &J::numI},
    {"numK", record_fields::numK, &R::numK, &J::numK},       {"numL", record_fields::numL, &R::numL, &J::numL},
    {"numU", record_fields::numU, &R::numU, &J::numU},       {"numV", record_fields::numV, &R::numV, &J::numV},
    {"numY", record_fields::numY, &R::numY, &J::numY},       {"subX", record_fields::subX, &R::subX, &J::subX},
};
const RecordInt kRecordInts[] = {
    {"intD", record_fields::intD, &R::intD, &J::intD},
    {"intZ", record_fields::intZ, &R::intZ, &J::intZ},
};

TEST(JobRecordLayout, EveryFieldIsReadAtItsOffset) {
  // Distinct values everywhere; texts fill their whole field; flag1 stays 0
  // between non-zero neighbours.
  SelpostRecordFields fields;
  char fill = 'A';
  for (const RecordText& t : kRecordTexts) fields.*t.field = FullWidth(t.span.width, fill++);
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
    EXPECT_EQ(RawText(block, t.span.offset, t.span.width), fields.*t.field) << t.name << " written elsewhere";
    EXPECT_EQ((record.*t.read)(), fields.*t.field) << t.name;
  }
  for (const RecordDouble& d : kRecordDoubles) {
    EXPECT_EQ(DoubleField(block, d.span), fields.*d.field) << d.name << " written elsewhere";
    EXPECT_EQ((record.*d.read)(), fields.*d.field) << d.name;
  }
  for (const RecordInt& i : kRecordInts) {
    EXPECT_EQ(Int32Field(block, i.span), fields.*i.field) << i.name << " written elsewhere";
    EXPECT_EQ((record.*i.read)(), fields.*i.field) << i.name;
  }
  EXPECT_FALSE(record.flag1());

  Bytes flagged = block;
  test::PutInt32(flagged, record_fields::flag1.offset, -3);
  ASSERT_TRUE(record.Assign(flagged));
  EXPECT_TRUE(record.flag1());
}

TEST(JobRecordLayout, TextEndsAtItsTerminator) {
  Bytes block(kRecordSize, 0);
  test::PutText(block, record_fields::groupKey, std::string("P\0junk", 6), "groupKey");
  test::PutText(block, record_fields::textC, "", "textC");
  block[record_fields::textC.offset + 1] = 'x';  // behind an empty text's terminator
  JobRecord record;
  ASSERT_TRUE(record.Assign(block));
  EXPECT_EQ(record.groupKey(), "P");
  EXPECT_EQ(record.textC(), "");
}

// ---- JobHeader layout ----

struct HeaderText {
  const char* name;
  FieldSpan span;
  std::string SelpostHeaderFields::*field;
  std::string (JobHeader::*read)() const;
};
struct HeaderDouble {
  const char* name;
  FieldSpan span;
  double SelpostHeaderFields::*field;
  double (JobHeader::*read)() const;
};
using H = SelpostHeaderFields;
const HeaderText kHeaderTexts[] = {
    {"templatePath", header_fields::templatePath, &H::templatePath, &JobHeader::templatePath},
    {"columnLayout", header_fields::columnLayout, &H::columnLayout, &JobHeader::columnLayout},
    {"pictureCell1", header_fields::pictureCell1, &H::pictureCell1, &JobHeader::pictureCell1},
    {"pictureCell2", header_fields::pictureCell2, &H::pictureCell2, &JobHeader::pictureCell2},
};
const HeaderDouble kHeaderDoubles[] = {
    {"refValue", header_fields::refValue, &H::refValue, &JobHeader::refValue},
    {"offsetE", header_fields::offsetE, &H::offsetE, &JobHeader::offsetE},
    {"offsetX", header_fields::offsetX, &H::offsetX, &JobHeader::offsetX},
    {"offsetY", header_fields::offsetY, &H::offsetY, &JobHeader::offsetY},
};

SelpostHeaderFields DistinctHeader() {
  SelpostHeaderFields fields;
  for (std::size_t i = 0; i < kHeaderCellCount; ++i) {
    fields.cells[i].text = FullWidth(job_fields::kSelpostHeaderCells[i].text.width, static_cast<char>('a' + i));
    fields.cells[i].enabled = i % 2 ? static_cast<std::int32_t>(i) : 0;
    fields.cells[i].row = static_cast<std::int32_t>(1000 + i);
    fields.cells[i].column = static_cast<std::int32_t>(2000 + i);
  }
  char fill = 'A';
  for (const HeaderText& t : kHeaderTexts) fields.*t.field = FullWidth(t.span.width, fill++);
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
  for (FieldSpan unused : {header_fields::unused268, header_fields::unused3566})
    std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(unused.offset), unused.width, 'Z');
  JobHeader header;
  ASSERT_TRUE(header.Assign(block));

  const auto cells = header.headerCells();
  for (std::size_t i = 0; i < kHeaderCellCount; ++i) {
    const HeaderCellSpan& place = job_fields::kSelpostHeaderCells[i];
    const test::SelpostHeaderCellFields& want = fields.cells[i];
    EXPECT_EQ(RawText(block, place.text.offset, place.text.width), want.text) << "cell " << i + 1 << " written elsewhere";
    EXPECT_EQ(Int32Field(block, place.Part(job_fields::cell_place::row)), want.row)
        << "cell " << i + 1 << " written elsewhere";
    EXPECT_EQ(cells[i].text, want.text) << "cell " << i + 1;
    EXPECT_EQ(cells[i].enabled, want.enabled != 0) << "cell " << i + 1;
    EXPECT_EQ(cells[i].row, want.row) << "cell " << i + 1;
    EXPECT_EQ(cells[i].column, want.column) << "cell " << i + 1;
    EXPECT_EQ(header.headerCell(i).row, want.row) << "cell " << i + 1;
  }
  for (const HeaderText& t : kHeaderTexts) {
    EXPECT_EQ(RawText(block, t.span.offset, t.span.width), fields.*t.field) << t.name << " written elsewhere";
    EXPECT_EQ((header.*t.read)(), fields.*t.field) << t.name;
  }
  for (const HeaderDouble& d : kHeaderDoubles) {
    EXPECT_EQ(DoubleField(block, d.span), fields.*d.field) << d.name << " written elsewhere";
    EXPECT_EQ((header.*d.read)(), fields.*d.field) << d.name;
  }
  EXPECT_FALSE(header.pictureEnabled());
  EXPECT_EQ(header.borderWeight(), -4138);
  EXPECT_EQ(header.firstRow(), 17);
  EXPECT_EQ(header.recordCount(), 123456);
  EXPECT_EQ(TemplatePathIn(block), fields.templatePath);  // the run frame's raw-block reads
  EXPECT_EQ(FirstRowIn(block), 17);

  test::PutInt32(block, header_fields::pictureEnabled.offset, 1);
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
