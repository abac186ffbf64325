// Writes small .xlsx templates for tests, the example and the benchmark: a few
// worksheets, the active one, and optional cells (strings or numbers).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/xlsx_package_writer.h"

namespace qy::test {

// `style` is an index into the two cellXfs of the template's styles.xml: 0 uses number format 0,
// and 1 uses built-in format 49, the text format "@".
struct TemplateCell {
  int sheet = 0;      // 0-based
  std::string ref;    // "A5"
  std::string value;  // the text, or the number's digits when `number`
  bool number = false;
  int style = 0;  // 0 General, 1 Text ("@")
};

// `activeSheet` is written as the 0-based activeTab of the workbook view. The sheet names give one
// worksheet part each, numbered from 1.
struct TemplateSpec {
  std::vector<std::string> sheetNames = {"Sheet1"};
  int activeSheet = 0;
  std::vector<TemplateCell> cells;
  // <row> elements written as they are after the cells of the first sheet
  // (rows below every cell's row).
  std::string firstSheetTrailingRows;
};

// Escapes &, <, > and ". Apostrophes pass through; every attribute written here is quoted with
// double quotes.
inline std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The row number is the part of `ref` from its first digit on. For example, "A5" gives 5. A ref
// without digits makes substr throw std::out_of_range.
inline std::string SheetXml(const TemplateSpec& spec, int sheet) {
  std::string rows;
  int currentRow = 0;
  for (const TemplateCell& c : spec.cells) {
    if (c.sheet != sheet) continue;
    std::size_t digit = c.ref.find_first_of("0123456789");
    int row = std::stoi(c.ref.substr(digit));
    // A new row element opens whenever the row number changes from the previous cell's, so cells
    // must be listed grouped by row. "A5", "B5", "A6" give two rows, while "A5", "A6", "B5" give
    // three row elements, with row 5 twice.
    if (row != currentRow) {
      // A currentRow of 0 means no row is open yet, since row numbers start at 1.
      if (currentRow) rows += "</row>";
      rows += "<row r=\"" + std::to_string(row) + "\">";
      currentRow = row;
    }
    // The s attribute is left out for style 0, the default xf.
    std::string s = c.style ? " s=\"" + std::to_string(c.style) + "\"" : "";
    // Numbers go into v unescaped. An empty text writes a cell with no value that keeps only its
    // style. Other texts are inline strings, so the template needs no sharedStrings part.
    if (c.number) rows += "<c r=\"" + c.ref + "\"" + s + "><v>" + c.value + "</v></c>";
    else if (c.value.empty()) rows += "<c r=\"" + c.ref + "\"" + s + "/>";
    else rows += "<c r=\"" + c.ref + "\"" + s + " t=\"inlineStr\"><is><t>" + XmlEscape(c.value) + "</t></is></c>";
  }
  if (currentRow) rows += "</row>";
  // The trailing rows follow the closing tag of the last cell row, so they must have higher row
  // numbers than any cell of sheet 0.
  if (sheet == 0) rows += spec.firstSheetTrailingRows;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData>" +
         rows + "</sheetData></worksheet>";
}

// The parts of the template, in the order they are written.
inline PackageParts TemplateParts(const TemplateSpec& spec) {
  // Each worksheet adds its own Override in the loop below before the Types element is closed.
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  // Sheet i uses the number i+1 for its part name, its sheetId and its relationship id, which
  // keeps the three lists consistent.
  std::string sheets, rels;
  for (std::size_t i = 0; i < spec.sheetNames.size(); ++i) {
    std::string n = std::to_string(i + 1);
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    sheets += "<sheet name=\"" + XmlEscape(spec.sheetNames[i]) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" +
            n + ".xml\"/>";
  }
  types += "</Types>";
  // The styles relationship uses the id rIdStyles, which cannot clash with the numbered rId ids of
  // the sheets.
  rels +=
      "<Relationship Id=\"rIdStyles\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>";
  // The fixed parts come first and the worksheet parts are appended after them, in sheet order.
  PackageParts parts = {
      {"[Content_Types].xml", types},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<bookViews><workbookView activeTab=\"" +
           std::to_string(spec.activeSheet) +
           "\"/></bookViews>"
           "<sheets>" +
           sheets + "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           rels + "</Relationships>"},
      {"xl/styles.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
       "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
       "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
       "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
       "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
       "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
       "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
       "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
       "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
       "</styleSheet>"},
  };
  for (std::size_t i = 0; i < spec.sheetNames.size(); ++i)
    parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", SheetXml(spec, static_cast<int>(i))});
  return parts;
}

// Writes the template; throws std::runtime_error when the file cannot be made.
inline void WriteTemplate(const std::string& path, const TemplateSpec& spec) {
  // The parts are deflated, since `stored` keeps its default.
  WritePackage(path, TemplateParts(spec));
}

}  // namespace qy::test
