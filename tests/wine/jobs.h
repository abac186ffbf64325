// Job files for the Windows runs, through the same writers as the Linux tests.
#pragma once

#include "testkit/paged_job_writer.h"
#include "testkit/selpost_job_writer.h"
#include "tests/wine/wine_harness.h"

namespace qy::test::wine {

inline Bytes PagedBytes(const Program& program, const PagedJob& job) {
  return program.name == "monotab" ? PagedJobBytes(job, MonotabFields(), kMonotabRecordSize)
                                   : PagedJobBytes(job, MultitabFields(), kMultitabRecordSize);
}

// One record whose first two columns hold "1" and "x", from row 5, for any of
// the three programs.
inline Bytes OneRecordJob(const Program& program, const std::string& templatePath = kTemplateHostPath) {
  if (program.name == "selpost") {
    SelpostHeaderFields h;
    h.templatePath = templatePath;
    h.columnLayout = "ac";
    h.firstRow = 5;
    SelpostRecordFields r;
    r.textC = "x";
    return SelpostJobBytes(h, {r});
  }
  PagedJob job;
  job.templatePath = templatePath;
  job.columnLayout = "ab";
  job.records = {{{'a', "1"}, {'b', "x"}}};
  return PagedBytes(program, job);
}

// A selpost record of group `key` with amount `numL` and the text "C<key>".
inline SelpostRecordFields SelpostRecord(const std::string& key, double numL) {
  SelpostRecordFields r;
  r.groupKey = key;
  r.numL = numL;
  r.textC = "C" + key;
  return r;
}

}  // namespace qy::test::wine
