// Fills a paged table: page headers, one bordered row per record along the
// column layout, page advances to the next worksheet, subtotal rows with page
// sums and the total row. The two paged-table programs share it and differ only
// in the options below.
#pragma once

#include "common/paged_job.h"
#include "common/run_frame.h"

namespace qy {

struct PagedFillOptions {
  const CodeTable* codes = nullptr;  // the program's table, which outlives the run
  // A layout byte that is no code borders the cell at the current column
  // (which does not advance); otherwise such a byte is skipped.
  bool borderNonCodes = false;
  // Subtotal rows start only once a record row has reached the last row of a
  // page; otherwise every page end gets them.
  bool subtotalsOnceAPageIsFilled = false;
};

FillEnd FillPagedTable(HandOver& handOver, const PagedFillOptions& options);

// The run frame of a paged-table program: the shared header, the two-row
// emptiness check, and the program's own name, job file and --help text.
ProgramFrame PagedTableFrame(platform::ProgramInfo program);

// Program entry of a paged-table program.
int RunPagedTableProgram(platform::ProgramInfo program, const PagedFillOptions& options, int argc, char** argv);

namespace messages {
inline constexpr const char* kNotEnoughSheets = "图纸页数不够,请增加图框中的图纸页数!";
}  // namespace messages

}  // namespace qy
