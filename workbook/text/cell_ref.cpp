#include "workbook/text/cell_ref.h"

#include <algorithm>

#include "workbook/text/xml_text.h"

namespace qy::workbook {

void AppendColumnLetters(std::string& out, std::uint32_t column) {
  char letters[4];
  int count = 0;
  while (column > 0 && count < 4) {
    std::uint32_t digit = (column - 1) % 26;
    letters[count++] = static_cast<char>('A' + digit);
    column = (column - 1) / 26;
  }
  while (count > 0) out += letters[--count];
}

void AppendCellReference(std::string& out, std::uint32_t row, std::uint32_t column) {
  AppendColumnLetters(out, column);
  AppendUnsigned(out, row);
}

std::string CellReference(std::int64_t row, std::int64_t column) {
  std::string out;
  AppendCellReference(out, static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column));
  return out;
}

std::string AreaReference(const CellArea& area) {
  std::string out = CellReference(area.firstRow, area.firstColumn);
  if (area.Rows() != 1 || area.Columns() != 1) {
    out += ':';
    out += CellReference(area.lastRow, area.lastColumn);
  }
  return out;
}

std::optional<CellAddress> ParseCellReference(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  std::int64_t column = 0;
  std::size_t letters = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + (c - 'A' + 1);
    if (++letters > 3) return std::nullopt;
    ++i;
  }
  if (letters == 0) return std::nullopt;
  if (i < text.size() && text[i] == '$') ++i;
  std::int64_t row = 0;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    row = row * 10 + (text[i] - '0');
    if (++digits > 7) return std::nullopt;
    ++i;
  }
  if (digits == 0 || i != text.size()) return std::nullopt;
  if (!IsInsideSheet(row, column)) return std::nullopt;
  return CellAddress{row, column};
}

std::optional<CellArea> ParseAreaReference(std::string_view text) {
  std::size_t colon = text.find(':');
  auto first = ParseCellReference(text.substr(0, colon));
  if (!first) return std::nullopt;
  CellAddress second = *first;
  if (colon != std::string_view::npos) {
    auto parsed = ParseCellReference(text.substr(colon + 1));
    if (!parsed) return std::nullopt;
    second = *parsed;
  }
  return CellArea{std::min(first->row, second.row), std::min(first->column, second.column),
                  std::max(first->row, second.row), std::max(first->column, second.column)};
}

}  // namespace qy::workbook
