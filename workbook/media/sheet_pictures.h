// Where a worksheet's cells lie in points, and pictures embedded in its
// drawing. A picture goes into a media part of its own and into the sheet's
// drawing part (made when the sheet has none); the parts it does not concern,
// shared images included, stay as they were.
#pragma once

#include <cstddef>
#include <string>

#include "workbook/media/geometry.h"
#include "workbook/status.h"
#include "workbook/text/cell_ref.h"

namespace qy::workbook {

class WorkbookDocument;

// Left, top, width and height in points of an area of a worksheet.
Status AreaRectInPoints(WorkbookDocument& document, std::size_t sheet, const CellArea& area, PointRect& rect);

// Embeds the picture file (BMP, PNG or JPEG) in the worksheet over `rect`,
// given in points from the sheet's top-left corner. On failure nothing in the
// workbook has changed and the reason names the file and the cause.
Status AddPictureToSheet(WorkbookDocument& document, std::size_t sheet, const std::string& file, const PointRect& rect);

// The relationship target that leads from `sourcePart` to `targetPart`
// ("../media/image2.png" from "xl/drawings/drawing1.xml").
std::string RelativePartPath(const std::string& sourcePart, const std::string& targetPart);

}  // namespace qy::workbook
