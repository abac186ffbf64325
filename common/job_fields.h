// The field tables of include/qy/job_format.h on the C++ side: where each
// member of a layout lies in its block, by name (job_fields::selpost_record::numK)
// and as lists in block order, for the readers of the programs, qyjob and the
// test writers.
#pragma once

#include <array>
#include <cstddef>

#include "qy/job_format.h"

namespace qy {

// Where a field lies in its block.
struct FieldSpan {
  std::size_t offset;
  std::size_t width;
};

enum class FieldKind { Text, Int32, Flag, Double, CellText, CellPlace, Unused };

// One member of a header or record, as the field table gives it.
struct LayoutField {
  const char* name;
  FieldKind kind;
  FieldSpan span;
};

// A text field of a paged-table record, named by its column code.
struct CodeField {
  char code;
  FieldSpan span;
};

// Header cell n: its place (enabled, row, column) and its text.
struct HeaderCellSpan {
  FieldSpan place;
  FieldSpan text;
  // One part of the place: job_fields::cell_place::enabled, row or column.
  constexpr FieldSpan Part(FieldSpan part) const { return {place.offset + part.offset, part.width}; }
};

namespace job_fields {

#define QY_KIND_TEXT ::qy::FieldKind::Text
#define QY_KIND_INT32 ::qy::FieldKind::Int32
#define QY_KIND_FLAG ::qy::FieldKind::Flag
#define QY_KIND_DOUBLE ::qy::FieldKind::Double
#define QY_KIND_CELL_TEXT ::qy::FieldKind::CellText
#define QY_KIND_CELL_PLACE ::qy::FieldKind::CellPlace
#define QY_KIND_UNUSED ::qy::FieldKind::Unused
#define QY_SPAN(Struct, member) \
  ::qy::FieldSpan { offsetof(Struct, member), sizeof(Struct::member) }

// Each table once as constants named like its members, once as a list. The
// rows name no struct: QY_STRUCT says which one they are of.
#define QY_SPAN_CONSTANT(kind, name, ctype, width, text) inline constexpr FieldSpan name = QY_SPAN(QY_STRUCT, name);
#define QY_LAYOUT_FIELD(kind, name, ctype, width, text) LayoutField{#name, QY_KIND_##kind, QY_SPAN(QY_STRUCT, name)},
#define QY_CODE_FIELD(name, code, width, text) CodeField{code, QY_SPAN(QY_STRUCT, name)},
#define QY_HEADER_CELL(n) HeaderCellSpan{QY_SPAN(QY_STRUCT, cell##n##Place), QY_SPAN(QY_STRUCT, cell##n##Text)},

#define QY_STRUCT qy_cell_place
namespace cell_place {
QY_CELL_PLACE_FIELDS(QY_SPAN_CONSTANT)
}
inline constexpr LayoutField kCellPlace[] = {QY_CELL_PLACE_FIELDS(QY_LAYOUT_FIELD)};
#undef QY_STRUCT

#define QY_STRUCT qy_paged_header
namespace paged_header {
QY_PAGED_HEADER_FIELDS(QY_SPAN_CONSTANT)
}
inline constexpr LayoutField kPagedHeader[] = {QY_PAGED_HEADER_FIELDS(QY_LAYOUT_FIELD)};
// Header cells in their numbers' order, cell 1 first.
inline constexpr std::array<HeaderCellSpan, QY_PAGED_HEADER_CELL_COUNT> kPagedHeaderCells{
    {QY_PAGED_HEADER_CELLS(QY_HEADER_CELL)}};
#undef QY_STRUCT

#define QY_STRUCT qy_multitab_record
inline constexpr CodeField kMultitabRecord[] = {QY_MULTITAB_RECORD_FIELDS(QY_CODE_FIELD)};
#undef QY_STRUCT

#define QY_STRUCT qy_monotab_record
inline constexpr CodeField kMonotabRecord[] = {QY_MONOTAB_RECORD_FIELDS(QY_CODE_FIELD)};
#undef QY_STRUCT

#define QY_STRUCT qy_selpost_header
namespace selpost_header {
QY_SELPOST_HEADER_FIELDS(QY_SPAN_CONSTANT)
}
inline constexpr LayoutField kSelpostHeader[] = {QY_SELPOST_HEADER_FIELDS(QY_LAYOUT_FIELD)};
inline constexpr std::array<HeaderCellSpan, QY_SELPOST_HEADER_CELL_COUNT> kSelpostHeaderCells{
    {QY_SELPOST_HEADER_CELLS(QY_HEADER_CELL)}};
#undef QY_STRUCT

#define QY_STRUCT qy_selpost_record
namespace selpost_record {
QY_SELPOST_RECORD_FIELDS(QY_SPAN_CONSTANT)
}
inline constexpr LayoutField kSelpostRecord[] = {QY_SELPOST_RECORD_FIELDS(QY_LAYOUT_FIELD)};
#undef QY_STRUCT

#undef QY_HEADER_CELL
#undef QY_CODE_FIELD
#undef QY_LAYOUT_FIELD
#undef QY_SPAN_CONSTANT
#undef QY_SPAN
#undef QY_KIND_TEXT
#undef QY_KIND_INT32
#undef QY_KIND_FLAG
#undef QY_KIND_DOUBLE
#undef QY_KIND_CELL_TEXT
#undef QY_KIND_CELL_PLACE
#undef QY_KIND_UNUSED

}  // namespace job_fields
}  // namespace qy
