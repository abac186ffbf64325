#include "workbook/media/drawings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include <pugixml.hpp>

#include "workbook/package/relationships.h"
#include "workbook/text/xml_dom.h"
#include "workbook/text/xml_text.h"

namespace qy::workbook {
namespace {

// The prefix without its colon ("xdr"), as namespace declarations name it.
std::string DeclaredPrefix(const char* qualified) {
  const std::string_view prefix = NamePrefix(qualified);
  return std::string(prefix.substr(0, prefix.empty() ? 0 : prefix.size() - 1));
}

std::string Qualified(const std::string& prefix, const char* local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + local;
}

std::string EscapeAttribute(std::string_view text) {
  std::string out;
  AppendEscapedAttribute(out, text);
  return out;
}

// The namespace a prefix ("" = default) is bound to on the root element.
std::string RootNamespace(const pugi::xml_node& root, const std::string& prefix) {
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  return root.attribute(attribute.c_str()).value();
}

// The prefix the root binds to a namespace; false when it binds none. The
// default namespace counts only when `defaultAllowed` (attributes need a prefix).
bool RootPrefixFor(const pugi::xml_node& root, const char* uri, bool defaultAllowed, std::string& prefix) {
  for (const pugi::xml_attribute a : root.attributes()) {
    if (std::strcmp(a.value(), uri) != 0) continue;
    if (std::strcmp(a.name(), "xmlns") == 0 && defaultAllowed) {
      prefix.clear();
      return true;
    }
    if (std::strncmp(a.name(), "xmlns:", 6) == 0) {
      prefix = a.name() + 6;
      return true;
    }
  }
  return false;
}

// A prefix for a namespace inside a new element: the root's, or a declaration
// added to the element with a prefix that none of `taken` uses.
std::string PrefixFor(const pugi::xml_node& root, const char* uri, const char* preferred, bool defaultAllowed,
                      std::set<std::string>& taken, std::string& declarations) {
  std::string prefix;
  if (RootPrefixFor(root, uri, defaultAllowed, prefix) && !taken.count(prefix)) {
    taken.insert(prefix);
    return prefix;
  }
  prefix = preferred;
  for (int n = 1; taken.count(prefix); ++n) prefix = preferred + std::to_string(n);
  taken.insert(prefix);
  declarations += " xmlns:" + prefix + "=\"" + uri + "\"";
  return prefix;
}

// True when only white space, comments and processing instructions follow.
bool OnlyMiscFrom(const std::string& xml, std::size_t pos) {
  while (pos < xml.size()) {
    const char c = xml[pos];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++pos;
    } else if (xml.compare(pos, 4, "<!--") == 0) {
      const std::size_t end = xml.find("-->", pos + 4);
      if (end == std::string::npos) return false;
      pos = end + 3;
    } else if (xml.compare(pos, 2, "<?") == 0) {
      const std::size_t end = xml.find("?>", pos + 2);
      if (end == std::string::npos) return false;
      pos = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

// Inserts `content` as the last child of the root element, by text.
bool InsertAtRootEnd(std::string& xml, const pugi::xml_node& root, const std::string& content, std::string& error) {
  const std::string name = root.name();
  const auto rootStart = static_cast<std::size_t>(root.offset_debug());
  // The closing tag: the last "</name" that only white space and '>' end and
  // nothing but comments or processing instructions follow.
  const std::string closing = "</" + name;
  for (std::size_t pos = xml.rfind(closing); pos != std::string::npos && pos > rootStart;
       pos = pos == 0 ? std::string::npos : xml.rfind(closing, pos - 1)) {
    std::size_t end = pos + closing.size();
    while (end < xml.size() && std::strchr(" \t\r\n", xml[end]) && xml[end] != '\0') ++end;
    if (end < xml.size() && xml[end] == '>' && OnlyMiscFrom(xml, end + 1)) {
      xml.insert(pos, content);
      return true;
    }
  }
  // No closing tag: the root is an empty element <name .../>.
  char quote = 0;
  for (std::size_t pos = rootStart; pos < xml.size(); ++pos) {
    const char c = xml[pos];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      if (pos > 0 && xml[pos - 1] == '/') {
        xml.replace(pos - 1, 2, ">" + content + "</" + name + ">");
        return true;
      }
      break;
    }
  }
  error = "cannot find where the root element <" + name + "> ends";
  return false;
}

// Inserts `content` right before a child element, by text.
bool InsertBefore(std::string& xml, const pugi::xml_node& child, const std::string& content, std::string& error) {
  const auto nameAt = static_cast<std::size_t>(child.offset_debug());
  if (nameAt == 0 || nameAt > xml.size() || xml[nameAt - 1] != '<') {
    error = std::string("cannot find where <") + child.name() + "> starts";
    return false;
  }
  xml.insert(nameAt - 1, content);
  return true;
}

void CollectShapeIds(const pugi::xml_node& node, long long& highest) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (IsElement(c, "cNvPr")) highest = std::max(highest, c.attribute("id").as_llong(0));
    CollectShapeIds(c, highest);
  }
}

std::string Marker(const std::string& xdr, const char* which, const AnchorMarker& m) {
  auto element = [&xdr](const char* local, long long value) {
    const std::string q = Qualified(xdr, local);
    return "<" + q + ">" + std::to_string(value) + "</" + q + ">";
  };
  const std::string q = Qualified(xdr, which);
  return "<" + q + ">" + element("col", m.column) + element("colOff", m.columnOffset) + element("row", m.row) +
         element("rowOff", m.rowOffset) + "</" + q + ">";
}

struct Prefixes {
  std::string xdr;
  std::string a;
  std::string r;
  std::string declarations;  // added to the anchor element
};

std::string AnchorXml(const PictureShape& picture, long long shapeId, const Prefixes& p) {
  auto x = [&p](const char* local) { return Qualified(p.xdr, local); };
  auto a = [&p](const char* local) { return Qualified(p.a, local); };
  const PictureAnchor& anchor = picture.anchor;
  const std::string name = picture.name.empty() ? "Picture " + std::to_string(shapeId) : picture.name;
  std::string descr;
  if (!picture.description.empty()) descr = " descr=\"" + EscapeAttribute(picture.description) + "\"";
  std::string out;
  out += "<" + x("twoCellAnchor") + " editAs=\"oneCell\"" + p.declarations + ">";
  out += Marker(p.xdr, "from", anchor.from) + Marker(p.xdr, "to", anchor.to);
  out += "<" + x("pic") + "><" + x("nvPicPr") + "><" + x("cNvPr") + " id=\"" + std::to_string(shapeId) + "\" name=\"" +
         EscapeAttribute(name) + "\"" + descr + "/>";
  out += "<" + x("cNvPicPr") + "><" + a("picLocks") + " noChangeAspect=\"1\"/></" + x("cNvPicPr") + ">";
  out += "</" + x("nvPicPr") + ">";
  out += "<" + x("blipFill") + "><" + a("blip") + " " + p.r + ":embed=\"" +
         EscapeAttribute(picture.imageRelationshipId) + "\"/><" + a("stretch") + "><" + a("fillRect") + "/></" +
         a("stretch") + "></" + x("blipFill") + ">";
  out += "<" + x("spPr") + "><" + a("xfrm") + "><" + a("off") + " x=\"" + std::to_string(anchor.x) + "\" y=\"" +
         std::to_string(anchor.y) + "\"/><" + a("ext") + " cx=\"" + std::to_string(anchor.cx) + "\" cy=\"" +
         std::to_string(anchor.cy) + "\"/></" + a("xfrm") + "><" + a("prstGeom") + " prst=\"rect\"><" + a("avLst") +
         "/></" + a("prstGeom") + "></" + x("spPr") + ">";
  out += "</" + x("pic") + "><" + x("clientData") + "/></" + x("twoCellAnchor") + ">";
  return out;
}

// A size as people write it: "96", "9.5", "-4", "nan".
std::string PointsText(double points) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", points);
  return text;
}

long long Emu(double points) { return std::llround(points * static_cast<double>(kEmuPerPoint)); }

AnchorMarker MarkerAt(const SheetGeometry& geometry, double x, double y) {
  const CellOffset column = geometry.ColumnAt(x);
  const CellOffset row = geometry.RowAt(y);
  return {column.index - 1, Emu(column.offset), row.index - 1, Emu(row.offset)};
}

// Sheet-level elements that come after <drawing> in a worksheet.
bool FollowsDrawing(const pugi::xml_node& child) {
  static const char* const kLater[] = {"legacyDrawing", "legacyDrawingHF", "drawingHF",  "picture", "oleObjects",
                                       "controls",      "webPublishItems", "tableParts", "extLst"};
  pugi::xml_node element = child;
  // Controls and OLE objects may come wrapped in markup-compatibility choices.
  if (IsElement(child, "AlternateContent")) {
    element = pugi::xml_node();
    for (pugi::xml_node choice = child.first_child(); choice && !element; choice = choice.next_sibling())
      for (pugi::xml_node c = choice.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
          element = c;
          break;
        }
    if (!element) return false;
  }
  for (const char* name : kLater)
    if (IsElement(element, name)) return true;
  return false;
}

// A <Relationship> element.
std::string RelationshipElement(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + EscapeAttribute(id) + "\" Type=\"" + EscapeAttribute(type) + "\" Target=\"" +
         EscapeAttribute(target) + "\"/>";
}

}  // namespace

const DrawingNames& TransitionalDrawingNames() {
  static const DrawingNames names{ns::kSpreadsheetDrawing, ns::kDrawingMain, ns::kRelationships, ns::kImageRelationship,
                                  ns::kDrawingRelationship};
  return names;
}

const DrawingNames& StrictDrawingNames() {
  static const DrawingNames names{ns::kStrictSpreadsheetDrawing, ns::kStrictDrawingMain, ns::kStrictRelationships,
                                  ns::kStrictImageRelationship, ns::kStrictDrawingRelationship};
  return names;
}

bool IsStrictSpreadsheetNamespace(const std::string& mainNamespace) {
  return mainNamespace == ns::kStrictSpreadsheetMain;
}

bool AnchorForRect(const SheetGeometry& geometry, const PointRect& rect, PictureAnchor& out, std::string& error) {
  if (!std::isfinite(rect.left) || !std::isfinite(rect.top) || !(rect.width > 0) || !(rect.height > 0) ||
      !std::isfinite(rect.width) || !std::isfinite(rect.height)) {
    error = "a picture needs a positive width and height, not " + PointsText(rect.width) + " x " +
            PointsText(rect.height) + " points";
    return false;
  }
  const double left = std::max(0.0, rect.left), top = std::max(0.0, rect.top);
  out.from = MarkerAt(geometry, left, top);
  out.to = MarkerAt(geometry, left + rect.width, top + rect.height);
  out.x = Emu(left);
  out.y = Emu(top);
  out.cx = Emu(rect.width);
  out.cy = Emu(rect.height);
  return true;
}

std::string NewDrawingXml(const PictureShape& picture, const DrawingNames& names) {
  Prefixes p{"xdr", "a", "r", ""};
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<xdr:wsDr xmlns:xdr=\"") +
         names.spreadsheetDrawing + "\" xmlns:a=\"" + names.drawingMain + "\" xmlns:r=\"" + names.relationships +
         "\">" + AnchorXml(picture, 2, p) + "</xdr:wsDr>";
}

bool AddPictureToDrawing(std::string& drawingXml, const PictureShape& picture, std::string& error) {
  pugi::xml_document doc;
  if (!LoadXmlForReading(doc, drawingXml, "the drawing part", error)) return false;
  const pugi::xml_node root = doc.document_element();
  Prefixes p;
  p.xdr = DeclaredPrefix(root.name());
  const std::string drawingNamespace = RootNamespace(root, p.xdr);
  const DrawingNames& names = drawingNamespace == StrictDrawingNames().spreadsheetDrawing ? StrictDrawingNames()
                                                                                          : TransitionalDrawingNames();
  if (!IsElement(root, "wsDr") || drawingNamespace != names.spreadsheetDrawing) {
    error = std::string("the drawing part is not a spreadsheet drawing (its root is <") + root.name() + ">)";
    return false;
  }
  std::set<std::string> taken{p.xdr};
  p.a = PrefixFor(root, names.drawingMain, "a", true, taken, p.declarations);
  p.r = PrefixFor(root, names.relationships, "r", false, taken, p.declarations);
  long long highest = 1;  // id 1 is left to the drawing itself, as the application does
  CollectShapeIds(root, highest);
  return InsertAtRootEnd(drawingXml, root, AnchorXml(picture, highest + 1, p), error);
}

bool AddRelationship(std::string& relsXml, const std::string& type, const std::string& target, std::string& id,
                     std::string& error) {
  if (relsXml.empty()) relsXml = NewRelationshipsXml();
  pugi::xml_document doc;
  if (!LoadXmlForReading(doc, relsXml, "the relationships part", error)) return false;
  const pugi::xml_node root = doc.document_element();
  if (!IsElement(root, "Relationships")) {
    error = std::string("the relationships part has the root <") + root.name() + ">";
    return false;
  }
  std::set<std::string> used;
  long long highest = 0;
  for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
    if (!IsElement(r, "Relationship")) continue;
    const std::string existing = r.attribute("Id").value();
    used.insert(existing);
    if (existing.size() > 3 && existing.size() < 16 && existing.compare(0, 3, "rId") == 0 &&
        existing.find_first_not_of("0123456789", 3) == std::string::npos)
      highest = std::max(highest, std::stoll(existing.substr(3)));
  }
  do id = RelationshipId(static_cast<std::uint64_t>(++highest));
  while (used.count(id));
  std::string element = RelationshipElement(id, type, target);
  const std::string prefix = DeclaredPrefix(root.name());
  if (!prefix.empty()) element.insert(1, prefix + ":");
  return InsertAtRootEnd(relsXml, root, element, error);
}

bool InsertWorksheetDrawing(std::string& worksheetXml, const std::string& relationshipId, std::string& error) {
  pugi::xml_document doc;
  if (!LoadXmlForReading(doc, worksheetXml, "the worksheet part", error)) return false;
  const pugi::xml_node root = doc.document_element();
  if (!IsElement(root, "worksheet")) {
    error = std::string("the worksheet part has the root <") + root.name() + ">";
    return false;
  }
  pugi::xml_node before;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (IsElement(c, "drawing")) {
      error = std::string("the worksheet already has a drawing (") + c.attribute("r:id").value() + ")";
      return false;
    }
    if (!before && FollowsDrawing(c)) before = c;
  }
  const std::string prefix = DeclaredPrefix(root.name());
  const bool strict = RootNamespace(root, prefix) == ns::kStrictSpreadsheetMain;
  std::set<std::string> taken{prefix};
  std::string declarations;
  const std::string r = PrefixFor(root, (strict ? StrictDrawingNames() : TransitionalDrawingNames()).relationships, "r",
                                  false, taken, declarations);
  const std::string element = "<" + Qualified(prefix, "drawing") + declarations + " " + r + ":id=\"" +
                              EscapeAttribute(relationshipId) + "\"/>";
  return before ? InsertBefore(worksheetXml, before, element, error)
                : InsertAtRootEnd(worksheetXml, root, element, error);
}

}  // namespace qy::workbook
