// Where every field of the three job files lies: the header fields and cells,
// and the record fields (named by their column code for the paged tables, by
// their name for selpost), made from the field tables of qy/job_format.h.
// qyjob reads and writes job files through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qy::jobtool {

enum class FieldType {
  Text,    // code page 936 bytes up to the first NUL, or the whole field
  Int32,   // little-endian signed
  Flag,    // little-endian signed; non-zero means on
  Double,  // little-endian IEEE 754
};

struct JobField {
  std::string name;
  FieldType type;
  std::size_t offset;
  std::size_t width;  // bytes of the field (4 for Int32/Flag, 8 for Double)
};

// A header cell: its text and the parts of its place (enabled, row, column).
struct HeaderCellFields {
  JobField text;                // named "text"
  std::vector<JobField> parts;  // in the order of the block
};

struct JobLayout {
  std::string program;
  std::string hostJobPath;  // where the host writes it
  std::size_t headerSize = 0;
  std::size_t recordSize = 0;
  std::vector<HeaderCellFields> cells;
  std::vector<JobField> headerFields;  // recordCount among them
  std::vector<JobField> recordFields;
  // Column codes that take a sheet column: a byte of columnLayout that is none
  // of these is no code.
  std::string columnCodes;
};

// The layout of "multitab", "monotab" or "selpost"; nullptr for any other name.
const JobLayout* LayoutOf(std::string_view program);

const JobField* FindField(const std::vector<JobField>& fields, std::string_view name);

}  // namespace qy::jobtool
