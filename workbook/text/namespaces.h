// The names a spreadsheet package uses: XML namespaces and relationship types
// in their transitional and Strict forms, and relationship ids. Strict
// packages name SpreadsheetML, DrawingML and their relationships in namespaces
// of their own; the package's own parts (content types, relationship parts)
// are named alike in both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qy::workbook::ns {

// The package's own parts.
inline constexpr const char* kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";

// SpreadsheetML: workbook, worksheets, styles, shared strings.
inline constexpr const char* kSpreadsheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kStrictSpreadsheetMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// True for the two SpreadsheetML namespaces the engine reads; pre-release
// ones name the same elements, but readers show nothing written into them.
inline bool IsSpreadsheetMain(std::string_view uri) { return uri == kSpreadsheetMain || uri == kStrictSpreadsheetMain; }

// DrawingML inside a sheet's drawing part.
inline constexpr const char* kSpreadsheetDrawing =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr const char* kStrictSpreadsheetDrawing = "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing";
inline constexpr const char* kDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* kStrictDrawingMain = "http://purl.oclc.org/ooxml/drawingml/main";

// The namespace of r:id attributes; relationship types are this namespace,
// a slash and the kind ("worksheet", "image").
inline constexpr const char* kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kStrictRelationships = "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr const char* kImageRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* kStrictImageRelationship = "http://purl.oclc.org/ooxml/officeDocument/relationships/image";
inline constexpr const char* kDrawingRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr const char* kStrictDrawingRelationship =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/drawing";

// The relationship type of a kind, e.g. RelationshipType(false, "styles").
inline std::string RelationshipType(bool strict, const char* kind) {
  return std::string(strict ? kStrictRelationships : kRelationships) + "/" + kind;
}

}  // namespace qy::workbook::ns

namespace qy::workbook {

// The id a relationship part gives its n-th entry: "rId1", "rId2", ...
inline std::string RelationshipId(std::uint64_t n) { return "rId" + std::to_string(n); }

}  // namespace qy::workbook
