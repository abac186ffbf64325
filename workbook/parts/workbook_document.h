// One open workbook: its package, the parts the engine models (workbook,
// sheets, styles, shared strings), the cell operations the automation objects
// perform, and saving. Parts are read and parsed on first use; on save only
// parts that changed are regenerated and everything else is copied through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/package/content_types.h"
#include "workbook/package/file_format.h"
#include "workbook/package/office_conversion.h"
#include "workbook/package/relationships.h"
#include "workbook/package/zip_package.h"
#include "workbook/parts/shared_strings.h"
#include "workbook/parts/styles_part.h"
#include "workbook/parts/worksheet_part.h"
#include "workbook/status.h"
#include "workbook/text/cell_ref.h"

namespace qy::workbook {

class WorkbookDocument {
 public:
  static Status Open(const std::string& path, bool readOnly, std::unique_ptr<WorkbookDocument>& document);
  // The format a workbook file would be opened in, read from its package
  // without opening the workbook (.xlsx for the formats the office converts).
  static Status FormatOf(const std::string& path, WorkbookFormat& format);

  const std::string& path() const { return path_; }
  WorkbookFormat format() const { return format_; }
  bool readOnly() const { return readOnly_; }

  // ---- sheets
  const std::string& SheetName(std::size_t sheet) const { return sheets_[sheet].name; }
  bool IsWorksheet(std::size_t sheet) const { return sheets_[sheet].isWorksheet; }
  std::size_t ActiveSheet() const { return activeSheet_; }
  // The next worksheet after `sheet` in tab order; false after the last one.
  bool NextWorksheet(std::size_t sheet, std::size_t& next) const;
  // The sheet's part with its cell model built.
  Status Worksheet(std::size_t sheet, WorksheetPart*& part);

  // ---- cells (rows and columns are sheet coordinates from 1)
  // Stores a text the way typed input is stored: a plain number becomes a
  // number unless the cell is formatted as Text; an empty text clears the value.
  Status WriteText(std::size_t sheet, std::int64_t row, std::int64_t column, std::string_view text);
  Status WriteNumber(std::size_t sheet, std::int64_t row, std::int64_t column, double value);
  Status WriteBool(std::size_t sheet, std::int64_t row, std::int64_t column, bool value);
  Status ClearValue(std::size_t sheet, std::int64_t row, std::int64_t column);
  // The text the cell displays; "" for an empty cell.
  Status CellText(std::size_t sheet, std::int64_t row, std::int64_t column, std::string& text);
  // A box of `line` around the area's outer edges.
  Status DrawBox(std::size_t sheet, const CellArea& area, BorderLine line);
  // Cells holding a value or a style; A1 when there are none.
  Status UsedArea(std::size_t sheet, CellArea& area);

  // ---- package access for modules that add parts (drawings, pictures)
  ZipPackage& package() { return *package_; }
  ContentTypes& contentTypes() { return contentTypes_; }
  // Marks the workbook as changed by such a module.
  void MarkChanged() { dirty_ = true; }
  // The styles part as it stands (a minimal one when the package has none).
  Status StylesXml(std::string& xml);

  // ---- saving
  // Writes over the file the workbook was opened from.
  Status Save();
  // Writes the workbook to another file; the workbook keeps its own file.
  Status SaveCopy(const std::string& path);
  // True when the workbook has changes no save has written yet, or has never
  // been saved since it was opened.
  bool NeedsHandOver() const { return dirty_ || !savedOnce_; }

 private:
  struct Sheet {
    std::string name;
    std::string partName;
    bool isWorksheet = false;
    std::unique_ptr<WorksheetPart> part;
  };

  WorkbookDocument() = default;
  // A relationship type of the package's kind (strict or transitional), e.g. "styles".
  std::string RelationshipType(const char* kind) const;
  // The SpreadsheetML namespace of parts the engine creates.
  std::string MainNamespace() const;
  // Reads a part the workbook may lack; clears `partName` when it has none.
  Status ReadOptionalPart(std::string& partName, std::string& xml) const;
  Status LoadSharedStrings();
  Status LoadStyles();
  Status CellFor(std::size_t sheet, std::int64_t row, std::int64_t column, bool create, WorksheetPart*& part,
                 Row*& rowOut, Cell*& cell);
  void NoteValueWrite(WorksheetPart& part, Row& row, const Cell& cell);
  struct SaveParts;  // what a save writes besides the parts copied through
  // After values changed: formula cells lose their last results on every
  // sheet and the workbook asks for a full calculation on load.
  Status DropStaleResults(SaveParts& parts);
  // Adds the sheets that changed: those whose cells changed, compressed each
  // on a thread of its own (`cellsChanged` is then set), and the text of those
  // changed only outside their cells.
  Status AddChangedSheets(const std::string& path, SaveParts& parts, bool& cellsChanged);
  // Adds the string table when it is new, has new items or cells changed
  // (which changes its reference count); creates the part when new items
  // need one.
  void AddSharedStrings(SaveParts& parts, bool cellsChanged);
  // How many cells refer to the string table: the count the template's table
  // declares, its cells' share replaced by what the sheets hold now.
  std::uint64_t StringReferenceCount() const;
  Status WriteTo(const std::string& path);
  // Save over a template in a format the office converts (.xls, .ods).
  Status SaveThroughOffice();
  std::string NewPartName(const std::string& wanted) const;

  std::string path_;
  WorkbookFormat format_ = WorkbookFormat::Workbook;
  bool readOnly_ = false;
  bool strict_ = false;  // ISO 29500 Strict names
  // A template the office converted: its format and the folder holding the
  // converted workbook (which the package reads from).
  OfficeFormat officeFormat_ = OfficeFormat::None;
  std::unique_ptr<ConversionFolder> conversion_;
  bool date1904_ = false;
  std::unique_ptr<ZipPackage> package_;
  ContentTypes contentTypes_;
  std::string mainPart_;
  std::string workbookRelsPart_;
  Relationships workbookRels_;
  std::vector<Sheet> sheets_;
  std::size_t activeSheet_ = 0;

  bool stringsLoaded_ = false;
  std::string stringsPart_;  // empty while the workbook has no table
  bool stringsPartCreated_ = false;
  SharedStrings strings_;

  bool stylesLoaded_ = false;
  std::string stylesPart_;
  StylesPart styles_;

  bool dropCalcChain_ = false;   // a formula was overwritten
  bool valuesChanged_ = false;   // a cell value was written or cleared
  bool resultsDropped_ = false;  // formula cells lost their last results
  bool dirty_ = false;
  bool savedOnce_ = false;
};

}  // namespace qy::workbook
