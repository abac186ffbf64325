// Sheet geometry in points, as the spreadsheet application reports the Left,
// Top, Width and Height of a range: column widths go through whole pixels of
// the Normal style font's widest digit at 96 dpi, row heights are points.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workbook/text/cell_ref.h"

namespace qy::workbook {

constexpr double kPointsPerPixel = 0.75;  // 96 dpi
constexpr long long kEmuPerPoint = 12700;

// The Normal style's font, which sets the unit of column widths.
struct DefaultFont {
  std::string name = "Calibri";
  double size = 11;  // points
};

// Width of the font's widest digit 0-9 in pixels at 96 dpi (never below 1).
int MaxDigitWidth(const DefaultFont& font);

// Height in points of a row that gives none, when the sheet gives no default.
double StandardRowHeight(const DefaultFont& font);

// A stored column width (characters, padding included) in whole pixels.
int ColumnWidthPixels(double width, int maxDigitWidth);

// Pixels of a column that has no width of its own and no sheet default width:
// baseColWidth digits plus 5 pixels of padding, rounded up to a multiple of 8.
int DefaultColumnPixels(unsigned baseColWidth, int maxDigitWidth);

// The sizing attributes of a worksheet, as stored.
struct ColumnFormat {
  int first = 1;  // 1-based, inclusive
  int last = 1;
  std::optional<double> width;  // characters, padding included
  bool hidden = false;
};

struct RowFormat {
  int row = 1;                   // 1-based
  std::optional<double> height;  // points
  bool hidden = false;
};

struct SheetFormat {
  std::optional<double> defaultColWidth;   // characters, padding included
  unsigned baseColWidth = 8;               // digits, padding excluded
  std::optional<double> defaultRowHeight;  // points
  bool rowsHiddenByDefault = false;        // sheetFormatPr zeroHeight
  std::vector<ColumnFormat> columns;       // in document order
  std::vector<RowFormat> rows;             // rows that carry a height or are hidden
};

// Reads <sheetFormatPr>, <cols> and the rows' ht/hidden from a worksheet part.
bool ParseSheetFormat(const std::string& worksheetXml, SheetFormat& out, std::string& error);

// Reads the Normal style's font (the first font when no Normal style is named)
// from the styles part.
bool ParseDefaultFont(const std::string& stylesXml, DefaultFont& out, std::string& error);

struct PointRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// A position inside a column or row: its 1-based index and the distance in
// points from its left or top edge.
struct CellOffset {
  int index = 1;
  double offset = 0;
};

class SheetGeometry {
 public:
  SheetGeometry(const SheetFormat& format, const DefaultFont& font);

  int maxDigitWidth() const { return maxDigitWidth_; }

  // Sizes in points; a hidden column or row has none. Indexes are 1-based and
  // clamped to the sheet.
  double ColumnWidth(int column) const;
  double RowHeight(int row) const;
  double ColumnLeft(int column) const;
  double RowTop(int row) const;

  // Left/Top/Width/Height of the range between two corner cells (any order).
  PointRect Range(int row1, int column1, int row2, int column2) const;

  // The column or row that holds a distance from the sheet's left or top
  // edge. A distance on a boundary belongs to the column or row that starts
  // there; distances outside the sheet are clamped to it.
  CellOffset ColumnAt(double x) const;
  CellOffset RowAt(double y) const;

 private:
  int maxDigitWidth_;
  std::vector<long long> columnLeftPixels_;  // kSheetColumns + 1 entries
  double defaultRowHeight_;
  std::map<int, double> rowHeights_;  // rows whose height is not the default
};

}  // namespace qy::workbook
