/*
 * Reads the sheet list, active tab and date system from a parsed tree of the workbook part, and
 * refuses parts outside the SpreadsheetML namespaces the engine reads. WithFullCalculationOnLoad
 * works on the raw text instead, so the rest of the part is copied byte for byte. It rewrites only
 * the calcPr start tag, or inserts a new calcPr.
 */
#include "workbook/parts/workbook_part.h"

#include "workbook/text/namespaces.h"
#include "workbook/text/xml_dom.h"
#include "workbook/text/xml_scan.h"

namespace qy::workbook {

Status ParseWorkbookPart(const std::string& xml, const std::string& partName, WorkbookInfo& info) {
  pugi::xml_document document;
  Status parsed = ParseXmlDocument(xml, partName, document);
  if (!parsed.ok()) return parsed;
  pugi::xml_node workbook = document.document_element();
  if (LocalName(workbook.name()) != "workbook") return Status::Error("part '" + partName + "' is not a workbook part");
  Status known = CheckSpreadsheetNamespace(OwnNamespace(workbook), "workbook part '" + partName + "'");
  if (!known.ok()) return known;
  // Reset only after the root and namespace checks pass, so a refused part leaves the caller's
  // info as it was.
  info = WorkbookInfo{};
  for (pugi::xml_node sheet : ChildByLocalName(workbook, "sheets").children()) {
    if (LocalName(sheet.name()) != "sheet") continue;
    info.sheets.push_back(SheetEntry{sheet.attribute("name").value(), AttributeByLocalName(sheet, "id").value(),
                                     sheet.attribute("state").value()});
  }
  if (info.sheets.empty()) return Status::Error("the workbook has no sheets");
  // A missing bookViews or workbookView gives an empty node, so activeTab reads as 0; a tab of 5
  // with three sheets also falls back to 0.
  pugi::xml_node view = ChildByLocalName(ChildByLocalName(workbook, "bookViews"), "workbookView");
  unsigned active = view.attribute("activeTab").as_uint(0);
  info.activeTab = active < info.sheets.size() ? active : 0;
  info.date1904 = IsTrue(ChildByLocalName(workbook, "workbookPr").attribute("date1904"));
  return Status::Ok();
}

Status CheckSpreadsheetNamespace(const std::string& uri, const std::string& what) {
  if (ns::IsSpreadsheetMain(uri)) return Status::Ok();
  return Status::Error(what + " is " + (uri.empty() ? "in no XML namespace" : "in the XML namespace '" + uri + "'") +
                           ", not in one of SpreadsheetML's that the engine reads (transitional or strict)",
                       StatusKind::Unsupported);
}

bool WithFullCalculationOnLoad(const std::string& xml, std::string& out) {
  auto root = FindRootElement(xml);
  // A self-closing root has no content to insert calcPr into.
  if (!root || root->LocalName() != "workbook" || root->selfClosing) return false;
  auto children = ChildElements(xml, *root);
  if (!children) return false;
  // The elements a workbook may hold after calcPr, in their required order.
  static constexpr std::string_view kAfterCalcPr[] = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                                      "smartTagPr",     "smartTagTypes",       "webPublishing",
                                                      "fileRecoveryPr", "webPublishObjects",   "extLst"};
  // When none of the later elements is present, calcPr goes just before the workbook's closing
  // tag.
  std::size_t insertAt = root->contentEnd;
  for (const XmlElement& child : *children) {
    if (child.LocalName() == "calcPr") {
      std::string_view tag = child.StartTag(xml);
      // An existing calcPr keeps its other attributes and children; only its start tag gains
      // fullCalcOnLoad.
      out = xml.substr(0, child.begin) + WithAttribute(tag, "fullCalcOnLoad", "1") + xml.substr(child.startTagEnd);
      return true;
    }
    bool after = false;
    for (std::string_view name : kAfterCalcPr) after = after || child.LocalName() == name;
    if (after) {
      insertAt = child.begin;
      break;
    }
  }
  // The root's prefix is reused, so a prefixed workbook gets a calcPr in the same namespace.
  out = xml.substr(0, insertAt) + "<" + std::string(root->Prefix()) + "calcPr fullCalcOnLoad=\"1\"/>" +
        xml.substr(insertAt);
  return true;
}

}  // namespace qy::workbook
