// Picture files turned into image parts: the template BMPs keep their pattern
// and orientation through decoding and PNG encoding, other BMP kinds decode,
// PNG and JPEG pass unchanged, and files without a readable picture are
// refused with a reason.
#include <gtest/gtest.h>

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/media/template_files.h"
#include "workbook/media/media.h"

// An independent decoder for the PNG the engine writes: the full stb
// library, private to this test program.
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace qy::workbook {
namespace {

using qy::testing::ReadBytes;
using qy::testing::ScratchDir;
using qy::testing::TemplatePath;
using qy::testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// The pattern of every template BMP: a 1-pixel black frame around four
// quadrants, red top-left, green top-right, blue bottom-left, yellow
// bottom-right. The right and lower quadrants start at width/2 and height/2
// (integer division), as a byte-level reading of the files shows (for the
// 63-pixel-wide one: red columns 1-30, green 31-61).
Rgb PatternPixel(int x, int y, int width, int height) {
  if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return kBlack;
  const bool left = x < width / 2, top = y < height / 2;
  return top ? (left ? kRed : kGreen) : (left ? kBlue : kYellow);
}

// Every pixel of an RGBA buffer against the pattern; stops at the first few
// mismatches so that a turned picture gives a readable failure.
void ExpectPattern(const std::uint8_t* rgba, int width, int height, const std::string& what) {
  int mismatches = 0;
  for (int y = 0; y < height && mismatches < 5; ++y)
    for (int x = 0; x < width && mismatches < 5; ++x) {
      const std::uint8_t* p = rgba + (static_cast<std::size_t>(y) * width + x) * 4;
      const Rgb want = PatternPixel(x, y, width, height);
      if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2] || p[3] != 255) {
        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                      << int(p[2]) << " alpha " << int(p[3]) << ", want " << int(want[0]) << "," << int(want[1])
                      << "," << int(want[2]) << " opaque";
        ++mismatches;
      }
    }
}

struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// The PNG decoded again, by the test's own copy of stb_image.
std::vector<std::uint8_t> DecodePngIndependently(const Bytes& png, int& width, int& height) {
  int channels = 0;
  std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4));
  if (!pixels) {
    ADD_FAILURE() << "stb cannot read the PNG: " << stbi_failure_reason();
    return {};
  }
  return {pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 4};
}

struct TemplateBmp {
  const char* file;
  int width;
  int height;
};

void PrintTo(const TemplateBmp& b, std::ostream* os) { *os << b.file; }

class TemplateBmpTest : public ::testing::TestWithParam<TemplateBmp> {};

TEST_P(TemplateBmpTest, DecodesUprightAndSurvivesPngEncoding) {
  const TemplateBmp& bmp = GetParam();
  const Loaded<RgbaImage> decoded = DecodeBmp(ReadBytes(TemplatePath(bmp.file)));
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  ASSERT_EQ(decoded.value.width, bmp.width);
  ASSERT_EQ(decoded.value.height, bmp.height);
  ExpectPattern(decoded.value.pixels.data(), bmp.width, bmp.height, std::string(bmp.file) + " decoded");

  const Loaded<ImagePart> part = LoadPictureFile(TemplatePath(bmp.file).string());
  ASSERT_TRUE(part.ok()) << part.error;
  EXPECT_EQ(part.value.extension, "png");
  EXPECT_EQ(part.value.contentType, "image/png");
  EXPECT_EQ(part.value.width, bmp.width);
  EXPECT_EQ(part.value.height, bmp.height);
  int width = 0, height = 0;
  const std::vector<std::uint8_t> again = DecodePngIndependently(part.value.bytes, width, height);
  ASSERT_EQ(width, bmp.width);
  ASSERT_EQ(height, bmp.height);
  ExpectPattern(again.data(), width, height, std::string(bmp.file) + " as PNG");
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateBmpTest,
                         ::testing::Values(TemplateBmp{"bmp24_bottomup_64x32.bmp", 64, 32},
                                           TemplateBmp{"bmp8_palette256_63x32.bmp", 63, 32},
                                           TemplateBmp{"bmp32_bgrx_64x32.bmp", 64, 32},
                                           TemplateBmp{"bmp24_topdown_50x30.bmp", 50, 30}));

// --- BMP kinds the templates do not cover, written here byte by byte.

struct BmpSpec {
  int width = 9;
  int height = 7;  // rows; stored top row first when topDown
  int bitCount = 24;
  bool topDown = false;
  bool bitfields = false;              // BI_BITFIELDS with the masks below
  std::array<std::uint32_t, 4> masks{}; // R, G, B, A; an A mask needs the 124-byte header
  std::vector<Rgb> palette;            // for 1, 4 and 8 bits
  std::function<std::uint32_t(int x, int y)> alpha = [](int, int) { return 0u; };
};

void Put16(Bytes& b, std::uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); }
void Put32(Bytes& b, std::uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }

std::uint32_t Scale(std::uint8_t value, std::uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const std::uint32_t max = mask >> shift;
  return (value * max / 255) << shift;
}

// A BMP showing the template pattern at a given size and depth.
Bytes MakeBmp(const BmpSpec& s) {
  const bool v5 = s.masks[3] != 0;
  const std::uint32_t headerSize = v5 ? 124 : 40;
  const std::uint32_t maskBytes = s.bitfields && !v5 ? 12 : 0;
  const std::uint32_t paletteBytes = static_cast<std::uint32_t>(s.palette.size()) * 4;
  const std::uint32_t offset = 14 + headerSize + maskBytes + paletteBytes;
  const std::uint32_t stride = (s.width * s.bitCount + 31) / 32 * 4;
  Bytes b{'B', 'M'};
  Put32(b, offset + stride * s.height);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, headerSize);
  Put32(b, static_cast<std::uint32_t>(s.width));
  Put32(b, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(s.bitCount));
  Put32(b, s.bitfields ? 3 : 0);
  Put32(b, stride * s.height);
  Put32(b, 3780), Put32(b, 3780);
  Put32(b, static_cast<std::uint32_t>(s.palette.size()));
  Put32(b, 0);
  if (v5) {
    for (std::uint32_t m : s.masks) Put32(b, m);
    b.resize(14 + headerSize, 0);  // colour space fields: all zero
  } else if (s.bitfields) {
    for (int i = 0; i < 3; ++i) Put32(b, s.masks[i]);
  }
  for (const Rgb& c : s.palette) b.insert(b.end(), {c[2], c[1], c[0], 0});
  for (int row = 0; row < s.height; ++row) {
    const int y = s.topDown ? row : s.height - 1 - row;
    Bytes line(stride, 0);
    for (int x = 0; x < s.width; ++x) {
      const Rgb c = PatternPixel(x, y, s.width, s.height);
      if (s.bitCount <= 8) {
        std::uint32_t index = 0;
        while (index < s.palette.size() && s.palette[index] != c) ++index;
        if (index == s.palette.size()) index = 0;
        const int bitPos = x * s.bitCount;
        line[bitPos / 8] |= index << (8 - s.bitCount - bitPos % 8);
      } else {
        const std::uint32_t v = Scale(c[0], s.masks[0]) | Scale(c[1], s.masks[1]) | Scale(c[2], s.masks[2]) |
                                Scale(static_cast<std::uint8_t>(s.alpha(x, y)), s.masks[3]);
        for (int i = 0; i < s.bitCount / 8; ++i) line[x * s.bitCount / 8 + i] = (v >> (8 * i)) & 0xFF;
      }
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

struct BmpKind {
  const char* name;
  BmpSpec spec;
};

BmpSpec Kind(int bitCount, bool topDown, bool bitfields, std::array<std::uint32_t, 4> masks,
             std::vector<Rgb> palette) {
  BmpSpec s;
  s.bitCount = bitCount;
  s.topDown = topDown;
  s.bitfields = bitfields;
  s.masks = masks;
  s.palette = std::move(palette);
  return s;
}

void PrintTo(const BmpKind& k, std::ostream* os) { *os << k.name; }

class BmpKindTest : public ::testing::TestWithParam<BmpKind> {};

TEST_P(BmpKindTest, DecodesThePattern) {
  const BmpSpec& spec = GetParam().spec;
  const Loaded<ImagePart> part = PreparePicture(MakeBmp(spec));
  ASSERT_TRUE(part.ok()) << part.error;
  int width = 0, height = 0;
  const std::vector<std::uint8_t> pixels = DecodePngIndependently(part.value.bytes, width, height);
  ASSERT_EQ(width, spec.width);
  ASSERT_EQ(height, spec.height);
  ExpectPattern(pixels.data(), width, height, GetParam().name);
}

const std::vector<Rgb> kFiveColours{kBlack, kRed, kGreen, kBlue, kYellow};

INSTANTIATE_TEST_SUITE_P(
    Kinds, BmpKindTest,
    ::testing::Values(
        BmpKind{"4-bit palette", Kind(4, false, false, {}, kFiveColours)},
        BmpKind{"4-bit palette, top-down", Kind(4, true, false, {}, kFiveColours)},
        BmpKind{"8-bit palette, top-down", Kind(8, true, false, {}, kFiveColours)},
        BmpKind{"16-bit 5-6-5 bitfields", Kind(16, false, true, {0xF800, 0x07E0, 0x001F, 0}, {})},
        BmpKind{"32-bit bitfields in R, G, B, X order", Kind(32, false, true, {0xFF, 0xFF00, 0xFF0000, 0}, {})}),
    [](const ::testing::TestParamInfo<BmpKind>& info) { return "Kind" + std::to_string(info.index); });

TEST(BmpDecoding, OneBitPaletteKeepsEveryPixel) {
  // A 1-bit picture can hold two colours: a black and white checkerboard,
  // 13 pixels wide so that rows end inside a byte.
  BmpSpec spec = Kind(1, false, false, {}, {kBlack, {255, 255, 255}});
  spec.width = 13;
  Bytes bmp = MakeBmp(spec);  // then every bit is set to the checkerboard
  const std::uint32_t offset = 14 + 40 + 8, stride = 4;
  for (int row = 0; row < spec.height; ++row) {
    const int y = spec.height - 1 - row;
    for (int x = 0; x < spec.width; ++x) {
      std::uint8_t& byte = bmp[offset + row * stride + x / 8];
      const std::uint8_t bit = 0x80 >> (x % 8);
      byte = ((x + y) % 2) ? (byte | bit) : (byte & ~bit);
    }
  }
  const Loaded<RgbaImage> decoded = DecodeBmp(bmp);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x)
      ASSERT_EQ(decoded.value.pixels[(y * spec.width + x) * 4], (x + y) % 2 ? 255 : 0) << x << "," << y;
}

TEST(BmpDecoding, UnusedByteOf32BitPixelsIsNotAlpha) {
  // Without alpha the fourth byte of BI_RGB pixels is unused: writers may
  // leave anything there. A decoder that took it for alpha would make this
  // picture half transparent.
  Bytes bmp = ReadBytes(TemplatePath("bmp32_bgrx_64x32.bmp"));
  const Loaded<RgbaImage> clean = DecodeBmp(bmp);
  ASSERT_TRUE(clean.ok()) << clean.error;
  for (std::size_t i = 54 + 3; i < bmp.size(); i += 4) bmp[i] = static_cast<std::uint8_t>(0x40 + i % 64);
  const Loaded<RgbaImage> noisy = DecodeBmp(bmp);
  ASSERT_TRUE(noisy.ok()) << noisy.error;
  EXPECT_EQ(noisy.value.pixels, clean.value.pixels);
  ExpectPattern(noisy.value.pixels.data(), 64, 32, "32-bit BI_RGB with a noisy fourth byte");
}

TEST(BmpDecoding, AlphaMaskThatHidesEveryPixelIsIgnored) {
  // A 124-byte header with an alpha mask, and every alpha 0: the picture
  // would vanish. Taken as opaque, as for BI_RGB.
  BmpSpec spec = Kind(32, false, true, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {});
  const Loaded<ImagePart> part = PreparePicture(MakeBmp(spec));
  ASSERT_TRUE(part.ok()) << part.error;
  int width = 0, height = 0;
  const std::vector<std::uint8_t> pixels = DecodePngIndependently(part.value.bytes, width, height);
  ExpectPattern(pixels.data(), width, height, "all-transparent alpha mask");
}

TEST(BmpDecoding, RealAlphaIsKept) {
  BmpSpec spec = Kind(32, false, true, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {});
  spec.alpha = [](int x, int) { return x < 4 ? 255u : 64u; };
  const Loaded<ImagePart> part = PreparePicture(MakeBmp(spec));
  ASSERT_TRUE(part.ok()) << part.error;
  int width = 0, height = 0;
  const std::vector<std::uint8_t> pixels = DecodePngIndependently(part.value.bytes, width, height);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(spec.width * spec.height * 4));
  EXPECT_EQ(pixels[3], 255);                     // (0, 0)
  EXPECT_EQ(pixels[(2 * spec.width + 6) * 4 + 3], 64);  // (6, 2)
}

// --- PNG and JPEG are stored as they are.

// The picture as a JPEG, written by libjpeg (stb's JPEG writer shifts
// negative values, which the sanitizer stage refuses).
Bytes JpegOf(const RgbaImage& image) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 3);
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* rgba = image.pixels.data() + static_cast<std::size_t>(info.next_scanline) * image.width * 4;
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(x) * 3 + c] = rgba[x * 4 + c];
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

TEST(PicturePassThrough, PngAndJpegKeepTheirBytes) {
  const Loaded<RgbaImage> decoded = DecodeBmp(ReadBytes(TemplatePath("bmp24_topdown_50x30.bmp")));
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  const Loaded<Bytes> png = EncodePng(decoded.value);
  ASSERT_TRUE(png.ok()) << png.error;
  const Bytes jpeg = JpegOf(decoded.value);
  ASSERT_FALSE(jpeg.empty());

  struct Case {
    const Bytes& bytes;
    const char* extension;
    const char* contentType;
  };
  for (const Case& c : {Case{png.value, "png", "image/png"}, Case{jpeg, "jpeg", "image/jpeg"}}) {
    const Loaded<ImagePart> part = PreparePicture(c.bytes);
    ASSERT_TRUE(part.ok()) << c.extension << ": " << part.error;
    EXPECT_EQ(part.value.bytes, c.bytes) << c.extension;
    EXPECT_EQ(part.value.extension, c.extension);
    EXPECT_EQ(part.value.contentType, c.contentType);
    EXPECT_EQ(part.value.width, 50);
    EXPECT_EQ(part.value.height, 30);
  }
}

// --- Files without a readable picture.

Bytes Truncated(const char* file, std::size_t keep) {
  Bytes b = ReadBytes(TemplatePath(file));
  b.resize(keep);
  return b;
}

Bytes WithCompression(const char* file, std::uint32_t compression) {
  Bytes b = ReadBytes(TemplatePath(file));
  b[30] = static_cast<std::uint8_t>(compression);
  return b;
}

Bytes PngCutInHalf() {
  const Loaded<RgbaImage> decoded = DecodeBmp(ReadBytes(TemplatePath("bmp24_bottomup_64x32.bmp")));
  Bytes png = EncodePng(decoded.value).value;
  png.resize(png.size() / 2);
  return png;
}

struct Refusal {
  const char* name;
  std::function<Bytes()> bytes;
  const char* reasonPart;  // the reason must say this
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusedPictureTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedPictureTest, SaysWhatIsWrong) {
  ScratchDir scratch;
  const auto path = scratch.path() / "post_picture.bmp";
  WriteBytes(path, GetParam().bytes());
  const Loaded<ImagePart> part = LoadPictureFile(path.string());
  ASSERT_FALSE(part.ok());
  EXPECT_NE(part.error.find(GetParam().reasonPart), std::string::npos) << part.error;
  EXPECT_NE(part.error.find(path.string()), std::string::npos) << "the reason names the file: " << part.error;
  EXPECT_TRUE(part.value.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedPictureTest,
    ::testing::Values(
        Refusal{"random_bytes", [] { return ReadBytes(TemplatePath("not_a_picture.bmp")); },
                "neither BMP, PNG nor JPEG (it starts with bytes 00 C7 28 C8)"},
        Refusal{"empty", [] { return Bytes{}; }, "empty"},
        // 100 bytes short of its 6198: the last rows are missing.
        Refusal{"pixels_cut", [] { return Truncated("bmp24_bottomup_64x32.bmp", 6098); },
                "truncated BMP file: 6098 bytes, its 64 x 32 pixels need 6198"},
        Refusal{"header_cut", [] { return Truncated("bmp24_bottomup_64x32.bmp", 40); }, "truncated BMP file"},
        // Cut inside the 256-entry palette: the pixels would start at byte 1078.
        Refusal{"palette_cut", [] { return Truncated("bmp8_palette256_63x32.bmp", 500); },
                "pixel data should start at byte 1078"},
        Refusal{"rle", [] { return WithCompression("bmp8_palette256_63x32.bmp", 1); }, "RLE"},
        Refusal{"png_cut", PngCutInHalf, "unreadable PNG"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(RefusedPicture, MissingFileNamesPathAndCause) {
  ScratchDir scratch;
  const auto path = scratch.path() / "absent.bmp";
  const Loaded<ImagePart> part = LoadPictureFile(path.string());
  ASSERT_FALSE(part.ok());
  EXPECT_NE(part.error.find(path.string()), std::string::npos) << part.error;
  EXPECT_NE(part.error.find("No such file"), std::string::npos) << part.error;
}

}  // namespace
}  // namespace qy::workbook
