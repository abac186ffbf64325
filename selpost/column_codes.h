// The column codes of the selpost table: each byte of `columnLayout` names the
// rule that turns the current record into the text of one sheet column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "selpost/selpost_job.h"

namespace qy::selpost {

// The value a host writes into numK or numL when there is none; shown as "-".
inline constexpr double kNoValue = QY_SELPOST_NO_VALUE;

// What the column codes read and change, carried from record to record.
struct RunState {
  std::int32_t recordNumber = 0;  // the filling counts it up before each record: 1 first
  std::string previousGroupKey;   // taken over by code b
  double runningTotal = 0.0;      // grown (or cleared) by code l; cleared after a total row
};

enum class ColumnKind {
  NotAColumn,  // the byte takes no sheet column: no text, no border
  NoText,      // a column that only gets its border (code r)
  WithText,    // a column whose cell gets `text` and its border
};

struct ColumnCell {
  ColumnKind kind = ColumnKind::NotAColumn;
  std::string text;  // code page 936 bytes as they stand in the record
};

// A column code in its sheet column (1-based).
struct PlacedCell {
  std::int32_t column = 0;
  ColumnCell cell;
};

// The codes are a to z and 1 to 8, case-sensitive; every other byte is none.
bool IsColumnCode(char code);

// The rule of one code applied to `record`; codes b and l change `state`.
ColumnCell ApplyColumnCode(char code, const JobRecord& record, const JobHeader& header, RunState& state);

// Every column of one record, walking `layout` byte by byte: bytes that are no
// column code are skipped and take no column.
std::vector<PlacedCell> RecordColumns(std::string_view layout, const JobRecord& record, const JobHeader& header,
                                      RunState& state);

// The sheet column filled by the first code l (bytes that are no column code
// do not count), or 0 when the layout has no l.
std::int32_t TotalColumn(std::string_view layout);

}  // namespace qy::selpost
