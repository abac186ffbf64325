/*
 * Opens a workbook package, converting other office formats to .xlsx first. It checks from the
 * content types and relationships that the package really is a workbook, and reads the workbook
 * part's list of sheets. The string table, styles and worksheets are loaded only when a cell
 * operation first needs them, and cell writes change those loaded parts and set the change flags.
 * A save collects the changed parts in SaveParts: sheets and the string table are compressed on
 * threads of their own, while texts such as relationships and content types are passed whole. The
 * package then copies every other part through unchanged.
 */
#include "workbook/parts/workbook_document.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <system_error>

#include "platform/utf8.h"
#include "workbook/cells/typed_input.h"
#include "workbook/package/deflate_stream.h"
#include "workbook/package/office_conversion.h"
#include "workbook/parts/workbook_part.h"
#include "workbook/text/namespaces.h"
#include "workbook/text/number_format.h"
#include "workbook/text/xml_scan.h"
#include "workbook/text/xml_text.h"

namespace qy::workbook {
namespace {

// Content types given to a string table or stylesheet that a save creates because the workbook had
// none.
constexpr const char* kSharedStringsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr const char* kStylesType = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// Cells outside the sheet have no reference, so they are named by their numbers.
std::string CellName(std::int64_t row, std::int64_t column) {
  if (IsInsideSheet(row, column)) return CellReference(row, column);
  return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

Status OutsideSheet(std::int64_t row, std::int64_t column) {
  return Status::Error("the cell at " + CellName(row, column) + " is outside the sheet (rows 1 to " +
                       std::to_string(kSheetRows) + ", columns 1 to " + std::to_string(kSheetColumns) + ")");
}

// What a package says about itself before its workbook is read.
struct PackageHead {
  ContentTypes types;
  std::string mainPart;  // the main document part the package's relationships name
  bool strict = false;   // in the strict namespaces
  WorkbookFormat format = WorkbookFormat::Workbook;
};

// Reads the content types and the package's relationships and finds the
// workbook part; a package that is no workbook is refused saying what it is.
Status ReadPackageHead(const ZipPackage& package, PackageHead& head) {
  // Most refusals say the file is not a workbook. Only a package that names a missing workbook
  // part is reported as damaged.
  auto refuse = [](const std::string& what, StatusKind kind = StatusKind::NotAFile) {
    return Status::Error(what, kind);
  };
  // Checked before the content types, so an OpenDocument file is named as such instead of getting
  // the generic refusal.
  if (package.Has("mimetype")) {
    std::string mimetype;
    if (package.Read("mimetype", mimetype).ok() && mimetype.find("opendocument") != std::string::npos)
      return refuse(mimetype.find("spreadsheet") != std::string::npos
                        ? "it is an OpenDocument spreadsheet (.ods), which is not supported; save it as .xlsx"
                        : "it is an OpenDocument file, not a workbook");
  }
  if (!package.Has(kContentTypesPart)) return refuse("it is a zip archive but not a workbook package");

  std::string xml;
  Status status = package.Read(kContentTypesPart, xml);
  if (status.ok()) status = head.types.Parse(xml);
  if (!status.ok()) return status;

  Relationships packageRels;
  xml.clear();
  // When the relationships part is absent, the empty text is still parsed. A package without an
  // officeDocument relationship is then refused below.
  if (package.Has("_rels/.rels")) {
    status = package.Read("_rels/.rels", xml);
    if (!status.ok()) return status;
  }
  status = packageRels.Parse(xml, "_rels/.rels");
  if (!status.ok()) return status;
  const Relationship* office = packageRels.FindByKind("officeDocument");
  if (!office) return refuse("it is a zip package without a main document part");
  head.mainPart = ResolveTarget("", office->target);
  // A prefix test: the package counts as strict when the relationship type begins with the strict
  // namespace followed by "/".
  head.strict = office->type.rfind(std::string(ns::kStrictRelationships) + "/", 0) == 0;
  std::string what;
  // The content type of the main part decides the format. WorkbookFormatOf names the file's kind
  // in `what` when that kind is refused.
  if (!WorkbookFormatOf(head.types.TypeOf(head.mainPart), head.format, what)) return refuse("it is " + what);
  if (!package.Has(head.mainPart))
    return refuse("its workbook part '" + head.mainPart + "' is missing", StatusKind::Damaged);
  return Status::Ok();
}

}  // namespace

// Office formats are reported as Workbook without being converted. Other files are opened with a
// listing check only, enough to read the package head.
Status WorkbookDocument::FormatOf(const std::string& path, WorkbookFormat& format) {
  // The office's formats are read as the .xlsx it makes of them.
  if (OfficeFormatOf(path) != OfficeFormat::None) {
    format = WorkbookFormat::Workbook;
    return Status::Ok();
  }
  Status status = CheckZipFile(path);
  std::unique_ptr<ZipPackage> package;
  if (status.ok()) status = ZipPackage::Open(path, package, ZipPackage::Verify::Listing);
  PackageHead head;
  if (status.ok()) status = ReadPackageHead(*package, head);
  if (!status.ok()) return status;
  format = head.format;
  return Status::Ok();
}

Status WorkbookDocument::Open(const std::string& path, bool readOnly, std::unique_ptr<WorkbookDocument>& document) {
  // Built apart from `document`, which is set only at the end, so a failed open leaves the
  // caller's pointer as it was.
  std::unique_ptr<WorkbookDocument> opened(new WorkbookDocument());
  opened->path_ = path;
  opened->readOnly_ = readOnly;
  const std::string context = "cannot open '" + path + "': ";

  // Formats the engine does not read itself are opened as the .xlsx the
  // office makes of them.
  std::string source = path;
  opened->officeFormat_ = OfficeFormatOf(path);
  if (opened->officeFormat_ != OfficeFormat::None) {
    Status file = CheckOfficeSource(path);
    if (!file.ok()) return file;
    // The conversion folder stays with the document, because SaveThroughOffice writes and converts
    // back inside it.
    opened->conversion_ = std::make_unique<ConversionFolder>();
    Status converted = opened->conversion_->Create();
    if (converted.ok()) converted = ConvertToWorkbook(path, opened->officeFormat_, *opened->conversion_, source);
    if (!converted.ok())
      return converted.After(context + "it is " + DescribeOfficeFormat(opened->officeFormat_) + ": ");
  }

  Status zipFile = CheckZipFile(source);
  // Only errors about a converted copy get the context prefix; errors about the caller's own file
  // are returned unchanged.
  if (!zipFile.ok())
    return source == path ? zipFile : zipFile.After(context + "the converted workbook is unreadable: ");
  Status status = ZipPackage::Open(source, opened->package_);
  if (!status.ok()) return status.After(context);
  ZipPackage& package = *opened->package_;

  PackageHead head;
  status = ReadPackageHead(package, head);
  if (!status.ok()) return status.After(context);
  opened->contentTypes_ = std::move(head.types);
  opened->mainPart_ = std::move(head.mainPart);
  opened->strict_ = head.strict;
  opened->format_ = head.format;

  // As for the package relationships, an absent part is parsed as empty text.
  opened->workbookRelsPart_ = RelationshipsPartOf(opened->mainPart_);
  std::string xml;
  if (package.Has(opened->workbookRelsPart_)) {
    status = package.Read(opened->workbookRelsPart_, xml);
    if (!status.ok()) return status.After(context);
  }
  status = opened->workbookRels_.Parse(xml, opened->workbookRelsPart_);
  if (!status.ok()) return status.After(context);

  WorkbookInfo info;
  status = package.Read(opened->mainPart_, xml);
  if (status.ok()) status = ParseWorkbookPart(xml, opened->mainPart_, info);
  if (!status.ok()) return status.After(context);
  opened->date1904_ = info.date1904;
  opened->activeSheet_ = info.activeTab;
  for (const SheetEntry& entry : info.sheets) {
    Sheet sheet;
    sheet.name = entry.name;
    // A sheet whose relationship id is not found keeps an empty part name. Worksheet then reports
    // its part as missing.
    if (const Relationship* rel = opened->workbookRels_.FindById(entry.relationshipId)) {
      sheet.partName = ResolveTarget(opened->mainPart_, rel->target);
      sheet.isWorksheet = rel->Kind() == "worksheet";
    }
    opened->sheets_.push_back(std::move(sheet));
  }
  // Only the names are resolved here; the parts are read on first use.
  if (const Relationship* rel = opened->workbookRels_.FindByKind("sharedStrings"))
    opened->stringsPart_ = ResolveTarget(opened->mainPart_, rel->target);
  if (const Relationship* rel = opened->workbookRels_.FindByKind("styles"))
    opened->stylesPart_ = ResolveTarget(opened->mainPart_, rel->target);
  document = std::move(opened);
  return Status::Ok();
}

std::string WorkbookDocument::RelationshipType(const char* kind) const { return ns::RelationshipType(strict_, kind); }

std::string WorkbookDocument::MainNamespace() const {
  return strict_ ? ns::kStrictSpreadsheetMain : ns::kSpreadsheetMain;
}

// Searches after `sheet`, skipping sheets that are not worksheets. `next` is left unchanged when
// none follows.
bool WorkbookDocument::NextWorksheet(std::size_t sheet, std::size_t& next) const {
  for (std::size_t i = sheet + 1; i < sheets_.size(); ++i) {
    if (sheets_[i].isWorksheet) {
      next = i;
      return true;
    }
  }
  return false;
}

Status WorkbookDocument::ReadOptionalPart(std::string& partName, std::string& xml) const {
  // Clearing the name records the part as absent. Saving later treats an empty name as a part to
  // create.
  if (partName.empty() || !package_->Has(partName)) {
    partName.clear();  // the workbook has no such part
    return Status::Ok();
  }
  return package_->Read(partName, xml);
}

Status WorkbookDocument::LoadSharedStrings() {
  if (stringsLoaded_) return Status::Ok();
  std::string xml;
  Status read = ReadOptionalPart(stringsPart_, xml);
  if (!read.ok()) return read;
  // Set before Load, so a table this workbook lacks is created in the package's own namespace. An
  // absent part gives empty text, which Load treats as a workbook without a table.
  strings_.SetNewPartNamespace(MainNamespace());
  Status loaded = strings_.Load(std::move(xml), stringsPart_);
  if (!loaded.ok()) return loaded;
  stringsLoaded_ = true;
  return Status::Ok();
}

Status WorkbookDocument::LoadStyles() {
  if (stylesLoaded_) return Status::Ok();
  std::string xml;
  Status read = ReadOptionalPart(stylesPart_, xml);
  if (!read.ok()) return read;
  // A workbook without styles gets the minimal stylesheet. The name "styles" is used only in
  // messages until a save creates the real part.
  if (stylesPart_.empty()) xml = StylesPart::DefaultXml(MainNamespace());
  Status parsed = styles_.Parse(xml, stylesPart_.empty() ? "styles" : stylesPart_);
  if (!parsed.ok()) return parsed;
  stylesLoaded_ = true;
  return Status::Ok();
}

Status WorkbookDocument::StylesXml(std::string& xml) {
  Status loaded = LoadStyles();
  if (loaded.ok()) xml = styles_.Serialize();
  return loaded;
}

// `sheet` must be a valid index into sheets_. Loading has two stages, reading the raw part and
// parsing it. Strings and styles are loaded before the parse because parsing takes the string
// table and later writes consult the styles.
Status WorkbookDocument::Worksheet(std::size_t sheet, WorksheetPart*& part) {
  Sheet& entry = sheets_[sheet];
  if (!entry.isWorksheet) return Status::Error("sheet '" + entry.name + "' is not a worksheet");
  if (!entry.part) {
    if (entry.partName.empty() || !package_->Has(entry.partName))
      return Status::Error("the part of worksheet '" + entry.name + "' is missing from the package");
    std::string xml;
    Status read = package_->Read(entry.partName, xml);
    if (!read.ok()) return read;
    entry.part = std::make_unique<WorksheetPart>(entry.partName, std::move(xml));
  }
  if (!entry.part->parsed()) {
    Status loaded = LoadSharedStrings();
    if (loaded.ok()) loaded = LoadStyles();
    if (loaded.ok()) loaded = entry.part->Parse(strings_);
    if (!loaded.ok()) return loaded.After("cannot read worksheet '" + entry.name + "' of '" + path_ + "': ");
  }
  part = entry.part.get();
  return Status::Ok();
}

Status WorkbookDocument::CellFor(std::size_t sheet, std::int64_t row, std::int64_t column, bool create,
                                 WorksheetPart*& part, Row*& rowOut, Cell*& cell) {
  if (!IsInsideSheet(row, column)) return OutsideSheet(row, column);
  Status status = Worksheet(sheet, part);
  if (!status.ok()) return status;
  const auto r = static_cast<std::uint32_t>(row);
  const auto c = static_cast<std::uint32_t>(column);
  // Called before the row is looked up; rows are only found once prepared.
  status = part->PrepareRow(r);
  if (!status.ok()) return status;
  SheetCells& cells = part->cells();
  rowOut = cells.FindRow(r);
  cell = rowOut ? SheetCells::FindCell(*rowOut, c) : nullptr;
  // Without `create`, an absent cell gives a null `cell` and still returns Ok. The inherited style
  // is looked up while rowOut may still be null, before the row is added.
  if (!cell && create) {
    const std::uint32_t style = part->InheritedStyle(rowOut, c);
    rowOut = &cells.GetOrAddRow(r);
    cell = &SheetCells::GetOrAddCell(*rowOut, c, style);
  }
  return Status::Ok();
}

// What a save writes besides the parts the package copies through: texts,
// compressed as the package is written, and the big parts (filled sheets, the
// string table), each written and compressed on a thread of its own.
struct WorkbookDocument::SaveParts {
  using Compression = std::function<Status(DeflatedPart&)>;

  std::deque<std::string> texts;  // stable addresses for the part views
  std::vector<PartView> overrides;
  std::vector<Compression> compressions;
  std::vector<std::string> compressedNames;

  void Add(const std::string& name, std::string data) {
    texts.push_back(std::move(data));
    overrides.push_back(PartView{name, &texts.back()});
  }
  void Compress(const std::string& name, Compression compression) {
    compressedNames.push_back(name);
    compressions.push_back(std::move(compression));
  }

  // Runs the compressions at the same time, the first on this thread;
  // `deflated` receives the parts.
  Status RunCompressions(const std::string& path, std::vector<DeflatedPart>& deflated) {
    // One output per compression, in the same order as compressedNames.
    deflated = std::vector<DeflatedPart>(compressions.size());
    std::vector<std::future<Status>> running;
    // Starts at 1 because the first compression runs on this thread meanwhile.
    for (std::size_t i = 1; i < compressions.size(); ++i) {
      try {
        running.push_back(std::async(std::launch::async, compressions[i], std::ref(deflated[i])));
      } catch (const std::system_error&) {  // no thread to be had: the work is done when asked for
        running.push_back(std::async(std::launch::deferred, compressions[i], std::ref(deflated[i])));
      }
    }
    std::vector<Status> results;
    if (!compressions.empty()) results.push_back(compressions[0](deflated[0]));
    // Every task is waited for before any result is checked, so no thread still writes into
    // `deflated` when an error returns. The first failure in order is reported.
    for (std::future<Status>& task : running) results.push_back(task.get());
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (!results[i].ok())
        return Status::Error("cannot save '" + path + "': part '" + compressedNames[i] + "': " + results[i].reason());
      deflated[i].name = compressedNames[i];
    }
    return Status::Ok();
  }
};

// Called before the cell's value changes, so it still sees the old kind. Overwriting a formula
// cell marks the calculation chain for removal.
void WorkbookDocument::NoteValueWrite(WorksheetPart& part, Row& row, const Cell& cell) {
  if (cell.kind() == CellKind::Raw && part.cells().raw()[cell.index()].formula) dropCalcChain_ = true;
  row.changed = true;
  part.MarkChanged();
  dirty_ = true;
  valuesChanged_ = true;
}

Status WorkbookDocument::DropStaleResults(SaveParts& parts) {
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    Sheet& entry = sheets_[i];
    if (!entry.isWorksheet) continue;
    // Sheets not yet read are loaded here, but only those that may hold formulas get parsed.
    if (!entry.part) {
      std::string xml;
      if (entry.partName.empty() || !package_->Has(entry.partName) || !package_->Read(entry.partName, xml).ok())
        continue;
      entry.part = std::make_unique<WorksheetPart>(entry.partName, std::move(xml));
    }
    if (!entry.part->MayHoldFormulas()) continue;
    WorksheetPart* part = nullptr;
    // A sheet the engine cannot read is copied through as it is.
    if (!Worksheet(i, part).ok()) continue;
    // resultsDropped_ is a member, so once any result is dropped every later save also rewrites
    // the workbook part.
    if (part->DropFormulaResults()) resultsDropped_ = true;
  }
  if (!resultsDropped_) return Status::Ok();
  std::string xml, edited;
  Status read = package_->Read(mainPart_, xml);
  if (!read.ok()) return read;
  if (WithFullCalculationOnLoad(xml, edited)) {
    EscapeInvalidCharacterReferences(edited);  // the rest of the part is written back as it was
    parts.Add(mainPart_, std::move(edited));
  }
  return Status::Ok();
}

Status WorkbookDocument::WriteText(std::size_t sheet, std::int64_t row, std::int64_t column, std::string_view text) {
  // Empty text clears the cell instead of storing an empty string.
  if (text.empty()) return ClearValue(sheet, row, column);
  if (!platform::IsValidUtf8(text))
    return Status::Error("the text for cell " + CellName(row, column) + " is not valid UTF-8");
  WorksheetPart* part = nullptr;
  Row* r = nullptr;
  Cell* cell = nullptr;
  Status status = CellFor(sheet, row, column, true, part, r, cell);
  if (!status.ok()) return status;
  NoteValueWrite(*part, *r, *cell);
  double number = 0;
  // Text that parses as a plain number is stored as a number unless the cell's format is Text. For
  // example, "42" in a General cell becomes the number 42, while in a "@" cell it becomes a shared
  // string. The styles are loaded here because CellFor went through Worksheet.
  if (!styles_.IsText(cell->style()) && ParsePlainNumber(text, number)) cell->SetNumber(number);
  else cell->SetSharedString(strings_.Intern(text));
  return Status::Ok();
}

Status WorkbookDocument::WriteNumber(std::size_t sheet, std::int64_t row, std::int64_t column, double value) {
  if (!std::isfinite(value))
    return Status::Error("cell " + CellName(row, column) + " cannot hold a number that is not finite");
  WorksheetPart* part = nullptr;
  Row* r = nullptr;
  Cell* cell = nullptr;
  Status status = CellFor(sheet, row, column, true, part, r, cell);
  if (!status.ok()) return status;
  NoteValueWrite(*part, *r, *cell);
  // Turns negative zero into zero.
  cell->SetNumber(value == 0 ? 0 : value);
  return Status::Ok();
}

Status WorkbookDocument::WriteBool(std::size_t sheet, std::int64_t row, std::int64_t column, bool value) {
  WorksheetPart* part = nullptr;
  Row* r = nullptr;
  Cell* cell = nullptr;
  Status status = CellFor(sheet, row, column, true, part, r, cell);
  if (!status.ok()) return status;
  NoteValueWrite(*part, *r, *cell);
  cell->SetBool(value);
  return Status::Ok();
}

Status WorkbookDocument::ClearValue(std::size_t sheet, std::int64_t row, std::int64_t column) {
  WorksheetPart* part = nullptr;
  Row* r = nullptr;
  Cell* cell = nullptr;
  // Passes create false, so clearing never adds a cell, and a cell that is already blank is not
  // marked as changed.
  Status status = CellFor(sheet, row, column, false, part, r, cell);
  if (!status.ok() || !cell) return status;  // nothing there to clear
  if (cell->kind() == CellKind::Blank) return Status::Ok();
  NoteValueWrite(*part, *r, *cell);
  cell->SetBlank();
  return Status::Ok();
}

Status WorkbookDocument::CellText(std::size_t sheet, std::int64_t row, std::int64_t column, std::string& text) {
  text.clear();
  // Unlike writes, a position outside the sheet is read as empty text without an error.
  if (!IsInsideSheet(row, column)) return Status::Ok();
  WorksheetPart* part = nullptr;
  Row* r = nullptr;
  Cell* cell = nullptr;
  Status status = CellFor(sheet, row, column, false, part, r, cell);
  if (!status.ok() || !cell) return status;
  // Cells hidden under a merged area read as empty even when they hold a value.
  if (part->IsCoveredByMerge(row, column)) return Status::Ok();
  switch (cell->kind()) {
    case CellKind::Blank: break;
    // Numbers are shown through the cell's number format and the workbook's date system.
    case CellKind::Number: text = FormatNumber(cell->number(), styles_.NumberFormat(cell->style()), date1904_); break;
    case CellKind::SharedString: text = std::string(strings_.Text(cell->index())); break;
    case CellKind::Bool: text = cell->flag() ? "TRUE" : "FALSE"; break;
    case CellKind::Raw: {
      const RawCell& raw = part->cells().raw()[cell->index()];
      if (raw.shows == RawCell::Shows::Number)
        text = FormatNumber(raw.number, styles_.NumberFormat(cell->style()), date1904_);
      else if (raw.shows != RawCell::Shows::Nothing) text = raw.text;
      break;
    }
  }
  return Status::Ok();
}

Status WorkbookDocument::DrawBox(std::size_t sheet, const CellArea& area, BorderLine line) {
  // The error names the first corner even when only the last one is outside the sheet.
  if (!IsInsideSheet(area.firstRow, area.firstColumn) || !IsInsideSheet(area.lastRow, area.lastColumn))
    return OutsideSheet(area.firstRow, area.firstColumn);
  WorksheetPart* part = nullptr;
  Status status = Worksheet(sheet, part);
  if (status.ok()) status = part->PrepareRow(static_cast<std::uint32_t>(area.firstRow));
  if (!status.ok()) return status;
  SheetCells& cells = part->cells();
  // Each cell gets only the edges that lie on the box's outline. For rows 2 to 4 and columns B to
  // D, cell B2 gets left|top (1|2 = 3) and C3 is never touched. A one-cell area gets all four
  // edges.
  auto border = [&](std::int64_t row, std::int64_t column) {
    std::uint8_t edges = 0;
    if (column == area.firstColumn) edges |= kEdgeLeft;
    if (column == area.lastColumn) edges |= kEdgeRight;
    if (row == area.firstRow) edges |= kEdgeTop;
    if (row == area.lastRow) edges |= kEdgeBottom;
    const auto r = static_cast<std::uint32_t>(row);
    const auto c = static_cast<std::uint32_t>(column);
    Row* rowEntry = cells.FindRow(r);
    Cell* cell = rowEntry ? SheetCells::FindCell(*rowEntry, c) : nullptr;
    if (!cell) {
      const std::uint32_t style = part->InheritedStyle(rowEntry, c);
      rowEntry = &cells.GetOrAddRow(r);
      cell = &SheetCells::GetOrAddCell(*rowEntry, c, style);
    }
    cell->set_style(styles_.WithBorder(cell->style(), edges, line));
    rowEntry->changed = true;
  };
  // Only the outline is visited: full first and last rows, and the two end cells of the rows
  // between.
  for (std::int64_t row = area.firstRow; row <= area.lastRow; ++row) {
    const bool edgeRow = row == area.firstRow || row == area.lastRow;
    if (edgeRow) {
      for (std::int64_t column = area.firstColumn; column <= area.lastColumn; ++column) border(row, column);
    } else {
      border(row, area.firstColumn);
      // In a one-column box both edges were already drawn by the call before, so the cell is not
      // visited twice.
      if (area.lastColumn != area.firstColumn) border(row, area.lastColumn);
    }
  }
  // Marks only the document as dirty and not values, since borders leave formula results valid.
  part->MarkChanged();
  dirty_ = true;
  return Status::Ok();
}

Status WorkbookDocument::UsedArea(std::size_t sheet, CellArea& area) {
  WorksheetPart* part = nullptr;
  Status status = Worksheet(sheet, part);
  if (!status.ok()) return status;
  if (!part->UsedArea(area)) area = CellArea{};
  return Status::Ok();
}

// Adds a number before the last dot until the name is free: "xl/styles.xml" becomes
// "xl/styles2.xml", then "xl/styles3.xml". `wanted` must contain a dot.
std::string WorkbookDocument::NewPartName(const std::string& wanted) const {
  if (!package_->Has(wanted)) return wanted;
  const std::size_t dot = wanted.rfind('.');
  for (int n = 2;; ++n) {
    std::string name = wanted.substr(0, dot) + std::to_string(n) + wanted.substr(dot);
    if (!package_->Has(name)) return name;
  }
}

Status WorkbookDocument::AddChangedSheets(const std::string& path, SaveParts& parts, bool& cellsChanged) {
  for (const Sheet& sheet : sheets_) {
    // A part that is changed but was never parsed is written back as its text.
    if (!sheet.part || !sheet.part->parsed()) {
      if (sheet.part && sheet.part->changed()) parts.Add(sheet.partName, sheet.part->xml());
      continue;
    }
    if (!sheet.part->changed()) continue;
    Status settled = sheet.part->SettleSpool();
    if (!settled.ok()) return Status::Error("cannot save '" + path + "': " + settled.reason());
    const WorksheetPart* part = sheet.part.get();
    // The lambda holds a pointer to the part, which lives in sheets_ until RunCompressions has
    // finished in WriteTo.
    const int level = CompressionLevelFor(part->EstimatedSize());
    parts.Compress(sheet.partName,
                   [part, level](DeflatedPart& deflated) { return part->WriteDeflated(level, deflated); });
    cellsChanged = true;
  }
  return Status::Ok();
}

// Adjusts the template's count by the change in loaded sheets only; sheets never parsed keep their
// share of the old count. For example, a count of 100, with 30 string cells when the loaded sheets
// were read and 35 now, gives 100 - 30 + 35 = 105. The min keeps the subtraction from going below
// zero.
std::uint64_t WorkbookDocument::StringReferenceCount() const {
  std::uint64_t initialStringCells = 0, currentStringCells = 0;
  for (const Sheet& sheet : sheets_) {
    if (!sheet.part || !sheet.part->parsed()) continue;
    initialStringCells += sheet.part->initialSharedStringCells();
    currentStringCells += sheet.part->CountSharedStringCells();
  }
  std::uint64_t count = 0;
  if (strings_.TemplateCount(count)) return count - std::min(count, initialStringCells) + currentStringCells;
  return currentStringCells;
}

void WorkbookDocument::AddSharedStrings(SaveParts& parts, bool cellsChanged) {
  if (!stringsLoaded_) return;
  // A table that holds new items but has no part gets a new part, a relationship and a content
  // type. stringsPartCreated_ makes later saves write it again.
  if (strings_.HasNewItems() && stringsPart_.empty()) {
    stringsPart_ = NewPartName("xl/sharedStrings.xml");
    stringsPartCreated_ = true;
    workbookRels_.Add(RelationshipType("sharedStrings"), RelativeTarget(mainPart_, stringsPart_));
    contentTypes_.SetOverride(stringsPart_, kSharedStringsType);
  }
  // The count of references changes with any cell edit, so the table is rewritten whenever cells
  // changed even if no item was added.
  if (stringsPart_.empty() || !(cellsChanged || strings_.HasNewItems() || stringsPartCreated_)) return;
  const SharedStrings* strings = &strings_;
  const std::uint64_t count = StringReferenceCount();
  const int level = CompressionLevelFor(strings_.EstimatedSize());
  parts.Compress(stringsPart_, [strings, count, level](DeflatedPart& part) {
    DeflateStream stream(level);
    strings->WriteXml(count, [&stream](std::string_view piece) { stream.Write(piece); });
    return stream.Finish(part);
  });
}

Status WorkbookDocument::WriteTo(const std::string& path) {
  SaveParts parts;
  // Formula results that may be stale would be shown as they are by readers
  // that do not calculate on load.
  if (valuesChanged_) {
    // Runs first, because it may parse more sheets and change them, and AddChangedSheets must then
    // collect those sheets.
    Status dropped = DropStaleResults(parts);
    if (!dropped.ok()) return dropped;
  }
  bool cellsChanged = false;
  Status sheets = AddChangedSheets(path, parts, cellsChanged);
  if (!sheets.ok()) return sheets;
  // Comes after the sheets because whether the table is rewritten depends on cellsChanged.
  AddSharedStrings(parts, cellsChanged);

  if (stylesLoaded_ && styles_.changed()) {
    if (stylesPart_.empty()) {
      stylesPart_ = NewPartName("xl/styles.xml");
      workbookRels_.Add(RelationshipType("styles"), RelativeTarget(mainPart_, stylesPart_));
      contentTypes_.SetOverride(stylesPart_, kStylesType);
    }
    parts.Add(stylesPart_, styles_.Serialize());
  }

  // A calculation chain that lists an overwritten formula would make readers
  // repair the file; readers rebuild it when it is missing.
  if (dropCalcChain_) {
    // Removes every calcChain relationship together with its part and content type. Each is looked
    // up again because the removal changes the relationships.
    while (const Relationship* chain = workbookRels_.FindByKind("calcChain")) {
      const std::string chainPart = ResolveTarget(mainPart_, chain->target);
      package_->Remove(chainPart);
      contentTypes_.RemoveOverride(chainPart);
      workbookRels_.RemoveById(std::string(chain->id));
    }
  }

  // Written last, since creating the string table or stylesheet or dropping the chain changes
  // both.
  if (workbookRels_.changed()) parts.Add(workbookRelsPart_, workbookRels_.Serialize());
  if (contentTypes_.changed()) parts.Add(kContentTypesPart, contentTypes_.Serialize());

  std::vector<DeflatedPart> deflated;
  Status compressed = parts.RunCompressions(path, deflated);
  if (!compressed.ok()) return compressed;
  // The package writes the overrides and compressed parts and copies every other part through.
  return package_->WriteTo(path, parts.overrides, deflated);
}

Status WorkbookDocument::Save() {
  // Refused before anything is written.
  if (readOnly_) return Status::Error("cannot save '" + path_ + "': the workbook was opened read-only");
  Status written = officeFormat_ == OfficeFormat::None ? WriteTo(path_) : SaveThroughOffice();
  if (!written.ok()) return written;
  // The dirty flag is cleared only after a successful write.
  savedOnce_ = true;
  dirty_ = false;
  return Status::Ok();
}

Status WorkbookDocument::SaveThroughOffice() {
  auto fail = [this](const std::string& why) { return Status::Error("cannot save '" + path_ + "': " + why); };
  if (!CanWriteBack(officeFormat_))
    return fail(std::string("it is ") + DescribeOfficeFormat(officeFormat_) +
                ", which is read through LibreOffice but cannot be written back; save the template as .xlsx");
  // What the format cannot hold would be dropped by the export without a
  // word: the save fails instead, saying where the workbook reaches.
  std::int64_t maxRows = 0, maxColumns = 0;
  // UsedArea parses each worksheet, so the check can take as long as reading the whole workbook.
  if (SmallerSheets(officeFormat_, maxRows, maxColumns)) {
    for (std::size_t sheet = 0; sheet < sheets_.size(); ++sheet) {
      if (!sheets_[sheet].isWorksheet) continue;
      CellArea used;
      Status status = UsedArea(sheet, used);
      if (!status.ok()) return status;
      // For example, with limits of 65536 rows and 256 columns, a sheet reaching row 70000 stops
      // the save before anything is written.
      if (used.lastRow <= maxRows && used.lastColumn <= maxColumns) continue;
      return fail(std::string("it is ") + DescribeOfficeFormat(officeFormat_) + ", whose sheets hold " +
                  std::to_string(maxRows) + " rows and " + std::to_string(maxColumns) + " columns, but sheet '" +
                  sheets_[sheet].name + "' reaches row " + std::to_string(used.lastRow) + ", column " +
                  std::to_string(used.lastColumn) + "; nothing was saved. Save the template as .xlsx");
    }
  }
  // The filled workbook as .xlsx beside the converted template, then turned
  // back into the template's format and renamed over it.
  const std::string filled = conversion_->path() + "/filled.xlsx";
  // Written inside the conversion folder, so path_ is replaced only if the conversion back
  // succeeds.
  Status written = WriteTo(filled);
  if (!written.ok()) return written;
  Status back = ConvertBackOver(filled, officeFormat_, *conversion_, path_);
  return back.ok() ? back : fail(back.reason());
}

// Always writes .xlsx, even when the workbook came from another office format or was opened
// read-only, and it leaves the dirty flag as it was.
Status WorkbookDocument::SaveCopy(const std::string& path) { return WriteTo(path); }

}  // namespace qy::workbook
