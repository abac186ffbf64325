// Reading the paged programs' job files: header fields at their offsets, texts
// that never pass their field, the count and amount conversions, short reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/job_file.h"
#include "common/paged_job.h"
#include "monotab/monotab_job.h"
#include "multitab/multitab_job.h"
#include "testkit/paged_job_writer.h"
#include "tests/support/program_runner.h"

namespace qy {
namespace {

using test::PagedJob;

TEST(PagedJobHeader, EveryFieldAtItsOffset) {
  PagedJob job;
  for (int i = 0; i < 5; ++i) job.cells[i] = {"cell" + std::to_string(i), i % 2 == 0, 10 + i, 20 + i};
  job.countTotalText = "CT";
  job.amountTotalText = "AT";
  job.templatePath = "D:\\t.xlsx";
  job.columnLayout = "aen";
  job.firstRow = 7;
  job.lastRow = -8;
  job.borderWeight = -4138;
  job.recordCount = 12;
  job.pageBreaks = true;
  job.countSubtotals = false;
  job.amountSubtotals = true;
  Block block = test::PagedHeaderBytes(job);
  const FieldSpan unused = job_fields::paged_header::unused250;  // the bytes nobody reads
  std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(unused.offset), unused.width, 0x5A);
  const PagedJobHeader h(block);
  for (int i = 0; i < 5; ++i) {
    HeaderCell c = h.Cell(i);
    EXPECT_EQ(c.text, "cell" + std::to_string(i));
    EXPECT_EQ(c.enabled, i % 2 == 0);
    EXPECT_EQ(c.row, 10 + i);
    EXPECT_EQ(c.column, 20 + i);
  }
  EXPECT_EQ(h.CountTotalText(), "CT");
  EXPECT_EQ(h.AmountTotalText(), "AT");
  EXPECT_EQ(h.TemplatePath(), "D:\\t.xlsx");
  EXPECT_EQ(h.ColumnLayout(), "aen");
  EXPECT_EQ(h.FirstRow(), 7);
  EXPECT_EQ(h.LastRow(), -8);
  EXPECT_EQ(h.BorderWeight(), -4138);
  EXPECT_EQ(h.RecordCount(), 12);
  EXPECT_TRUE(h.PageBreaks());
  EXPECT_FALSE(h.CountSubtotals());
  EXPECT_TRUE(h.AmountSubtotals());
}

TEST(PagedJobHeader, TextsWithoutNulFillTheirWholeField) {
  PagedJob job;
  job.cells[0].text = std::string(50, 'x');
  job.cells[1].text = "next";
  job.templatePath = std::string(256, 'p');
  job.columnLayout = std::string(256, 'a');
  Block block = test::PagedHeaderBytes(job);
  const PagedJobHeader h(block);
  EXPECT_EQ(h.Cell(0).text, std::string(50, 'x'));
  EXPECT_EQ(h.Cell(1).text, "next");
  EXPECT_EQ(h.TemplatePath(), std::string(256, 'p'));
  EXPECT_EQ(h.ColumnLayout(), std::string(256, 'a'));
}

TEST(RecordFields, EachCodeReadsItsOwnField) {
  // Every field filled to its full width with its own letter: a code that read
  // a neighbour's bytes, or past its end, would show another letter.
  for (const auto& [table, fields] :
       {std::pair{&multitab::Codes(), test::MultitabFields()}, std::pair{&monotab::Codes(), test::MonotabFields()}}) {
    Block record(table->recordSize, 0);
    for (const auto& [code, slot] : fields) std::memset(record.data() + slot.offset, code, slot.width);
    for (const auto& [code, slot] : fields) {
      const ColumnCode& c = (*table)[static_cast<unsigned char>(code)];
      ASSERT_EQ(c.kind, ColumnCode::Kind::Field) << code;
      EXPECT_EQ(FieldText(record, c), std::string(slot.width, code)) << code;
    }
    EXPECT_EQ((*table)['w'].kind, ColumnCode::Kind::Blank);
    EXPECT_EQ((*table)['A'].kind, ColumnCode::Kind::NotACode);
  }
  EXPECT_EQ(multitab::Codes()['f'].kind, ColumnCode::Kind::NotACode);
  EXPECT_EQ(multitab::Codes()['z'].kind, ColumnCode::Kind::NotACode);
  EXPECT_EQ(multitab::Codes()['1'].kind, ColumnCode::Kind::NotACode);
  EXPECT_EQ(monotab::Codes()['4'].kind, ColumnCode::Kind::NotACode);
}

TEST(Conversions, CountValueReadsLeadingDigits) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"12", 12}, {"  7", 7}, {"-3", -3}, {"+4", 4}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"\t\n 9x", 9},
      {"- 5", 0}, {"2147483647", 2147483647}, {"2147483648", -2147483647 - 1}, {"3.9", 3},
  };
  for (auto [text, value] : cases) EXPECT_EQ(CountValue(text), value) << text;
}

TEST(Conversions, AmountValueReadsLeadingNumber) {
  const std::pair<const char*, double> cases[] = {
      {"2.5", 2.5}, {"  1.25kg", 1.25}, {"-0.5", -0.5}, {"1e3", 1000.0}, {"1e", 1.0}, {"1e+", 1.0},
      {"2E-2x", 0.02}, {".5", 0.5}, {"5.", 5.0}, {"abc", 0.0}, {"", 0.0}, {".", 0.0}, {"inf", 0.0},
      {"nan", 0.0}, {"0x10", 0.0}, {"+3", 3.0},
  };
  for (auto [text, value] : cases) EXPECT_DOUBLE_EQ(AmountValue(text), value) << text;
}

TEST(JobFileReading, ShortBlocksFail) {
  test::ScratchDir dir("jobfile");
  const std::string path = (dir.path() / "job.dat").string();
  test::WriteFile(path, std::vector<std::uint8_t>(QY_PAGED_HEADER_SIZE + QY_MULTITAB_RECORD_SIZE + 5, 1));
  JobFile job = JobFile::Open(path);
  ASSERT_TRUE(job.IsOpen());
  Block block;
  EXPECT_TRUE(job.ReadBlock(QY_PAGED_HEADER_SIZE, block));
  EXPECT_TRUE(job.ReadBlock(QY_MULTITAB_RECORD_SIZE, block));
  EXPECT_FALSE(job.ReadBlock(QY_MULTITAB_RECORD_SIZE, block));
  EXPECT_FALSE(JobFile::Open((dir.path() / "missing.dat").string()).IsOpen());
}

}  // namespace
}  // namespace qy
