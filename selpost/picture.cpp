#include "selpost/picture.h"

#include <cmath>
#include <limits>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace qy::selpost {

namespace {
// Truncation toward zero that saturates instead of overflowing.
std::int32_t TruncatePoints(double points) {
  if (std::isnan(points)) return 0;
  const double t = std::trunc(points);
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}
}  // namespace

PictureRect InsetPictureRect(double left, double top, double width, double height) {
  return {TruncatePoints(left + 2.0), TruncatePoints(top + 3.0), TruncatePoints(width - 4.0),
          TruncatePoints(height - 4.0)};
}

bool PlacePicture(_Worksheet sheet, const std::string& picturePath, const std::string& ansiCell1,
                  const std::string& ansiCell2) {
  // The table is saved without its picture: a warning, not a failure.
  const auto warn = [](std::string_view text) {
    platform::ShowMessage(text, platform::MessageStyle::Ok, platform::MessageWeight::Warning);
  };
  // Only the presence of the file is tested here; the application reads it.
  if (!platform::InputFile::Open(picturePath).IsOpen()) {
    warn(kNoPictureMessage);
    return false;
  }
  try {
    const Range range = sheet.GetRange(platform::AnsiToUtf8(ansiCell1), platform::AnsiToUtf8(ansiCell2));
    const double left = range.GetLeft(), top = range.GetTop(), width = range.GetWidth(), height = range.GetHeight();
    const PictureRect rect = InsetPictureRect(left, top, width, height);
    const Shapes shapes = sheet.GetShapes();
    constexpr std::int32_t kEmbedded = 0, kSaveWithDocument = 1;
    shapes.AddPicture(picturePath, kEmbedded, kSaveWithDocument, static_cast<float>(rect.left),
                      static_cast<float>(rect.top), static_cast<float>(rect.width), static_cast<float>(rect.height));
  } catch (const AutomationError& error) {
    // The table must not be lost over its picture: report and go on to the save.
    warn(error.what());
    return false;
  }
  return true;
}

}  // namespace qy::selpost
