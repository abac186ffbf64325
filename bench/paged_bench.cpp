// Benchmark of the built programs. Each comparison runs its programs in turn,
// round after round (interleaved, so a busy moment of the machine hits both
// sides alike), and prints the median wall time, peak memory (the child's
// maximum resident set) and output size of each side, then their ratios:
//
//  - 1,000,000 and 5,000,000 bordered cells written by multitab and by
//    libxlsxwriter in constant-memory mode (from scratch, no template);
//  - 20,000 records on a plain template and on one with 150,000 formatted
//    empty rows below the table;
//  - monotab and selpost against multitab, per cell written;
//  - 200 sheets of 50 rows with subtotals.
//
//   paged_bench [build folder] [--rounds N] [--quick]
// --quick leaves out the 5,000,000-cell comparison.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_jobs.h"
#include "bench/bench_run.h"
#include "testkit/selpost_job_writer.h"

using namespace qy::bench;

namespace {

// The multitab or monotab job: ten columns per record, numbers and texts.
Run PagedRun(const std::string& program, const fs::path& binDir, const fs::path& drives, int records, int sheets,
             int rowsPerPage, int styledRowsFrom = 0) {
  PreparePagedJob(program, drives, records, sheets, rowsPerPage, styledRowsFrom);
  Run run;
  run.label = program;
  run.argv = {(binDir / program / program).string()};
  run.env = {{"QY_DRIVES", drives.string()}};
  run.output = TempFolder(drives) / (program + "_filled.xlsx");
  run.cells = static_cast<long>(records) * 10;
  return run;
}

// selpost: ten columns per record (record number, group key, texts, numbers,
// the count), a group total after every ten records; it saves over the template.
Run SelpostRun(const fs::path& binDir, const fs::path& drives, int records) {
  InChild([&] {
    PrepareTemplate(drives, 1);
    SelpostHeaderFields header;
    header.templatePath = kTemplateHostPath;
    header.columnLayout = "abcdfghkl2";
    header.firstRow = 5;
    header.borderWeight = 2;
    header.cells[0] = {"bench", 1, 2, 1};
    Bytes bytes = SelpostHeaderBytes(header, records);
    bytes.reserve(bytes.size() + static_cast<std::size_t>(records) * kSelpostRecordSize);
    for (int i = 0; i < records; ++i) {
      SelpostRecordFields r;
      r.groupKey = "G" + std::to_string(i / 10);
      r.textC = "C" + std::to_string(i);
      r.textG = "spec";
      r.intD = i;
      r.numF = i * 0.5;
      r.numH = 2.5;
      r.numK = i;
      r.numL = 1;
      r.text2 = "t" + std::to_string(i % 100);
      const Bytes block = SelpostRecordBytes(r);
      bytes.insert(bytes.end(), block.begin(), block.end());
    }
    WriteBytesFile(TempFolder(drives) / "selpost.dat", bytes);
  });
  Run run;
  run.label = "selpost";
  run.argv = {(binDir / "selpost" / "selpost").string()};
  run.env = {{"QY_DRIVES", drives.string()}};
  run.output = TemplateFile(drives);  // saved over the template, which is made anew before each run
  run.outputIsInput = true;
  run.cells = static_cast<long>(records) * 10;
  return run;
}

Run XlsxwriterRun(const fs::path& binDir, const fs::path& folder, int records) {
  fs::create_directories(folder);
  Run run;
  run.label = "libxlsxwriter";
  run.output = folder / "xlsxwriter.xlsx";
  run.argv = {(binDir / "bench" / "xlsxwriter_bench").string(), run.output.string(), std::to_string(records)};
  run.cells = static_cast<long>(records) * 10;
  return run;
}

int failures = 0;

void Ratio(const char* what, double value, const char* target) {
  std::printf("  %-44s %7.2f   (target %s)\n", what, value, target);
}

// Our program against libxlsxwriter on the same cells.
void CompareWithXlsxwriter(const fs::path& binDir, const fs::path& root, int records, int rounds) {
  std::printf("\n%d bordered cells (%d records x 10 columns, one sheet), %d round(s):\n", records * 10, records,
              rounds);
  const std::vector<Run> runs = {PagedRun("multitab", binDir, root / ("m" + std::to_string(records)), records, 1, 0),
                                 XlsxwriterRun(binDir, root / ("x" + std::to_string(records)), records)};
  const std::vector<Summary> sums = Interleave(runs, rounds);
  failures += PrintSides(runs, sums);
  const Figures& ours = sums[0].median;
  const Figures& theirs = sums[1].median;
  const double scale = records / 100000.0;
  char memoryTarget[32];
  std::snprintf(memoryTarget, sizeof memoryTarget, "<= %.0f MB", 40 * scale);
  Ratio("wall time, multitab / libxlsxwriter", ours.seconds / theirs.seconds, "<= 0.70");
  std::printf("  %-44s %7.1f   (target %s)\n", "peak memory of multitab, MB", ours.peakMB, memoryTarget);
  Ratio("output size, multitab / libxlsxwriter", ours.outputMB / theirs.outputMB, "<= 1.15");
}

void StyledRows(const fs::path& binDir, const fs::path& root, int rounds) {
  constexpr int kRecords = 20000;
  std::printf("\n%d records on a plain template and on one with 150000 formatted empty rows below the table:\n",
              kRecords);
  std::vector<Run> runs = {PagedRun("multitab", binDir, root / "plain", kRecords, 1, 0),
                           PagedRun("multitab", binDir, root / "styled", kRecords, 1, 0, 5 + kRecords + 5)};
  runs[0].label = "plain";
  runs[1].label = "styled rows";
  const std::vector<Summary> sums = Interleave(runs, rounds);
  failures += PrintSides(runs, sums);
  Ratio("wall time, styled rows / plain", sums[1].median.seconds / sums[0].median.seconds, "<= 4");
}

void PerCell(const fs::path& binDir, const fs::path& root, int rounds) {
  constexpr int kRecords = 100000;
  std::printf("\nPer cell, %d records x 10 columns, one sheet:\n", kRecords);
  const fs::path selpostDrives = root / "selpost";
  const std::vector<Run> runs = {PagedRun("multitab", binDir, root / "pm", kRecords, 1, 0),
                                 PagedRun("monotab", binDir, root / "pt", kRecords, 1, 0),
                                 SelpostRun(binDir, selpostDrives, kRecords)};
  // selpost saves over its template: each run starts from a fresh one.
  const std::vector<Summary> sums = Interleave(runs, rounds, [&](const Run& run) {
    if (run.label == "selpost") InChild([&] { PrepareTemplate(selpostDrives, 1); });
  });
  failures += PrintSides(runs, sums);
  const double multitab = sums[0].median.seconds / static_cast<double>(runs[0].cells);
  Ratio("time per cell, monotab / multitab", sums[1].median.seconds / runs[1].cells / multitab, "<= 1.3");
  Ratio("time per cell, selpost / multitab", sums[2].median.seconds / runs[2].cells / multitab, "<= 1.3");
}

void ManySheets(const fs::path& binDir, const fs::path& root, int rounds) {
  std::printf("\n200 sheets x 50 rows with subtotals (10000 records):\n");
  const std::vector<Run> runs = {PagedRun("multitab", binDir, root / "sheets", 10000, 200, 50)};
  failures += PrintSides(runs, Interleave(runs, rounds));
}

}  // namespace

int main(int argc, char** argv) {
  fs::path binDir = QY_BIN_DIR;
  int rounds = 3;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    else binDir = argv[i];
  }
  char pattern[] = "/tmp/qy-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  std::printf("median of %d interleaved round(s); wall time, peak memory, output size\n", rounds);
  CompareWithXlsxwriter(binDir, root, 100000, rounds);
  if (!quick) CompareWithXlsxwriter(binDir, root, 500000, 1);
  StyledRows(binDir, root, rounds);
  PerCell(binDir, root, rounds);
  ManySheets(binDir, root, 1);
  fs::remove_all(root);
  return failures == 0 ? 0 : 1;
}
