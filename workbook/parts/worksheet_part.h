// One worksheet part. It stays raw text until a sheet is first used; then its
// <sheetData> becomes the cell model. When written back only <dimension> and
// <sheetData> are regenerated: every other byte of the part is kept, so views,
// columns, merges, validations, conditional formats, page setup, drawings,
// extensions and namespace declarations come out as they went in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/row_spool.h"
#include "workbook/cells/sheet_cells.h"
#include "workbook/package/deflate_stream.h"
#include "workbook/status.h"
#include "workbook/text/cell_ref.h"
#include "workbook/text/xml_scan.h"

namespace pugi {
class xml_node;
}

namespace qy::workbook {

class SharedStrings;

class WorksheetPart {
 public:
  WorksheetPart(std::string partName, std::string xml);

  const std::string& partName() const { return partName_; }
  // The part as read, or as last set; sheetData within it is stale once the
  // cell model has been changed.
  const std::string& xml() const { return xml_; }

  bool parsed() const { return parsed_; }
  // Builds the cell model (once). `strings` must hold the workbook's table.
  Status Parse(const SharedStrings& strings);

  SheetCells& cells() { return cells_; }
  const SheetCells& cells() const { return cells_; }

  // The style a new cell at (row, column) takes: the row's when the row is
  // formatted, else the column's, else 0.
  std::uint32_t InheritedStyle(const Row* row, std::uint32_t column) const;
  // True for the cells of a merged area other than its top-left one.
  bool IsCoveredByMerge(std::int64_t row, std::int64_t column) const;

  // Drops the results that formula cells carry from their last calculation
  // (their value and its type), so readers calculate them afresh; true when
  // the sheet had any. The part must be parsed.
  bool DropFormulaResults();
  // True when the part's text holds a formula element, parsed or not.
  bool MayHoldFormulas() const;

  bool changed() const { return changed_; }
  void MarkChanged() { changed_ = true; }
  std::uint64_t initialSharedStringCells() const { return initialSharedStringCells_; }

  // Replaces the part's text outside <sheetData> (for parts of the sheet
  // that other modules edit, such as its drawing reference). Once the cell
  // model exists, the sheetData inside `xml` is ignored in its favour.
  Status ReplaceXml(std::string xml);

  // ---- rows written out while the sheet is filled
  // Called before a cell of `row` is read or written. A fill goes down the
  // sheet, so rows far enough above `row` are finished: they are turned into
  // XML, compressed on a worker thread and dropped from the cell model, which
  // then stays small. When `row` lies among rows written out, they are taken
  // back first (and the sheet writes out nothing more).
  Status PrepareRow(std::uint32_t row);
  // Cells holding a value or a style, written-out rows included; false when none.
  bool UsedArea(CellArea& area) const;
  std::uint64_t CountSharedStringCells() const;
  // Completes the compression of the rows written out so far (before a save).
  Status SettleSpool();

  // Receives the part's text piece by piece.
  using Sink = std::function<void(std::string_view)>;
  // Writes the part with the current cell model.
  void WriteXml(const Sink& sink) const;
  // The part compressed at `level`; rows written out during the fill join it
  // as they were compressed then. SettleSpool must have been called.
  Status WriteDeflated(int level, DeflatedPart& part) const;
  std::string Serialize() const;
  // About how long the written part is, to choose its compression.
  std::uint64_t EstimatedSize() const;

 private:
  struct ColumnStyle {
    std::uint32_t first, last, style;
  };

  Status LocateElements();
  Status ParseSheetData(std::string_view xml, const XmlElement& sheetData, const SharedStrings& strings);
  // Reads the cells of one <row> element into `row`.
  Status ParseRowCells(const pugi::xml_node& rowNode, Row& row, const SharedStrings& strings);
  void ParseColumns(std::string_view xml);
  void ParseMerges(std::string_view xml);
  // The part's text; `atSpool` is called where the written-out rows belong.
  void WriteParts(const Sink& sink, const std::function<void()>& atSpool) const;
  void AppendRowXml(std::string& out, const Row& row) const;
  bool HoldsFormula(const Row& row) const;
  Status Unspool();

  std::string partName_;
  std::string xml_;
  bool parsed_ = false;
  bool changed_ = false;
  XmlElement sheetData_;
  XmlElement dimension_;
  bool hasDimension_ = false;
  std::string prefix_;  // of the sheetData element ("" or "x:")
  // The tags of rows and cells, with that prefix.
  struct RowTags {
    std::string rowOpen, rowClose, cellOpen, valueOpen, valueClose, cellClose;
  } tags_;
  SheetCells cells_;
  std::vector<ColumnStyle> columnStyles_;
  std::vector<CellArea> merges_;
  std::uint64_t initialSharedStringCells_ = 0;
  // The workbook's table, for rows taken back; the document owns both it and
  // this part, so it outlives the part.
  const SharedStrings* strings_ = nullptr;

  std::unique_ptr<RowSpool> spool_;
  std::string spoolText_;           // rows not yet handed to the spool
  std::uint32_t spooledBelow_ = 0;  // every row above this one is written out
  bool spoolEnded_ = false;         // the sheet writes out no more rows
  bool spooledAny_ = false;         // a written-out row holds a used cell
  CellArea spooledArea_;            // of the used cells written out
  std::uint64_t spooledStringCells_ = 0;
};

}  // namespace qy::workbook
