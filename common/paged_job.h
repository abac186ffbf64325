// The job header shared by the two paged-table programs (qy_paged_header of
// qy/job_format.h), and the code table through which each of them maps layout
// bytes to record fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/job_file.h"

namespace qy {

struct HeaderCell {
  std::string_view text;
  bool enabled = false;
  std::int32_t row = 0;
  std::int32_t column = 0;
};

class PagedJobHeader {
 public:
  static constexpr std::size_t kSize = QY_PAGED_HEADER_SIZE;
  static constexpr int kHeaderCellCount = QY_PAGED_HEADER_CELL_COUNT;

  explicit PagedJobHeader(const Block& block) : block_(block) {}

  HeaderCell Cell(int i) const;
  std::string_view CountTotalText() const { return TextField(block_, job_fields::paged_header::countTotalText); }
  std::string_view AmountTotalText() const { return TextField(block_, job_fields::paged_header::amountTotalText); }
  std::string_view TemplatePath() const { return TextField(block_, job_fields::paged_header::templatePath); }
  std::string_view ColumnLayout() const { return TextField(block_, job_fields::paged_header::columnLayout); }
  std::int32_t FirstRow() const { return Int32Field(block_, job_fields::paged_header::firstRow); }
  std::int32_t LastRow() const { return Int32Field(block_, job_fields::paged_header::lastRow); }
  std::int32_t BorderWeight() const { return Int32Field(block_, job_fields::paged_header::borderWeight); }
  std::int32_t RecordCount() const { return Int32Field(block_, job_fields::paged_header::recordCount); }
  bool PageBreaks() const { return Int32Field(block_, job_fields::paged_header::pageBreaks) != 0; }
  bool CountSubtotals() const { return Int32Field(block_, job_fields::paged_header::countSubtotals) != 0; }
  bool AmountSubtotals() const { return Int32Field(block_, job_fields::paged_header::amountSubtotals) != 0; }

 private:
  const Block& block_;
};

// What a layout byte stands for in a program's record.
struct ColumnCode {
  enum class Kind : std::uint8_t { NotACode, Field, Blank };
  Kind kind = Kind::NotACode;
  std::uint16_t offset = 0;
  std::uint16_t width = 0;
};

struct FieldPlace {
  std::uint16_t offset;
  std::uint16_t width;
};

// A program's record layout: its size, the code of every byte value, and where
// the count and amount fields lie.
struct CodeTable {
  std::size_t recordSize = 0;
  std::array<ColumnCode, 256> codes{};
  FieldPlace countField{};
  FieldPlace amountField{};

  const ColumnCode& operator[](unsigned char byte) const { return codes[byte]; }
};

// Builds a code table from a record's field table (job_fields::kMultitabRecord
// or kMonotabRecord): each field under its code, the blank code, and the count
// and amount fields.
CodeTable MakeCodeTable(std::size_t recordSize, const CodeField* fields, std::size_t fieldCount);
template <std::size_t N>
CodeTable MakeCodeTable(std::size_t recordSize, const CodeField (&fields)[N]) {
  return MakeCodeTable(recordSize, fields, N);
}

// The record's text for a field code, as the job file holds it.
inline std::string_view FieldText(const Block& record, const ColumnCode& code) {
  return TextField(record, code.offset, code.width);
}

}  // namespace qy
