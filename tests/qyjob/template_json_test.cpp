// qyjob template: what the spreadsheet cannot hold is refused (the message
// names the sheet, cell or key and the rule, and nothing is written); texts
// with characters XML cannot carry are written as the engine writes them.
#include <gtest/gtest.h>
#include <zip.h>

#include "qyjob/blank_template.h"
#include "tests/support/program_runner.h"
#include "tests/support/workbook_reader.h"

namespace qy::jobtool {
namespace {

namespace fs = std::filesystem;

// Reads one entry of a zip archive whole through libzip, in 4096-byte pieces; it returns an empty
// string when the archive cannot be opened or the entry is not in it, and it stops at the first
// failed read.
std::string ZipEntry(const std::string& path, const std::string& name) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return "";
  std::string data;
  if (zip_file_t* file = zip_fopen(archive, name.c_str(), 0)) {
    char buffer[4096];
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(n));
    zip_fclose(file);
  }
  // zip_discard closes the archive, which was opened read-only, without writing anything back.
  zip_discard(archive);
  return data;
}

// Braces around one JSON value would copy it: the list makes the array.
Json Sheets(const std::vector<Json>& sheets) { return Json{{"sheets", Json(sheets)}}; }
// cells defaults to an empty object, giving a sheet with a name and no cells.
Json Sheet(const std::string& name, const Json& cells = Json::object()) {
  return Json{{"name", name}, {"cells", cells}};
}

// Every case must throw MakeError with a text containing the given part, and must leave no file at
// the output path.
TEST(QyjobTemplate, RefusesWhatTheSpreadsheetCannotHold) {
  test::ScratchDir dir("qyjob-template");
  const std::string out = (dir.path() / "t.xlsx").string();
  struct Case {
    const char* name;
    Json spec;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"name of 32 characters", Sheets({Sheet(std::string(32, 'x'))}),
       "sheet 1: the name '" + std::string(32, 'x') + "' has 32 characters, a sheet name at most 31"},
      {"name of 32 Chinese characters", Sheets({Sheet("S"), Sheet([] {
                                                  // Thirty-two Chinese characters take 96 bytes in
                                                  // UTF-8, but the limit counts characters, so this
                                                  // name is refused at 32, just as the Latin name is.
                                                  std::string name;
                                                  for (int i = 0; i < 32; ++i) name += "页";
                                                  return name;
                                                }())}),
       "sheet 2: the name '"},
      {"slash", Sheets({Sheet("a/b")}), "sheet 1: the name 'a/b' holds '/': a sheet name holds none of / \\ ? * [ ] :"},
      {"backslash", Sheets({Sheet("a\\b")}), "holds '\\'"},
      {"question mark", Sheets({Sheet("a?")}), "holds '?'"},
      {"star", Sheets({Sheet("*")}), "holds '*'"},
      {"brackets", Sheets({Sheet("[a]")}), "holds '['"},
      {"colon", Sheets({Sheet("a:b")}), "holds ':'"},
      {"empty name", Sheets({Sheet("")}), "sheet 1: the name is empty"},
      {"apostrophe first", Sheets({Sheet("'a")}), "sheet 1: a sheet name neither begins nor ends with an apostrophe"},
      {"reserved name", Sheets({Sheet("HISTORY")}), "sheet 1: the spreadsheet keeps the name 'HISTORY' for itself"},
      {"control character in a name", Sheets({Sheet("a\tb")}),
       "sheet 1: the name holds the control character U+0009, which a sheet name cannot hold"},
      {"non-character in a name", Sheets({Sheet("a\xEF\xBF\xBE")}), "sheet 1: the name holds the non-character U+FFFE"},
      {"duplicate name", Sheets({Sheet("Sheet1"), Sheet("Data"), Sheet("sheet1")}),
       "sheet 3: the name 'sheet1' is that of sheet 1 ('Sheet1'): sheet names differ in more than case"},
      {"duplicate name, Cyrillic case", Sheets({Sheet("Лист"), Sheet("лист")}), "sheet 2: the name 'лист' is that of sheet 1"},
      {"duplicate name, Latin-1 case", Sheets({Sheet("Ärger"), Sheet("äRGER")}), "is that of sheet 1"},
      {"text too long", Sheets({Sheet("S", {{"B2", std::string(32768, 'x')}})}),
       "sheet 1, cell B2: the text has 32768 characters, a cell holds at most 32767"},
      {"same cell twice", Sheets({Sheet("S", {{"A1", "x"}, {"$A$1", "y"}})}),
       "sheet 1: '$A$1' is the cell A1 again"},
      {"unknown key", Json{{"sheets", Json::array({Sheet("S")})}, {"active", 1}},
       "the template: 'active' is no part of a template (sheets, activeSheet)"},
      {"unknown sheet key", Sheets({Json{{"name", "S"}, {"cell", Json::object()}}}),
       "sheet 1: 'cell' is no part of a sheet (name, cells)"},
  };
  for (const Case& c : cases) {
    try {
      WriteBlankTemplate(c.spec, out);
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const MakeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
    }
    // This check comes before the removal below, so a file left by a refused case is caught; the
    // removal then keeps that file from failing the next case too.
    EXPECT_FALSE(fs::exists(out)) << c.name;
    fs::remove(out);
  }
  // What fits exactly is taken.
  std::string name31;
  // Thirty-one Chinese characters and a text of 32767 characters are accepted, and so are two
  // names that differ only in ß against SS: the duplicate test does not treat these as the same
  // name.
  for (int i = 0; i < 31; ++i) name31 += "页";
  EXPECT_NO_THROW(WriteBlankTemplate(
      Sheets({Sheet(name31, {{"A1", std::string(32767, 'x')}}), Sheet("Straße"), Sheet("STRASSE")}), out));
}

// Control characters, a carriage return, U+FFFF and a literal "_x0041_" come
// out as the engine's own cell writer writes them; an independent reader then
// reads the package.
TEST(QyjobTemplate, CellTextsAreWrittenAsTheEngineWritesThem) {
  test::ScratchDir dir("qyjob-template-text");
  const std::string out = (dir.path() / "t.xlsx").string();
  // The texts hold control characters, CR LF, U+FFFF, a literal escape sequence, spaces at both
  // ends, and a tab together with XML special characters.
  WriteBlankTemplate(Sheets({Sheet("S", {{"A1", "a\x01" "b\x1F" "c"},
                                         {"A2", "line\r\nend"},
                                         {"A3", "x\xEF\xBF\xBF" "y"},
                                         {"A4", "_x0041_"},
                                         {"A5", " padded "},
                                         {"A6", "tab\there & <there>"}})}),
                     out);
  const std::string xml = ZipEntry(out, "xl/worksheets/sheet1.xml");
  // Control characters, CR and U+FFFF become _xHHHH_ escapes while LF and tab stay literal; the
  // underscore of a literal "_x0041_" is escaped as _x005F_, so it is not read as an escape;
  // spaces at the ends need xml:space="preserve"; and & < > become entities.
  for (const char* expected : {"<t>a_x0001_b_x001F_c</t>", "<t>line_x000D_\nend</t>", "<t>x_xFFFF_y</t>",
                               "<t>_x005F_x0041_</t>", "<t xml:space=\"preserve\"> padded </t>",
                               "<t>tab\there &amp; &lt;there&gt;</t>"})
    EXPECT_NE(xml.find(expected), std::string::npos) << expected << " in " << xml;
  // A separate reader program opens the package and must find a workbook with the single sheet S.
  const test::ReadWorkbook book = test::ReadWorkbookFile(QY_READ_XLSX, out);
  EXPECT_EQ(book.sheets, std::vector<std::string>{"S"});
  // The reader gives the tab back as a backslash followed by a t, hence the escaped expectation.
  EXPECT_EQ(book.Value("S", "A6"), "tab\\there & <there>");
}

// The command line: the refusal is exit 1 with the message, nothing written.
TEST(QyjobTemplate, RefusalLeavesNoFile) {
  test::ScratchDir dir("qyjob-template-cli");
  const fs::path spec = dir.path() / "t.json", out = dir.path() / "t.xlsx";
  std::ofstream(spec) << R"({"sheets": [{"name": "a/b"}]})";
  // The command-line path must exit with 1, print the message prefixed with "qyjob: " and followed
  // by "nothing was written", and leave no file at the output path.
  const test::RunResult r = test::RunProgram(QY_QYJOB_BIN, {"template", spec.string(), "-o", out.string()}, {}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("qyjob: sheet 1: the name 'a/b' holds '/'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace qy::jobtool
