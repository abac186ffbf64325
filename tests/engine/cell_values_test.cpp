// What a written value becomes and what a cell shows: typed-input rules for
// texts, Text-formatted cells, other value kinds, and displayed texts.
#include "tests/engine/engine_session.h"

namespace qy::test {
namespace {

// Cell formats: 0 General, 1 Text by built-in id 49, 2 Text by the custom
// code "@", 3 bold with "#,##0.00", 4 "0.000".
const std::string kStyles =
    Stylesheet("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
               "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
               "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
               "<xf numFmtId=\"4\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
               "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>",
               "<numFmt numFmtId=\"164\" formatCode=\"@\"/><numFmt numFmtId=\"165\" formatCode=\"0.000\"/>");

// One row of the typed-input table. `type` and `value` are what the independent reader reports for
// column A, which has General format. `stored`, when set, is the exact text expected inside `<v>`
// of a cell element with no style or type attribute; nullptr skips that check.
struct InputCase {
  const char* text;
  const char* type;    // in a General cell
  const char* value;   // as the reader prints it
  const char* stored = nullptr;  // a number's text in the sheet part, where it matters
};

// The table expects these outcomes in a General cell. "1e5" becomes the number 100000, and
// "100000000000000000000" is stored as "1e+20". "007", "00.5", padded texts, thousands separators,
// hex, "1e400" and the 16-digit "1234567890123456" all stay strings. Against that, the 15-digit
// case is a number, and so is a 21-digit value with one significant digit. "-0" is stored as "0".
const InputCase kInputs[] = {
    {"12", "n", "12", "12"},
    {"0.5", "n", "0.5"},
    {"007", "s", "007"},
    {"1e5", "n", "100000", "100000"},
    {"1.5E-3", "n", "0.0015", "0.0015"},
    {"1234567890123456", "s", "1234567890123456"},  // 16 significant digits
    {"123456789012345", "n", "123456789012345", "123456789012345"},  // 15
    {"100000000000000000000", "n", "100000000000000000000", "1e+20"},
    {"0.000000000000000001", "n", "1e-18", "1e-18"},
    {"-3.25", "n", "-3.25", "-3.25"},
    {"+5", "n", "5"},
    {"1.", "n", "1"},
    {".5", "n", "0.5"},
    {"-0", "n", "0", "0"},
    {"0", "n", "0"},
    {"00.5", "s", "00.5"},
    {" 12", "s", " 12"},
    {"12 ", "s", "12 "},
    {"abc", "s", "abc"},
    {"1,000", "s", "1,000"},
    {"0x1A", "s", "0x1A"},
    {"1e", "s", "1e"},
    {"1e400", "s", "1e400"},
    {"--1", "s", "--1"},
    {".", "s", "."},
    {"-", "s", "-"},
    {"12.5.1", "s", "12.5.1"},
    {"二十", "s", "二十"},
};

// Each input is written three times: into column A (General), into column B (Text through the
// cell's own xf 1, built-in id 49) and into column C (Text through the column's xf 2, code "@").
// Only column A may turn the text into a number.
TEST(CellValues, TextsAreStoredAsTypedInputAndTextCellsKeepThemAsStrings) {
  TempDir dir;
  MinimalWorkbook book;
  book.styles = kStyles;
  std::string rows;
  // Only B gets cell elements, carrying s="1". Column C has no cells at all, so a Text result
  // there can come only from `<col style="2">`.
  for (std::size_t i = 0; i < std::size(kInputs); ++i)  // column B is Text by its cells' own format
    rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"B" + std::to_string(i + 1) + "\" s=\"1\"/></row>";
  // Column C is Text through its column format only.
  book.sheets = {{"Input", std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + kMainNamespace +
                               "\"><cols><col min=\"3\" max=\"3\" width=\"9\" style=\"2\"/></cols><sheetData>" +
                               rows + "</sheetData></worksheet>"}};
  const std::string file = dir.File("input.xlsx");
  WritePackage(file, book.Parts());

  {
    // The block ends every engine reference before the saved file is read back below.
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    // Item(row, column) on the A1 range is 1-based from A1, so kInputs[i] lands on sheet row i + 1
    // in columns A to C.
    DispatchRef origin = SheetRange(GetObject(workbook, dispid::kActiveSheet), "A1", "A1");
    for (std::size_t i = 0; i < std::size(kInputs); ++i) {
      const int row = static_cast<int>(i) + 1;
      for (int column = 1; column <= 3; ++column)
        ASSERT_FALSE(PutText(origin, row, column, kInputs[i].text).failed()) << kInputs[i].text;
    }
    ASSERT_FALSE(Save(workbook).failed());
  }
  // The raw sheet XML shows the exact number text the engine wrote. The reader's parsed value
  // cannot tell "1e+20" from "100000000000000000000".
  const std::string sheet = ReadPackage(file)["xl/worksheets/sheet1.xml"];
  ReadWorkbook read = ReadBack(file);
  for (std::size_t i = 0; i < std::size(kInputs); ++i) {
    const std::string row = std::to_string(i + 1);
    const InputCase& input = kInputs[i];
    // The match needs a bare `<c r="A…"><v>` element, so a number in a General cell must be
    // written without s or t attributes.
    if (input.stored) {
      EXPECT_NE(sheet.find("<c r=\"A" + row + "\"><v>" + input.stored + "</v></c>"), std::string::npos)
          << input.text << " should be stored as " << input.stored;
    }
    const ReadCell* general = read.Find("Input", "A" + row);
    ASSERT_NE(general, nullptr) << input.text;
    EXPECT_EQ(general->type, input.type) << input.text;
    EXPECT_EQ(general->value, input.value) << input.text;
    // In both Text columns the cell must be a string equal to the typed text, for example "1e5"
    // and not 100000.
    for (const char* column : {"B", "C"}) {
      const ReadCell* text = read.Find("Input", column + row);
      ASSERT_NE(text, nullptr) << input.text;
      EXPECT_EQ(text->type, "s") << column << " " << input.text;
      EXPECT_EQ(text->value, input.text) << column;
    }
  }
}

// Column format, row format and the customFormat flag decide the format of a cell that is created
// by writing to it.
TEST(CellValues, NewCellsTakeTheFormatOfTheirRowOrColumn) {
  TempDir dir;
  MinimalWorkbook book;
  book.styles = kStyles;
  // Columns B to D carry xf 4 ("0.000"). Row 2 carries Text xf 1 with customFormat="1". Row 3
  // carries xf 1 without the flag, so the tests expect the row style to be ignored there.
  book.sheets = {{"S", std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + kMainNamespace +
                           "\"><cols><col min=\"2\" max=\"4\" width=\"9\" style=\"4\"/></cols><sheetData>"
                           "<row r=\"2\" s=\"1\" customFormat=\"1\" ht=\"30\" customHeight=\"1\"/>"
                           "<row r=\"3\" s=\"1\"/></sheetData></worksheet>"}};
  const std::string file = dir.File("inherit.xlsx");
  WritePackage(file, book.Parts());

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef origin = SheetRange(GetObject(workbook, dispid::kActiveSheet), "A1", "A1");
  ASSERT_FALSE(PutText(origin, 2, 3, "12").failed());  // formatted row wins: Text
  ASSERT_FALSE(PutText(origin, 3, 3, "12").failed());  // row without customFormat: the column's "0.000"
  ASSERT_FALSE(PutText(origin, 4, 1, "12").failed());  // neither: General
  // The Text format from row 2 shows "12" unchanged, while "0.000" from the column turns the same
  // input into "12.000" in C3.
  EXPECT_EQ(TextOf(Item(origin, 2, 3)), "12");
  EXPECT_EQ(TextOf(Item(origin, 3, 3)), "12.000");
  EXPECT_EQ(TextOf(Item(origin, 4, 1)), "12");
  ASSERT_FALSE(Save(workbook).failed());

  const std::string sheet = ReadPackage(file)["xl/worksheets/sheet1.xml"];
  // C2 is stored as shared string index 0, the first and only string in the saved table. Row 2's
  // own attributes, including its custom height, must survive in front of the new cell.
  EXPECT_NE(sheet.find("<row r=\"2\" s=\"1\" customFormat=\"1\" ht=\"30\" customHeight=\"1\">"
                       "<c r=\"C2\" s=\"1\" t=\"s\"><v>0</v></c></row>"),
            std::string::npos)
      << sheet;
  // C3 is a number with the column's xf 4. A4 has no style attribute because neither its row nor
  // its column gives one.
  EXPECT_NE(sheet.find("<c r=\"C3\" s=\"4\"><v>12</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"A4\"><v>12</v></c>"), std::string::npos) << sheet;
}

TEST(CellValues, OtherValueKindsAndClearing) {
  TempDir dir;
  MinimalWorkbook book;
  book.styles = kStyles;
  // A1 holds the number 5 under xf 3, bold with "#,##0.00". B1 holds shared string 0, "old".
  book.sheets = {{"S", "<row r=\"1\"><c r=\"A1\" s=\"3\"><v>5</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"}};
  book.sharedStrings = std::string(kXmlDeclaration) + "<sst xmlns=\"" + kMainNamespace +
                       "\" count=\"1\" uniqueCount=\"1\"><si><t>old</t></si></sst>";
  const std::string file = dir.File("kinds.xlsx");
  WritePackage(file, book.Parts());

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef origin = SheetRange(GetObject(workbook, dispid::kActiveSheet), "A1", "A1");
  ASSERT_FALSE(PutText(origin, 1, 1, "").failed());        // clears, keeps the bold number format
  ASSERT_FALSE(PutItem(origin, 1, 2, Variant()).failed());  // empty variant clears too
  ASSERT_FALSE(PutItem(origin, 2, 1, Variant::I4(7)).failed());
  ASSERT_FALSE(PutItem(origin, 2, 2, Variant::R8(2.25)).failed());
  ASSERT_FALSE(PutItem(origin, 2, 3, Variant::Bool(true)).failed());
  ASSERT_FALSE(PutItem(origin, 2, 4, Variant::UI4(4000000000u)).failed());
  ASSERT_FALSE(PutText(origin, 3, 1, "").failed());  // nothing there: nothing created
  // An Omitted variant is refused as a cell value. The byte string on the next line is refused as
  // text too, and F2 must not exist afterwards.
  EXPECT_TRUE(PutItem(origin, 2, 5, Variant::Omitted()).failed());
  EXPECT_TRUE(PutText(origin, 2, 6, std::string("bad \xC3\x28 byte")).failed());
  EXPECT_EQ(TextOf(Item(origin, 1, 1)), "");
  EXPECT_EQ(TextOf(Item(origin, 2, 3)), "TRUE");
  ASSERT_FALSE(Save(workbook).failed());

  const std::string sheet = ReadPackage(file)["xl/worksheets/sheet1.xml"];
  // Clearing A1 keeps its empty element with s="3". The search for "A3" anywhere in the sheet
  // shows that clearing an absent cell adds neither a cell nor a reference.
  EXPECT_NE(sheet.find("<c r=\"A1\" s=\"3\"/>"), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("A3"), std::string::npos) << sheet;
  ReadWorkbook read = ReadBack(file);
  // The reader reports cleared cells as absent, not as empty strings.
  EXPECT_EQ(read.Find("S", "A1"), nullptr);
  EXPECT_EQ(read.Find("S", "B1"), nullptr);
  EXPECT_EQ(read.Value("S", "A2"), "7");
  EXPECT_EQ(read.Value("S", "B2"), "2.25");
  // A boolean is stored with type "b", and its displayed text is "TRUE".
  EXPECT_EQ(read.Find("S", "C2")->type, "b");
  EXPECT_EQ(read.Value("S", "C2"), "TRUE");
  EXPECT_EQ(read.Value("S", "D2"), "4000000000");
  EXPECT_EQ(read.Find("S", "F2"), nullptr);
}

// Markup characters, tab, CR, LF, edge spaces, a control character, a literal text in the _xHHHH_
// escape form, quotes and characters outside the Basic Multilingual Plane must all survive a save
// and both readers unchanged.
TEST(CellValues, TextsThatXmlCannotCarryAsTheyAreComeBackUnchanged) {
  // "ctl\x01" and "char" are separate literals because a hex escape takes every following hex
  // digit. Written as one literal, the 'c' would become part of the escape.
  const std::vector<std::string> texts = {"<a & b>", "tab\there", "two\nlines", " lead", "trail ",
                                          "ctl\x01" "char", "cr\rlf", "_x0041_ literal", "引号\"'",
                                          "not a character: \xEF\xBF\xBE", "emoji \xF0\x9F\x98\x80"};
  TempDir dir;
  const std::string file = CopyTemplate(dir, "openpyxl_frame_1sheet.xlsx");
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    // The reads below at C40, C43 and C47 show that Item(40 + i, 3) on this template's used range
    // lands in column C from row 40.
    DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
    for (std::size_t i = 0; i < texts.size(); ++i)
      ASSERT_FALSE(PutText(used, 40 + static_cast<int>(i), 3, texts[i]).failed());
    ASSERT_FALSE(Save(workbook).failed());
  }
  // The independent reader accepts the file; the engine reads every text back.
  ReadWorkbook read = ReadBack(file);
  EXPECT_EQ(read.Value("材料表", "C40"), "<a & b>");
  EXPECT_EQ(read.Value("材料表", "C43"), " lead");
  EXPECT_EQ(read.Value("材料表", "C47"), "_x0041_ literal");
  // A fresh engine reopens the saved file and must display every text exactly as it was written.
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(TextOf(Item(used, 40 + static_cast<int>(i), 3)), texts[i]);
}

TEST(CellValues, DisplayedTextsOfTemplateCells) {
  QY_NEEDS_FIXTURE("lo_notempty_a5_a6.xlsx");
  struct Shown {
    const char* file;
    const char* ref;
    const char* text;
  };
  // 45292 is 2024-01-01 under the 1900 date system (see number_format_test). B1 lies inside the
  // merge A1:D2 and shows nothing. The commented codes are the ways each template escapes its
  // literal characters.
  const Shown kShown[] = {
      {"openpyxl_notempty_a5.xlsx", "A5", "旧数据 old"},
      {"openpyxl_notempty_a5.xlsx", "A6", ""},
      {"openpyxl_notempty_a5.xlsx", "C6", "残留内容 leftover (C6)"},
      {"lo_notempty_a5_a6.xlsx", "A5", "1"},
      {"lo_notempty_a5_a6.xlsx", "A6", "2"},
      {"lo_notempty_a5_a6.xlsx", "B6", "X-002"},
      {"lo_notempty_a5_a6.xlsx", "E3", "2024-01-01"},   // yyyy\-mm\-dd
      {"lo_notempty_a5_a6.xlsx", "G3", "第1页"},        // \第0\页
      {"openpyxl_notempty_a5.xlsx", "E3", "2024-01-01"},
      {"openpyxl_notempty_a5.xlsx", "G3", "第1页"},     // "第"0"页"
      {"lo_notempty_a5_a6.xlsx", "A1", "设备材料表\nEQUIPMENT & MATERIAL LIST"},
      {"lo_notempty_a5_a6.xlsx", "B1", ""},             // covered by the merge A1:D2
      {"lo_notempty_a5_a6.xlsx", "A7", ""},
      {"xlsxwriter_offset_b2.xlsx", "F4", "2024-01-01"},
      {"xlsxwriter_offset_b2.xlsx", "A5", ""},
  };
  // A new engine for each case keeps one template's open workbook from affecting the next.
  for (const Shown& shown : kShown) {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, kTemplateDir + "/" + shown.file);
    DispatchRef cell = SheetRange(GetObject(workbook, dispid::kActiveSheet), shown.ref, shown.ref);
    EXPECT_EQ(TextOf(cell), shown.text) << shown.file << " " << shown.ref;
  }
}

// B1 has the value 2 but is covered by the merge A1:B1, so only A1's 1 is shown.
TEST(CellValues, CoveredCellsOfAMergeShowNothingEvenWithAValue) {
  TempDir dir;
  MinimalWorkbook book;
  book.sheets = {{"S", std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + kMainNamespace +
                           "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                           "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells></worksheet>"}};
  const std::string file = dir.File("merge.xlsx");
  WritePackage(file, book.Parts());
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
  EXPECT_EQ(TextOf(SheetRange(sheet, "A1", "A1")), "1");
  EXPECT_EQ(TextOf(SheetRange(sheet, "B1", "B1")), "");
}

TEST(CellValues, WrittenNumbersShowThroughTheirCellFormat) {
  TempDir dir;
  MinimalWorkbook book;
  book.styles = kStyles;
  // A1 is xf 3 ("#,##0.00"), B1 is xf 4 ("0.000") and C1 is Text. D1 has no cell element and no
  // column format, so it stays General.
  book.sheets = {{"S", "<row r=\"1\"><c r=\"A1\" s=\"3\"/><c r=\"B1\" s=\"4\"/><c r=\"C1\" s=\"1\"/></row>"}};
  const std::string file = dir.File("shown.xlsx");
  WritePackage(file, book.Parts());
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef origin = SheetRange(GetObject(workbook, dispid::kActiveSheet), "A1", "A1");
  ASSERT_FALSE(PutText(origin, 1, 1, "1234.5").failed());
  ASSERT_FALSE(PutText(origin, 1, 2, "2.5").failed());
  ASSERT_FALSE(PutText(origin, 1, 3, "0042").failed());
  ASSERT_FALSE(PutText(origin, 1, 4, "0.1").failed());
  // Worked through: 1234.5 under "#,##0.00" gives "1,234.50", and 2.5 under "0.000" gives "2.500".
  // "0042" stays text in the Text cell, and 0.1 shows as General.
  EXPECT_EQ(TextOf(Item(origin, 1, 1)), "1,234.50");
  EXPECT_EQ(TextOf(Item(origin, 1, 2)), "2.500");
  EXPECT_EQ(TextOf(Item(origin, 1, 3)), "0042");
  EXPECT_EQ(TextOf(Item(origin, 1, 4)), "0.1");
}

}  // namespace
}  // namespace qy::test
