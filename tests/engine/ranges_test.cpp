// Addressing: A1 references, Item offsets from a range's top-left cell, the
// used range, sheet order, and calls the engine refuses.
#include "tests/engine/engine_session.h"

namespace qy::test {
namespace {

// Returns the top-left cell of a range as (row, column), read through the Row and Column
// properties as 4-byte integers so that tests can compare it with std::make_pair.
std::pair<int, int> Corner(const DispatchRef& range) {
  return {GetValue(range, dispid::kRow).AsI4(), GetValue(range, dispid::kColumn).AsI4()};
}

// Builds a workbook with one sheet, "Empty", that holds no cells, and writes it to empty.xlsx in
// dir. Each call in the same dir rewrites that same file, and the reopen check below depends on
// this name.
std::string EmptySheetFile(const TempDir& dir) {
  MinimalWorkbook book;
  book.sheets = {{"Empty", ""}};
  const std::string file = dir.File("empty.xlsx");
  WritePackage(file, book.Parts());
  return file;
}

// The two cells may come in either order, or as one "X:Y" text, and the range still starts at the
// smaller row and column. Lowercase letters and "$" markers are accepted.
TEST(Ranges, ReferencesAreReadWithOrWithoutDollarsUpToTheLastCell) {
  struct RefCase {
    const char* cell1;
    const char* cell2;  // nullptr: omitted
    int row, column;
  };
  // Columns count in base 26 with A=1: AB = 1*26+2 = 28, ZZ = 26*26+26 = 702, AAA = 703, and XFD =
  // 16384 is the last column. Row 1048576 is the last row.
  const RefCase kGood[] = {
      {"A1", nullptr, 1, 1},   {"$A$5", "$A$5", 5, 1},   {"b3", nullptr, 3, 2},      {"AB7", "AB7", 7, 28},
      {"A1:B3", nullptr, 1, 1}, {"$C$3:$A$1", nullptr, 1, 1}, {"C3", "A1", 1, 1},   {"ZZ5", nullptr, 5, 702},
      {"AAA5", nullptr, 5, 703}, {"XFD1048576", nullptr, 1048576, 16384}, {"A$9", nullptr, 9, 1},
  };
  // Each of these is sent as the first cell with "A1" as the second, and each must be refused with
  // a reason that quotes it.
  const char* const kBad[] = {"A0", "XFE1", "A1048577", "1A", "A", "", "A1:", "A 1", "$$A1", "TableArea", "A1:B2:C3"};
  TempDir dir;
  DispatchRef app = StartEngine();
  DispatchRef sheet = GetObject(OpenOrFail(app, EmptySheetFile(dir)), dispid::kActiveSheet);
  for (const RefCase& ref : kGood) {
    std::vector<Variant> args = {Variant::Text(ref.cell1)};
    // A missing second cell is passed as an omitted argument, not left out of the list.
    if (ref.cell2) args.push_back(Variant::Text(ref.cell2));
    else args.push_back(Variant::Omitted());
    DispatchRef range = GetObject(sheet, dispid::kRange, args);
    EXPECT_EQ(Corner(range), std::make_pair(ref.row, ref.column)) << ref.cell1;
  }
  for (const char* bad : kBad) {
    // Invoke is called directly, rather than GetObject, so that the failure comes back as an
    // Outcome whose reason can be checked.
    Outcome outcome = Invoke(sheet, dispid::kRange, InvokeKind::PropertyGet, {Variant::Text(bad), Variant::Text("A1")});
    EXPECT_TRUE(outcome.failed()) << bad;
    EXPECT_NE(outcome.reason.find(std::string("'") + bad + "'"), std::string::npos) << outcome.reason;
  }
}

TEST(Ranges, UsedRangeCoversValuesAndStylesAndIsA1OnAnEmptySheet) {
  QY_NEEDS_FIXTURE("lo_frame_3sheets.xlsx");
  TempDir dir;
  DispatchRef app = StartEngine();
  // On a sheet with no cells, the used range is still A1 and its text is empty.
  DispatchRef empty = GetObject(GetObject(OpenOrFail(app, EmptySheetFile(dir)), dispid::kActiveSheet), dispid::kUsedRange);
  EXPECT_EQ(Corner(empty), std::make_pair(1, 1));
  EXPECT_EQ(TextOf(empty), "");

  DispatchRef offset = GetObject(GetObject(OpenOrFail(app, kTemplateDir + "/xlsxwriter_offset_b2.xlsx"),
                                           dispid::kActiveSheet), dispid::kUsedRange);
  EXPECT_EQ(Corner(offset), std::make_pair(2, 2));  // B2:J34
  // Item indexes are 1-based from B2, so (33, 9) gives row 2+33-1 = 34 and column 2+9-1 = 10,
  // which is J34, the far corner.
  EXPECT_EQ(Corner(Item(offset, 33, 9)), std::make_pair(34, 10));
  // Item counts from the used range's top-left cell, B2; 0 reaches the row
  // and column before it.
  EXPECT_EQ(TextOf(Item(offset, 4, 1)), "序号\nNo.");
  EXPECT_EQ(Corner(Item(offset, 1, 1)), std::make_pair(2, 2));
  // (0, 0) steps one row and one column back from B2, to A1.
  EXPECT_EQ(Corner(Item(offset, 0, 0)), std::make_pair(1, 1));
  // -0 is plain 0 for an int, so (5, 0) gives row 6, column 1.
  EXPECT_EQ(Corner(Item(offset, 5, -0)), std::make_pair(6, 1));
  // Row 2-1-1 = 0 lies above the sheet, so the call fails.
  EXPECT_TRUE(Invoke(offset, dispid::kItem, InvokeKind::PropertyGet, {Variant::I4(-1), Variant::I4(1)}).failed());
  // One index runs along the range's rows.
  EXPECT_EQ(Corner(GetObject(offset, dispid::kItem, {Variant::I4(11)})), std::make_pair(3, 3));

  DispatchRef lo = GetObject(GetObject(OpenOrFail(app, kTemplateDir + "/lo_frame_3sheets.xlsx"), dispid::kActiveSheet),
                             dispid::kUsedRange);
  EXPECT_EQ(Corner(lo), std::make_pair(1, 1));
  DispatchRef rows = GetObject(lo, dispid::kRows);
  // Item on the Rows collection of a range that starts at A1 maps (33, 9) straight to row 33,
  // column 9.
  EXPECT_EQ(Corner(Item(rows, 33, 9)), std::make_pair(33, 9));
}

TEST(Ranges, UsedRangeFollowsWrites) {
  TempDir dir;
  DispatchRef app = StartEngine();
  DispatchRef sheet = GetObject(OpenOrFail(app, EmptySheetFile(dir)), dispid::kActiveSheet);
  DispatchRef origin = SheetRange(sheet, "A1", "A1");
  // Item(7, 5) from A1 is E7.
  ASSERT_FALSE(PutText(origin, 7, 5, "x").failed());
  // C3 gets only a border, yet it still pulls the used range's corner to C3.
  ASSERT_FALSE(Border(SheetRange(sheet, "C3", "C3"), Variant::I2(2)).failed());
  DispatchRef used = GetObject(sheet, dispid::kUsedRange);
  EXPECT_EQ(Corner(used), std::make_pair(3, 3));
  // From C3, Item(5, 3) gives row 3+5-1 = 7 and column 3+3-1 = 5, which is E7, the cell written
  // above.
  EXPECT_EQ(TextOf(Item(used, 5, 3)), "x");
}

TEST(Ranges, CellsOutsideTheSheetAreRefused) {
  TempDir dir;
  DispatchRef app = StartEngine();
  DispatchRef sheet = GetObject(OpenOrFail(app, EmptySheetFile(dir)), dispid::kActiveSheet);
  DispatchRef origin = SheetRange(sheet, "A1", "A1");
  // Relative to A1, each pair leads to row 0, column 0, a negative row, or one past the last row
  // or column.
  const std::pair<int, int> kOutside[] = {{0, 1}, {1, 0}, {-5, 3}, {1048577, 1}, {1, 16385}};
  for (auto [row, column] : kOutside) {
    Outcome put = PutText(origin, row, column, "x");
    EXPECT_TRUE(put.failed()) << row << "," << column;
    EXPECT_NE(put.reason.find("outside the sheet"), std::string::npos) << put.reason;
    EXPECT_TRUE(Invoke(origin, dispid::kItem, InvokeKind::PropertyGet, {Variant::I4(row), Variant::I4(column)}).failed());
  }
  // From the last cell, Item(1, 1) is that cell itself, while (1, 2) would be column 16385.
  EXPECT_FALSE(PutText(SheetRange(sheet, "XFD1048576", "XFD1048576"), 1, 1, "corner").failed());
  EXPECT_TRUE(PutText(SheetRange(sheet, "XFD1048576", "XFD1048576"), 1, 2, "beyond").failed());
  // Whole-number doubles are accepted as indexes, fractions are not.
  EXPECT_FALSE(Invoke(origin, dispid::kItem, InvokeKind::PropertyPut, {Variant::R8(2), Variant::I2(2), Variant::Text("ok")}).failed());
  EXPECT_TRUE(Invoke(origin, dispid::kItem, InvokeKind::PropertyPut, {Variant::R8(2.5), Variant::I2(2), Variant::Text("no")}).failed());
}

TEST(Ranges, NextWalksTheWorksheetsAfterTheActiveOneAndEndsWithNoObject) {
  TempDir dir;
  const std::string file = CopyTemplate(dir, "xlsxwriter_frame_5sheets_active3.xlsx");
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
    int page = 3;
    // Item(40, 1) of A1 is A40 on each sheet visited. Next yields either an object or Empty, and
    // Empty ends the loop.
    while (sheet) {
      ASSERT_FALSE(PutText(SheetRange(sheet, "A1", "A1"), 40, 1, "page " + std::to_string(page++)).failed());
      Variant next = GetValue(sheet, dispid::kNext);
      ASSERT_TRUE(next.type() == VarType::Object || next.IsEmpty());
      sheet = next.type() == VarType::Object ? next.TakeObject() : DispatchRef();
    }
    // page starts at 3 and ends at 6, so exactly three sheets were visited, starting from the
    // active one.
    EXPECT_EQ(page, 6);
    // The engine scope ends here, before the saved file is read back.
    ASSERT_FALSE(Save(workbook).failed());
  }
  ReadWorkbook read = ReadBack(file);
  EXPECT_EQ(read.Find("Page1", "A40"), nullptr);
  EXPECT_EQ(read.Find("Page2", "A40"), nullptr);
  EXPECT_EQ(read.Value("Page3", "A40"), "page 3");
  EXPECT_EQ(read.Value("Page4", "A40"), "page 4");
  EXPECT_EQ(read.Value("Page5", "A40"), "page 5");
  // The sheets not touched were not even rewritten.
  auto before = ReadPackage(kTemplateDir + "/xlsxwriter_frame_5sheets_active3.xlsx");
  auto after = ReadPackage(file);
  // The sheet parts before the active sheet must come out byte for byte as they were in the
  // template.
  EXPECT_EQ(after["xl/worksheets/sheet1.xml"], before["xl/worksheets/sheet1.xml"]);
  EXPECT_EQ(after["xl/worksheets/sheet2.xml"], before["xl/worksheets/sheet2.xml"]);
}

TEST(Ranges, ChartSheetsAreSkippedAndCannotBeTheActiveWorksheet) {
  TempDir dir;
  MinimalWorkbook book;
  book.sheets = {{"First", ""}, {"Third", ""}};
  book.activeTab = 1;
  PackageParts parts = book.Parts();
  // Put a chart sheet between the two worksheets.
  for (auto& [name, data] : parts) {
    // The chart sheet entry is placed before "Third" so that it takes tab 1, which activeTab
    // points at.
    if (name == "xl/workbook.xml")
      data.replace(data.find("<sheet name=\"Third\""), 0, "<sheet name=\"Chart\" sheetId=\"9\" r:id=\"rIdChart\"/>");
    if (name == "xl/_rels/workbook.xml.rels")
      data.insert(data.find("</Relationships>"), "<Relationship Id=\"rIdChart\" Type=\"" + std::string(kRelNamespace) +
                                                      "/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>");
  }
  const std::string file = dir.File("chart.xlsx");
  WritePackage(file, parts);
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  Outcome active = Invoke(workbook, dispid::kActiveSheet, InvokeKind::PropertyGet);
  EXPECT_TRUE(active.failed());  // tab 1 is the chart sheet
  EXPECT_NE(active.reason.find("'Chart'"), std::string::npos) << active.reason;
}

TEST(Ranges, UnknownMembersAndClosedWorkbooks) {
  TempDir dir;
  DispatchRef app = StartEngine();
  DispatchRef workbooks = GetObject(app, dispid::kWorkbooks);
  const std::string file = EmptySheetFile(dir);
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef worksheets = GetObject(workbook, dispid::kWorksheets);
  DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
  DispatchRef range = SheetRange(sheet, "A1", "A1");
  for (const DispatchRef* object : {&app, &workbooks, &workbook, &worksheets, &sheet, &range}) {
    // The member id used here is not a known member for any of the six objects, and the reason
    // must name it in hex.
    Outcome outcome = Invoke(*object, 0x7FFF0001, InvokeKind::Method);
    EXPECT_EQ(outcome.code, automation::kMemberNotFound);
    EXPECT_NE(outcome.reason.find("member 0x7FFF0001"), std::string::npos) << outcome.reason;
  }
  // Text can be read but not put, so a put is reported as an unknown member.
  EXPECT_EQ(Invoke(range, dispid::kText, InvokeKind::PropertyPut, {Variant::Text("x")}).code, automation::kMemberNotFound);

  // Opening the same file again hands out the workbook already open.
  DispatchRef again = OpenOrFail(app, dir.path().string() + "/./empty.xlsx");
  ASSERT_FALSE(PutText(range, 1, 1, "shared").failed());
  EXPECT_EQ(TextOf(SheetRange(GetObject(again, dispid::kActiveSheet), "A1", "A1")), "shared");

  // The file name passed to Close is not written to disk, as the check below confirms, and
  // references taken earlier then refuse calls with a reason that mentions "closed".
  ASSERT_FALSE(Invoke(workbook, dispid::kClose, InvokeKind::Method,
                      {Variant::Omitted(), Variant::Text("ignored.xlsx"), Variant::Omitted()}).failed());
  Outcome afterClose = PutText(range, 1, 1, "x");
  EXPECT_TRUE(afterClose.failed());
  EXPECT_NE(afterClose.reason.find("closed"), std::string::npos);
  EXPECT_TRUE(Invoke(sheet, dispid::kUsedRange, InvokeKind::PropertyGet).failed());
  EXPECT_FALSE(std::filesystem::exists(dir.File("ignored.xlsx")));

  // After Quit, the application itself refuses further calls.
  ASSERT_FALSE(Invoke(app, dispid::kQuit, InvokeKind::Method).failed());
  EXPECT_TRUE(Invoke(app, dispid::kWorkbooks, InvokeKind::PropertyGet).failed());
}

}  // namespace
}  // namespace qy::test
