// Relationship parts (.rels): which parts a part refers to, and the rules for
// turning a relationship target into a part name and back.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "workbook/status.h"

namespace qy::workbook {

// Relationship types are compared by their last segment ("worksheet",
// "sharedStrings"), which transitional and strict packages share.
struct Relationship {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;

  // The type's last path segment, e.g. "worksheet".
  std::string_view Kind() const;
};

class Relationships {
 public:
  // An empty text stands for a part that has no relationships part.
  Status Parse(const std::string& xml, const std::string& partName);

  const std::vector<Relationship>& items() const { return items_; }
  const Relationship* FindById(std::string_view id) const;
  const Relationship* FindByKind(std::string_view kind) const;

  // Adds a relationship and returns its new id.
  std::string Add(std::string_view type, std::string_view target);
  void RemoveById(std::string_view id);

  bool changed() const { return changed_; }
  std::string Serialize() const;

 private:
  pugi::xml_document document_;
  pugi::xml_node root_;
  std::vector<Relationship> items_;
  bool changed_ = false;
};

// A relationships part with no relationships.
std::string NewRelationshipsXml();

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml"; "_rels/.rels" for "".
std::string RelationshipsPartOf(std::string_view partName);
// The part a target names, seen from `sourcePart` ("" for the package itself):
// relative targets resolve against the source's folder, absolute ones start
// at the package root; percent escapes are decoded.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);
// The relative target that names `partName` from `sourcePart`.
std::string RelativeTarget(std::string_view sourcePart, std::string_view partName);

}  // namespace qy::workbook
