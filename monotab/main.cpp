// monotab: fills a paged table from the host's job file into its template, with
// its own record layout, a border for every layout byte that is no code, and
// subtotal rows only once the table has filled a page.
#include "common/paged_fill.h"
#include "monotab/monotab_job.h"

int main(int argc, char** argv) {
  qy::PagedFillOptions options;
  options.codes = &qy::monotab::Codes();
  options.borderNonCodes = true;
  options.subtotalsOnceAPageIsFilled = true;
  qy::platform::ProgramInfo program;
  program.name = "monotab";
  program.jobFilePath = qy::monotab::kJobFilePath;
  program.summary = "fills a paged table of wide records from a job file into the spreadsheet template it names";
  return qy::RunPagedTableProgram(program, options, argc, argv);
}
