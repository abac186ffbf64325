// Reading fixed-size job-file blocks: the file itself, and the typed fields
// inside a block (little-endian integers and doubles, NUL-ended texts that never
// reach past their field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/job_fields.h"
#include "platform/files.h"

namespace qy {

// One fixed-size block of a job file, as read.
using Block = std::vector<std::uint8_t>;

// A job file opened for reading as raw bytes; closed when destroyed.
class JobFile {
 public:
  // `hostPath` is the fixed path as the host writes it (mapped by the platform).
  static JobFile Open(const std::string& hostPath);
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads exactly `size` bytes into `block`; false when fewer were there.
  bool ReadBlock(std::size_t size, Block& block);
  void Close() { file_.Close(); }

 private:
  platform::InputFile file_;
};

// The text of a field: the bytes before the first NUL, or the whole field.
std::string_view TextField(const Block& block, std::size_t offset, std::size_t width);
std::int32_t Int32Field(const Block& block, std::size_t offset);
double DoubleField(const Block& block, std::size_t offset);

// The same at a field of the job format (common/job_fields.h).
inline std::string_view TextField(const Block& block, FieldSpan field) {
  return TextField(block, field.offset, field.width);
}
inline std::int32_t Int32Field(const Block& block, FieldSpan field) { return Int32Field(block, field.offset); }
inline double DoubleField(const Block& block, FieldSpan field) { return DoubleField(block, field.offset); }

// The C library's atoi and atof on a field's text, without their undefined
// behaviour: white space skipped, an optional sign, then what parses; 0 without.
// The integer wraps to 32 bits as the host's int would.
std::int32_t CountValue(std::string_view text);
double AmountValue(std::string_view text);

}  // namespace qy
