// The workbook part: the sheets in tab order with their relationship ids, the
// tab the workbook view shows, and the date system.
#pragma once

#include <string>
#include <vector>

#include "workbook/status.h"

namespace qy::workbook {

struct SheetEntry {
  std::string name;
  std::string relationshipId;
  std::string state;  // "visible", "hidden", "veryHidden" or ""
};

struct WorkbookInfo {
  std::vector<SheetEntry> sheets;
  std::size_t activeTab = 0;  // index into sheets, already clamped
  bool date1904 = false;
};

// Refuses the workbook part unless it is in a SpreadsheetML namespace the
// engine reads.
Status ParseWorkbookPart(const std::string& xml, const std::string& partName, WorkbookInfo& info);

// Refuses a part (`what`: "part 'xl/worksheets/sheet1.xml'") in the namespace
// `uri` unless it is one of SpreadsheetML's the engine reads.
Status CheckSpreadsheetNamespace(const std::string& uri, const std::string& what);

// The workbook part asking readers to calculate every formula when they open
// it (calcPr fullCalcOnLoad), changed in that one place; false when `xml` has
// no well-formed workbook element.
bool WithFullCalculationOnLoad(const std::string& xml, std::string& out);

}  // namespace qy::workbook
