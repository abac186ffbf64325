#include "workbook/worksheet_part.h"

#include <pugixml.hpp>

#include "workbook/shared_strings.h"
#include "workbook/xml_dom.h"
#include "workbook/xml_text.h"

namespace qy::workbook {
namespace {

// Column number of a reference like "AB12" (the row part is ignored).
std::uint32_t ColumnOf(std::string_view reference) {
  std::uint32_t column = 0;
  for (char c : reference) {
    if (c >= 'A' && c <= 'Z') column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    else if (c >= 'a' && c <= 'z') column = column * 26 + static_cast<std::uint32_t>(c - 'a' + 1);
    else if (c != '$') break;
    if (column > kMaxColumn) return 0;
  }
  return column;
}

struct StringWriter : pugi::xml_writer {
  std::string* out;
  void write(const void* data, std::size_t size) override { out->append(static_cast<const char*>(data), size); }
};

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out.append(name);
  out += "=\"";
  AppendEscapedAttribute(out, value);
  out += '"';
}

}  // namespace

WorksheetPart::WorksheetPart(std::string partName, std::string xml)
    : partName_(std::move(partName)), xml_(std::move(xml)) {}

Status WorksheetPart::LocateElements() {
  auto root = FindRootElement(xml_);
  if (!root || root->LocalName() != "worksheet")
    return Status::Error("part '" + partName_ + "' is not a well-formed worksheet");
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
  Status data = ParseSheetData(xml_, strings);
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

Status WorksheetPart::ParseSheetData(std::string_view xml, const SharedStrings& strings) {
  // One row at a time: a tree of the whole sheet would take many times the
  // memory of the cell model it is turned into.
  auto rowElements = ChildElements(xml, sheetData_);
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
    if (index < 1 || index > kMaxRow)
      return Status::Error("worksheet part '" + partName_ + "' has a row numbered '" +
                           std::string(number ? number.value() : std::to_string(index)) +
                           "', outside the sheet (rows 1 to " + std::to_string(kMaxRow) + ")");
    if (index <= previousRow || rowsOutOfOrder) {
      if (cells_.FindRow(static_cast<std::uint32_t>(index)))
        return Status::Error("worksheet part '" + partName_ + "' has row " + std::to_string(index) + " twice");
      rowsOutOfOrder = true;
    }
    previousRow = static_cast<std::uint32_t>(index);
    Row& row = rowsOutOfOrder ? cells_.GetOrAddRow(previousRow) : cells_.AppendRow(previousRow);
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
      row.attributes = static_cast<std::uint32_t>(cells_.rowAttributes().size());
      cells_.rowAttributes().push_back(std::move(attributes));
    }

    std::uint32_t previousColumn = 0;
    for (pugi::xml_node cellNode : rowNode.children()) {
      if (cellNode.type() != pugi::node_element || LocalName(cellNode.name()) != "c") continue;
      // Cells without a reference follow the one before; cells out of order
      // are put in order, as rows are.
      pugi::xml_attribute reference = cellNode.attribute("r");
      std::uint32_t column = reference ? ColumnOf(reference.value()) : previousColumn + 1;
      if (column == 0 || column > kMaxColumn)
        return Status::Error("worksheet part '" + partName_ + "' has a cell '" +
                             std::string(reference ? reference.value() : "") + "' in row " + std::to_string(index) +
                             " that is not inside the sheet (columns A to XFD)");
      if (column <= previousColumn && SheetCells::FindCell(row, column))
        return Status::Error("worksheet part '" + partName_ + "' has cell " + CellReference(static_cast<std::int64_t>(index), column) + " twice");
      previousColumn = column;
      Cell& cell = SheetCells::GetOrAddCell(row, column, cellNode.attribute("s").as_uint(0));

      std::string_view type = cellNode.attribute("t").value();
      bool otherAttributes = false;
      for (pugi::xml_attribute attribute : cellNode.attributes()) {
        std::string_view name = attribute.name();
        if (name != "r" && name != "s" && name != "t") otherAttributes = true;
      }
      pugi::xml_node formula = ChildByLocalName(cellNode, "f");
      pugi::xml_node valueNode = ChildByLocalName(cellNode, "v");
      const char* valueText = valueNode.text().get();
      bool hasValue = static_cast<bool>(valueNode);

      if (!formula && !otherAttributes) {
        double number = 0;
        std::uint32_t item = 0;
        if ((type.empty() || type == "n") && !hasValue) {
          cell.SetBlank();
          continue;
        }
        if ((type.empty() || type == "n") && ParseDouble(valueText, number)) {
          cell.SetNumber(number);
          continue;
        }
        if (type == "s" && ParseUnsigned(valueText, item) && strings.Contains(item)) {
          cell.SetSharedString(item);
          continue;
        }
        std::string_view flag = valueText;
        if (type == "b" && (flag == "1" || flag == "0" || flag == "true" || flag == "false")) {
          cell.SetBool(flag == "1" || flag == "true");
          continue;
        }
      }

      // Anything else is kept as it was written, with what it shows.
      RawCell raw;
      raw.formula = static_cast<bool>(formula);
      for (pugi::xml_attribute attribute : cellNode.attributes()) {
        std::string_view name = attribute.name();
        if (name != "r" && name != "s") AppendAttribute(raw.attributes, name, attribute.value());
      }
      StringWriter writer;
      writer.out = &raw.inner;
      for (pugi::xml_node child : cellNode.children()) child.print(writer, "", pugi::format_raw);
      double number = 0;
      std::uint32_t item = 0;
      if (type == "inlineStr") {
        raw.shows = RawCell::Shows::Text;
        AppendItemText(ChildByLocalName(cellNode, "is"), raw.text);
      } else if (type == "str" || type == "e" || type == "d") {
        raw.shows = RawCell::Shows::Text;
        raw.text = DecodeCellText(valueText);
      } else if (type == "b") {
        raw.shows = RawCell::Shows::Bool;
        std::string_view flag = valueText;
        raw.text = (flag == "1" || flag == "true") ? "TRUE" : "FALSE";
      } else if (type == "s") {
        if (ParseUnsigned(valueText, item) && strings.Contains(item)) {
          raw.shows = RawCell::Shows::Text;
          raw.text = std::string(strings.Text(item));
        }
      } else if (hasValue && ParseDouble(valueText, number)) {
        raw.shows = RawCell::Shows::Number;
        raw.number = number;
      }
      cell.SetRaw(static_cast<std::uint32_t>(cells_.raw().size()));
      cells_.raw().push_back(std::move(raw));
    }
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
    if ((before == '<' || before == ':') && (after == '>' || after == ' ' || after == '/' || after == '\t' ||
                                             after == '\n' || after == '\r'))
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

void WorksheetPart::WriteSheetData(std::string& out, const Sink& sink) const {
  const std::string& p = prefix_;
  const std::string rowOpen = "<" + p + "row r=\"";
  const std::string rowClose = "</" + p + "row>";
  const std::string cellOpen = "<" + p + "c r=\"";
  const std::string valueOpen = "><" + p + "v>";
  const std::string valueClose = "</" + p + "v></" + p + "c>";
  const std::string cellClose = "</" + p + "c>";

  if (cells_.empty()) {
    out += "<" + p + "sheetData/>";
    return;
  }
  out += "<" + p + "sheetData>";
  std::string rowNumber;
  cells_.ForEachRow([&](const Row& row) {
    if (out.size() >= kPieceSize) {
      sink(out);
      out.clear();
    }
    rowNumber.clear();
    AppendUnsigned(rowNumber, row.index);
    out += rowOpen;
    out += rowNumber;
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
    for (const Cell& cell : row.cells) {
      out += cellOpen;
      AppendColumnLetters(out, cell.column());
      out += rowNumber;
      out += '"';
      if (cell.style() != 0) {
        out += " s=\"";
        AppendUnsigned(out, cell.style());
        out += '"';
      }
      switch (cell.kind()) {
        case CellKind::Blank: out += "/>"; break;
        case CellKind::Number:
          out += valueOpen;
          AppendDouble(out, cell.number());
          out += valueClose;
          break;
        case CellKind::SharedString:
          out += " t=\"s\"";
          out += valueOpen;
          AppendUnsigned(out, cell.index());
          out += valueClose;
          break;
        case CellKind::Bool:
          out += " t=\"b\"";
          out += valueOpen;
          out += cell.flag() ? '1' : '0';
          out += valueClose;
          break;
        case CellKind::Raw: {
          const RawCell& raw = cells_.raw()[cell.index()];
          out += raw.attributes;
          if (raw.inner.empty()) {
            out += "/>";
          } else {
            out += '>';
            out += raw.inner;
            out += cellClose;
          }
          break;
        }
      }
    }
    out += rowClose;
  });
  out += "</" + p + "sheetData>";
}

void WorksheetPart::WriteXml(const Sink& sink) const {
  std::string_view xml = xml_;
  if (!parsed_) {
    sink(xml);
    return;
  }
  std::string out;
  out.reserve(kPieceSize + 64 * 1024);
  std::size_t position = 0;
  if (hasDimension_ && dimension_.end <= sheetData_.begin) {
    CellArea used;
    if (!cells_.UsedArea(used)) used = CellArea{};
    out.append(xml.substr(0, dimension_.begin));
    out += "<" + std::string(dimension_.name) + " ref=\"" + AreaReference(used) + "\"/>";
    position = dimension_.end;
  }
  out.append(xml.substr(position, sheetData_.begin - position));
  WriteSheetData(out, sink);
  out.append(xml.substr(sheetData_.end));
  sink(out);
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
