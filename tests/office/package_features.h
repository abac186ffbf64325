// What a workbook package holds and whether its parts hang together: the
// template features a filled workbook must keep (pictures, shapes, comments,
// merged cells, validations, conditional formats, frozen panes, defined names,
// page setup, column widths, row heights), each counted only where it is
// reached from the workbook through the relationships a reader follows.
#pragma once

#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/xlsx_package_writer.h"

namespace qy::test {

// Returns the part of the element name after its first colon, so "x:sheet" and "sheet" both give
// "sheet"; the pointer is into the node's own name and is valid only while its document lives.
inline const char* LocalName(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// The first child, or the first descendant, with a local name (prefixes vary by maker).
inline pugi::xml_node Child(const pugi::xml_node& node, const char* local) {
  // Looks only at direct children; when none matches, it returns pugixml's empty node, on which
  // further Child calls, attributes and children stay empty, so chains such as Child(Child(root,
  // "bookViews"), "workbookView") need no checks.
  for (pugi::xml_node c : node.children())
    if (std::strcmp(LocalName(c), local) == 0) return c;
  return {};
}
// Searches the whole subtree below `node`, not just its children, and returns the first match
// found.
inline pugi::xml_node Descendant(const pugi::xml_node& node, const char* local) {
  return node.find_node([&](const pugi::xml_node& n) { return std::strcmp(LocalName(n), local) == 0; });
}
// Counts matching elements at every depth below `node`, skipping text and other non-element nodes;
// an empty node has no children and gives 0.
inline int CountDescendants(const pugi::xml_node& node, const char* local) {
  int count = 0;
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (std::strcmp(LocalName(n), local) == 0) ++count;
    count += CountDescendants(n, local);
  }
  return count;
}
// An attribute by local name ("r:id" and "id" in any namespace prefix).
inline std::string Attribute(const pugi::xml_node& node, const char* local) {
  // The first attribute whose name after any prefix matches wins, so both "r:id" and "id" answer
  // "id"; "" when none matches.
  for (pugi::xml_attribute a : node.attributes()) {
    const char* name = a.name();
    const char* colon = std::strchr(name, ':');
    if (std::strcmp(colon ? colon + 1 : name, local) == 0) return a.value();
  }
  return "";
}

// A package part resolved from the folder of the part that refers to it.
inline std::string ResolvePart(const std::string& source, const std::string& target) {
  // A target starting with "/" is taken from the package root; any other target is joined to the
  // folder of `source`, and an empty source means the root.
  std::string path;
  if (!target.empty() && target[0] == '/') {
    path = target.substr(1);
  } else {
    const auto slash = source.rfind('/');
    path = (slash == std::string::npos ? "" : source.substr(0, slash + 1)) + target;
  }
  // Normalises the joined path: for example, "xl/worksheets/" + "../drawings/drawing1.xml" yields
  // the segments xl, drawings and drawing1.xml, giving "xl/drawings/drawing1.xml"; ".." at the
  // root is dropped, and "." and empty segments are skipped.
  std::vector<std::string> segments;
  std::string::size_type start = 0;
  // `<=` lets the segment after the last slash be read as well; a trailing slash only adds an
  // empty segment, which is skipped.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty source "" gives
// "_rels/.rels", the package's own relationships.
inline std::string RelsPartOf(const std::string& part) {
  const auto slash = part.rfind('/');
  if (slash == std::string::npos) return "_rels/" + part + ".rels";
  return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// One sheet's features, compared field by field between the template and the filled workbook.
struct SheetFeatures {
  std::string name;
  // Counts of features reached from this sheet; pictures and shapes are counted only through the
  // sheet's drawing reference.
  int pictures = 0, shapes = 0, comments = 0, mergeCells = 0, validations = 0, cfRules = 0, frozenPanes = 0;
  bool landscape = false, fitToPage = false, tabSelected = false;
  std::string columns;                    // the <cols> element as written
  std::map<std::string, std::string> rowHeights;  // row number → ht of rows with a custom height
};

struct PackageFeatures {
  std::vector<SheetFeatures> sheets;
  std::vector<std::string> definedNames;  // name, with the sheet index of a local name: "PageNo@2"
  std::string activeTab;                  // of the first workbook view, "" when not given
  std::vector<std::string> problems;      // broken references, parts without a content type, ...

  // Sums one count over all sheets through a pointer to a member, e.g.
  // Total(&SheetFeatures::pictures).
  int Total(int SheetFeatures::*member) const {
    int total = 0;
    for (const auto& s : sheets) total += s.*member;
    return total;
  }
};

// Holds every part of the package in memory from construction on; Inspect rereads them from there
// and can be called again, since it resets its result.
class PackageInspector {
 public:
  explicit PackageInspector(const std::string& path) : parts_(ReadPackage(path)) {}

  // Package-wide checks come first, then the workbook found through "_rels/.rels"; LoadIndexLimits
  // must run before any sheet is inspected, because CheckSheetData checks cells against the limits
  // it sets.
  PackageFeatures Inspect() {
    features_ = {};
    CheckContentTypes();
    CheckAllRelationships();
    const std::string workbook = Target("", "officeDocument");
    if (workbook.empty()) {
      Problem("the package names no workbook part");
      return features_;
    }
    LoadIndexLimits(workbook);
    pugi::xml_document doc;
    if (!Load(workbook, doc)) return features_;
    const pugi::xml_node root = doc.document_element();
    // Without definedNames, Child gives an empty node and this loop does not run.
    for (pugi::xml_node name : Child(root, "definedNames").children()) {
      if (std::strcmp(LocalName(name), "definedName") != 0) continue;
      std::string entry = name.attribute("name").value();
      if (name.attribute("localSheetId")) entry += std::string("@") + name.attribute("localSheetId").value();
      features_.definedNames.push_back(entry);
    }
    features_.activeTab = Child(Child(root, "bookViews"), "workbookView").attribute("activeTab").value();
    for (pugi::xml_node sheet : Child(root, "sheets").children()) {
      if (std::strcmp(LocalName(sheet), "sheet") != 0) continue;
      // Each sheet is reached by its relationship id in the workbook's rels, as a reader would
      // reach it, not by guessing its part name.
      const std::string part = TargetById(workbook, Attribute(sheet, "id"));
      if (part.empty()) {
        Problem(std::string("sheet ") + sheet.attribute("name").value() + " has no part");
        continue;
      }
      // Sheets stay in workbook order, so index s means the same sheet in both inspections.
      features_.sheets.push_back(InspectSheet(sheet.attribute("name").value(), part));
    }
    return features_;
  }

  const std::map<std::string, std::string>& parts() const { return parts_; }

 private:
  void Problem(const std::string& text) { features_.problems.push_back(text); }

  // Records a missing or malformed part as a problem and returns false, so callers just stop.
  bool Load(const std::string& part, pugi::xml_document& doc) {
    auto it = parts_.find(part);
    if (it == parts_.end()) {
      Problem("missing part " + part);
      return false;
    }
    const pugi::xml_parse_result result = doc.load_buffer(it->second.data(), it->second.size());
    if (!result) {
      Problem(part + " is not well formed: " + result.description());
      return false;
    }
    return true;
  }

  // Every part but [Content_Types].xml needs an Override or a Default for its extension.
  void CheckContentTypes() {
    // Default extensions are lowercased; Override names are resolved from the root, so
    // "/xl/workbook.xml" matches the key "xl/workbook.xml".
    pugi::xml_document doc;
    if (!Load("[Content_Types].xml", doc)) return;
    std::map<std::string, bool> defaults, overrides;
    for (pugi::xml_node n : doc.document_element().children()) {
      if (std::strcmp(LocalName(n), "Default") == 0) {
        std::string ext = n.attribute("Extension").value();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        defaults[ext] = true;
      } else if (std::strcmp(LocalName(n), "Override") == 0) {
        const std::string part = ResolvePart("", n.attribute("PartName").value());
        overrides[part] = true;
        if (!parts_.count(part)) Problem(std::string("content type for missing part ") + part);
      }
    }
    for (const auto& [name, data] : parts_) {
      // Names ending in "/" are folder entries of the archive, not parts.
      if (name == "[Content_Types].xml" || name.back() == '/' || overrides.count(name)) continue;
      // The text after the last dot, lowercased: "xl/media/image1.PNG" needs a Default for "png";
      // a name without a dot needs a Default for the empty extension.
      std::string ext = name.substr(name.rfind('.') == std::string::npos ? name.size() : name.rfind('.') + 1);
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!defaults.count(ext)) Problem("no content type for " + name);
    }
  }

  // Every internal relationship of every part points to a part of the package.
  void CheckAllRelationships() {
    for (const auto& [name, data] : parts_) {
      // Reads each rels part back through its source part, so targets are resolved from that
      // source's folder.
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".rels") != 0) continue;
      for (const auto& [id, rel] : Relationships(SourceOfRels(name)))
        if (!rel.external && !parts_.count(rel.target))
          Problem(name + ": relationship " + id + " points to missing part " + rel.target);
    }
  }

  // "xl/_rels/workbook.xml.rels" gives "xl/" plus the 12 characters after "_rels/",
  // "workbook.xml"; "_rels/.rels" gives "", the package itself.
  static std::string SourceOfRels(const std::string& rels) {
    const auto pos = rels.rfind("_rels/");
    return rels.substr(0, pos) + rels.substr(pos + 6, rels.size() - pos - 6 - 5);
  }

  struct Rel {
    std::string type, target;
    bool external = false;
  };
  // A part without a rels part has no relationships and no problem; a later duplicate Id replaces
  // an earlier one.
  std::map<std::string, Rel> Relationships(const std::string& source) {
    std::map<std::string, Rel> rels;
    const std::string relsPart = RelsPartOf(source);
    auto it = parts_.find(relsPart);
    if (it == parts_.end()) return rels;
    pugi::xml_document doc;
    if (!doc.load_buffer(it->second.data(), it->second.size())) {
      Problem(relsPart + " is not well formed");
      return rels;
    }
    for (pugi::xml_node r : doc.document_element().children()) {
      Rel rel;
      rel.type = r.attribute("Type").value();
      rel.external = std::string(r.attribute("TargetMode").value()) == "External";
      // External targets are kept as written; internal ones are resolved against `source`.
      rel.target = rel.external ? r.attribute("Target").value() : ResolvePart(source, r.attribute("Target").value());
      rels[r.attribute("Id").value()] = rel;
    }
    return rels;
  }

  // The target of the first relationship whose type ends with /<kind>.
  std::string Target(const std::string& source, const std::string& kind) {
    // Map order makes "first" the lowest Id in string order; the type must end with "/" + kind, so
    // "…/relationships/styles" matches "styles".
    for (const auto& [id, rel] : Relationships(source))
      if (rel.type.size() > kind.size() && rel.type.compare(rel.type.size() - kind.size() - 1, std::string::npos,
                                                             "/" + kind) == 0)
        return rel.target;
    return "";
  }
  // An unknown or empty id is a problem: the reference leads nowhere a reader can follow.
  std::string TargetById(const std::string& source, const std::string& id) {
    auto rels = Relationships(source);
    auto it = rels.find(id);
    if (it == rels.end()) {
      Problem(source + " refers to relationship '" + id + "' that " + RelsPartOf(source) + " lacks");
      return "";
    }
    return it->second.target;
  }

  // How many cell formats and shared strings cells may refer to.
  void LoadIndexLimits(const std::string& workbook) {
    // Reset, so a missing styles part leaves 0 formats and every cell with an "s" attribute is
    // reported.
    xfCount_ = stringCount_ = 0;
    pugi::xml_document styles, strings;
    const std::string stylesPart = Target(workbook, "styles"), stringsPart = Target(workbook, "sharedStrings");
    if (!stylesPart.empty() && Load(stylesPart, styles))
      xfCount_ = CountDescendants(Child(styles.document_element(), "cellXfs"), "xf");
    if (!stringsPart.empty() && Load(stringsPart, strings)) {
      const pugi::xml_node sst = strings.document_element();
      // Only direct "si" children count as strings, and the declared uniqueCount must agree with
      // them.
      for (pugi::xml_node si : sst.children()) stringCount_ += std::strcmp(LocalName(si), "si") == 0;
      if (sst.attribute("uniqueCount") && sst.attribute("uniqueCount").as_int() != stringCount_)
        Problem(stringsPart + ": uniqueCount " + sst.attribute("uniqueCount").value() + " for " +
                std::to_string(stringCount_) + " strings");
    }
  }

  // Rows and cells in ascending order, each where its row says, with formats
  // and shared strings that exist: what a stricter reader repairs otherwise.
  void CheckSheetData(const std::string& part, const pugi::xml_node& sheetData) {
    // Starting at 0 means the first row must be at least 1; a row without "r" reads as 0 and is
    // reported.
    long lastRow = 0;
    for (pugi::xml_node row : sheetData.children()) {
      const long r = row.attribute("r").as_llong();
      if (r <= lastRow) Problem(part + ": row " + std::to_string(r) + " after row " + std::to_string(lastRow));
      lastRow = r;
      long lastColumn = 0;
      for (pugi::xml_node c : row.children()) {
        const std::string ref = c.attribute("r").value();
        long column = 0;
        std::size_t i = 0;
        // Column letters in base 26: "AB12" gives A=1, then 1*26+2=28, and the digits that follow
        // must equal the row, here 12.
        for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) column = column * 26 + (ref[i] - 'A' + 1);
        if (ref.empty() || std::atol(ref.c_str() + i) != r || column <= lastColumn)
          Problem(part + ": cell " + ref + " out of place in row " + std::to_string(r));
        lastColumn = column;
        // Format indexes run from 0 to xfCount_-1.
        if (c.attribute("s") && c.attribute("s").as_int() >= xfCount_)
          Problem(part + ": cell " + ref + " has format " + c.attribute("s").value() + " of " + std::to_string(xfCount_));
        if (std::string(c.attribute("t").value()) == "s") {
          // A missing <v> reads as -1 and is reported with the other out-of-range indexes.
          const int index = Child(c, "v").text().as_int(-1);
          if (index < 0 || index >= stringCount_)
            Problem(part + ": cell " + ref + " names shared string " + Child(c, "v").text().get());
        }
      }
    }
  }

  SheetFeatures InspectSheet(const std::string& name, const std::string& part) {
    SheetFeatures f;
    f.name = name;
    pugi::xml_document doc;
    // A sheet part that fails to load keeps only its name; Load has recorded why.
    if (!Load(part, doc)) return f;
    const pugi::xml_node ws = doc.document_element();
    f.mergeCells = CountDescendants(Child(ws, "mergeCells"), "mergeCell");
    f.validations = CountDescendants(Child(ws, "dataValidations"), "dataValidation");
    for (pugi::xml_node n : ws.children())
      if (std::strcmp(LocalName(n), "conditionalFormatting") == 0) f.cfRules += CountDescendants(n, "cfRule");
    // tabSelected holds if any view selects the tab; each view with a frozen pane counts once.
    for (pugi::xml_node view : Child(ws, "sheetViews").children()) {
      const std::string selected = view.attribute("tabSelected").value();
      f.tabSelected = f.tabSelected || selected == "1" || selected == "true";
      pugi::xml_node pane = Child(view, "pane");
      if (pane && std::string(pane.attribute("state").value()) == "frozen") ++f.frozenPanes;
    }
    const pugi::xml_node setup = Child(ws, "pageSetup");
    f.landscape = std::string(setup.attribute("orientation").value()) == "landscape";
    const pugi::xml_node fit = Child(Child(ws, "sheetPr"), "pageSetUpPr");
    f.fitToPage = std::string(fit.attribute("fitToPage").value()) == "1" ||
                  std::string(fit.attribute("fitToPage").value()) == "true";
    if (pugi::xml_node cols = Child(ws, "cols")) {
      std::ostringstream text;
      // Printed raw, so widths are compared as text, attribute order included.
      cols.print(text, "", pugi::format_raw);
      f.columns = text.str();
    }
    CheckSheetData(part, Child(ws, "sheetData"));
    // Keyed by the row's "r" text, only for rows marked with a custom height.
    for (pugi::xml_node row : Child(ws, "sheetData").children()) {
      const std::string custom = row.attribute("customHeight").value();
      if (custom == "1" || custom == "true") f.rowHeights[row.attribute("r").value()] = row.attribute("ht").value();
    }
    // The drawing and the comments' shapes must be reached through the sheet's own references.
    if (pugi::xml_node drawing = Child(ws, "drawing")) {
      // A drawing id the sheet's rels lack is reported by TargetById and leaves pictures and
      // shapes at 0.
      const std::string drawingPart = TargetById(part, Attribute(drawing, "id"));
      if (!drawingPart.empty()) InspectDrawing(drawingPart, f);
    }
    // Only checks that the comments' shape part is reachable; the target is not read.
    if (pugi::xml_node legacy = Child(ws, "legacyDrawing")) TargetById(part, Attribute(legacy, "id"));
    // Comments are found through the sheet's relationship of type "comments", not through an
    // element of the sheet.
    const std::string comments = Target(part, "comments");
    if (!comments.empty()) {
      pugi::xml_document cdoc;
      if (Load(comments, cdoc)) f.comments = CountDescendants(Child(cdoc.document_element(), "commentList"), "comment");
      if (!Child(ws, "legacyDrawing")) Problem(part + " has comments but no legacyDrawing for their shapes");
    }
    return f;
  }

  void InspectDrawing(const std::string& part, SheetFeatures& f) {
    pugi::xml_document doc;
    if (!Load(part, doc)) return;
    // Looks only at the direct children of each top-level anchor: "sp" counts as a shape, "pic" as
    // a picture, and anything else counts as neither.
    for (pugi::xml_node anchor : doc.document_element().children()) {
      for (pugi::xml_node object : anchor.children()) {
        if (std::strcmp(LocalName(object), "sp") == 0) ++f.shapes;
        if (std::strcmp(LocalName(object), "pic") != 0) continue;
        ++f.pictures;
        const pugi::xml_node blip = Descendant(object, "blip");
        // The picture's data is found through the blip's embed id in the drawing's own rels.
        const std::string media = TargetById(part, Attribute(blip, "embed"));
        if (!media.empty() && !parts_.count(media)) Problem(part + ": picture data " + media + " is missing");
      }
    }
  }

  // Part name to content, looked up by names of the form ResolvePart produces.
  std::map<std::string, std::string> parts_;
  PackageFeatures features_;
  // Set by LoadIndexLimits and read by CheckSheetData.
  int xfCount_ = 0, stringCount_ = 0;
};

}  // namespace qy::test
