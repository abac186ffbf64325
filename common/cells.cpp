#include "common/cells.h"

#include <charconv>

#include "automation/sheet_limits.h"
#include "platform/codepage.h"

namespace qy {

using automation::IsInsideSheet;

std::string CellAddress(SheetRow row, std::int32_t column) {
  // Built by hand: it runs for every bordered cell, where formatting through
  // printf costs more than the rest of the address path.
  if (column < 1) return {};
  char buffer[48];
  char* at = buffer;
  if (column <= 26) {
    *at++ = '$';
    *at++ = static_cast<char>('A' + column - 1);
    *at++ = '$';
  } else {
    // Bijective base 26, as the sheet names its columns: AA..ZZ, AAA...
    char letters[8];
    int count = 0;
    for (std::int32_t n = column; n > 0 && count < 8; n = (n - 1) / 26)
      letters[count++] = static_cast<char>('A' + (n - 1) % 26);
    while (count > 0) *at++ = letters[--count];
  }
  at = std::to_chars(at, buffer + sizeof buffer, static_cast<long long>(row)).ptr;
  return std::string(buffer, at);
}

std::int16_t BorderWeight16(std::int32_t weight) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(weight) & 0xFFFFu));
}

void WriteCell(ExcelSession& session, SheetRow row, std::int32_t column, std::string_view ansiText) {
  if (!IsInsideSheet(row, column)) return;
  session.usedRange.SetItem(static_cast<std::int32_t>(row - session.usedRangeRow + 1),
                            column - session.usedRangeColumn + 1, platform::AnsiToUtf8(ansiText));
}

std::string ReadCellText(ExcelSession& session, SheetRow row, std::int32_t column) {
  if (!IsInsideSheet(row, column)) return {};
  automation::Variant item = session.usedRange.GetItem(static_cast<std::int32_t>(row - session.usedRangeRow + 1),
                                                       column - session.usedRangeColumn + 1);
  if (item.type() != automation::VarType::Object) return {};
  session.rangeHolder.AttachDispatch(item.TakeObject());
  return platform::Utf8ToAnsi(session.rangeHolder.GetText());
}

void BorderCell(ExcelSession& session, SheetRow row, std::int32_t column, std::int32_t weight) {
  if (!IsInsideSheet(row, column)) return;
  const std::string address = CellAddress(row, column);
  session.borderRange = session.sheet.GetRange(address, address);
  DrawBorder(session.borderRange, weight);
}

void WriteLabelledValue(ExcelSession& session, SheetRow row, std::int32_t column, std::string_view ansiLabel,
                        std::string_view ansiValue, std::int32_t weight, bool withLabel) {
  if (column > 1 && withLabel) {
    WriteCell(session, row, column - 1, ansiLabel);
    BorderCell(session, row, column - 1, weight);
  }
  WriteCell(session, row, column, ansiValue);
  BorderCell(session, row, column, weight);
}

void DrawBorder(Range range, std::int32_t weight) {
  constexpr std::int16_t kContinuous = 1;
  constexpr std::int16_t kColorIndexBlack = 1;
  range.BorderAround(kContinuous, BorderWeight16(weight), kColorIndexBlack, 0u);
}

}  // namespace qy
