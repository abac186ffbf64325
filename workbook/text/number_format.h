// The text a cell shows for a number under its number-format code: General,
// digit patterns ("0", "0.000", "#,##0.00", literals), percent, scientific,
// and dates and times. Conditions, fractions and locale codes fall back to
// something readable rather than exact.
#pragma once

#include <string>
#include <string_view>

namespace qy::workbook {

std::string FormatNumber(double value, std::string_view formatCode, bool date1904 = false);
std::string FormatGeneral(double value);

}  // namespace qy::workbook
