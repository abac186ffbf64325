// How a text written into a cell is stored: as a number when it is a plain
// decimal number that a number keeps exactly, as a string otherwise.
#pragma once

#include <string_view>

namespace qy::workbook {

// True when `text` is a plain decimal number (optional sign, digits, optional
// fraction, optional exponent; "1." and ".5" included) with at most 15
// significant digits and no leading zero before another digit, so that
// storing it as a number loses nothing a reader would miss ("007" keeps its
// zeros, a 16-digit code keeps its last digit). `value` receives the number.
bool ParsePlainNumber(std::string_view text, double& value);

}  // namespace qy::workbook
