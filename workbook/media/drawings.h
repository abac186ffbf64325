// A sheet's drawing part (SpreadsheetML DrawingML): pictures anchored to
// cells, the relationship entries that reach them, and the worksheet's
// <drawing> element. Existing parts are changed by inserting text only, so
// every byte of what they held (shapes, anchors, namespace declarations,
// whitespace) stays as it was.
#pragma once

#include <string>

#include "workbook/media/geometry.h"
#include "workbook/text/namespaces.h"

namespace qy::workbook {

inline constexpr const char* kDrawingContentType = "application/vnd.openxmlformats-officedocument.drawing+xml";

// The names a package uses for drawings and their relationships, transitional
// or Strict (see namespaces.h).
struct DrawingNames {
  const char* spreadsheetDrawing;
  const char* drawingMain;
  const char* relationships;
  const char* imageRelationship;
  const char* drawingRelationship;
};
const DrawingNames& TransitionalDrawingNames();
const DrawingNames& StrictDrawingNames();
// True when `mainNamespace` is the Strict SpreadsheetML namespace.
bool IsStrictSpreadsheetNamespace(const std::string& mainNamespace);

// One corner of a cell anchor: zero-based column and row as the part stores
// them, and the distance into that cell in EMU.
struct AnchorMarker {
  int column = 0;
  long long columnOffset = 0;
  int row = 0;
  long long rowOffset = 0;
};

// A picture's place: the cells its corners lie in, and the same rectangle in
// EMU from the sheet's top-left corner.
struct PictureAnchor {
  AnchorMarker from;
  AnchorMarker to;
  long long x = 0;
  long long y = 0;
  long long cx = 0;
  long long cy = 0;
};

// The anchor of a rectangle given in points on the sheet. Fails when the
// width or height is not positive.
bool AnchorForRect(const SheetGeometry& geometry, const PointRect& rect, PictureAnchor& out, std::string& error);

struct PictureShape {
  PictureAnchor anchor;
  std::string imageRelationshipId;  // the image's id in the drawing part's relationships
  std::string name;                 // empty: "Picture <n>"
  std::string description;          // empty: none
};

// A new drawing part holding one picture.
std::string NewDrawingXml(const PictureShape& picture, const DrawingNames& names = TransitionalDrawingNames());

// Adds one picture (a two-cell anchor that moves with its cells but keeps its
// size) to a drawing part, with a shape id no other shape of the part uses.
// Cell markers rather than an absolute position: an application that measures
// columns a little differently (other fonts, its own width rule) still shows
// the picture over the same cells; only the offsets inside the corner cells
// depend on our geometry. The drawing's own namespace (transitional or
// strict) decides the names of what is added.
bool AddPictureToDrawing(std::string& drawingXml, const PictureShape& picture, std::string& error);

// Adds a relationship under an id the part does not use yet, given back in `id`.
bool AddRelationship(std::string& relsXml, const std::string& type, const std::string& target, std::string& id,
                     std::string& error);

// Puts <drawing r:id="..."/> into a worksheet at its place in the element
// order (after the page setup and the other sheet-level elements, before the
// legacy drawings, controls, table parts and extensions). Fails when the
// worksheet already has a drawing: a sheet has at most one.
bool InsertWorksheetDrawing(std::string& worksheetXml, const std::string& relationshipId, std::string& error);

}  // namespace qy::workbook
