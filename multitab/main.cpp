// multitab: fills a paged table from the host's job file into its template.
#include "common/paged_fill.h"
#include "multitab/multitab_job.h"

int main(int argc, char** argv) {
  qy::PagedFillOptions options;
  options.codes = &qy::multitab::Codes();
  qy::platform::ProgramInfo program;
  program.name = "multitab";
  program.jobFilePath = qy::multitab::kJobFilePath;
  program.summary = "fills a paged table from a job file into the spreadsheet template it names";
  return qy::RunPagedTableProgram(program, options, argc, argv);
}
