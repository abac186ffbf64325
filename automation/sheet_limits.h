// The size of a worksheet as the spreadsheet application's interface knows it:
// rows 1 to 1048576, columns 1 (A) to 16384 (XFD).
#pragma once

#include <cstdint>

namespace qy::automation {

constexpr std::int32_t kSheetRows = 1048576;
constexpr std::int32_t kSheetColumns = 16384;

inline bool IsInsideSheet(std::int64_t row, std::int64_t column) {
  return row >= 1 && row <= kSheetRows && column >= 1 && column <= kSheetColumns;
}

}  // namespace qy::automation
