// Writing, reading and bordering single cells of the current sheet page. Every
// function takes (row, column), counted from cell A1 of the sheet; a cell
// outside the sheet is neither written nor bordered, and reads as empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/session.h"

namespace qy {

// Rows are 64-bit wherever a fill counts them: a first row near the 32-bit
// limit plus the records written must not wrap around.
using SheetRow = std::int64_t;

// The labels of closing rows, in code page 936 like every cell text.
inline constexpr std::string_view kSubtotalLabel = "\xD0\xA1\xBC\xC6:";  // 小计:
inline constexpr std::string_view kTotalLabel = "\xD7\xDC\xBC\xC6:";     // 总计:

// The A1 reference of a cell: "$C$7" for columns 1-26, "AB7" for 27-702, and
// the three-letter form ("AAA7") beyond. Empty for a column below 1.
std::string CellAddress(SheetRow row, std::int32_t column);

// The weight as it reaches the application: its low 16 bits, signed.
std::int16_t BorderWeight16(std::int32_t weight);

// `ansiText` is code page 936 text, as the job files hold it.
void WriteCell(ExcelSession& session, SheetRow row, std::int32_t column, std::string_view ansiText);

// The cell's displayed text in code page 936; "" when empty.
std::string ReadCellText(ExcelSession& session, SheetRow row, std::int32_t column);

// A box of the given weight around the one cell.
void BorderCell(ExcelSession& session, SheetRow row, std::int32_t column, std::int32_t weight);

// A closing row's pair of cells: the label left of the value (left out in
// column 1, or when `withLabel` is false), then the value; each bordered.
void WriteLabelledValue(ExcelSession& session, SheetRow row, std::int32_t column, std::string_view ansiLabel,
                        std::string_view ansiValue, std::int32_t weight, bool withLabel = true);

// One BorderAround on the range: continuous line, black.
void DrawBorder(Range range, std::int32_t weight);

}  // namespace qy
