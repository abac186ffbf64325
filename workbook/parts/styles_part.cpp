/*
 * Answers which number format a cell format (xf) uses and whether it is Text, and makes new cell
 * formats that add a border to an existing one. Parse loads the stylesheet into a pugixml tree,
 * adds a borders list and a cellXfs list where they are missing, and indexes each border node and
 * xf so ids can be looked up directly. WithBorder finds or makes a border through BorderWith, then
 * copies the xf that points at it, and both steps remember their results. New nodes are appended
 * to the same tree, so Serialize writes back everything the stylesheet held.
 */
#include "workbook/parts/styles_part.h"

#include "workbook/text/xml_dom.h"

namespace qy::workbook {
namespace {

// Built-in id of the Text format "@"; a cell format with this id counts as text without any custom
// format code.
constexpr std::uint32_t kTextFormatId = 49;

// The number formats every reader knows by id. Date formats that depend on the
// system's locale use the Chinese short forms.
const char* BuiltInFormat(std::uint32_t id) {
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 27:
    case 36:
    case 50:
    case 52:
    case 57: return "yyyy\"年\"m\"月\"";
    case 28:
    case 29:
    case 51:
    case 53:
    case 54:
    case 58: return "m\"月\"d\"日\"";
    case 30: return "m-d-yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32:
    case 34:
    case 55: return "h\"时\"mm\"分\"";
    case 33:
    case 35:
    case 56: return "h\"时\"mm\"分\"ss\"秒\"";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
  }
}

// Packs a request into one key: edges in bits 4 to 7, line in bits 0 to 3, id from bit 8 up. For
// example id 3, edges left|right (5) and Thin (1) gives 768 + 80 + 1 = 849.
std::uint64_t MemoKey(std::uint32_t id, std::uint8_t edges, BorderLine line) {
  return (static_cast<std::uint64_t>(id) << 8) | (static_cast<std::uint64_t>(edges) << 4) |
         static_cast<std::uint64_t>(line);
}

}  // namespace

const char* BorderLineName(BorderLine line) {
  switch (line) {
    case BorderLine::Hair: return "hair";
    case BorderLine::Thin: return "thin";
    case BorderLine::Medium: return "medium";
    case BorderLine::Thick: return "thick";
  }
  // Reached only by a value outside the four enumerators, which is written as a thin line.
  return "thin";
}

std::string StylesPart::DefaultXml(const std::string& mainNamespace) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<styleSheet xmlns=\"" +
         mainNamespace +
         "\">"
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
}

// Must succeed before any other member is used. Afterwards borders_ and cellXfs_ each hold at
// least one entry, so id 0 is always valid for the lookups below.
Status StylesPart::Parse(const std::string& xml, const std::string& partName) {
  Status parsed = ParseXmlDocument(xml, partName, document_);
  if (!parsed.ok()) return parsed;
  pugi::xml_node sheet = document_.document_element();
  if (LocalName(sheet.name()) != "styleSheet") return Status::Error("part '" + partName + "' is not a stylesheet");
  // New elements take the root's prefix so they stay in its namespace.
  const std::string prefix(NamePrefix(sheet.name()));

  // Holds every numFmt code by id. A custom entry is also allowed to replace a built-in id when
  // NumberFormat looks it up.
  for (pugi::xml_node format : ChildByLocalName(sheet, "numFmts").children()) {
    if (LocalName(format.name()) == "numFmt")
      customFormats_[format.attribute("numFmtId").as_uint()] = format.attribute("formatCode").value();
  }

  // Both lists are created where a stylesheet lacks them, in schema order.
  borders_ = ChildByLocalName(sheet, "borders");
  // The new list goes after fills, else fonts, else numFmts, else first in the sheet, so schema
  // order is kept.
  if (!borders_) {
    pugi::xml_node after = ChildByLocalName(sheet, "fills");
    if (!after) after = ChildByLocalName(sheet, "fonts");
    if (!after) after = ChildByLocalName(sheet, "numFmts");
    borders_ = after ? sheet.insert_child_after((prefix + "borders").c_str(), after)
                     : sheet.prepend_child((prefix + "borders").c_str());
  }
  // An empty border gives xfs that lack borderId a valid border 0 to copy.
  if (!ChildByLocalName(borders_, "border")) {
    pugi::xml_node empty = borders_.append_child((prefix + "border").c_str());
    for (const char* edge : {"left", "right", "top", "bottom", "diagonal"}) empty.append_child((prefix + edge).c_str());
    SetCount(borders_, 1);
  }
  for (pugi::xml_node border : borders_.children())
    if (LocalName(border.name()) == "border") borderNodes_.push_back(border);

  cellXfs_ = ChildByLocalName(sheet, "cellXfs");
  if (!cellXfs_) {
    pugi::xml_node after = ChildByLocalName(sheet, "cellStyleXfs");
    // Falls back to borders_, which exists by this point, so the insert always has an anchor.
    if (!after) after = borders_;
    cellXfs_ = sheet.insert_child_after((prefix + "cellXfs").c_str(), after);
  }
  // A cell format with all ids 0 is the fallback that out-of-range xf numbers are mapped to.
  if (!ChildByLocalName(cellXfs_, "xf")) {
    pugi::xml_node xf = cellXfs_.append_child((prefix + "xf").c_str());
    for (const char* attribute : {"numFmtId", "fontId", "fillId", "borderId"}) xf.append_attribute(attribute) = 0;
    SetCount(cellXfs_, 1);
  }
  // xfs_ positions match the xf's order in cellXfs, which is the number cells use as their style.
  for (pugi::xml_node xf : cellXfs_.children())
    if (LocalName(xf.name()) == "xf") IndexCellFormat(xf);
  return Status::Ok();
}

void StylesPart::IndexCellFormat(pugi::xml_node node) {
  CellFormat format;
  format.node = node;
  format.numFmtId = node.attribute("numFmtId").as_uint(0);
  format.borderId = node.attribute("borderId").as_uint(0);
  // Custom codes count only from id 164 upward. Below that, only id 49 marks text.
  format.isText = format.numFmtId == kTextFormatId ||
                  (format.numFmtId >= 164 && customFormats_.count(format.numFmtId) &&
                   customFormats_.at(format.numFmtId) == "@");
  xfs_.push_back(format);
}

std::string_view StylesPart::NumberFormat(std::uint32_t xf) const {
  // An unknown xf is read as xf 0. For example, an xf with numFmtId 14 and no custom code gives
  // "yyyy/m/d".
  if (xf >= xfs_.size()) xf = 0;
  const std::uint32_t id = xfs_.empty() ? 0 : xfs_[xf].numFmtId;
  auto custom = customFormats_.find(id);
  if (custom != customFormats_.end()) return custom->second;
  return BuiltInFormat(id);
}

// Out-of-range xf numbers are not text, so numbers typed into such cells are still parsed.
bool StylesPart::IsText(std::uint32_t xf) const { return xf < xfs_.size() && xfs_[xf].isText; }

void StylesPart::SetCount(pugi::xml_node list, std::size_t count) {
  pugi::xml_attribute attribute = list.attribute("count");
  // Adds the attribute when the list lacks one, so the count always matches the list after each
  // append.
  if (!attribute) attribute = list.append_attribute("count");
  attribute = static_cast<unsigned long long>(count);
}

// Returns the id of a border that is `borderId` with `edges` redrawn. Repeated requests reuse the
// same border instead of adding copies.
std::uint32_t StylesPart::BorderWith(std::uint32_t borderId, std::uint8_t edges, BorderLine line) {
  if (borderId >= borderNodes_.size()) borderId = 0;
  const std::uint64_t key = MemoKey(borderId, edges, line);
  auto memo = borderMemo_.find(key);
  if (memo != borderMemo_.end()) return memo->second;

  pugi::xml_node original = borderNodes_[borderId];
  const std::string prefix(NamePrefix(borders_.name()));
  pugi::xml_node border = borders_.append_child((prefix + "border").c_str());
  // Attributes such as diagonal flags are carried over from the source border.
  for (pugi::xml_attribute attribute : original.attributes())
    border.append_attribute(attribute.name()) = attribute.value();

  struct Edge {
    const char* name;
    const char* alias;  // the name newer writers use for the same edge
    std::uint8_t bit;
  };
  // Schema order of a border's children.
  const Edge kEdges[] = {{"left", "start", kEdgeLeft},
                         {"right", "end", kEdgeRight},
                         {"top", nullptr, kEdgeTop},
                         {"bottom", nullptr, kEdgeBottom}};
  // Each edge in the mask is redrawn in `line` with a black colour. Every other edge is copied
  // from the source, including one written under its alias name.
  for (const Edge& edge : kEdges) {
    if (edges & edge.bit) {
      pugi::xml_node drawn = border.append_child((prefix + edge.name).c_str());
      drawn.append_attribute("style") = BorderLineName(line);
      drawn.append_child((prefix + "color").c_str()).append_attribute("rgb") = "FF000000";
      continue;
    }
    pugi::xml_node kept = ChildByLocalName(original, edge.name);
    if (!kept && edge.alias) kept = ChildByLocalName(original, edge.alias);
    if (kept) border.append_copy(kept);
  }
  // These children follow the four edges in schema order, so they are appended last.
  for (const char* name : {"diagonal", "vertical", "horizontal"})
    if (pugi::xml_node kept = ChildByLocalName(original, name)) border.append_copy(kept);

  const auto id = static_cast<std::uint32_t>(borderNodes_.size());
  borderNodes_.push_back(border);
  SetCount(borders_, borderNodes_.size());
  // The second entry maps the new border with the same request to itself. For example, (0, left,
  // Thin) creates border 5, and asking again for (5, left, Thin) returns 5 without adding a sixth
  // border.
  borderMemo_.emplace(key, id);
  borderMemo_.emplace(MemoKey(id, edges, line), id);
  changed_ = true;
  return id;
}

// The memo makes equal requests return the same xf. Because BorderWith returns the same id for a
// border it already made, a cell that already has the border keeps its xf.
std::uint32_t StylesPart::WithBorder(std::uint32_t xf, std::uint8_t edges, BorderLine line) {
  if (xf >= xfs_.size()) xf = 0;
  const std::uint64_t key = MemoKey(xf, edges, line);
  auto memo = xfMemo_.find(key);
  if (memo != xfMemo_.end()) return memo->second;

  const std::uint32_t borderId = BorderWith(xfs_[xf].borderId, edges, line);
  std::uint32_t result = xf;
  if (borderId != xfs_[xf].borderId) {
    // A copy keeps font, fill, number format, alignment and protection. Only borderId and
    // applyBorder differ from the source.
    pugi::xml_node node = cellXfs_.append_copy(xfs_[xf].node);
    node.attribute("borderId") ? void(node.attribute("borderId") = borderId)
                               : void(node.append_attribute("borderId") = borderId);
    pugi::xml_attribute apply = node.attribute("applyBorder");
    if (!apply) apply = node.append_attribute("applyBorder");
    apply = 1;
    result = static_cast<std::uint32_t>(xfs_.size());
    // Indexing before reading xfs_.size() would be wrong, so `result` is taken first as the new
    // position.
    IndexCellFormat(node);
    SetCount(cellXfs_, xfs_.size());
    changed_ = true;
  }
  xfMemo_.emplace(key, result);
  xfMemo_.emplace(MemoKey(result, edges, line), result);
  return result;
}

std::string StylesPart::Serialize() const { return SerializeXmlDocument(document_); }

}  // namespace qy::workbook
