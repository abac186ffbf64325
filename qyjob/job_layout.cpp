/*
 * Builds the field layouts of the three job programs once and hands them out by program name.
 * Header fields and header cells come from the job_fields tables through NamedFields, which keeps
 * only the kinds TypeOf maps to a FieldType and shifts each offset by a base. The paged programs'
 * record fields come from their code tables instead: one Text field per byte whose code is a
 * Field, named by that byte. LayoutOf keeps the layouts in a function-local static array, so the
 * pointers it returns stay valid for the rest of the run.
 */
#include "qyjob/job_layout.h"

#include <algorithm>

#include "common/job_fields.h"
#include "common/paged_job.h"
#include "monotab/monotab_job.h"
#include "multitab/multitab_job.h"
#include "selpost/selpost_job.h"

namespace qy::jobtool {

namespace {

// The fields a job shows by name; cells, cell places and unused bytes are not.
bool TypeOf(FieldKind kind, FieldType& type) {
  switch (kind) {
    case FieldKind::Text: type = FieldType::Text; return true;
    case FieldKind::Int32: type = FieldType::Int32; return true;
    case FieldKind::Flag: type = FieldType::Flag; return true;
    case FieldKind::Double: type = FieldType::Double; return true;
    case FieldKind::CellText:
    case FieldKind::CellPlace:
    case FieldKind::Unused: return false;
  }
  // Reached only for a kind value that no case names; such a field is then left out like an
  // unnamed one.
  return false;
}

template <std::size_t N>
std::vector<JobField> NamedFields(const LayoutField (&table)[N], std::size_t base = 0) {
  std::vector<JobField> fields;
  for (const LayoutField& field : table) {
    FieldType type;
    // Offsets in the table are relative to base; a field at offset 4 of a place block that starts
    // at 120 becomes offset 124.
    if (TypeOf(field.kind, type)) fields.push_back({field.name, type, base + field.span.offset, field.span.width});
  }
  return fields;
}

template <std::size_t N>
std::vector<HeaderCellFields> Cells(const std::array<HeaderCellSpan, N>& cells) {
  std::vector<HeaderCellFields> out;
  for (const HeaderCellSpan& cell : cells) {
    HeaderCellFields fields;
    fields.text = JobField{"text", FieldType::Text, cell.text.offset, cell.text.width};
    // Each cell gets its own copy of the cell place fields, shifted by that cell's place offset,
    // so every part carries an absolute offset in the header.
    fields.parts = NamedFields(job_fields::kCellPlace, cell.place.offset);
    out.push_back(std::move(fields));
  }
  return out;
}

// The paged programs' record fields come from the programs' own code tables.
JobLayout PagedLayout(std::string program, const char* hostPath, const CodeTable& codes) {
  JobLayout layout;
  layout.program = std::move(program);
  layout.hostJobPath = hostPath;
  layout.headerSize = PagedJobHeader::kSize;
  layout.recordSize = codes.recordSize;
  layout.cells = Cells(job_fields::kPagedHeaderCells);
  layout.headerFields = NamedFields(job_fields::kPagedHeader);
  // Every one of the 256 byte values is tried as a column code: any code that is not NotACode goes
  // into columnCodes, but only Field codes become a record field, named by the one-character
  // string of that byte.
  for (int byte = 0; byte < 256; ++byte) {
    const ColumnCode& code = codes[static_cast<unsigned char>(byte)];
    if (code.kind == ColumnCode::Kind::NotACode) continue;
    layout.columnCodes += static_cast<char>(byte);
    if (code.kind == ColumnCode::Kind::Field)
      layout.recordFields.push_back(
          {std::string(1, static_cast<char>(byte)), FieldType::Text, code.offset, code.width});
  }
  // The fields were gathered in code order; sorting by offset lists them in the order they lie in
  // the record.
  std::sort(layout.recordFields.begin(), layout.recordFields.end(),
            [](const JobField& a, const JobField& b) { return a.offset < b.offset; });
  return layout;
}

JobLayout SelpostLayout() {
  JobLayout layout;
  layout.program = "selpost";
  layout.hostJobPath = selpost::kJobFilePath;
  layout.headerSize = selpost::kHeaderSize;
  layout.recordSize = selpost::kRecordSize;
  layout.cells = Cells(job_fields::kSelpostHeaderCells);
  layout.headerFields = NamedFields(job_fields::kSelpostHeader);
  layout.recordFields = NamedFields(job_fields::kSelpostRecord);
  layout.columnCodes = QY_SELPOST_COLUMN_CODES;
  return layout;
}

}  // namespace

const JobLayout* LayoutOf(std::string_view program) {
  // Built on the first call only; the array lives until the program ends, which is what keeps the
  // returned pointers valid.
  static const JobLayout layouts[] = {
      PagedLayout("multitab", multitab::kJobFilePath, multitab::Codes()),
      PagedLayout("monotab", monotab::kJobFilePath, monotab::Codes()),
      SelpostLayout(),
  };
  // A plain search by name; any name that is none of the three gives nullptr.
  for (const JobLayout& layout : layouts)
    if (layout.program == program) return &layout;
  return nullptr;
}

const JobField* FindField(const std::vector<JobField>& fields, std::string_view name) {
  for (const JobField& field : fields)
    if (field.name == name) return &field;
  return nullptr;
}

}  // namespace qy::jobtool
