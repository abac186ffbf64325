// The automation handles a run holds, from the application down to the cell
// ranges it works with.
#pragma once

#include <cstdint>

#include "common/excel.h"

namespace qy {

struct ExcelSession {
  _Application application;
  Workbooks workbooks;
  _Workbook workbook;
  Worksheets worksheets;  // taken and held; nothing is read from it
  _Worksheet sheet;       // the current sheet page
  Range usedRange;        // the current sheet page's used range: cells are written through it
  Range rangeHolder;      // first the used range's rows, then each cell whose text is read
  Range borderRange;      // the one-cell range of the latest cell border
  // Sheet row and column of the used range's top-left cell, so that every
  // (row, column) the programs use can count from A1 whatever the used range is.
  std::int32_t usedRangeRow = 1;
  std::int32_t usedRangeColumn = 1;

  // Makes `page` the current sheet page and takes its used range (and that
  // range's rows, which are held as the application expects them to be).
  void EnterSheet(_Worksheet page);

  // Releases every handle; the order among them does not matter.
  void ReleaseAll();
};

}  // namespace qy
