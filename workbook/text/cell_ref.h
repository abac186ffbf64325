// A1 references: column letters, cell and area parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/sheet_limits.h"

namespace qy::workbook {

using automation::IsInsideSheet;
using automation::kSheetColumns;
using automation::kSheetRows;

struct CellAddress {
  std::int64_t row = 0;
  std::int64_t column = 0;
};

// A rectangle of cells, first and last row and column inclusive.
struct CellArea {
  std::int64_t firstRow = 1;
  std::int64_t firstColumn = 1;
  std::int64_t lastRow = 1;
  std::int64_t lastColumn = 1;

  std::int64_t Rows() const { return lastRow - firstRow + 1; }
  std::int64_t Columns() const { return lastColumn - firstColumn + 1; }
  bool Contains(std::int64_t row, std::int64_t column) const {
    return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
  }
};

// "A", "Z", "AA", ... "XFD" for columns 1..16384.
void AppendColumnLetters(std::string& out, std::uint32_t column);
void AppendCellReference(std::string& out, std::uint32_t row, std::uint32_t column);
std::string CellReference(std::int64_t row, std::int64_t column);
std::string AreaReference(const CellArea& area);  // "A1" for one cell, else "A1:B3"

// "A1", "$A$1", "xfd1048576"; nothing when it is no cell inside the sheet.
std::optional<CellAddress> ParseCellReference(std::string_view text);
// A cell reference or two joined by ':' ("A1:B3", "$B$2:$J$34"), normalised so
// that the first corner is the top-left one.
std::optional<CellArea> ParseAreaReference(std::string_view text);

}  // namespace qy::workbook
