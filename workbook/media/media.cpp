/*
 * Turns the bytes of a picture file into an image part ready to embed. PNG and JPEG bytes are
 * checked by VerifyPng or VerifyJpeg against the pixel limit and kept unchanged. BMP bytes first
 * pass ReadBmpLayout, then stb_image decodes them to RGBA, the alpha is normalised, and the result
 * is re-encoded as PNG. LoadPictureFile reads a file under the byte limit and hands the bytes to
 * PreparePicture. Each step reports failure through the Loaded error string, and callers stop at
 * the first error.
 */
#include "workbook/media/media.h"

#include "workbook/media/picture_codecs.h"
#include "workbook/package/file_format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// The BMP decoder and the PNG encoder, private to this file. The decoder is
// only handed what ReadBmpLayout has checked (header kind, depth, compression,
// size); PNG and JPEG are checked by libpng and libjpeg (picture_codecs).
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_ONLY_BMP
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace qy::workbook {
namespace {

// Larger pictures are refused rather than decoded into gigabytes of memory.
constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;
// Applied twice: to any byte vector given to PreparePicture, and after each chunk while
// LoadPictureFile reads a file.
constexpr long kMaxFileBytes = 512L * 1024 * 1024;

// Deleter for stb's pixel buffer, so the buffer is freed on every return path of DecodeBmp.
struct StbPixels {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};
using PixelBuffer = std::unique_ptr<stbi_uc, StbPixels>;

// Little-endian 16-bit read. The caller must ensure at + 1 is inside the vector; for example,
// bytes 0x36 0x00 give 54.
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}
// Little-endian 32-bit read built from two halves, so at + 3 must be inside the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

// Hex of at most the first four bytes, space separated: {0x00, 0xAB} gives "00 AB", and an empty
// vector gives "".
std::string FirstBytesHex(const std::vector<std::uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
    if (i) out += ' ';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

// A vector shorter than n never matches, so the memcmp cannot read past its end.
bool StartsWith(const std::vector<std::uint8_t>& bytes, const char* magic, std::size_t n) {
  return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

// stbi_failure_reason may return null when no reason was recorded.
std::string StbReason() {
  const char* why = stbi_failure_reason();
  return why ? why : "unknown decoding error";
}

// The parts of a BMP header that tell how many bytes the pixels take.
struct BmpLayout {
  std::uint32_t pixelOffset = 0;
  // 12 selects the short header, with 16-bit width and height and no compression field; the other
  // accepted sizes share the 40-byte layout.
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: top row first
  std::uint32_t bitCount = 0;
  std::uint32_t compression = 0;  // 0 BI_RGB, 1/2 RLE, 3 BITFIELDS, 6 ALPHABITFIELDS
};

constexpr std::uint32_t kBiRgb = 0;

// Reads and checks the header; stb_image itself reads missing bytes as zeros,
// so a truncated file has to be caught here or it would decode with black rows.
std::string ReadBmpLayout(const std::vector<std::uint8_t>& b, BmpLayout& out) {
  // Each check guards the reads that follow it, so the order of the checks cannot change.
  if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') return "not a BMP file (it does not start with \"BM\")";
  // 26 bytes cover the offset and header-size fields read next, and the whole 12-byte short header
  // (14 + 12).
  if (b.size() < 26) return "truncated BMP file: only " + std::to_string(b.size()) + " bytes, not even a header";
  out.pixelOffset = U32(b, 10);
  out.headerSize = U32(b, 14);
  if (out.headerSize != 12 && out.headerSize != 40 && out.headerSize != 56 && out.headerSize != 108 &&
      out.headerSize != 124)
    return "corrupt BMP file: header size " + std::to_string(out.headerSize);
  // After this check, every field read below lies inside the buffer: a 40-byte header needs 54
  // bytes, and its reads end at offset 33.
  if (b.size() < 14 + static_cast<std::uint64_t>(out.headerSize))
    return "truncated BMP file: " + std::to_string(b.size()) + " bytes, the header alone needs " +
           std::to_string(14 + static_cast<std::uint64_t>(out.headerSize));
  if (out.headerSize == 12) {
    // The signed casts keep a negative height negative, which marks top-down row order.
    out.width = static_cast<std::int16_t>(U16(b, 18));
    out.height = static_cast<std::int16_t>(U16(b, 20));
    out.bitCount = U16(b, 24);
  } else {
    out.width = static_cast<std::int32_t>(U32(b, 18));
    out.height = static_cast<std::int32_t>(U32(b, 22));
    out.bitCount = U16(b, 28);
    out.compression = U32(b, 30);
  }
  if (out.width <= 0 || out.height == 0)
    return "corrupt BMP file: it claims " + std::to_string(out.width) + " x " + std::to_string(out.height) + " pixels";
  const std::int64_t rows = out.height < 0 ? -out.height : out.height;
  // Both factors come from at most 32-bit values, so the 64-bit product cannot overflow. For
  // example, 9000 x 8000 = 72,000,000 is above 64 Mi pixels and is refused.
  if (out.width * rows > kMaxPixels)
    return "BMP picture too large: " + std::to_string(out.width) + " x " + std::to_string(rows) + " pixels";
  // The pixel data must start after the file header and the info header.
  if (out.pixelOffset < 14 + static_cast<std::uint64_t>(out.headerSize))
    return "corrupt BMP file: its pixel data offset " + std::to_string(out.pixelOffset) + " points into the header";
  if (out.pixelOffset > b.size())
    return "truncated BMP file: " + std::to_string(b.size()) + " bytes, its pixel data should start at byte " +
           std::to_string(out.pixelOffset);
  // Only the uncompressed forms are read: every other compression value
  // (RLE, embedded JPEG or PNG, or no known value at all) is refused, so the
  // size check below always applies.
  if (out.compression == 1 || out.compression == 2)
    return "BMP compression " + std::to_string(out.compression) + " (RLE) is not supported";
  if (out.compression != kBiRgb && out.compression != 3 && out.compression != 6)
    return "corrupt or unsupported BMP file: compression " + std::to_string(out.compression);
  const std::uint32_t bits = out.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return "corrupt BMP file: " + std::to_string(bits) + " bits per pixel";
  // Bit-field compressions (3 and 6) are accepted only for 16- and 32-bit pixels.
  if (out.compression != kBiRgb && bits != 16 && bits != 32)
    return "corrupt BMP file: bit fields with " + std::to_string(bits) + " bits per pixel";
  {
    // Rows are padded to 4 bytes; the padding of the last row may be left out.
    const std::int64_t rowBytes = (out.width * bits + 7) / 8;
    // Example: width 3 at 24 bits gives rowBytes 9 and stride 12. With 2 rows and pixelOffset 54,
    // needed = 54 + 12 + 9 = 75 bytes.
    const std::int64_t stride = (out.width * bits + 31) / 32 * 4;
    const std::int64_t needed = out.pixelOffset + stride * (rows - 1) + rowBytes;
    if (static_cast<std::int64_t>(b.size()) < needed)
      return "truncated BMP file: " + std::to_string(b.size()) + " bytes, its " + std::to_string(out.width) + " x " +
             std::to_string(rows) + " pixels need " + std::to_string(needed);
  }
  // An empty string means the header passed every check.
  return {};
}

void MakeOpaque(RgbaImage& image) {
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
}

// Returns true for an image with no pixels.
bool AllTransparent(const RgbaImage& image) {
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 0) return false;
  return true;
}

}  // namespace

// Checks the header first, so stb_image only sees files whose pixel bytes are all present. Then it
// decodes to RGBA and fixes the alpha as described below.
Loaded<RgbaImage> DecodeBmp(const std::vector<std::uint8_t>& bytes) {
  Loaded<RgbaImage> result;
  BmpLayout layout;
  result.error = ReadBmpLayout(bytes, layout);
  if (!result.ok()) return result;
  int width = 0, height = 0, channels = 0;
  // Asking for 4 channels makes stb return width * height * 4 bytes, whatever the file's own depth
  // is.
  PixelBuffer pixels(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4));
  if (!pixels) {
    result.error = "unreadable BMP picture: " + StbReason();
    return result;
  }
  RgbaImage& image = result.value;
  image.width = width;
  image.height = height;
  // Copies the pixels into the image's own vector; PixelBuffer frees stb's copy when the function
  // returns.
  image.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 4);
  // BI_RGB has no alpha: the fourth byte of a 32-bit pixel is unused, whatever
  // it holds. A mask that leaves every pixel transparent is no alpha either.
  if ((layout.compression == kBiRgb && layout.bitCount == 32) || AllTransparent(image)) MakeOpaque(image);
  return result;
}

// Refuses an image whose buffer size does not match its dimensions. When every pixel is opaque, it
// writes 3-channel PNG, so no alpha channel is stored.
Loaded<std::vector<std::uint8_t>> EncodePng(const RgbaImage& image) {
  Loaded<std::vector<std::uint8_t>> result;
  const auto pixelCount = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != pixelCount * 4) {
    result.error = "cannot write a PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                   " pixels from " + std::to_string(image.pixels.size()) + " bytes";
    return result;
  }
  bool opaque = true;
  // Stops at the first alpha byte that is not 255.
  for (std::size_t i = 3; i < image.pixels.size() && opaque; i += 4) opaque = image.pixels[i] == 255;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* data = image.pixels.data();
  int channels = 4;
  if (opaque) {
    rgb.reserve(pixelCount * 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
      rgb.insert(rgb.end(), image.pixels.begin() + i, image.pixels.begin() + i + 3);
    data = rgb.data();
    channels = 3;
  }
  // A lambda without captures converts to the plain function pointer stb expects; each chunk stb
  // produces is appended to result.value.
  auto append = [](void* context, void* chunk, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(chunk);
    out->insert(out->end(), bytes, bytes + size);
  };
  // The stride is width * channels, because both buffers hold rows with no padding.
  if (!stbi_write_png_to_func(append, &result.value, image.width, image.height, channels, data,
                              image.width * channels)) {
    // Drops any partial output written before the failure.
    result.value.clear();
    result.error = "PNG encoding failed for " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                   " pixels";
  }
  return result;
}

Loaded<ImagePart> PreparePicture(const std::vector<std::uint8_t>& bytes) {
  Loaded<ImagePart> result;
  ImagePart& part = result.value;
  if (bytes.empty()) {
    result.error = "the picture file is empty";
    return result;
  }
  if (bytes.size() > static_cast<std::size_t>(kMaxFileBytes)) {
    result.error = "the picture file is too large (" + std::to_string(bytes.size()) + " bytes)";
    return result;
  }
  // Only the leading magic bytes choose the path; a file extension is never consulted.
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8) || StartsWith(bytes, "\xFF\xD8\xFF", 3)) {
    // The PNG and JPEG signatures already differ in their first byte.
    const bool png = bytes[0] == 0x89;
    // The verifier fills width and height and applies the same pixel limit as BMP.
    result.error = png ? VerifyPng(bytes, kMaxPixels, part.width, part.height)
                       : VerifyJpeg(bytes, kMaxPixels, part.width, part.height);
    if (!result.ok()) return result;
    // PNG and JPEG bytes are stored exactly as given.
    part.bytes = bytes;
    part.extension = png ? "png" : "jpeg";
    part.contentType = png ? "image/png" : "image/jpeg";
    return result;
  }
  if (!StartsWith(bytes, "BM", 2)) {
    result.error = "not a picture: the file is neither BMP, PNG nor JPEG (it starts with bytes " +
                   FirstBytesHex(bytes) + ")";
    return result;
  }
  // BMP is never stored as is; it is converted to PNG, and the part takes the decoded dimensions.
  Loaded<RgbaImage> decoded = DecodeBmp(bytes);
  if (!decoded.ok()) {
    result.error = decoded.error;
    return result;
  }
  Loaded<std::vector<std::uint8_t>> png = EncodePng(decoded.value);
  if (!png.ok()) {
    result.error = png.error;
    return result;
  }
  part.bytes = std::move(png.value);
  part.extension = "png";
  part.contentType = "image/png";
  part.width = decoded.value.width;
  part.height = decoded.value.height;
  return result;
}

Loaded<ImagePart> LoadPictureFile(const std::string& path) {
  Loaded<ImagePart> result;
  std::string error;
  FilePtr file = OpenRegularFile(path, error);
  if (!file) {
    result.error = "cannot open the picture file " + path + ": " + error;
    return result;
  }
  std::vector<std::uint8_t> bytes;
  // A 64 KiB buffer per read call.
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Checking after each chunk stops an oversized file about one chunk past the limit instead of
    // reading it whole.
    if (bytes.size() > static_cast<std::size_t>(kMaxFileBytes)) {
      result.error = "the picture file " + path + " is too large (more than " + std::to_string(kMaxFileBytes) +
                     " bytes)";
      return result;
    }
    // A short read means end of file or an error; ferror below tells them apart.
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get())) {
    result.error = "cannot read the picture file " + path + ": " + std::strerror(errno);
    return result;
  }
  result = PreparePicture(bytes);
  // Prefixes the path so the message names the file that failed.
  if (!result.ok()) result.error = path + ": " + result.error;
  return result;
}

}  // namespace qy::workbook
