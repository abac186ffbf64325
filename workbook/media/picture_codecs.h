// Full decoding checks of PNG and JPEG pictures through Debian's libpng and
// libjpeg-turbo: a picture is stored as it is, so it is decoded once here to
// be sure it is whole, within the pixel limit and free of damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qy::workbook {

// Empty when the bytes decode completely; otherwise what is wrong. `width`
// and `height` get the picture's size. Pictures of more than `maxPixels`
// pixels are refused before their pixels are decoded.
std::string VerifyPng(const std::vector<std::uint8_t>& bytes, std::int64_t maxPixels, int& width, int& height);
std::string VerifyJpeg(const std::vector<std::uint8_t>& bytes, std::int64_t maxPixels, int& width, int& height);

}  // namespace qy::workbook
