// show then make gives back every byte the programs read: on the jobs the test
// writers make (where every unread byte is zero, so the whole file comes back)
// and on random files (compared through the programs' own readers).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/paged_job.h"
#include "monotab/monotab_job.h"
#include "multitab/multitab_job.h"
#include "platform/codepage.h"
#include "selpost/selpost_job.h"
#include "testkit/paged_job_writer.h"
#include "testkit/selpost_job_writer.h"
#include "qyjob/job_json.h"

namespace qy::jobtool {
namespace {

class RoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::InitCodePage()); }

  // Through the JSON text, as a user would keep it.
  static Bytes Again(const std::string& program, const Bytes& file) {
    const std::string text = ShowJob(*LayoutOf(program), file).dump(2);
    return MakeJob(Json::parse(text));
  }
};

double Bits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

TEST_F(RoundTrip, PagedJobsOfTheTestWriterComeBackWhole) {
  const std::string notCp936 = "\x81\x20\xFF";      // a lead byte without its trail byte
  const std::string fullWidth(50, 'W');             // a field without terminator
  const std::string chinese = "\xC7\xF2\xB7\xA7";   // 球阀
  struct Program {
    std::string name;
    std::map<char, test::FieldSlot> fields;
    std::size_t recordSize;
  };
  for (const Program& p : {Program{"multitab", test::MultitabFields(), test::kMultitabRecordSize},
                           Program{"monotab", test::MonotabFields(), test::kMonotabRecordSize}}) {
    std::vector<test::PagedJob> jobs(6);
    jobs[0].records = test::NumberedRecords(7);
    jobs[0].columnLayout = "abcen";
    jobs[1].cells[0] = {chinese, true, 2, 1};
    jobs[1].cells[4] = {notCp936, false, -1, 70000};
    jobs[1].templatePath = "D:\\tpl\\" + chinese + ".xlsx";
    jobs[1].countTotalText = fullWidth;
    jobs[1].records = {{{'a', fullWidth}, {'b', notCp936}, {'m', std::string(512, 'm')}}};
    jobs[1].pageBreaks = jobs[1].countSubtotals = jobs[1].amountSubtotals = true;
    jobs[2].recordCount = 5;  // more than the file holds, and a record cut off
    jobs[2].records = test::NumberedRecords(2);
    jobs[2].trailing = Bytes(100, 0x41);
    jobs[3].truncateTo = 500;  // no whole header
    jobs[4].recordCount = -3;
    jobs[4].firstRow = INT32_MIN;
    jobs[4].lastRow = INT32_MAX;
    jobs[4].borderWeight = -4138;
    jobs[5].columnLayout = "\x01\x7f\xfe" + std::string(253, 'a');  // full width, with bytes that are no code
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const Bytes file = test::PagedJobBytes(jobs[i], p.fields, p.recordSize);
      EXPECT_EQ(Again(p.name, file), file) << p.name << " job " << i;
    }
  }
}

TEST_F(RoundTrip, SelpostJobsOfTheTestWriterComeBackWhole) {
  test::SelpostHeaderFields header;
  header.pictureEnabled = 7;  // on, but not 1
  header.cells[0] = {"\xB1\xEA\xCC\xE2", 1, 1, 1};
  header.cells[20] = {std::string(30, 'z'), 0, 0, 0};
  header.templatePath = "D:\\tpl\\t.xlsx";
  header.columnLayout = "abcdefghijklmnopqrstuvwxyz12345678";
  header.pictureCell1 = "B2";
  header.pictureCell2 = "not a cell";
  header.refValue = -0.0;
  header.offsetE = Bits(0x7ff8000000000123);  // a NaN with a payload
  header.offsetX = std::numeric_limits<double>::infinity();
  header.offsetY = std::numeric_limits<double>::denorm_min();
  std::vector<test::SelpostRecordFields> records(3);
  records[0].groupKey = "G1";
  records[0].numK = -10000.0;
  records[0].numL = 1e308;
  records[0].intD = INT32_MIN;
  records[0].flag1 = -1;
  records[0].text3 = std::string(1000, 'x');
  records[1].textC = "\x80";  // one byte that is no character
  records[1].valueD = 0.1;
  records[1].subX = -std::numeric_limits<double>::infinity();
  records[2].text78 = "\xC3\xFB\xB3\xC6";  // 名称
  for (std::optional<std::int32_t> count : {std::optional<std::int32_t>(), std::optional<std::int32_t>(0),
                                            std::optional<std::int32_t>(9)}) {
    header.recordCount = count;
    Bytes file = test::SelpostJobBytes(header, records);
    // Records past recordCount are not read, and not kept.
    Bytes read = file;
    if (count == 0) read.resize(test::kSelpostHeaderSize);
    EXPECT_EQ(Again("selpost", file), read);
    if (count != 0) {
      file.resize(file.size() - 10);  // the last record cut off
      EXPECT_EQ(Again("selpost", file), file);
    }
  }
}

// What each program reads of a job file, through its own readers.
std::vector<std::string> PagedReads(const CodeTable& codes, const Bytes& file) {
  std::vector<std::string> reads;
  if (file.size() < PagedJobHeader::kSize) return {"short " + std::to_string(file.size())};
  const Block block(file.begin(), file.begin() + PagedJobHeader::kSize);
  const PagedJobHeader h(block);
  for (int i = 0; i < PagedJobHeader::kHeaderCellCount; ++i) {
    const HeaderCell c = h.Cell(i);
    reads.push_back(std::string(c.text) + "|" + std::to_string(c.enabled) + "|" + std::to_string(c.row) + "|" +
                    std::to_string(c.column));
  }
  for (std::string_view t : {h.CountTotalText(), h.AmountTotalText(), h.TemplatePath(), h.ColumnLayout()})
    reads.emplace_back(t);
  for (std::int32_t v : {h.FirstRow(), h.LastRow(), h.BorderWeight(), h.RecordCount()}) reads.push_back(std::to_string(v));
  for (bool v : {h.PageBreaks(), h.CountSubtotals(), h.AmountSubtotals()}) reads.push_back(std::to_string(v));
  // Records as the filling reads them: whole blocks up to the count; a cut-off one ends it.
  std::size_t at = PagedJobHeader::kSize;
  for (std::int32_t r = 0; r < h.RecordCount(); ++r, at += codes.recordSize) {
    if (file.size() - at < codes.recordSize) {
      reads.push_back("cut off");
      break;
    }
    const Block record(file.begin() + at, file.begin() + at + codes.recordSize);
    for (int byte = 0; byte < 256; ++byte)
      if (codes[static_cast<unsigned char>(byte)].kind == ColumnCode::Kind::Field)
        reads.emplace_back(FieldText(record, codes[static_cast<unsigned char>(byte)]));
  }
  return reads;
}

std::string DoubleBits(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return std::to_string(bits);
}

std::vector<std::string> SelpostReads(const Bytes& file) {
  using namespace selpost;
  Block block(file.begin(), file.end());
  JobHeader h;
  if (!h.Assign(block)) return {"short " + std::to_string(file.size())};
  std::vector<std::string> reads;
  for (const auto& c : h.headerCells())
    reads.push_back(c.text + "|" + std::to_string(c.enabled) + "|" + std::to_string(c.row) + "|" + std::to_string(c.column));
  reads.insert(reads.end(), {std::to_string(h.pictureEnabled()), std::to_string(h.borderWeight()),
                             std::to_string(h.firstRow()), std::to_string(h.recordCount()), h.templatePath(),
                             h.columnLayout(), h.pictureCell1(), h.pictureCell2(), DoubleBits(h.refValue()),
                             DoubleBits(h.offsetE()), DoubleBits(h.offsetX()), DoubleBits(h.offsetY())});
  std::size_t at = kHeaderSize;
  for (std::int32_t i = 0; i < h.recordsToRead(); ++i, at += kRecordSize) {
    JobRecord r;
    if (file.size() - at < kRecordSize || !r.Assign(Block(file.begin() + at, file.begin() + at + kRecordSize))) {
      reads.push_back("cut off");
      break;
    }
    reads.insert(reads.end(), {r.groupKey(), r.text5(), r.textC(), r.textG(), std::to_string(r.intD()),
                               DoubleBits(r.valueD()), DoubleBits(r.valueR()), DoubleBits(r.numF()), DoubleBits(r.numT()),
                               DoubleBits(r.numN()), DoubleBits(r.numM()), DoubleBits(r.numP()), DoubleBits(r.numO()),
                               DoubleBits(r.numH()), DoubleBits(r.numI()), DoubleBits(r.numK()), DoubleBits(r.numL()),
                               std::to_string(r.intZ()), std::to_string(r.flag1()), DoubleBits(r.numU()),
                               DoubleBits(r.numV()), DoubleBits(r.numY()), DoubleBits(r.subX()), r.textW(), r.text6(),
                               r.text78(), r.text2(), r.text3(), r.text4()});
  }
  return reads;
}

TEST_F(RoundTrip, RandomFilesReadTheSameAfterShowAndMake) {
  std::mt19937_64 random(20261212);
  struct Program {
    std::string name;
    std::size_t header, record;
    std::size_t countAt;
  };
  const std::size_t pagedCountAt = job_fields::paged_header::recordCount.offset;
  for (const Program& p : {Program{"multitab", QY_PAGED_HEADER_SIZE, QY_MULTITAB_RECORD_SIZE, pagedCountAt},
                           Program{"monotab", QY_PAGED_HEADER_SIZE, QY_MONOTAB_RECORD_SIZE, pagedCountAt},
                           Program{"selpost", QY_SELPOST_HEADER_SIZE, QY_SELPOST_RECORD_SIZE,
                                   job_fields::selpost_header::recordCount.offset}}) {
    for (int trial = 0; trial < 150; ++trial) {
      const std::size_t records = random() % 4;
      std::size_t size = p.header + records * p.record + random() % p.record;
      if (trial % 10 == 0) size = random() % p.header;  // not even a header
      Bytes file(size);
      // Random bytes, with runs of NUL now and then so that texts end early.
      for (auto& b : file) b = random() % 5 == 0 ? 0 : static_cast<std::uint8_t>(random());
      if (size >= p.header && trial % 3 != 0) {  // a count near what the file holds
        const std::int32_t count = static_cast<std::int32_t>(random() % 6) - 1;
        for (int i = 0; i < 4; ++i) file[p.countAt + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i));
      }
      const Bytes made = Again(p.name, file);
      if (p.name == "selpost") {
        EXPECT_EQ(SelpostReads(made), SelpostReads(file)) << "trial " << trial;
      } else {
        const CodeTable& codes = p.name == "multitab" ? multitab::Codes() : monotab::Codes();
        EXPECT_EQ(PagedReads(codes, made), PagedReads(codes, file)) << p.name << " trial " << trial;
      }
      // And the JSON of the made file is the JSON of the original.
      EXPECT_EQ(ShowJob(*LayoutOf(p.name), made), ShowJob(*LayoutOf(p.name), file)) << p.name << " trial " << trial;
    }
  }
}

}  // namespace
}  // namespace qy::jobtool
