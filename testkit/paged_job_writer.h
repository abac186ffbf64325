// Writes job files of the two paged-table programs: the header and records of
// text fields, at the places of the field tables of qy/job_format.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/job_fields.h"

namespace qy::test {

struct PagedHeaderCell {
  std::string text;
  bool enabled = false;
  std::int32_t row = 0;
  std::int32_t column = 0;
};

struct PagedJob {
  PagedHeaderCell cells[QY_PAGED_HEADER_CELL_COUNT];
  std::string countTotalText;
  std::string amountTotalText;
  std::string templatePath;  // code page 936 bytes (ASCII paths need no care)
  std::string columnLayout;
  std::int32_t firstRow = 5;
  std::int32_t lastRow = 30;
  std::int32_t borderWeight = 2;
  std::int32_t recordCount = -1;  // -1: the number of records given
  bool pageBreaks = false;
  bool countSubtotals = false;
  bool amountSubtotals = false;
  // One map per record: layout code → field text.
  std::vector<std::map<char, std::string>> records;
  // Extra bytes written after the records (or a cut-off record's bytes).
  std::vector<std::uint8_t> trailing;
  // Write only this many bytes of the file (-1: all).
  long truncateTo = -1;
};

// Records numbered from 0: a = "r<i>", b = "b<i>", count e = i+1, amount n = 1.25.
inline std::vector<std::map<char, std::string>> NumberedRecords(int n) {
  std::vector<std::map<char, std::string>> out;
  for (int i = 0; i < n; ++i)
    out.push_back(
        {{'a', "r" + std::to_string(i)}, {'b', "b" + std::to_string(i)}, {'e', std::to_string(i + 1)}, {'n', "1.25"}});
  return out;
}

using FieldSlot = FieldSpan;

// Record layouts of the two programs: column code to field.
template <std::size_t N>
std::map<char, FieldSlot> CodeFields(const CodeField (&table)[N]) {
  std::map<char, FieldSlot> fields;
  for (const CodeField& field : table) fields[field.code] = field.span;
  return fields;
}
inline std::map<char, FieldSlot> MultitabFields() { return CodeFields(job_fields::kMultitabRecord); }
inline std::map<char, FieldSlot> MonotabFields() { return CodeFields(job_fields::kMonotabRecord); }
constexpr std::size_t kMultitabRecordSize = QY_MULTITAB_RECORD_SIZE;
constexpr std::size_t kMonotabRecordSize = QY_MONOTAB_RECORD_SIZE;

// Puts a text into a field; a text as wide as the field gets no NUL.
inline void PutText(std::vector<std::uint8_t>& block, std::size_t offset, std::size_t width, const std::string& text) {
  std::memcpy(block.data() + offset, text.data(), text.size() < width ? text.size() : width);
}
inline void PutInt(std::vector<std::uint8_t>& block, std::size_t offset, std::int32_t value) {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void PutText(std::vector<std::uint8_t>& block, FieldSpan field, const std::string& text) {
  PutText(block, field.offset, field.width, text);
}

inline std::vector<std::uint8_t> PagedHeaderBytes(const PagedJob& job) {
  namespace header = job_fields::paged_header;
  namespace place = job_fields::cell_place;
  std::vector<std::uint8_t> h(QY_PAGED_HEADER_SIZE, 0);
  for (std::size_t i = 0; i < job_fields::kPagedHeaderCells.size(); ++i) {
    const HeaderCellSpan& cell = job_fields::kPagedHeaderCells[i];
    PutText(h, cell.text, job.cells[i].text);
    PutInt(h, cell.Part(place::enabled).offset, job.cells[i].enabled ? 1 : 0);
    PutInt(h, cell.Part(place::row).offset, job.cells[i].row);
    PutInt(h, cell.Part(place::column).offset, job.cells[i].column);
  }
  PutText(h, header::countTotalText, job.countTotalText);
  PutText(h, header::amountTotalText, job.amountTotalText);
  PutText(h, header::templatePath, job.templatePath);
  PutText(h, header::columnLayout, job.columnLayout);
  PutInt(h, header::firstRow.offset, job.firstRow);
  PutInt(h, header::lastRow.offset, job.lastRow);
  PutInt(h, header::borderWeight.offset, job.borderWeight);
  PutInt(h, header::recordCount.offset,
         job.recordCount >= 0 ? job.recordCount : static_cast<std::int32_t>(job.records.size()));
  PutInt(h, header::pageBreaks.offset, job.pageBreaks);
  PutInt(h, header::countSubtotals.offset, job.countSubtotals);
  PutInt(h, header::amountSubtotals.offset, job.amountSubtotals);
  return h;
}

inline std::vector<std::uint8_t> PagedJobBytes(const PagedJob& job, const std::map<char, FieldSlot>& fields,
                                               std::size_t recordSize) {
  std::vector<std::uint8_t> bytes = PagedHeaderBytes(job);
  for (const auto& record : job.records) {
    std::vector<std::uint8_t> r(recordSize, 0);
    for (const auto& [code, text] : record) {
      auto slot = fields.find(code);
      if (slot != fields.end()) PutText(r, slot->second.offset, slot->second.width, text);
    }
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  bytes.insert(bytes.end(), job.trailing.begin(), job.trailing.end());
  if (job.truncateTo >= 0 && static_cast<std::size_t>(job.truncateTo) < bytes.size()) bytes.resize(job.truncateTo);
  return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qy::test
