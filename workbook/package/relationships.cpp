/*
 * Keeps a relationships part as a pugixml document plus a vector of its entries; Parse fills both,
 * and Add and RemoveById change both together so that Serialize writes the edited document and
 * changed() reports an edit. Parse has to come first, since Add and RemoveById work on the root
 * element it finds. The free functions map a part name to its relationships part, and a target to
 * a package part name and back.
 */
#include "workbook/package/relationships.h"

#include <charconv>

#include "workbook/text/namespaces.h"
#include "workbook/text/xml_dom.h"

namespace qy::workbook {
namespace {

// Keeps the trailing slash: "xl/workbook.xml" gives "xl/", and a name without a slash gives ""
// (the package root).
std::string FolderOfPart(std::string_view partName) {
  std::size_t slash = partName.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(partName.substr(0, slash + 1));
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    // Decodes only when two hex digits follow: "%41" becomes 'A', while a trailing "%4" or "%zz"
    // is copied as it is.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string_view Relationship::Kind() const {
  std::string_view view = type;
  std::size_t slash = view.rfind('/');
  return slash == std::string_view::npos ? view : view.substr(slash + 1);
}

Status Relationships::Parse(const std::string& xml, const std::string& partName) {
  // Empty text stands for a missing relationships part, so an empty root is made and Add still has
  // an element to append to.
  Status parsed = ParseXmlDocument(xml.empty() ? NewRelationshipsXml() : xml, partName, document_);
  if (!parsed.ok()) return parsed;
  root_ = document_.document_element();
  // The root and its children are matched by local name, so prefixed elements are accepted.
  if (!root_ || LocalName(root_.name()) != "Relationships")
    return Status::Error("part '" + partName + "' holds no relationships");
  items_.clear();
  for (pugi::xml_node node : root_.children()) {
    if (LocalName(node.name()) != "Relationship") continue;
    Relationship item;
    item.id = node.attribute("Id").value();
    item.type = node.attribute("Type").value();
    item.target = node.attribute("Target").value();
    item.external = std::string_view(node.attribute("TargetMode").value()) == "External";
    items_.push_back(std::move(item));
  }
  // A freshly parsed part counts as unchanged, even when a previous parse left edits behind.
  changed_ = false;
  return Status::Ok();
}

const Relationship* Relationships::FindById(std::string_view id) const {
  for (const Relationship& item : items_)
    if (item.id == id) return &item;
  return nullptr;
}

const Relationship* Relationships::FindByKind(std::string_view kind) const {
  // External targets are skipped, and the first internal match wins.
  for (const Relationship& item : items_)
    if (!item.external && item.Kind() == kind) return &item;
  return nullptr;
}

std::string Relationships::Add(std::string_view type, std::string_view target) {
  std::string id;
  // Starts at count + 1 and counts up past taken ids: with two items holding RelationshipId(1) and
  // RelationshipId(3), it tries 3 and then takes 4.
  for (std::size_t n = items_.size() + 1;; ++n) {
    id = RelationshipId(n);
    if (!FindById(id)) break;
  }
  pugi::xml_node node = root_.append_child((std::string(NamePrefix(root_.name())) + "Relationship").c_str());
  node.append_attribute("Id") = id.c_str();
  node.append_attribute("Type") = std::string(type).c_str();
  node.append_attribute("Target") = std::string(target).c_str();
  // New relationships are always internal, so no TargetMode attribute is written.
  items_.push_back(Relationship{id, std::string(type), std::string(target), false});
  changed_ = true;
  return id;
}

void Relationships::RemoveById(std::string_view id) {
  // Only the first node and the first item with the id are removed; changed_ is set only when an
  // item is found.
  for (pugi::xml_node node : root_.children()) {
    if (LocalName(node.name()) == "Relationship" && id == node.attribute("Id").value()) {
      root_.remove_child(node);
      break;
    }
  }
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->id == id) {
      items_.erase(it);
      changed_ = true;
      break;
    }
  }
}

std::string Relationships::Serialize() const { return SerializeXmlDocument(document_); }

std::string NewRelationshipsXml() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
         ns::kPackageRelationships + "\"></Relationships>";
}

std::string RelationshipsPartOf(std::string_view partName) {
  std::size_t slash = partName.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(partName) + ".rels";
  return std::string(partName.substr(0, slash + 1)) + "_rels/" + std::string(partName.substr(slash + 1)) + ".rels";
}

std::string ResolveTarget(std::string_view sourcePart, std::string_view target) {
  std::string decoded = PercentDecoded(target);
  std::string joined = (!decoded.empty() && decoded.front() == '/') ? decoded.substr(1)
                                                                    : FolderOfPart(sourcePart) + decoded;
  std::vector<std::string> segments;
  std::size_t begin = 0;
  // The bound is "<=" so that the text after the last slash is handled. A ".." above the root is
  // dropped: from "xl/worksheets/sheet1.xml", the target "../media/a%20b.png" gives "xl/media/a
  // b.png".
  while (begin <= joined.size()) {
    std::size_t slash = joined.find('/', begin);
    if (slash == std::string::npos) slash = joined.size();
    std::string segment = joined.substr(begin, slash - begin);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(std::move(segment));
    }
    begin = slash + 1;
  }
  std::string out;
  for (const std::string& segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::string RelativeTarget(std::string_view sourcePart, std::string_view partName) {
  std::string folder = FolderOfPart(sourcePart);
  // A prefix test only: from "xl/workbook.xml", "xl/worksheets/sheet1.xml" gives
  // "worksheets/sheet1.xml", while "docProps/app.xml" gives "/docProps/app.xml".
  if (partName.substr(0, folder.size()) == folder) return std::string(partName.substr(folder.size()));
  return "/" + std::string(partName);
}

}  // namespace qy::workbook
