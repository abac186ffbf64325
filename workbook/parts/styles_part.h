// The styles part: number formats of cell formats (xf), and new cell formats
// that add a border to an existing one. The part is kept as a tree, so
// everything it holds survives; only borders and cellXfs grow.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/status.h"
#include "workbook/text/namespaces.h"

namespace qy::workbook {

enum class BorderLine : std::uint8_t { Hair, Thin, Medium, Thick };
const char* BorderLineName(BorderLine line);

// Edges of one cell's box.
enum BorderEdge : std::uint8_t { kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8, kAllEdges = 15 };

class StylesPart {
 public:
  Status Parse(const std::string& xml, const std::string& partName);
  // A minimal stylesheet for a package that has none.
  // A minimal styles part in the given SpreadsheetML namespace.
  static std::string DefaultXml(const std::string& mainNamespace = ns::kSpreadsheetMain);

  // The number-format code of a cell format ("General" for unknown ones).
  std::string_view NumberFormat(std::uint32_t xf) const;
  // True when the cell format's number format is Text ("@").
  bool IsText(std::uint32_t xf) const;

  // The cell format that is `xf` with `edges` drawn as black lines of `line`.
  // Every other property of `xf` (font, fill, number format, alignment,
  // protection, the remaining edges and any diagonal) is kept. The same
  // request always yields the same format.
  std::uint32_t WithBorder(std::uint32_t xf, std::uint8_t edges, BorderLine line);

  bool changed() const { return changed_; }
  std::string Serialize() const;

 private:
  struct CellFormat {
    pugi::xml_node node;
    std::uint32_t numFmtId = 0;
    std::uint32_t borderId = 0;
    bool isText = false;
  };

  void IndexCellFormat(pugi::xml_node node);
  std::uint32_t BorderWith(std::uint32_t borderId, std::uint8_t edges, BorderLine line);
  static void SetCount(pugi::xml_node list, std::size_t count);

  pugi::xml_document document_;
  pugi::xml_node borders_;
  pugi::xml_node cellXfs_;
  std::unordered_map<std::uint32_t, std::string> customFormats_;
  std::vector<CellFormat> xfs_;
  std::vector<pugi::xml_node> borderNodes_;
  std::unordered_map<std::uint64_t, std::uint32_t> borderMemo_;  // (border, edges, line) -> border
  std::unordered_map<std::uint64_t, std::uint32_t> xfMemo_;      // (xf, edges, line) -> xf
  bool changed_ = false;
};

}  // namespace qy::workbook
