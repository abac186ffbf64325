// selpost saves over its template; a binary workbook (.xlsb) can be read
// through LibreOffice but not written back, so selpost refuses it before
// filling anything, whether or not an office is installed.
#include <gtest/gtest.h>

#include "tests/e2e/paged_run.h"
#include "testkit/selpost_job_writer.h"

namespace qy::test {
namespace {

TEST(WriteBackRefusal, SelpostRefusesABinaryWorkbookBeforeFilling) {
  for (const std::string name : {"t.xlsb", "T.XLSB"}) {
    PagedRun run(Selpost());
    const std::string bytes = "PK\x03\x04 a binary workbook stands here";
    std::ofstream(run.TemplateFile(name), std::ios::binary) << bytes;
    SelpostHeaderFields h;
    h.templatePath = PagedRun::TemplateHostPath(name);
    h.columnLayout = "bl";
    h.firstRow = 5;
    SelpostRecordFields record;
    record.groupKey = "P";
    record.numL = 2;
    run.WriteJobBytes(SelpostJobBytes(h, {record}));
    RunResult r = run.Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "selpost: cannot save over '" + run.TemplateFile(name).string() +
                         "': it is a binary workbook (.xlsb), which can be read through LibreOffice but not written "
                         "back on this system; nothing was filled. Save the template as .xlsx\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadText(run.TemplateFile(name)), bytes);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(run.TemplateFile(name).parent_path())) (void)entry, ++files;
    EXPECT_EQ(files, 1u) << "nothing written beside the template";
    EXPECT_FALSE(fs::exists(run.OutputPath(".xlsx")));
  }
}

}  // namespace
}  // namespace qy::test
