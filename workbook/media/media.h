// Pictures for the drawing layer: a picture file is checked and turned into the
// bytes of an image part. BMP is decoded and stored as PNG (spreadsheet
// packages do not carry BMP parts); PNG and JPEG are stored as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qy::workbook {

// The content of one image part, ready to be stored in the package.
struct ImagePart {
  std::vector<std::uint8_t> bytes;
  std::string extension;    // "png" or "jpeg"
  std::string contentType;  // "image/png" or "image/jpeg"
  int width = 0;            // pixels
  int height = 0;
};

// Decoded pixels, top row first, 4 bytes (R, G, B, A) per pixel.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Either a value or the reason why there is none.
template <typename T>
struct Loaded {
  T value;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Reads a picture file and prepares its image part. The error says what is
// wrong with the file (missing, empty, not a picture, truncated, ...).
Loaded<ImagePart> LoadPictureFile(const std::string& path);

// The same for bytes already in memory.
Loaded<ImagePart> PreparePicture(const std::vector<std::uint8_t>& bytes);

// Decodes a BMP file's bytes. The unused fourth byte of 32-bit BI_RGB pixels
// is ignored: such pixels are opaque.
Loaded<RgbaImage> DecodeBmp(const std::vector<std::uint8_t>& bytes);

// PNG file bytes of an image (RGB when every pixel is opaque, else RGBA).
Loaded<std::vector<std::uint8_t>> EncodePng(const RgbaImage& image);

}  // namespace qy::workbook
