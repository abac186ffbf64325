// Qualified XML names: matching an element or attribute by its local name,
// whatever prefix the maker of a file chose ("sheetData" and "x:sheetData").
#pragma once

#include <string_view>

namespace qy::workbook {

// "x:sheetData" -> "sheetData"; an unprefixed name is its own local name.
inline std::string_view LocalName(std::string_view qualifiedName) {
  const std::size_t colon = qualifiedName.find(':');
  return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

// "x:sheetData" -> "x:", ready to go in front of another local name; "" for
// an unprefixed name.
inline std::string_view NamePrefix(std::string_view qualifiedName) {
  const std::size_t colon = qualifiedName.find(':');
  return colon == std::string_view::npos ? std::string_view() : qualifiedName.substr(0, colon + 1);
}

}  // namespace qy::workbook
