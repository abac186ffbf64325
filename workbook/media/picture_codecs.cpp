#include "workbook/media/picture_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace qy::workbook {

std::string VerifyPng(const std::vector<std::uint8_t>& bytes, std::int64_t maxPixels, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return std::string("unreadable PNG picture: ") + image.message;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  if (static_cast<std::int64_t>(image.width) * image.height > maxPixels) {
    png_image_free(&image);
    return "PNG picture too large: " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels";
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    return std::string("unreadable PNG picture: ") + image.message;
  return {};
}

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the decoding function, whose objects are all trivial.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->manager.format_message(info, errors->message);
  std::longjmp(errors->back, 1);
}

// Warnings (premature end of data, corrupt entropy data...) mean a damaged
// picture: the first one ends the decoding like an error.
void JpegWarning(j_common_ptr info, int level) {
  if (level < 0) JpegFail(info);
}

// Decodes every scanline into `row`; the row buffer is owned by the caller so
// that nothing here needs a destructor when libjpeg jumps out.
std::string DecodeJpeg(const std::vector<std::uint8_t>& bytes, std::int64_t maxPixels, int& width, int& height,
                       std::vector<std::uint8_t>& row) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  errors.manager.emit_message = JpegWarning;
  errors.message[0] = '\0';
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    return std::string("unreadable JPEG picture: ") + errors.message;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  width = static_cast<int>(info.image_width);
  height = static_cast<int>(info.image_height);
  if (static_cast<std::int64_t>(info.image_width) * info.image_height > maxPixels) {
    jpeg_destroy_decompress(&info);
    return "JPEG picture too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  }
  jpeg_start_decompress(&info);
  if (row.size() < static_cast<std::size_t>(info.output_width) * info.output_components) {
    jpeg_destroy_decompress(&info);
    return "unreadable JPEG picture: its row buffer could not be sized";
  }
  JSAMPROW rows[1] = {row.data()};
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return {};
}

}  // namespace

std::string VerifyJpeg(const std::vector<std::uint8_t>& bytes, std::int64_t maxPixels, int& width, int& height) {
  // A row of the widest JPEG (65535 pixels) in up to 4 components.
  std::vector<std::uint8_t> row(65535u * 4u);
  return DecodeJpeg(bytes, maxPixels, width, height, row);
}

}  // namespace qy::workbook
