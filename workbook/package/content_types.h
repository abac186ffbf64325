// [Content_Types].xml: the media type of every part, by override or by the
// default for its extension.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

#include "workbook/status.h"

namespace qy::workbook {

inline constexpr const char* kContentTypesPart = "[Content_Types].xml";

class ContentTypes {
 public:
  Status Parse(const std::string& xml);

  // `partName` is a package part name without the leading '/'.
  std::string TypeOf(std::string_view partName) const;
  bool HasDefault(std::string_view extension) const;

  void SetOverride(std::string_view partName, std::string_view contentType);
  void RemoveOverride(std::string_view partName);
  void AddDefault(std::string_view extension, std::string_view contentType);

  bool changed() const { return changed_; }
  std::string Serialize() const;

 private:
  pugi::xml_node FindOverride(std::string_view partName) const;

  pugi::xml_document document_;
  pugi::xml_node types_;
  bool changed_ = false;
};

}  // namespace qy::workbook
