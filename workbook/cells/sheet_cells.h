// The compact cell model of one worksheet: rows in ascending order, each with
// its cells in ascending column order, 16 bytes a cell. Lookups remember the
// last row, so filling a sheet row by row costs O(1) per cell.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "workbook/text/cell_ref.h"

namespace qy::workbook {

enum class CellKind : std::uint8_t {
  Blank,  // style only
  Number,
  SharedString,  // index into the shared-string table
  Bool,
  Raw,  // kept as written (formulas, inline strings, errors...): index into SheetCells::raw
};

class Cell {
 public:
  Cell() : column_(0), kind_(0) {}
  Cell(std::uint32_t column, std::uint32_t style) : column_(column), kind_(0), style_(style) {}

  std::uint32_t column() const { return column_; }
  CellKind kind() const { return static_cast<CellKind>(kind_); }
  std::uint32_t style() const { return style_; }
  void set_style(std::uint32_t style) { style_ = style; }

  double number() const { return value_.number; }
  std::uint32_t index() const { return value_.index; }
  bool flag() const { return value_.flag; }

  void SetBlank() {
    kind_ = static_cast<std::uint32_t>(CellKind::Blank);
    value_.number = 0;
  }
  void SetNumber(double n) {
    kind_ = static_cast<std::uint32_t>(CellKind::Number);
    value_.number = n;
  }
  void SetSharedString(std::uint32_t i) {
    kind_ = static_cast<std::uint32_t>(CellKind::SharedString);
    value_.index = i;
  }
  void SetBool(bool b) {
    kind_ = static_cast<std::uint32_t>(CellKind::Bool);
    value_.number = 0;
    value_.flag = b;
  }
  void SetRaw(std::uint32_t i) {
    kind_ = static_cast<std::uint32_t>(CellKind::Raw);
    value_.index = i;
  }

 private:
  std::uint32_t column_ : 24;
  std::uint32_t kind_ : 8;
  std::uint32_t style_ = 0;
  union Value {
    double number;
    std::uint32_t index;
    bool flag;
  } value_{0.0};
};
static_assert(sizeof(Cell) == 16, "cells are meant to stay small");

// A template cell kept as written, with what it shows.
struct RawCell {
  enum class Shows : std::uint8_t { Nothing, Number, Text, Bool };
  std::string attributes;  // rendered attributes other than r and s (t, cm, ...)
  std::string inner;       // its child elements (<f>, <v>, <is>...) as XML
  bool formula = false;
  Shows shows = Shows::Nothing;
  double number = 0;
  std::string text;  // for Text; "TRUE"/"FALSE" for Bool
};

// What a template row carries besides its number: its attributes as written.
struct RowAttributes {
  std::string rendered;  // attributes other than r and spans, ready to write
  std::string spans;
};

struct Row {
  static constexpr std::uint32_t kNoAttributes = 0xFFFFFFFF;
  std::uint32_t index = 0;
  std::uint32_t style = 0;                   // the row's s, used for new cells when customFormat
  std::uint32_t attributes = kNoAttributes;  // into SheetCells::rowAttributes
  bool customFormat = false;
  bool changed = false;  // spans of a changed row are dropped
  std::vector<Cell> cells;
};

// Widens `area` to the cells of `row` that hold a value or a style; `any`
// says whether `area` holds anything yet. Rows come in ascending order.
void ExtendUsedArea(const Row& row, CellArea& area, bool& any);

// Rows are kept in two vectors split at the place rows were last added:
// `front_` holds the rows above it in ascending order, `back_` the rows below
// it in descending order. Adding a row next to the one added before costs
// O(1), also when the template has rows below the table, so filling is linear
// in template rows plus new rows.
class SheetCells {
 public:
  Row* FindRow(std::uint32_t row);
  const Row* FindRow(std::uint32_t row) const;
  Row& GetOrAddRow(std::uint32_t row);
  // Appends rows in ascending order while the sheet is read.
  Row& AppendRow(std::uint32_t row);

  static Cell* FindCell(Row& row, std::uint32_t column);
  static const Cell* FindCell(const Row& row, std::uint32_t column);
  // The cell, created with `style` when it does not exist yet.
  static Cell& GetOrAddCell(Row& row, std::uint32_t column, std::uint32_t style);

  // Takes the rows below `limit` out of the store, in ascending order, up to
  // the first one `keep` asks to keep (which stays, with all after it).
  template <typename Keep>
  std::vector<Row> TakeRowsBelow(std::uint32_t limit, Keep&& keep) {
    MoveSplitTo(limit);
    std::size_t count = 0;
    while (count < front_.size() && !keep(front_[count])) ++count;
    std::vector<Row> taken(std::make_move_iterator(front_.begin()),
                           std::make_move_iterator(front_.begin() + static_cast<std::ptrdiff_t>(count)));
    front_.erase(front_.begin(), front_.begin() + static_cast<std::ptrdiff_t>(count));
    hint_ = 0;
    return taken;
  }

  bool empty() const { return front_.empty() && back_.empty(); }
  std::size_t RowCount() const { return front_.size() + back_.size(); }
  // Calls `visit` with every row in ascending order.
  template <typename Visit>
  void ForEachRow(Visit&& visit) const {
    for (const Row& row : front_) visit(row);
    for (auto it = back_.rbegin(); it != back_.rend(); ++it) visit(*it);
  }

  std::vector<RawCell>& raw() { return raw_; }
  const std::vector<RawCell>& raw() const { return raw_; }
  // Rows are kept small (rows written by the engine carry no attributes).
  std::vector<RowAttributes>& rowAttributes() { return rowAttributes_; }
  const std::vector<RowAttributes>& rowAttributes() const { return rowAttributes_; }
  const RowAttributes* AttributesOf(const Row& row) const {
    return row.attributes == Row::kNoAttributes ? nullptr : &rowAttributes_[row.attributes];
  }

  // Bounding box of the cells that hold a value or a style; false when none.
  bool UsedArea(CellArea& area) const;
  std::uint64_t CountSharedStringCells() const;

 private:
  // Moves the split so that `row` belongs right after the end of `front_`.
  void MoveSplitTo(std::uint32_t row);

  std::vector<Row> front_;
  std::vector<Row> back_;
  std::vector<RawCell> raw_;
  std::vector<RowAttributes> rowAttributes_;
  mutable std::size_t hint_ = 0;  // position in front_ of the row found last
};

}  // namespace qy::workbook
