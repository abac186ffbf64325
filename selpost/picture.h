// Pastes the host's picture file into a cell range of a sheet, a few points
// inside the range's border.
#pragma once

#include <cstdint>
#include <string>

#include "common/excel.h"

namespace qy::selpost {

// The picture's rectangle in whole points for a range at (left, top) of size
// (width, height): 2 points in from the left and right, 3 from the top and 1
// from the bottom, each figure truncated toward zero.
struct PictureRect {
  std::int32_t left, top, width, height;
};
PictureRect InsetPictureRect(double left, double top, double width, double height);

// Adds the picture file `nativePath` to `sheet` inside the range cell1:cell2
// (A1 references in code page 936). Returns false when no picture was added:
// the file is missing, or the application refused the range or the picture;
// each case shows one warning and the run goes on to save the table.
bool PlacePicture(_Worksheet sheet, const std::string& nativePath, const std::string& ansiCell1,
                  const std::string& ansiCell2);

inline constexpr const char* kNoPictureMessage = "没有产生图片文件, 将不可以帖图!";

}  // namespace qy::selpost
