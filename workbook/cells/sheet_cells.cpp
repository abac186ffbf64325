#include "workbook/cells/sheet_cells.h"

#include <algorithm>

namespace qy::workbook {

namespace {
bool IndexBelow(const Row& r, std::uint32_t value) { return r.index < value; }
bool IndexAbove(const Row& r, std::uint32_t value) { return r.index > value; }
}  // namespace

const Row* SheetCells::FindRow(std::uint32_t row) const {
  if (hint_ < front_.size()) {
    if (front_[hint_].index == row) return &front_[hint_];
    if (hint_ + 1 < front_.size() && front_[hint_ + 1].index == row) return &front_[++hint_];
  }
  if (!front_.empty() && row <= front_.back().index) {
    auto it = std::lower_bound(front_.begin(), front_.end(), row, IndexBelow);
    if (it == front_.end() || it->index != row) return nullptr;
    hint_ = static_cast<std::size_t>(it - front_.begin());
    return &*it;
  }
  auto it = std::lower_bound(back_.begin(), back_.end(), row, IndexAbove);  // back_ descends
  return it != back_.end() && it->index == row ? &*it : nullptr;
}

Row* SheetCells::FindRow(std::uint32_t row) {
  return const_cast<Row*>(static_cast<const SheetCells*>(this)->FindRow(row));
}

Row& SheetCells::AppendRow(std::uint32_t row) {
  MoveSplitTo(row);
  // A sheet is mostly filled row after row with the same width: start a new
  // row with room for as many cells as the one before it.
  const std::size_t width = front_.empty() ? 0 : front_.back().cells.size();
  front_.emplace_back();
  front_.back().index = row;
  front_.back().cells.reserve(width);
  hint_ = front_.size() - 1;
  return front_.back();
}

void SheetCells::MoveSplitTo(std::uint32_t row) {
  while (!front_.empty() && front_.back().index > row) {
    back_.push_back(std::move(front_.back()));
    front_.pop_back();
  }
  while (!back_.empty() && back_.back().index < row) {
    front_.push_back(std::move(back_.back()));
    back_.pop_back();
  }
}

Row& SheetCells::GetOrAddRow(std::uint32_t row) {
  if (Row* found = FindRow(row)) return *found;
  return AppendRow(row);
}

const Cell* SheetCells::FindCell(const Row& row, std::uint32_t column) {
  const std::vector<Cell>& cells = row.cells;
  if (cells.empty() || cells.back().column() < column) return nullptr;
  if (cells.back().column() == column) return &cells.back();
  auto it = std::lower_bound(cells.begin(), cells.end(), column,
                             [](const Cell& c, std::uint32_t value) { return c.column() < value; });
  return (it != cells.end() && it->column() == column) ? &*it : nullptr;
}

Cell* SheetCells::FindCell(Row& row, std::uint32_t column) {
  return const_cast<Cell*>(FindCell(static_cast<const Row&>(row), column));
}

Cell& SheetCells::GetOrAddCell(Row& row, std::uint32_t column, std::uint32_t style) {
  std::vector<Cell>& cells = row.cells;
  if (cells.empty() || cells.back().column() < column) {
    cells.emplace_back(column, style);
    return cells.back();
  }
  auto it = std::lower_bound(cells.begin(), cells.end(), column,
                             [](const Cell& c, std::uint32_t value) { return c.column() < value; });
  if (it != cells.end() && it->column() == column) return *it;
  return *cells.insert(it, Cell(column, style));
}

void ExtendUsedArea(const Row& row, CellArea& area, bool& any) {
  std::uint32_t first = 0, last = 0;
  for (const Cell& cell : row.cells) {
    if (cell.kind() == CellKind::Blank && cell.style() == 0) continue;
    if (first == 0) first = cell.column();
    last = cell.column();
  }
  if (first == 0) return;
  if (!any) {
    area = CellArea{row.index, first, row.index, last};
    any = true;
  } else {
    area.firstColumn = std::min<std::int64_t>(area.firstColumn, first);
    area.lastColumn = std::max<std::int64_t>(area.lastColumn, last);
    area.lastRow = row.index;
  }
}

bool SheetCells::UsedArea(CellArea& area) const {
  bool any = false;
  ForEachRow([&](const Row& row) { ExtendUsedArea(row, area, any); });
  return any;
}

std::uint64_t SheetCells::CountSharedStringCells() const {
  std::uint64_t count = 0;
  ForEachRow([&count](const Row& row) {
    for (const Cell& cell : row.cells)
      if (cell.kind() == CellKind::SharedString) ++count;
  });
  return count;
}

}  // namespace qy::workbook
