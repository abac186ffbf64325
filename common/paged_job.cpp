#include "common/paged_job.h"

namespace qy {

HeaderCell PagedJobHeader::Cell(int i) const {
  namespace place = job_fields::cell_place;
  const HeaderCellSpan& span = job_fields::kPagedHeaderCells.at(static_cast<std::size_t>(i));
  HeaderCell cell;
  cell.enabled = Int32Field(block_, span.Part(place::enabled)) != 0;
  cell.row = Int32Field(block_, span.Part(place::row));
  cell.column = Int32Field(block_, span.Part(place::column));
  cell.text = TextField(block_, span.text);
  return cell;
}

namespace {
FieldPlace PlaceOf(FieldSpan span) {
  return {static_cast<std::uint16_t>(span.offset), static_cast<std::uint16_t>(span.width)};
}
}  // namespace

CodeTable MakeCodeTable(std::size_t recordSize, const CodeField* fields, std::size_t fieldCount) {
  CodeTable table;
  table.recordSize = recordSize;
  for (std::size_t i = 0; i < fieldCount; ++i) {
    const CodeField& field = fields[i];
    const FieldPlace place = PlaceOf(field.span);
    table.codes[static_cast<unsigned char>(field.code)] = {ColumnCode::Kind::Field, place.offset, place.width};
    if (field.code == QY_PAGED_COUNT_CODE) table.countField = place;
    if (field.code == QY_PAGED_AMOUNT_CODE) table.amountField = place;
  }
  table.codes[static_cast<unsigned char>(QY_PAGED_BLANK_CODE)] = {ColumnCode::Kind::Blank, 0, 0};
  return table;
}

}  // namespace qy
