// The benchmarks' job files and templates, under a drives root laid out as the
// host's drive D: (<root>/d/qy_conf/temp, <root>/d/tpl), written by testkit/.
#pragma once

#include <filesystem>
#include <string>

#include "bench/bench_run.h"
#include "testkit/paged_job_writer.h"
#include "testkit/template_writer.h"

namespace qy::bench {

using namespace qy::test;

inline const char kTemplateHostPath[] = "D:\\tpl\\bench.xlsx";

inline fs::path TemplateFile(const fs::path& drives) { return drives / "d" / "tpl" / "bench.xlsx"; }
inline fs::path TempFolder(const fs::path& drives) { return drives / "d" / "qy_conf" / "temp"; }

// A template with `sheets` empty sheets; `styledRowsFrom` > 0 adds 150,000
// formatted empty rows from that row down.
inline void PrepareTemplate(const fs::path& drives, int sheets, int styledRowsFrom = 0) {
  fs::create_directories(TempFolder(drives));
  fs::create_directories(TemplateFile(drives).parent_path());
  TemplateSpec spec;
  spec.sheetNames.clear();
  for (int i = 0; i < sheets; ++i) spec.sheetNames.push_back("P" + std::to_string(i + 1));
  if (styledRowsFrom > 0) {
    std::string& rows = spec.firstSheetTrailingRows;
    for (int r = styledRowsFrom; r < styledRowsFrom + 150000; ++r)
      rows += "<row r=\"" + std::to_string(r) + "\" s=\"1\" customFormat=\"1\" ht=\"18\" customHeight=\"1\"/>";
  }
  WriteTemplate(TemplateFile(drives).string(), spec);
}

// The multitab or monotab job of `records` records, ten columns each, numbers
// and texts, and its template; `rowsPerPage` > 0 pages the table with
// subtotals. Made in a child process (InChild).
inline void PreparePagedJob(const std::string& program, const fs::path& drives, int records, int sheets,
                            int rowsPerPage, int styledRowsFrom = 0) {
  InChild([&] {
    PrepareTemplate(drives, sheets, styledRowsFrom);
    PagedJob job;
    job.templatePath = kTemplateHostPath;
    job.columnLayout = "abcdenopqr";  // ten columns, count and amount among them
    job.firstRow = 5;
    const bool pages = rowsPerPage > 0;
    job.lastRow = pages ? 5 + rowsPerPage - 1 : 0;
    job.pageBreaks = job.countSubtotals = job.amountSubtotals = pages;
    job.countTotalText = std::to_string(records);
    job.amountTotalText = "0.000";
    job.cells[0] = {"bench", true, 2, 1};
    job.records.reserve(records);
    for (int i = 0; i < records; ++i) {
      const std::string n = std::to_string(i);
      job.records.push_back({{'a', n}, {'b', "B-" + n}, {'c', "item " + n}, {'d', "spec"}, {'e', "1"},
                             {'n', "2.5"}, {'o', "o"}, {'p', "p" + n}, {'q', "q"}, {'r', "r"}, {'l', "l"}});
    }
    const bool mono = program == "monotab";
    WriteFile((TempFolder(drives) / (program + "_temp.dat")).string(),
              PagedJobBytes(job, mono ? MonotabFields() : MultitabFields(),
                            mono ? kMonotabRecordSize : kMultitabRecordSize));
  });
}

}  // namespace qy::bench
