// Templates made by other software go through open, fill and save without
// losing anything: untouched parts come out byte for byte, changed parts keep
// what the engine does not model, and an independent reader sees the cells.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <set>

#include "tests/engine/engine_session.h"

namespace qy::test {
namespace {

// One template and what the round trip must find in it. The position fields steer where the test
// writes. The feature counts are compared with marker counts taken from the saved package, so a
// template that gains or loses such a feature needs its row in kFacts changed to match.
struct TemplateFacts {
  // Name of the template under kTemplateDir. It also names the parameterised test, cut at its
  // first dot.
  std::string file;
  // Sheet name as the independent reader reports it for the active sheet. Every filled cell is
  // looked up on this sheet.
  std::string activeSheet;
  // Zip part of the active sheet. It is the only worksheet part whose bytes may change, and only
  // inside its cells and dimension.
  std::string activePart;
  int firstRow;      // first table row, sheet coordinates
  // One-based, so 2 means column B, as in the offset template.
  int firstColumn;   // first table column
  // Number of columns that the header, number and zero-padded rows are written across, starting at
  // firstColumn.
  int columns;       // table width
  // Must hold at least one entry, as the test reads textColumns[0] unchecked. In these columns
  // "12.5" is expected to stay a string.
  std::vector<int> textColumns;  // columns formatted as Text ("@") in the table rows
  // Feature counts over the whole package (the templates' manifest).
  int pictures, shapes, comments, merges, validations, cfRules, frozen, names;
};

// Headless LibreOffice writes no frozen panes for a workbook it converted
// without opening a view of it: its templates have none.
const std::vector<TemplateFacts> kFacts = {
    {"lo_frame_3sheets.xlsx", "第1页", "xl/worksheets/sheet1.xml", 5, 1, 9, {2}, 3, 3, 6, 27, 6, 6, 0, 8},
    {"xlsxwriter_frame_5sheets_active3.xlsx", "Page3", "xl/worksheets/sheet3.xml", 5, 1, 9, {2}, 5, 5, 10, 45, 10, 10, 5, 12},
    {"openpyxl_frame_1sheet.xlsx", "材料表", "xl/worksheets/sheet1.xml", 5, 1, 9, {2}, 1, 0, 2, 9, 2, 2, 1, 4},
    {"xlsxwriter_offset_b2.xlsx", "Offset", "xl/worksheets/sheet1.xml", 6, 2, 9, {3}, 1, 1, 2, 9, 2, 2, 1, 4},
    {"openpyxl_notempty_a5.xlsx", "材料表", "xl/worksheets/sheet1.xml", 5, 1, 9, {2}, 1, 0, 2, 9, 2, 2, 1, 4},
    {"lo_notempty_a5_a6.xlsx", "Sheet1", "xl/worksheets/sheet1.xml", 5, 1, 9, {2}, 1, 1, 2, 9, 2, 2, 0, 4},
    {"lo_wide_60cols.xlsx", "宽表", "xl/worksheets/sheet1.xml", 5, 1, 60, {6, 11, 16, 21, 26, 31, 36, 41, 46, 51, 56}, 1, 1, 2, 16, 1, 2, 0, 3},
    // Macros: the project part is kept byte for byte like every part not written.
    {"xlsxwriter_macro_2sheets_active2.xlsm", "Macro2", "xl/worksheets/sheet2.xml", 5, 1, 9, {2}, 2, 2, 4, 18, 4, 4, 2, 6},
};

// Sums the matches of every needle over the parts whose name starts with `prefix`, skipping any
// name containing "_rels" so relationship parts never count. Needles end in a space or '>' so that
// "<xdr:sp" cannot also match "<xdr:spPr", nor "<comment" match "<commentList". Prefixed and
// unprefixed forms are listed side by side because makers differ.
int CountInParts(const std::map<std::string, std::string>& parts, const std::string& prefix,
                 const std::vector<std::string>& needles) {
  int count = 0;
  for (const auto& [name, data] : parts) {
    if (name.rfind(prefix, 0) != 0 || name.find("_rels") != std::string::npos) continue;
    for (const std::string& needle : needles) count += CountOf(data, needle);
  }
  return count;
}

// The worksheet without its cells and dimension: what must survive unchanged.
std::string WithoutCells(const std::string& xml) {
  std::string out = xml;
  // The XML is cut as text, not parsed: from "<sheetData" through its closing tag, then the
  // dimension element. Everything around them must therefore match byte for byte.
  std::size_t begin = out.find("<sheetData");
  std::size_t end = out.find("</sheetData>");
  // With a closing tag, end moves past its 12 characters; with none, the element is taken as
  // self-closing and ends after the next "/>". Example: "<sheetData/>" starting at 100 has "/>" at
  // 110, so characters 100 to 111 go.
  end = end == std::string::npos ? out.find("/>", begin) + 2 : end + 12;
  out.erase(begin, end - begin);
  begin = out.find("<dimension");
  // A dimension is optional. When present it is dropped up to its "/>", because filling cells may
  // widen its range, as A1:D1 turning into A1:D2.
  if (begin != std::string::npos) out.erase(begin, out.find("/>", begin) + 2 - begin);
  return out;
}

// What the reader must report for a written cell: its type code ("s" for a shared string, "n" for
// a number), its shown value, and its border as four weights joined by '/'.
struct Expected {
  std::string type, value, border;
};

// GoogleTest calls this to print a parameter in test output. Printing only the file name keeps
// failure messages short.
void PrintTo(const TemplateFacts& facts, std::ostream* out) { *out << facts.file; }

// ValuesIn(kFacts) below runs the body once per template.
class TemplateRoundTrip : public ::testing::TestWithParam<TemplateFacts> {};

TEST_P(TemplateRoundTrip, FilledCellsAreReadBackAndEverythingElseSurvives) {
  const TemplateFacts& facts = GetParam();
  QY_NEEDS_FIXTURE(facts.file);
  TempDir dir;
  // The engine works on a copy in the temporary directory. `original` stays as it was, so both
  // files can be read and compared afterwards.
  const std::string file = CopyTemplate(dir, facts.file);
  const std::string original = kTemplateDir + "/" + facts.file;

  // Keyed by A1 reference, so a later write to the same cell replaces its expectation. In
  // lo_wide_60cols, row 5 column 28 first gets "名称27" from the loop and then "past Z 第28列".
  std::map<std::string, Expected> written;  // A1 ref -> what the reader must see
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
    DispatchRef origin = SheetRange(sheet, "$A$1", "$A$1");  // Item counts from A1: sheet coordinates
    // ASSERT_FALSE inside the lambda returns only from the lambda: the failure is recorded, but
    // the writes that follow still run. Each call writes text, borders that one cell and records
    // what the reader should see.
    auto write = [&](int row, int column, const std::string& text, const std::string& type,
                     const std::string& value, Variant weight, const std::string& border) {
      ASSERT_FALSE(PutText(origin, row, column, text).failed());
      std::string ref = CellRefForTest(row, column);
      ASSERT_FALSE(Border(SheetRange(sheet, ref, ref), std::move(weight)).failed());
      written[ref] = {type, value, border};
    };
    const int r = facts.firstRow;
    for (int k = 0; k < facts.columns; ++k) {
      const int column = facts.firstColumn + k;
      // Whether `column` is formatted as Text decides how "12.5" is stored: string ("s") in a Text
      // column, number ("n") elsewhere. "007" is expected as a string in every column, which keeps
      // its leading zeros.
      const bool text = std::count(facts.textColumns.begin(), facts.textColumns.end(), column) > 0;
      write(r, column, "名称" + std::to_string(k), "s", "名称" + std::to_string(k), Variant::I2(2), "thin/thin/thin/thin");
      write(r + 1, column, "12.5", text ? "s" : "n", "12.5", Variant::I2(2), "thin/thin/thin/thin");
      write(r + 2, column, "007", "s", "007", Variant::I2(2), "thin/thin/thin/thin");
    }
    // Puts digits in a Text column and in a plain one. For xlsxwriter_offset_b2 (first row 6),
    // "123" at C9 stays a string and "42" at B9 becomes a number.
    write(r + 3, facts.textColumns[0], "123", "s", "123", Variant::I2(2), "thin/thin/thin/thin");
    write(r + 3, facts.firstColumn, "42", "n", "42", Variant::I2(2), "thin/thin/thin/thin");
    // Column 28 is AB, the first column past Z. Border weight -4138 is expected to read back as
    // medium.
    write(r, 28, "past Z 第28列", "s", "past Z 第28列", Variant::I2(-4138), "medium/medium/medium/medium");
    // Column 703 is AAA, the first three-letter column, and row firstRow+40 lies beyond the table.
    // Weight 4 is expected to read back as thick.
    write(r + 40, 703, "AAA", "s", "AAA", Variant::I2(4), "thick/thick/thick/thick");
    ASSERT_FALSE(Save(workbook).failed());
  }

  // The independent reader sees the written cells, and every other cell of
  // the template as it was.
  ReadWorkbook before = ReadBack(original);
  // Both files go through the same reader, so any difference comes from what the engine wrote.
  ReadWorkbook after = ReadBack(file);
  // Sheet names, their order and the active sheet must all be as in the template.
  EXPECT_EQ(after.sheets, before.sheets);
  EXPECT_EQ(after.active, before.active);
  EXPECT_EQ(after.sheets.at(after.active), facts.activeSheet);
  // `written` holds only active-sheet cells, so each expectation is looked up there.
  for (const auto& [ref, expected] : written) {
    const ReadCell* cell = after.Find(facts.activeSheet, ref);
    ASSERT_NE(cell, nullptr) << ref;
    EXPECT_EQ(cell->type, expected.type) << ref;
    EXPECT_EQ(cell->value, expected.value) << ref;
    EXPECT_EQ(cell->border, expected.border) << ref;
  }
  // Every cell the template had, on every sheet, must read back equal unless the test overwrote it
  // on the active sheet.
  for (const auto& [sheetName, cells] : before.cells) {
    for (const auto& [ref, cell] : cells) {
      if (sheetName == facts.activeSheet && written.count(ref)) continue;
      const ReadCell* now = after.Find(sheetName, ref);
      ASSERT_NE(now, nullptr) << sheetName << "!" << ref;
      EXPECT_TRUE(*now == cell) << sheetName << "!" << ref << ": " << now->type << " " << now->value << " "
                                << now->border << " was " << cell.type << " " << cell.value << " " << cell.border;
    }
  }
  // The reverse check: each output cell must come either from the template or from the test's
  // writes.
  for (const auto& [sheetName, cells] : after.cells)
    for (const auto& [ref, cell] : cells)
      EXPECT_TRUE(before.Find(sheetName, ref) || (sheetName == facts.activeSheet && written.count(ref)))
          << "unexpected cell " << sheetName << "!" << ref;

  // Package: the same parts (a table of shared strings is added where the
  // template had none); untouched parts byte for byte.
  auto templateParts = ReadPackage(original);
  auto outputParts = ReadPackage(file);
  // Decides whether the engine had to add a string table and register it.
  const bool hadStrings = templateParts.count("xl/sharedStrings.xml") > 0;
  // Parts allowed to differ. Every other part, including other sheets and any macro project, must
  // come out byte for byte. Content types and workbook relationships join the set only when a
  // string table was added, since it must be registered in both.
  std::set<std::string> changeable = {facts.activePart, "xl/sharedStrings.xml", "xl/styles.xml"};
  if (!hadStrings) {
    changeable.insert("[Content_Types].xml");
    changeable.insert("xl/_rels/workbook.xml.rels");
  }
  // Every template part must still exist, whether changed or not.
  for (const auto& [name, data] : templateParts) {
    ASSERT_TRUE(outputParts.count(name)) << name << " was lost";
    if (!changeable.count(name)) {
      EXPECT_EQ(outputParts[name], data) << name << " changed";
    }
  }
  // The string table is the only part the output may add.
  for (const auto& [name, data] : outputParts)
    EXPECT_TRUE(templateParts.count(name) || name == "xl/sharedStrings.xml") << "unexpected part " << name;
  // The header row is always written as text, so the output always has a string table.
  EXPECT_TRUE(outputParts.count("xl/sharedStrings.xml"));
  // An added table must be declared in content types under its leading-slash name and be linked
  // from the workbook relationships.
  if (!hadStrings) {
    EXPECT_NE(outputParts["[Content_Types].xml"].find("/xl/sharedStrings.xml"), std::string::npos);
    EXPECT_NE(outputParts["xl/_rels/workbook.xml.rels"].find("sharedStrings.xml"), std::string::npos);
  }

  // The filled sheet keeps everything around its cells byte for byte.
  EXPECT_EQ(WithoutCells(outputParts[facts.activePart]), WithoutCells(templateParts[facts.activePart]));

  // Everything the manifest lists is still there.
  EXPECT_EQ(CountInParts(outputParts, "xl/drawings/drawing", {"<xdr:pic>", "<pic>"}), facts.pictures);
  EXPECT_EQ(CountInParts(outputParts, "xl/drawings/drawing", {"<xdr:sp ", "<xdr:sp>", "<sp>", "<sp "}), facts.shapes);
  EXPECT_EQ(CountInParts(outputParts, "xl/comment", {"<comment "}), facts.comments);
  // Counted over every worksheet part, so a loss on the filled sheet shows even though the other
  // sheets are compared byte for byte.
  EXPECT_EQ(CountInParts(outputParts, "xl/worksheets/sheet", {"<mergeCell "}), facts.merges);
  EXPECT_EQ(CountInParts(outputParts, "xl/worksheets/sheet", {"<dataValidation "}), facts.validations);
  EXPECT_EQ(CountInParts(outputParts, "xl/worksheets/sheet", {"<cfRule "}), facts.cfRules);
  EXPECT_EQ(CountInParts(outputParts, "xl/worksheets/sheet", {"state=\"frozen\""}), facts.frozen);
  // Defined names are looked for only in the workbook part.
  EXPECT_EQ(CountOf(outputParts["xl/workbook.xml"], "<definedName "), facts.names);

  // The engine reads its own output back.
  DispatchRef app = StartEngine();
  // A fresh engine session opens the saved file, so these cells come from disk and not from the
  // first session's memory.
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef origin = SheetRange(GetObject(workbook, dispid::kActiveSheet), "A1", "A1");
  // The header text written at the table's first cell, addressed in sheet coordinates through an
  // A1-based range.
  EXPECT_EQ(TextOf(Item(origin, facts.firstRow, facts.firstColumn)), "名称0");
  // The "12.5" written into the first Text column, shown as it was typed.
  EXPECT_EQ(TextOf(Item(origin, facts.firstRow + 1, facts.textColumns[0])), "12.5");
}

// Test names are the file name up to its first dot, with each character other than a letter or
// digit turned into '_'. GoogleTest names accept only those characters. "lo_frame_3sheets.xlsx"
// gives "lo_frame_3sheets".
INSTANTIATE_TEST_SUITE_P(Templates, TemplateRoundTrip, ::testing::ValuesIn(kFacts),
                         [](const ::testing::TestParamInfo<TemplateFacts>& info) {
                           std::string name = info.param.file.substr(0, info.param.file.find('.'));
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Makes a macro-enabled package from an ordinary template by editing its parts in memory. The main
// content type becomes the macro-enabled one, a default type covers ".bin", and the workbook gains
// a relationship to a project part holding opaque bytes.
TEST(PackageRoundTrip, MacroEnabledWorkbookKeepsItsMacros) {
  QY_NEEDS_FIXTURE("lo_notempty_a5_a6.xlsx");
  TempDir dir;
  auto parts = ReadPackage(kTemplateDir + "/lo_notempty_a5_a6.xlsx");
  // Holds control bytes, so any re-encoding of the project part would show.
  const std::string macros = "VBA project bytes \x01\x02\x03 that no one parses";
  std::string& types = parts["[Content_Types].xml"];
  const std::string plain = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
  types.replace(types.find(plain), plain.size(), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
  // Inserted ahead of the first existing Default, so it sits among the other defaults.
  types.insert(types.find("<Default"), "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>");
  std::string& rels = parts["xl/_rels/workbook.xml.rels"];
  rels.insert(rels.find("</Relationships>"),
              "<Relationship Id=\"rIdVba\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
              "Target=\"vbaProject.bin\"/>");
  parts["xl/vbaProject.bin"] = macros;
  // The map yields its parts sorted by name, so they enter the zip in that order.
  PackageParts ordered(parts.begin(), parts.end());
  const std::string file = dir.File("template.xlsm");
  WritePackage(file, ordered);

  // Records each file the engine writes. The session is started with this directory, this log and
  // the name "macro".
  auto log = std::make_shared<HandOverLog>();
  {
    DispatchRef app = StartEngine(dir.path().string(), log, "macro");
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
    // No Save is called here. The written file is checked only after the block closes and its
    // objects are released.
    ASSERT_FALSE(PutText(used, 7, 3, "宏 kept").failed());
  }
  // Exactly one file: "macro" plus "_filled" plus the template's extension, in the temporary
  // directory.
  ASSERT_EQ(log->written, std::vector<std::string>{dir.File("macro_filled.xlsm")});
  auto output = ReadPackage(log->written[0]);
  EXPECT_EQ(output["xl/vbaProject.bin"], macros);
  // Both edited parts must come out identical, so neither the macro-enabled type nor the project
  // relationship is lost.
  EXPECT_EQ(output["[Content_Types].xml"], parts["[Content_Types].xml"]);
  EXPECT_EQ(output["xl/_rels/workbook.xml.rels"], parts["xl/_rels/workbook.xml.rels"]);
  // Item(7, 3) of the used range is expected to land at C7.
  EXPECT_EQ(ReadBack(log->written[0]).Value("Sheet1", "C7"), "宏 kept");
}

TEST(PackageRoundTrip, OverwrittenFormulaDropsTheCalculationChain) {
  TempDir dir;
  MinimalWorkbook book;
  // A1 holds 2. B1 and C1 are formulas on it, with cached values 4 and 3.
  book.sheets = {{"Calc", "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>A1*2</f><v>4</v></c>"
                          "<c r=\"C1\"><f>A1+1</f><v>3</v></c></row>"}};
  // The chain names both formula cells. Once B1 holds a plain number, a kept chain would name a
  // cell without a formula.
  book.extraParts = {{"xl/calcChain.xml", std::string(kXmlDeclaration) + "<calcChain xmlns=\"" + kMainNamespace +
                                              "\"><c r=\"B1\" i=\"1\"/><c r=\"C1\"/></calcChain>"}};
  book.extraWorkbookRels = "<Relationship Id=\"rIdC\" Type=\"" + std::string(kRelNamespace) +
                           "/calcChain\" Target=\"calcChain.xml\"/>";
  book.extraContentTypes = "<Override PartName=\"/xl/calcChain.xml\" "
                           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>";
  const std::string file = dir.File("calc.xlsx");
  WritePackage(file, book.Parts());

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
  EXPECT_EQ(TextOf(Item(used, 1, 2)), "4");  // a formula shows its cached value
  // Writing over the formula must leave a number, not a formula.
  ASSERT_FALSE(PutText(used, 1, 2, "9").failed());
  ASSERT_FALSE(Save(workbook).failed());

  auto parts = ReadPackage(file);
  EXPECT_FALSE(parts.count("xl/calcChain.xml"));
  EXPECT_EQ(parts["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
  EXPECT_EQ(parts["[Content_Types].xml"].find("calcChain"), std::string::npos);
  ReadWorkbook read = ReadBack(file);
  EXPECT_EQ(read.Find("Calc", "B1")->type, "n");
  EXPECT_EQ(read.Value("Calc", "B1"), "9");
  EXPECT_EQ(read.Find("Calc", "C1")->type, "f");  // the formula not written stays
  // A formula reads back as its text with a leading '='.
  EXPECT_EQ(read.Value("Calc", "C1"), "=A1+1");
}

TEST(PackageRoundTrip, SharedStringsKeepTemplateItemsAndAddEachNewTextOnce) {
  TempDir dir;
  MinimalWorkbook book;
  // Items 0, 1 and 2 of the table: a rich item with two runs, a plain item, and one space kept by
  // xml:space.
  const std::string richItem = "<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> tail</t></r></si>";
  const std::string plainItem = "<si><t>plain</t></si>";
  const std::string spaceItem = "<si><t xml:space=\"preserve\"> </t></si>";
  // count 4 is the cells referring to the table (S!A1, B1, C1 and Untouched!A1); uniqueCount 3 is
  // its items.
  book.sharedStrings = std::string(kXmlDeclaration) + "<sst xmlns=\"" + kMainNamespace +
                       "\" count=\"4\" uniqueCount=\"3\">" + richItem + plainItem + spaceItem + "</sst>";
  book.sheets = {{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                       "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"},
                 {"Untouched", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"}};
  const std::string file = dir.File("strings.xlsx");
  WritePackage(file, book.Parts());

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
  // A rich item reads as its runs joined.
  EXPECT_EQ(TextOf(Item(used, 1, 1)), "bold tail");
  EXPECT_EQ(TextOf(Item(used, 1, 3)), " ");
  ASSERT_FALSE(PutText(used, 2, 1, "plain").failed());   // reuses the plain item
  // A new plain "bold tail" item is added, one of the six items counted below.
  ASSERT_FALSE(PutText(used, 2, 2, "bold tail").failed());  // not the rich one
  ASSERT_FALSE(PutText(used, 2, 3, "new").failed());
  // The second "new" reuses the item added for C2.
  ASSERT_FALSE(PutText(used, 3, 1, "new").failed());
  // The " " item loses its only reference but stays in the table.
  ASSERT_FALSE(PutText(used, 1, 3, "x").failed());  // replaces a reference to " "
  ASSERT_FALSE(Save(workbook).failed());

  const std::string sst = ReadPackage(file)["xl/sharedStrings.xml"];
  // Template items stay first and in order. Indices 0 to 2 therefore still mean the same for cells
  // not written, such as Untouched!A1.
  EXPECT_NE(sst.find(richItem + plainItem + spaceItem), std::string::npos) << sst;
  // 3 template items plus "bold tail", "new" and "x" make 6, with " " kept although nothing refers
  // to it any more.
  EXPECT_EQ(CountOf(sst, "<si>"), 6);
  EXPECT_NE(sst.find("uniqueCount=\"6\""), std::string::npos) << sst;
  // Cells referring to the table: A1, B1, A2, B2, C2, A3, C1 and the other sheet's A1.
  EXPECT_NE(sst.find("count=\"8\""), std::string::npos) << sst;
  ReadWorkbook read = ReadBack(file);
  EXPECT_EQ(read.Value("S", "A1"), "bold tail");
  EXPECT_EQ(read.Value("S", "A2"), "plain");
  EXPECT_EQ(read.Value("S", "B2"), "bold tail");
  EXPECT_EQ(read.Value("S", "C2"), "new");
  EXPECT_EQ(read.Value("S", "A3"), "new");
  // This cell refers to index 1 and must still read "plain".
  EXPECT_EQ(read.Value("Untouched", "A1"), "plain");
}

// With no new text, the table is written again all the same when cells
// changed, as its count of the cells referring to it changed.
TEST(PackageRoundTrip, SharedStringsCountFollowsCellsWrittenOverWithNumbers) {
  TempDir dir;
  MinimalWorkbook book;
  book.sharedStrings = std::string(kXmlDeclaration) + "<sst xmlns=\"" + kMainNamespace +
                       "\" count=\"2\" uniqueCount=\"1\"><si><t>text</t></si></sst>";
  // Two cells refer to the one item, hence count 2.
  book.sheets = {{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"}};
  const std::string file = dir.File("count.xlsx");
  WritePackage(file, book.Parts());

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  // Writing "3" over B1 adds no text to the table but removes one reference to it.
  ASSERT_FALSE(PutText(GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange), 1, 2, "3").failed());
  ASSERT_FALSE(Save(workbook).failed());

  const std::string sst = ReadPackage(file)["xl/sharedStrings.xml"];
  // The leading space keeps this from matching inside uniqueCount. count falls from 2 to 1 while
  // uniqueCount stays 1.
  EXPECT_NE(sst.find(" count=\"1\""), std::string::npos) << sst;
  EXPECT_NE(sst.find("uniqueCount=\"1\""), std::string::npos) << sst;
  EXPECT_EQ(ReadBack(file).Value("S", "B1"), "3");
}

TEST(PackageRoundTrip, PrefixedElementsAndUnknownCellsSurvive) {
  // A maker that prefixes the main namespace and writes cells the engine only
  // keeps (inline strings, errors, booleans, formula strings).
  TempDir dir;
  MinimalWorkbook book;
  // Every element carries the x: prefix, and the dimension starts as A1:D1.
  book.sheets = {{"P", std::string(kXmlDeclaration) + "<x:worksheet xmlns:x=\"" + kMainNamespace +
                           "\"><x:dimension ref=\"A1:D1\"/><x:sheetData><x:row r=\"1\">"
                           "<x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>inline</x:t></x:is></x:c>"
                           "<x:c r=\"B1\" t=\"e\"><x:v>#N/A</x:v></x:c>"
                           "<x:c r=\"C1\" t=\"b\"><x:v>1</x:v></x:c>"
                           "<x:c r=\"D1\" t=\"str\"><x:f>\"a\"&amp;\"b\"</x:f><x:v>ab</x:v></x:c>"
                           "</x:row></x:sheetData><x:pageMargins left=\"1\" right=\"1\" top=\"1\" bottom=\"1\" "
                           "header=\"0.5\" footer=\"0.5\"/></x:worksheet>"}};
  const std::string file = dir.File("prefixed.xlsx");
  WritePackage(file, book.Parts());

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
  EXPECT_EQ(TextOf(Item(used, 1, 1)), "inline");
  EXPECT_EQ(TextOf(Item(used, 1, 2)), "#N/A");
  // A boolean stored as 1 shows as TRUE.
  EXPECT_EQ(TextOf(Item(used, 1, 3)), "TRUE");
  EXPECT_EQ(TextOf(Item(used, 1, 4)), "ab");
  ASSERT_FALSE(PutText(used, 2, 1, "added").failed());
  // The border goes on an inline-string cell, which must keep its value as well as gain the
  // border.
  ASSERT_FALSE(Border(SheetRange(GetObject(workbook, dispid::kActiveSheet), "A1", "A1"), Variant::I2(2)).failed());
  ASSERT_FALSE(Save(workbook).failed());

  const std::string sheet = ReadPackage(file)["xl/worksheets/sheet1.xml"];
  // Writing A2 widens the dimension to A1:D2, keeping the sheet's prefix.
  EXPECT_NE(sheet.find("<x:dimension ref=\"A1:D2\"/>"), std::string::npos) << sheet;
  // The new row and cell are written with the sheet's own prefix, and "added" is referenced as
  // string item 0.
  EXPECT_NE(sheet.find("<x:row r=\"2\"><x:c r=\"A2\" t=\"s\"><x:v>0</x:v></x:c></x:row>"), std::string::npos) << sheet;
  ReadWorkbook read = ReadBack(file);
  EXPECT_EQ(read.Value("P", "A1"), "inline");
  EXPECT_EQ(read.Border("P", "A1"), "thin/thin/thin/thin");
  EXPECT_EQ(read.Value("P", "B1"), "#N/A");
  EXPECT_EQ(read.Value("P", "C1"), "TRUE");
  // D1 is still a formula after the save.
  EXPECT_EQ(read.Find("P", "D1")->type, "f");
  EXPECT_EQ(read.Value("P", "A2"), "added");
}

TEST(PackageRoundTrip, ASheetNotUsedIsNotReadAndComesOutAsItWas) {
  TempDir dir;
  MinimalWorkbook book;
  // The row element is never closed.
  const std::string broken = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></sheetData>";  // not well-formed
  // "Used" is the active sheet; the broken one comes second.
  book.sheets = {{"Used", ""}, {"Broken", broken}};
  const std::string file = dir.File("lazy.xlsx");
  WritePackage(file, book.Parts());

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
  ASSERT_FALSE(PutText(GetObject(sheet, dispid::kUsedRange), 1, 1, "fine").failed());
  ASSERT_FALSE(Save(workbook).failed());
  // The broken part was never read, so it is written back byte for byte.
  EXPECT_EQ(ReadPackage(file)["xl/worksheets/sheet2.xml"], broken);

  DispatchRef next = GetObject(sheet, dispid::kNext);
  // Asking the second sheet for its used range forces it to be read. Only then does it fail, with
  // a reason naming the sheet.
  Outcome used = Invoke(next, dispid::kUsedRange, InvokeKind::PropertyGet);
  EXPECT_TRUE(used.failed());
  EXPECT_NE(used.reason.find("'Broken'"), std::string::npos) << used.reason;
}

TEST(PackageRoundTrip, WorkbookWithoutStylesGetsOneWhenABorderIsDrawn) {
  TempDir dir;
  MinimalWorkbook book;
  book.sheets = {{"S", ""}};
  const std::string file = dir.File("bare.xlsx");
  WritePackage(file, book.Parts());

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
  ASSERT_FALSE(PutText(GetObject(sheet, dispid::kUsedRange), 2, 2, "boxed").failed());
  // Weight 4 needs a border style. The saved package must then contain a styles part, declared in
  // content types, and B2 must read back as thick.
  ASSERT_FALSE(Border(SheetRange(sheet, "B2", "B2"), Variant::I2(4)).failed());
  ASSERT_FALSE(Save(workbook).failed());

  auto parts = ReadPackage(file);
  EXPECT_TRUE(parts.count("xl/styles.xml"));
  EXPECT_NE(parts["[Content_Types].xml"].find("/xl/styles.xml"), std::string::npos);
  ReadWorkbook read = ReadBack(file);
  EXPECT_EQ(read.Value("S", "B2"), "boxed");
  EXPECT_EQ(read.Border("S", "B2"), "thick/thick/thick/thick");
}

// What a parser that holds to XML 1.0 refuses in the XML parts of a package
// (python3's xml.etree, which is expat): one line per part, empty when none.
std::string PartsAStrictParserRefuses(const std::string& file) {
  // Parses each part ending in .xml or .rels with ElementTree and prints the name and error of
  // each one it refuses. Nothing is printed when every part parses.
  const std::string script =
      "import sys, zipfile, xml.etree.ElementTree as E\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for n in z.namelist():\n"
      "    if n.endswith((\".xml\", \".rels\")):\n"
      "        try: E.fromstring(z.read(n))\n"
      "        except E.ParseError as e: print(n, e)\n";
  // The script holds no single quote, so it can be passed in single quotes. stderr is merged, so a
  // Python error also lands in the result and makes it non-empty.
  const std::string command = "python3 -c '" + script + "' '" + file + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  // A failed popen also yields non-empty text, so a check expecting "" fails rather than passes.
  if (!pipe) return "cannot run python3";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  // release() hands the stream to this pclose, so the deleter does not close it a second time. A
  // non-zero exit status is added to the text.
  if (pclose(pipe.release()) != 0) out += "python3 failed";
  return out;
}

// Another tool may write characters XML 1.0 cannot hold as character
// references (&#1;), which strict readers refuse. Every part the engine
// rewrites carries them as the spreadsheet's _xHHHH_ escapes instead: template
// items of the string table, cells kept as written (inline strings, formula
// texts, string results), formats and the workbook part.
TEST(PackageRoundTrip, CharacterReferencesXmlCannotHoldAreWrittenAsEscapes) {
  TempDir dir;
  MinimalWorkbook book;
  // &#1;, &#x1F; and &#xFFFE; name characters XML 1.0 does not allow: one in a plain item, one in
  // a rich run, one in a third item.
  book.sharedStrings = std::string(kXmlDeclaration) + "<sst xmlns=\"" + kMainNamespace +
                       "\" count=\"3\" uniqueCount=\"3\"><si><t>plain&#1;one</t></si>"
                       "<si><r><rPr><b/></rPr><t>rich&#x1F;</t></r></si><si><t>no character &#xFFFE;</t></si></sst>";
  // Style 1 uses number format 164, whose code holds &#6;. G1 uses style 1, so the format is in
  // use.
  book.styles = Stylesheet(
      "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
      "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>",
      "<numFmt numFmtId=\"164\" formatCode=\"&quot;&#6;&quot;0\"/>");
  // More references: in an inline string, a string result without a formula, and a formula with
  // its string result.
  book.sheets = {{"S",
                  "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                  "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"inlineStr\"><is><t>inline&#2;</t></is></c>"
                  "<c r=\"E1\" t=\"str\"><v>result&#3;</v></c>"
                  "<c r=\"F1\" t=\"str\"><f>\"f\"&amp;\"&#5;\"</f><v>f&#5;</v></c>"
                  "<c r=\"G1\" s=\"1\"><v>7</v></c></row>"}};
  PackageParts parts = book.Parts();
  // A replace of length 0 inserts the defined names just before </workbook>.
  for (auto& [name, xml] : parts)
    if (name == "xl/workbook.xml")
      xml.replace(xml.find("</workbook>"), 0,
                  "<definedNames><definedName name=\"n\">\"&#4;\"</definedName></definedNames>");
  const std::string file = dir.File("references.xlsx");
  WritePackage(file, parts);
  // If the strict parser accepted the template, the check after saving would prove nothing.
  ASSERT_NE(PartsAStrictParserRefuses(file), "");  // the template itself is refused

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
  DispatchRef used = GetObject(sheet, dispid::kUsedRange);
  ASSERT_FALSE(PutText(used, 2, 1, "new").failed());  // a new string, formula results dropped
  ASSERT_FALSE(Border(SheetRange(sheet, "A2", "A2"), Variant::I2(2)).failed());  // formats written
  ASSERT_FALSE(Save(workbook).failed());

  EXPECT_EQ(PartsAStrictParserRefuses(file), "");
  auto written = ReadPackage(file);
  // No rewritten part may keep any character reference.
  for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/workbook.xml"})
    EXPECT_EQ(written[part].find("&#"), std::string::npos) << part << ": " << written[part];
  // Character 1 becomes _x0001_: four hex digits between underscores.
  EXPECT_NE(written["xl/sharedStrings.xml"].find("<t>plain_x0001_one</t>"), std::string::npos);
  EXPECT_NE(written["xl/worksheets/sheet1.xml"].find("<is><t>inline_x0002_</t></is>"), std::string::npos);
  ReadWorkbook read = ReadBack(file);
  EXPECT_EQ(read.Value("S", "A2"), "new");
  EXPECT_EQ(read.Find("S", "F1")->type, "f");

  // Reopened on the same engine, which must turn the escapes back into raw characters.
  DispatchRef reopened = OpenOrFail(app, file);
  DispatchRef cells = GetObject(GetObject(reopened, dispid::kActiveSheet), dispid::kUsedRange);
  // Expected texts for A1 to E1. U+FFFE comes back as its three UTF-8 bytes.
  const std::pair<int, std::string> texts[] = {
      {1, "plain\x01one"}, {2, "rich\x1F"}, {3, "no character \xEF\xBF\xBE"}, {4, "inline\x02"}, {5, "result\x03"}};
  for (const auto& [column, text] : texts) EXPECT_EQ(TextOf(Item(cells, 1, column)), text) << "column " << column;
}

}  // namespace
}  // namespace qy::test
