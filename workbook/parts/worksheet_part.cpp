#include "workbook/parts/worksheet_part.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "workbook/parts/shared_strings.h"
#include "workbook/parts/workbook_part.h"
#include "workbook/text/xml_dom.h"
#include "workbook/text/xml_text.h"

namespace qy::workbook {
namespace {

// Column number of a reference like "AB12" (the row part is ignored).
std::uint32_t ColumnOf(std::string_view reference) {
  std::uint32_t column = 0;
  for (char c : reference) {
    if (c >= 'A' && c <= 'Z') column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    else if (c >= 'a' && c <= 'z') column = column * 26 + static_cast<std::uint32_t>(c - 'a' + 1);
    else if (c != '$') break;
    if (column > kSheetColumns) return 0;
  }
  return column;
}

struct StringWriter : pugi::xml_writer {
  std::string* out;  // the caller's, for the one save call it is given to
  void write(const void* data, std::size_t size) override { out->append(static_cast<const char*>(data), size); }
};

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out.append(name);
  out += "=\"";
  AppendEscapedAttribute(out, value);
  out += '"';
}

// Reads a row's attributes: its style, and all but its number kept as
// written, in `table` when there are any.
void ReadRowAttributes(pugi::xml_node rowNode, Row& row, std::vector<RowAttributes>& table) {
  RowAttributes attributes;
  for (pugi::xml_attribute attribute : rowNode.attributes()) {
    std::string_view name = attribute.name();
    if (name == "r") continue;
    if (name == "spans") {
      attributes.spans = attribute.value();
      continue;
    }
    if (name == "s") row.style = attribute.as_uint(0);
    if (name == "customFormat") row.customFormat = IsTrue(attribute);
    AppendAttribute(attributes.rendered, name, attribute.value());
  }
  if (!attributes.rendered.empty() || !attributes.spans.empty()) {
    row.attributes = static_cast<std::uint32_t>(table.size());
    table.push_back(std::move(attributes));
  }
}

// What a <c> element holds besides its reference and style.
struct CellElement {
  std::string_view type;         // its t attribute, "" when absent
  pugi::xml_node formula;        // <f>
  pugi::xml_node value;          // <v>
  const char* valueText = "";    // the text of <v>, "" without one
  bool otherAttributes = false;  // any attribute besides r, s and t
};

CellElement ReadCellElement(pugi::xml_node cellNode) {
  bool otherAttributes = false;
  for (pugi::xml_attribute attribute : cellNode.attributes()) {
    std::string_view name = attribute.name();
    if (name != "r" && name != "s" && name != "t") otherAttributes = true;
  }
  const pugi::xml_node value = ChildByLocalName(cellNode, "v");
  // Built in one go: nodes made empty first would cost two library calls a cell.
  return {cellNode.attribute("t").value(), ChildByLocalName(cellNode, "f"), value, value.text().get(), otherAttributes};
}

// Gives the cell its value when the model holds it as such: a blank, a
// number, an item of the string table or a boolean. False for any other cell.
bool SetPlainValue(const CellElement& element, const SharedStrings& strings, Cell& cell) {
  if (element.formula || element.otherAttributes) return false;
  const std::string_view type = element.type;
  double number = 0;
  std::uint32_t item = 0;
  if ((type.empty() || type == "n") && !element.value) {
    cell.SetBlank();
    return true;
  }
  if ((type.empty() || type == "n") && ParseDouble(element.valueText, number)) {
    cell.SetNumber(number);
    return true;
  }
  if (type == "s" && ParseUnsigned(element.valueText, item) && strings.Contains(item)) {
    cell.SetSharedString(item);
    return true;
  }
  std::string_view flag = element.valueText;
  if (type == "b" && (flag == "1" || flag == "0" || flag == "true" || flag == "false")) {
    cell.SetBool(flag == "1" || flag == "true");
    return true;
  }
  return false;
}

// Any other cell is kept as it was written, with what it shows.
RawCell RawCellOf(pugi::xml_node cellNode, const CellElement& element, const SharedStrings& strings) {
  RawCell raw;
  raw.formula = static_cast<bool>(element.formula);
  for (pugi::xml_attribute attribute : cellNode.attributes()) {
    std::string_view name = attribute.name();
    if (name != "r" && name != "s") AppendAttribute(raw.attributes, name, attribute.value());
  }
  StringWriter writer;
  writer.out = &raw.inner;
  for (pugi::xml_node child : cellNode.children()) child.print(writer, "", pugi::format_raw);
  const std::string_view type = element.type;
  double number = 0;
  std::uint32_t item = 0;
  if (type == "inlineStr") {
    raw.shows = RawCell::Shows::Text;
    AppendItemText(ChildByLocalName(cellNode, "is"), raw.text);
  } else if (type == "str" || type == "e" || type == "d") {
    raw.shows = RawCell::Shows::Text;
    raw.text = DecodeCellText(element.valueText);
  } else if (type == "b") {
    raw.shows = RawCell::Shows::Bool;
    std::string_view flag = element.valueText;
    raw.text = (flag == "1" || flag == "true") ? "TRUE" : "FALSE";
  } else if (type == "s") {
    if (ParseUnsigned(element.valueText, item) && strings.Contains(item)) {
      raw.shows = RawCell::Shows::Text;
      raw.text = std::string(strings.Text(item));
    }
  } else if (element.value && ParseDouble(element.valueText, number)) {
    raw.shows = RawCell::Shows::Number;
    raw.number = number;
  }
  return raw;
}

}  // namespace

WorksheetPart::WorksheetPart(std::string partName, std::string xml)
    : partName_(std::move(partName)), xml_(std::move(xml)) {
  // A changed part is written back from this text and from cells printed
  // again, so it must hold nothing a strict reader refuses.
  EscapeInvalidCharacterReferences(xml_);
}

Status WorksheetPart::LocateElements() {
  auto root = FindRootElement(xml_);
  if (!root || root->LocalName() != "worksheet")
    return Status::Error("part '" + partName_ + "' is not a well-formed worksheet");
  Status known = CheckSpreadsheetNamespace(OwnNamespace(xml_, *root), "part '" + partName_ + "'");
  if (!known.ok()) return known;
  auto children = ChildElements(xml_, *root);
  if (!children) return Status::Error("part '" + partName_ + "' is not well-formed XML");
  bool hasSheetData = false;
  hasDimension_ = false;
  for (const XmlElement& child : *children) {
    std::string_view name = child.LocalName();
    if (name == "sheetData") {
      sheetData_ = child;
      hasSheetData = true;
    } else if (name == "dimension") {
      dimension_ = child;
      hasDimension_ = true;
    }
  }
  if (!hasSheetData) return Status::Error("worksheet part '" + partName_ + "' has no sheetData");
  prefix_ = std::string(sheetData_.Prefix());
  const std::string& p = prefix_;
  tags_ = RowTags{"<" + p + "row r=\"",         "</" + p + "row>", "<" + p + "c r=\"", "><" + p + "v>",
                  "</" + p + "v></" + p + "c>", "</" + p + "c>"};
  return Status::Ok();
}

Status WorksheetPart::Parse(const SharedStrings& strings) {
  if (parsed_) return Status::Ok();
  Status located = LocateElements();
  if (!located.ok()) return located;
  auto root = FindRootElement(xml_);
  auto children = ChildElements(xml_, *root);
  for (const XmlElement& child : *children) {
    std::string_view name = child.LocalName();
    if (name == "cols") ParseColumns(child.Outer(xml_));
    else if (name == "mergeCells") ParseMerges(child.Outer(xml_));
  }
  strings_ = &strings;
  Status data = ParseSheetData(xml_, sheetData_, strings);
  if (!data.ok()) return data;
  initialSharedStringCells_ = cells_.CountSharedStringCells();
  parsed_ = true;
  return Status::Ok();
}

void WorksheetPart::ParseColumns(std::string_view xml) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size())) return;
  for (pugi::xml_node col : document.first_child().children()) {
    if (LocalName(col.name()) != "col") continue;
    std::uint32_t style = col.attribute("style").as_uint(0);
    if (style == 0) continue;
    columnStyles_.push_back({col.attribute("min").as_uint(0), col.attribute("max").as_uint(0), style});
  }
}

void WorksheetPart::ParseMerges(std::string_view xml) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size())) return;
  for (pugi::xml_node merge : document.first_child().children()) {
    if (LocalName(merge.name()) != "mergeCell") continue;
    if (auto area = ParseAreaReference(merge.attribute("ref").value())) merges_.push_back(*area);
  }
}

Status WorksheetPart::ParseSheetData(std::string_view xml, const XmlElement& sheetData, const SharedStrings& strings) {
  // One row at a time: a tree of the whole sheet would take many times the
  // memory of the cell model it is turned into.
  auto rowElements = ChildElements(xml, sheetData);
  if (!rowElements) return Status::Error("the cells of worksheet part '" + partName_ + "' are not well-formed XML");
  pugi::xml_document document;
  constexpr unsigned kFlags = pugi::parse_default | pugi::parse_ws_pcdata;
  std::uint32_t previousRow = 0;
  bool rowsOutOfOrder = false;
  for (const XmlElement& rowElement : *rowElements) {
    if (rowElement.LocalName() != "row") continue;
    std::string_view rowText = rowElement.Outer(xml);
    pugi::xml_parse_result result = document.load_buffer(rowText.data(), rowText.size(), kFlags, pugi::encoding_utf8);
    if (!result)
      return Status::Error("the cells of worksheet part '" + partName_ + "' are not well-formed XML (" +
                           result.description() + ")");
    pugi::xml_node rowNode = document.first_child();
    // A row without a number follows the one before it. Rows out of order
    // are put in order once the sheet is read, as spreadsheet applications
    // repair them; a row given twice cannot be repaired without guessing.
    pugi::xml_attribute number = rowNode.attribute("r");
    const unsigned long long index = number ? number.as_ullong(0) : previousRow + 1ULL;
    if (index < 1 || index > kSheetRows)
      return Status::Error("worksheet part '" + partName_ + "' has a row numbered '" +
                           std::string(number ? number.value() : std::to_string(index)) +
                           "', outside the sheet (rows 1 to " + std::to_string(kSheetRows) + ")");
    if (index <= previousRow || rowsOutOfOrder) {
      if (cells_.FindRow(static_cast<std::uint32_t>(index)))
        return Status::Error("worksheet part '" + partName_ + "' has row " + std::to_string(index) + " twice");
      rowsOutOfOrder = true;
    }
    previousRow = static_cast<std::uint32_t>(index);
    Row& row = rowsOutOfOrder ? cells_.GetOrAddRow(previousRow) : cells_.AppendRow(previousRow);
    ReadRowAttributes(rowNode, row, cells_.rowAttributes());
    Status cells = ParseRowCells(rowNode, row, strings);
    if (!cells.ok()) return cells;
  }
  return Status::Ok();
}

Status WorksheetPart::ParseRowCells(const pugi::xml_node& rowNode, Row& row, const SharedStrings& strings) {
  std::uint32_t previousColumn = 0;
  for (pugi::xml_node cellNode : rowNode.children()) {
    if (cellNode.type() != pugi::node_element || LocalName(cellNode.name()) != "c") continue;
    // Cells without a reference follow the one before; cells out of order
    // are put in order, as rows are.
    pugi::xml_attribute reference = cellNode.attribute("r");
    std::uint32_t column = reference ? ColumnOf(reference.value()) : previousColumn + 1;
    if (column == 0 || column > kSheetColumns)
      return Status::Error("worksheet part '" + partName_ + "' has a cell '" +
                           std::string(reference ? reference.value() : "") + "' in row " + std::to_string(row.index) +
                           " that is not inside the sheet (columns A to XFD)");
    if (column <= previousColumn && SheetCells::FindCell(row, column))
      return Status::Error("worksheet part '" + partName_ + "' has cell " +
                           CellReference(static_cast<std::int64_t>(row.index), column) + " twice");
    previousColumn = column;
    Cell& cell = SheetCells::GetOrAddCell(row, column, cellNode.attribute("s").as_uint(0));
    const CellElement element = ReadCellElement(cellNode);
    if (SetPlainValue(element, strings, cell)) continue;
    cell.SetRaw(static_cast<std::uint32_t>(cells_.raw().size()));
    cells_.raw().push_back(RawCellOf(cellNode, element, strings));
  }
  return Status::Ok();
}

std::uint32_t WorksheetPart::InheritedStyle(const Row* row, std::uint32_t column) const {
  if (row && row->customFormat) return row->style;
  for (const ColumnStyle& range : columnStyles_)
    if (column >= range.first && column <= range.last) return range.style;
  return 0;
}

bool WorksheetPart::IsCoveredByMerge(std::int64_t row, std::int64_t column) const {
  for (const CellArea& area : merges_)
    if (area.Contains(row, column) && !(row == area.firstRow && column == area.firstColumn)) return true;
  return false;
}

bool WorksheetPart::DropFormulaResults() {
  bool dropped = false;
  pugi::xml_document document;
  for (RawCell& raw : cells_.raw()) {
    if (!raw.formula) continue;
    const std::string cell = "<c" + raw.attributes + ">" + raw.inner + "</c>";
    if (!document.load_buffer(cell.data(), cell.size(), pugi::parse_default | pugi::parse_ws_pcdata)) continue;
    pugi::xml_node node = document.first_child();
    bool had = node.remove_attribute("t");
    for (pugi::xml_node value = ChildByLocalName(node, "v"); value; value = ChildByLocalName(node, "v")) {
      node.remove_child(value);
      had = true;
    }
    if (!had) continue;
    raw.attributes.clear();
    for (pugi::xml_attribute attribute : node.attributes())
      AppendAttribute(raw.attributes, attribute.name(), attribute.value());
    raw.inner.clear();
    StringWriter writer;
    writer.out = &raw.inner;
    for (pugi::xml_node child : node.children()) child.print(writer, "", pugi::format_raw);
    raw.shows = RawCell::Shows::Nothing;
    raw.number = 0;
    raw.text.clear();
    dropped = true;
  }
  if (dropped) changed_ = true;
  return dropped;
}

bool WorksheetPart::MayHoldFormulas() const {
  // A formula element starts "<f>", "<f " or, with a prefix, ":f>" / ":f ".
  const std::string& xml = xml_;
  for (std::size_t at = xml.find("f", 0); at != std::string::npos; at = xml.find('f', at + 1)) {
    if (at == 0 || at + 1 >= xml.size()) continue;
    const char before = xml[at - 1], after = xml[at + 1];
    if ((before == '<' || before == ':') &&
        (after == '>' || after == ' ' || after == '/' || after == '\t' || after == '\n' || after == '\r'))
      return true;
  }
  return false;
}

Status WorksheetPart::ReplaceXml(std::string xml) {
  std::string previous = std::move(xml_);
  xml_ = std::move(xml);
  if (parsed_) {
    Status located = LocateElements();
    if (!located.ok()) {
      xml_ = std::move(previous);
      LocateElements();
      return located;
    }
  }
  changed_ = true;
  return Status::Ok();
}

// Pieces of about this size go to the sink: big enough to keep calls rare,
// small enough to stay in the cache.
constexpr std::size_t kPieceSize = 256 * 1024;

void WorksheetPart::AppendRowXml(std::string& out, const Row& row) const {
  // Runs for every cell of a filled sheet: the variable part of each start
  // tag is put together in a small buffer and appended at once.
  char rowNumber[16];
  const std::size_t rowDigits = static_cast<std::size_t>(
      std::to_chars(rowNumber, rowNumber + sizeof rowNumber, row.index).ptr - rowNumber);
  out += tags_.rowOpen;
  out.append(rowNumber, rowDigits);
  out += '"';
  if (const RowAttributes* attributes = cells_.AttributesOf(row)) {
    if (!row.changed && !attributes->spans.empty()) AppendAttribute(out, "spans", attributes->spans);
    out += attributes->rendered;
  }
  if (row.cells.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  char buffer[96];
  char* const end = buffer + sizeof buffer;
  for (const Cell& cell : row.cells) {
    out += tags_.cellOpen;
    char* at = buffer;
    char letters[4];
    int count = 0;
    for (std::uint32_t n = cell.column(); n > 0 && count < 4; n = (n - 1) / 26)
      letters[count++] = static_cast<char>('A' + (n - 1) % 26);
    while (count > 0) *at++ = letters[--count];
    std::memcpy(at, rowNumber, rowDigits);
    at += rowDigits;
    *at++ = '"';
    if (cell.style() != 0) {
      std::memcpy(at, " s=\"", 4);
      at = std::to_chars(at + 4, end, cell.style()).ptr;
      *at++ = '"';
    }
    switch (cell.kind()) {
      case CellKind::Blank:
        *at++ = '/';
        *at++ = '>';
        out.append(buffer, at);
        break;
      case CellKind::Number:
        out.append(buffer, at);
        out += tags_.valueOpen;
        AppendDouble(out, cell.number());
        out += tags_.valueClose;
        break;
      case CellKind::SharedString:
        std::memcpy(at, " t=\"s\"", 6);
        out.append(buffer, at + 6);
        out += tags_.valueOpen;
        out.append(buffer, std::to_chars(buffer, end, cell.index()).ptr);
        out += tags_.valueClose;
        break;
      case CellKind::Bool:
        std::memcpy(at, " t=\"b\"", 6);
        out.append(buffer, at + 6);
        out += tags_.valueOpen;
        out += cell.flag() ? '1' : '0';
        out += tags_.valueClose;
        break;
      case CellKind::Raw: {
        out.append(buffer, at);
        const RawCell& raw = cells_.raw()[cell.index()];
        out += raw.attributes;
        if (raw.inner.empty()) {
          out += "/>";
        } else {
          out += '>';
          out += raw.inner;
          out += tags_.cellClose;
        }
        break;
      }
    }
  }
  out += tags_.rowClose;
}

void WorksheetPart::WriteParts(const Sink& sink, const std::function<void()>& atSpool) const {
  std::string_view xml = xml_;
  std::string out;
  out.reserve(kPieceSize + 64 * 1024);
  std::size_t position = 0;
  if (hasDimension_ && dimension_.end <= sheetData_.begin) {
    CellArea used;
    if (!UsedArea(used)) used = CellArea{};
    out.append(xml.substr(0, dimension_.begin));
    out += "<" + std::string(dimension_.name) + " ref=\"" + AreaReference(used) + "\"/>";
    position = dimension_.end;
  }
  out.append(xml.substr(position, sheetData_.begin - position));
  const std::string& p = prefix_;
  const bool spooled = spool_ && spool_->size() > 0;
  if (cells_.empty() && !spooled) {
    out += "<" + p + "sheetData/>";
  } else {
    out += "<" + p + "sheetData>";
    if (spooled) {
      sink(out);
      out.clear();
      atSpool();
    }
    cells_.ForEachRow([&](const Row& row) {
      if (out.size() >= kPieceSize) {
        sink(out);
        out.clear();
      }
      AppendRowXml(out, row);
    });
    out += "</" + p + "sheetData>";
  }
  out.append(xml.substr(sheetData_.end));
  sink(out);
}

void WorksheetPart::WriteXml(const Sink& sink) const {
  if (!parsed_) {
    sink(xml_);
    return;
  }
  WriteParts(sink, [&] {
    std::string rows;
    if (spool_->Inflate(rows).ok()) sink(rows);
  });
}

Status WorksheetPart::WriteDeflated(int level, DeflatedPart& part) const {
  if (!parsed_ || !spool_ || spool_->size() == 0) {
    DeflateStream stream(level);
    WriteXml([&stream](std::string_view piece) { stream.Write(piece); });
    return stream.Finish(part);
  }
  // Three deflate streams end to end: the part's start (flushed to a byte
  // boundary, not ended), the rows compressed during the fill (the same),
  // then the rest of the part, ended.
  DeflateStream lead(level), rest(level);
  DeflateStream* current = &lead;
  WriteParts([&current](std::string_view piece) { current->Write(piece); }, [&current, &rest] { current = &rest; });
  Status status = lead.Flush();
  if (status.ok()) status = rest.Finish(part);
  if (!status.ok()) return status;
  part.crc = CombinedCrc(CombinedCrc(lead.crc(), spool_->crc(), spool_->size()), part.crc, part.size);
  part.size += lead.size() + spool_->size();
  part.lead = lead.TakeData();
  part.borrowed = &spool_->compressed();
  return Status::Ok();
}

namespace {
// Rows this far above the row being written may still be written to (a fill
// goes back to the rows just above, as closing rows do); the rest are finished.
constexpr std::uint32_t kSpoolLag = 64;
// Rows are written out this many at a time, and only from a sheet this long.
constexpr std::uint32_t kSpoolBatch = 512;
// Rows go to the worker in pieces of about this size.
constexpr std::size_t kSpoolPiece = 128 * 1024;
// zlib's level 3 makes smaller sheets than its level 6 (and 1) at a third of
// level 6's time.
constexpr int kSpoolLevel = 3;
}  // namespace

bool WorksheetPart::HoldsFormula(const Row& row) const {
  for (const Cell& cell : row.cells)
    if (cell.kind() == CellKind::Raw && cells_.raw()[cell.index()].formula) return true;
  return false;
}

Status WorksheetPart::PrepareRow(std::uint32_t row) {
  if (row < spooledBelow_) return Unspool();
  if (spoolEnded_ || row < kSpoolLag + kSpoolBatch) return Status::Ok();
  const std::uint32_t limit = row - kSpoolLag;
  if (limit < spooledBelow_ + kSpoolBatch) return Status::Ok();
  // Formula cells may still lose their results when the workbook is saved:
  // a row holding one stays in the model, and so does every row below it.
  std::uint32_t keptFrom = 0;
  std::vector<Row> finished = cells_.TakeRowsBelow(limit, [&](const Row& r) {
    if (!HoldsFormula(r)) return false;
    keptFrom = r.index;
    return true;
  });
  spooledBelow_ = keptFrom ? keptFrom : limit;
  if (keptFrom) spoolEnded_ = true;
  if (!spool_) spool_ = std::make_unique<RowSpool>(kSpoolLevel);
  for (const Row& r : finished) {
    for (const Cell& cell : r.cells)
      if (cell.kind() == CellKind::SharedString) ++spooledStringCells_;
    ExtendUsedArea(r, spooledArea_, spooledAny_);
    AppendRowXml(spoolText_, r);
    if (spoolText_.size() >= kSpoolPiece) {
      spool_->Add(std::move(spoolText_));
      spoolText_.clear();
    }
  }
  return Status::Ok();
}

Status WorksheetPart::SettleSpool() {
  if (!spool_) return Status::Ok();
  spool_->Add(std::move(spoolText_));
  spoolText_.clear();
  return spool_->Settle();
}

Status WorksheetPart::Unspool() {
  Status status = SettleSpool();
  std::string rows;
  if (status.ok()) status = spool_->Inflate(rows);
  if (!status.ok()) return Status::Error("worksheet part '" + partName_ + "': " + status.reason());
  spool_.reset();
  spooledBelow_ = 0;
  spoolEnded_ = true;
  spooledAny_ = false;
  spooledStringCells_ = 0;
  const std::string wrapped = "<sheetData>" + rows + "</sheetData>";
  rows = std::string();
  auto root = FindRootElement(wrapped);
  if (!root) return Status::Error("worksheet part '" + partName_ + "': the written rows cannot be read back");
  return ParseSheetData(wrapped, *root, *strings_);
}

bool WorksheetPart::UsedArea(CellArea& area) const {
  CellArea inModel;
  const bool any = cells_.UsedArea(inModel);
  if (!spooledAny_) {
    if (any) area = inModel;
    return any;
  }
  area = spooledArea_;
  if (any) {
    area.firstRow = std::min(area.firstRow, inModel.firstRow);
    area.lastRow = std::max(area.lastRow, inModel.lastRow);
    area.firstColumn = std::min(area.firstColumn, inModel.firstColumn);
    area.lastColumn = std::max(area.lastColumn, inModel.lastColumn);
  }
  return true;
}

std::uint64_t WorksheetPart::CountSharedStringCells() const {
  return spooledStringCells_ + cells_.CountSharedStringCells();
}

std::string WorksheetPart::Serialize() const {
  std::string text;
  text.reserve(EstimatedSize());
  WriteXml([&text](std::string_view piece) { text.append(piece); });
  return text;
}

std::uint64_t WorksheetPart::EstimatedSize() const {
  if (!parsed_) return xml_.size();
  std::uint64_t size = xml_.size();
  cells_.ForEachRow([&size](const Row& row) { size += 24 + row.cells.size() * 36; });
  for (const RowAttributes& attributes : cells_.rowAttributes()) size += attributes.rendered.size();
  return size;
}

}  // namespace qy::workbook
