// selpost on a template in the Strict Open XML format: the table and the
// picture both land, and every part the picture adds or changes speaks the
// package's own (strict) namespaces and relationship types.
#include <gtest/gtest.h>

#include "tests/e2e/paged_run.h"
#include "testkit/selpost_job_writer.h"
#include "tests/support/strict_template.h"

namespace qy::test {
namespace {

struct StrictCase {
  std::string name;
  bool withDrawing;  // the sheet has a drawing (with a shape) already
};

void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.name; }

class StrictPicture : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictPicture, SelpostPastesItsPictureInTheStrictNamespaces) {
  PagedRun run(Selpost());
  WriteStrictTemplate(run.TemplateFile().string(), {}, GetParam().withDrawing);
  SelpostHeaderFields h;
  h.templatePath = PagedRun::TemplateHostPath();
  h.columnLayout = "bl";
  h.firstRow = 5;
  h.borderWeight = 2;
  h.pictureEnabled = 1;
  h.pictureCell1 = "B10";
  h.pictureCell2 = "D14";
  SelpostRecordFields record;
  record.groupKey = "P";
  record.numL = 2;
  run.WriteJobBytes(SelpostJobBytes(h, {record}));
  WriteBitmap((run.TempDir() / "post_excel_sheet_pictrue.bmp").string(), 16, 8);

  RunResult r = run.Run();
  EXPECT_EQ(r.err, "");
  std::map<std::string, std::string> parts = ReadPackage(run.TemplateFile().string());
  const std::string sheet = parts["xl/worksheets/sheet1.xml"];
  EXPECT_NE(parts["xl/sharedStrings.xml"].find(">P<"), std::string::npos) << "the table was written";
  EXPECT_NE(parts["xl/sharedStrings.xml"].find(std::string("xmlns=\"") + kStrictMain + "\""), std::string::npos);
  EXPECT_NE(sheet.find(std::string("xmlns=\"") + kStrictMain + "\""), std::string::npos);

  const std::string drawing = parts["xl/drawings/drawing1.xml"];
  ASSERT_NE(drawing, "");
  EXPECT_NE(drawing.find(kStrictSpreadsheetDrawing), std::string::npos);
  EXPECT_NE(drawing.find(std::string("=\"") + kStrictDrawingMain + "\""), std::string::npos);
  EXPECT_NE(drawing.find(std::string("=\"") + kStrictRelationships + "\""), std::string::npos);
  EXPECT_NE(drawing.find(":embed=\"rId"), std::string::npos);
  if (GetParam().withDrawing) {
    EXPECT_NE(drawing.find("name=\"Frame\""), std::string::npos) << "the shape stays";
  }

  const std::string drawingRels = parts["xl/drawings/_rels/drawing1.xml.rels"];
  EXPECT_NE(drawingRels.find(std::string("Type=\"") + kStrictRelationships + "/image\""), std::string::npos)
      << drawingRels;
  const std::string sheetRels = parts["xl/worksheets/_rels/sheet1.xml.rels"];
  EXPECT_NE(sheetRels.find(std::string("Type=\"") + kStrictRelationships + "/drawing\""), std::string::npos)
      << sheetRels;
  EXPECT_NE(sheet.find(std::string("=\"") + kStrictRelationships + "\""), std::string::npos)
      << "the drawing element's r:id in the strict namespace";
  bool media = false;
  for (const auto& [name, bytes] : parts) media = media || (name.rfind("xl/media/", 0) == 0 && !bytes.empty());
  EXPECT_TRUE(media);
  for (const auto& [name, xml] : parts)
    EXPECT_EQ(xml.find("http://schemas.openxmlformats.org/officeDocument/2006/relationships"), std::string::npos)
        << name << " mixes transitional names into the strict package";
}

INSTANTIATE_TEST_SUITE_P(Cases, StrictPicture,
                         ::testing::Values(StrictCase{"SheetWithoutDrawing", false},
                                           StrictCase{"SheetWithAStrictDrawing", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qy::test
