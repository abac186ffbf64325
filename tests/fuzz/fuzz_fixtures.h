// The fixed inputs of the fuzz targets and their seed corpora, all made by
// the test writers: job files of each program, templates, pictures.
#pragma once

#include <string>
#include <vector>

#include "tests/support/hostile_files.h"
#include "testkit/paged_job_writer.h"
#include "testkit/selpost_job_writer.h"
#include "testkit/template_writer.h"

namespace qy::fuzz {

// Maps a program name to the job file that the program reads. Every name other than multitab and
// monotab gets the selpost file name.
inline std::string JobFileName(const std::string& program) {
  if (program == "multitab") return "multitab_temp.dat";
  if (program == "monotab") return "monotab_temp.dat";
  return "selpost.dat";
}

// Copies the bytes one for one into a string, the form in which seeds and fuzz inputs are kept.
inline std::string AsString(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Job files of one program that reach every part of its fill: page breaks,
// subtotals, totals, header cells, a picture.
inline std::vector<std::string> Jobs(const std::string& program) {
  using namespace qy::test;
  std::vector<std::string> jobs;
  if (program == "selpost") {
    // Builds two selpost jobs. The first has picture 0 and layout "blDRF". The second has the
    // picture placed between H2 and J9 and layout "bl5CG".
    for (int picture = 0; picture < 2; ++picture) {
      SelpostHeaderFields h;
      h.templatePath = "D:\\tpl\\t.xlsx";
      h.columnLayout = picture ? "bl5CG" : "blDRF";
      h.firstRow = 5;
      h.pictureEnabled = picture;
      h.pictureCell1 = "H2";
      h.pictureCell2 = "J9";
      h.cells[0].enabled = 1;
      std::vector<SelpostRecordFields> records(5);
      for (std::size_t i = 0; i < records.size(); ++i) {
        // Records 0 to 2 share group key P and records 3 and 4 share Q, so the fill meets one
        // change of group. numL runs 0, 1.5, 3, 4.5, 6.
        records[i].groupKey = i < 3 ? "P" : "Q";
        records[i].numL = 1.5 * static_cast<double>(i);
        records[i].text5 = "t" + std::to_string(i);
      }
      jobs.push_back(AsString(SelpostJobBytes(h, records)));
    }
    return jobs;
  }
  const bool multitab = program == "multitab";
  const auto fields = multitab ? MultitabFields() : MonotabFields();
  const std::size_t recordSize = multitab ? kMultitabRecordSize : kMonotabRecordSize;
  // Builds three paged jobs, each turning on more. Variant 0 has no subtotals and three records
  // over rows 5 to 30. Variant 1 adds count subtotals. Variant 2 adds page breaks and amount
  // subtotals, and puts six records into rows 5 to 7, so the records outnumber the rows of the
  // table.
  for (int variant = 0; variant < 3; ++variant) {
    PagedJob job;
    job.templatePath = "D:\\tpl\\t.xlsx";
    job.columnLayout = variant == 0 ? "ab" : "a-ben";
    job.firstRow = 5;
    job.lastRow = variant == 2 ? 7 : 30;
    job.pageBreaks = variant == 2;
    job.countSubtotals = variant != 0;
    job.amountSubtotals = variant == 2;
    job.cells[0] = {"title", true, 1, 1};
    job.countTotalText = "6";
    job.amountTotalText = "7.5";
    job.records = NumberedRecords(variant == 2 ? 6 : 3);
    jobs.push_back(AsString(PagedJobBytes(job, fields, recordSize)));
  }
  return jobs;
}

// The job run with every fuzzed template: the second variant above.
inline std::string FixedJob(const std::string& program) { return Jobs(program)[program == "selpost" ? 0 : 1]; }

// Templates: ours, and the hostile ones of the tests.
inline std::vector<std::string> Templates(const std::string& scratchFile) {
  using namespace qy::test;
  std::vector<std::string> out;
  // Every writer fills the same scratch file. It is read back at once, before the next writer
  // overwrites it, so each entry of out keeps its own bytes.
  auto add = [&](const auto& write) {
    write(scratchFile);
    out.push_back(ReadFileBytes(scratchFile));
  };
  TemplateSpec two;
  two.sheetNames = {"A", "B"};
  two.cells = {{0, "A1", "title"}, {0, "C3", "12.5", true}, {1, "B2", "x", false, 1}};
  add([&](const std::string& p) { WritePackage(p, TemplateParts({})); });
  add([&](const std::string& p) { WritePackage(p, TemplateParts(two)); });
  add([&](const std::string& p) { WritePackage(p, TemplateParts(two), true); });
  add([&](const std::string& p) { WritePackage(p, TemplateWithNestedSharedString(3), true); });
  add([&](const std::string& p) { WritePackage(p, TemplateWithSheet(NestedRunsRow(3)), true); });
  add([&](const std::string& p) {
    // Rows come out of order (row 3 before row 1), and the cell of row 1 has no r reference.
    WritePackage(p, TemplateWithSheet("<row r=\"3\"><c r=\"C3\"><v>3</v></c></row><row r=\"1\"><c><v>1</v></c></row>"),
                 true);
  });
  add([](const std::string& p) { WriteDuplicateEntryTemplate(p); });
  add([](const std::string& p) { WriteBadCrcTemplate(p); });
  return out;
}

// Pictures: small BMPs of every depth the reader takes, and hostile ones.
inline std::vector<std::string> Pictures() {
  using namespace qy::test;
  std::vector<std::string> out;
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    // A palette holds 2^bits entries of four bytes each for depths up to 8, and depths above 8
    // have none. For 1 bit, 4 << 1 gives 8 bytes; for 8 bits, 4 << 8 gives 1024 bytes.
    const std::size_t palette = bits <= 8 ? (4u << bits) : 0;
    const int width = 5, height = 3;
    // Each row is padded to whole 32-bit words. For 24 bits: (5*24+31)/32*4 = 151/32*4 = 16 bytes
    // a row.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    std::string b = BmpBytes(width, height, static_cast<std::uint16_t>(bits), 0, palette + stride * height);
    // Byte 10 of a BMP file header holds the offset of the pixel data, here the 54 header bytes
    // plus the palette.
    PutLe(b, 10, static_cast<std::uint32_t>(54 + palette), 4);
    // Gives the palette and pixels varied bytes instead of zeros, so the decoder sees differing
    // entries and indices.
    for (std::size_t i = 54; i < b.size(); ++i) b[i] = static_cast<char>(i * 37);
    out.push_back(b);
  }
  // Two hostile pictures from the test helpers follow the well-formed depths.
  out.push_back(BmpBytes(16, 3670032, 24, 0x80000000u, 390));
  out.push_back(JpegWithOverfullHuffmanTable());
  return out;
}

}  // namespace qy::fuzz
