// A coverage-guided fuzz target for the picture loader: any bytes handed to
// selpost as its picture file, checked and turned into an image part.
#include <cstdint>
#include <vector>

#include "workbook/media/media.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  qy::workbook::Loaded<qy::workbook::ImagePart> part = qy::workbook::PreparePicture(bytes);
  // A picture that was accepted must carry bytes and a size.
  if (part.ok() && (part.value.bytes.empty() || part.value.width <= 0 || part.value.height <= 0)) __builtin_trap();
  return 0;
}
