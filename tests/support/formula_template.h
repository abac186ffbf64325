// A template with live formulas whose stored results are those of the empty
// template: a total beside the table (D1 = SUM(B5:B40)), formulas built on it
// on the same sheet and on another one, a string result, and a formula inside
// the table's rows that the fill writes over; with the calculation chain that
// lists them all. After multitab fills B5:B11 with 1..7 (layout "ae", rows 5
// to 40, no subtotals), a reader that calculates shows the values below.
#pragma once

#include <string>

#include "testkit/xlsx_package_writer.h"

namespace qy::test {

struct FormulaExpectation {
  std::string sheet, ref, shown;
};

// The cells every reader must show after the fill, as displayed.
inline std::vector<FormulaExpectation> FormulaResultsAfterFill() {
  return {{"Table", "D1", "28"}, {"Table", "D2", "29"}, {"Table", "E1", "n=28"}, {"Other", "A1", "56"}};
}

inline void WriteFormulaTemplate(const std::string& path) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  PackageParts parts = {
      {"[Content_Types].xml",
       head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ct + "worksheet+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + ct + "worksheet+xml\"/>"
              "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"" + ct + "calcChain+xml\"/>"
              "</Types>"},
      {"_rels/.rels", head + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><bookViews><workbookView/></bookViews>"
              "<sheets><sheet name=\"Table\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Other\" sheetId=\"2\" "
              "r:id=\"rId2\"/></sheets><calcPr calcId=\"191029\"/></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       head + "<Relationships xmlns=\"" + pkg + "\">"
              "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
              "<Relationship Id=\"rId3\" Type=\"" + rel + "/calcChain\" Target=\"calcChain.xml\"/>"
              "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       head + "<worksheet xmlns=\"" + main + "\"><sheetData>"
              "<row r=\"1\"><c r=\"C1\" t=\"inlineStr\"><is><t>Total</t></is></c>"
              "<c r=\"D1\"><f>SUM(B5:B40)</f><v>0</v></c>"
              "<c r=\"E1\" t=\"str\"><f>\"n=\"&amp;D1</f><v>n=0</v></c></row>"
              "<row r=\"2\"><c r=\"D2\"><f>D1+1</f><v>1</v></c></row>"
              "<row r=\"7\"><c r=\"B7\"><f>1+1</f><v>2</v></c></row>"
              "</sheetData></worksheet>"},
      {"xl/worksheets/sheet2.xml",
       head + "<worksheet xmlns=\"" + main + "\"><sheetData>"
              "<row r=\"1\"><c r=\"A1\"><f>Table!D1*2</f><v>0</v></c></row></sheetData></worksheet>"},
      {"xl/calcChain.xml",
       head + "<calcChain xmlns=\"" + main + "\"><c r=\"B7\" i=\"1\"/><c r=\"D1\"/><c r=\"D2\"/><c r=\"E1\"/>"
              "<c r=\"A1\" i=\"2\"/></calcChain>"},
  };
  WritePackage(path, parts);
}

}  // namespace qy::test
