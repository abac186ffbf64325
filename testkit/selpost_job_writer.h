// Test helper: builds selpost job files from named fields, the way the host
// writes them (little-endian integers and doubles, NUL-ended code page 936
// texts, every unused byte zero), at the places of the field tables of
// qy/job_format.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/job_fields.h"

namespace qy::test {

using Bytes = std::vector<std::uint8_t>;

// Both blocks are built at exactly these sizes, so a whole job file is one header block followed
// by records of one fixed size each.
inline constexpr std::size_t kSelpostHeaderSize = QY_SELPOST_HEADER_SIZE;
inline constexpr std::size_t kSelpostRecordSize = QY_SELPOST_RECORD_SIZE;

// `enabled` is a 32-bit integer rather than a bool, so a test can write any value into the flag,
// not only 0 or 1.
struct SelpostHeaderCellFields {
  std::string text;
  std::int32_t enabled = 0;
  std::int32_t row = 0;
  std::int32_t column = 0;
};

// `cells[i]` is written at the place of `job_fields::kSelpostHeaderCells[i]`, so the array order
// decides which header cell gets which text and position.
struct SelpostHeaderFields {
  std::int32_t pictureEnabled = 0;
  std::array<SelpostHeaderCellFields, QY_SELPOST_HEADER_CELL_COUNT> cells;  // in the order of the header cells
  std::int32_t borderWeight = 2;
  std::int32_t firstRow = 1;
  // Written as given; when unset, the number of records written behind it.
  std::optional<std::int32_t> recordCount;
  std::string templatePath;
  std::string columnLayout;
  std::string pictureCell1;
  std::string pictureCell2;
  double refValue = 0.0;
  double offsetE = 0.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
};

// `flag1` is an integer, like `enabled` in the header cells, so values other than 0 and 1 can be
// written.
struct SelpostRecordFields {
  std::string groupKey, text5, textC, textG;
  std::int32_t intD = 0;
  double valueD = 0.0, valueR = 0.0, numF = 0.0, numT = 0.0, numN = 0.0, numM = 0.0, numP = 0.0, numO = 0.0, numH = 0.0,
         numI = 0.0, numK = 0.0, numL = 0.0;
  std::int32_t intZ = 0;
  std::int32_t flag1 = 0;
  double numU = 0.0, numV = 0.0, numY = 0.0, subX = 0.0;
  std::string textW, text6, text78, text2, text3, text4;
};

// ---- raw puts into a block ----

inline void PutInt32(Bytes& block, std::size_t offset, std::int32_t value) {
  // The value goes through its unsigned bit pattern and out low byte first. For example, 258
  // becomes 02 01 00 00 and -1 becomes FF FF FF FF. `at` throws std::out_of_range when the four
  // bytes run past the block.
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) block.at(offset + i) = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline void PutDouble(Bytes& block, std::size_t offset, double value) {
  // The double's bits are copied into an integer and written low byte first, as with the integers.
  // For example, 1.0 (bits 0x3FF0000000000000) becomes 00 00 00 00 00 00 F0 3F.
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) block.at(offset + i) = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A text of fewer than `width` bytes gets its terminator; a text of exactly
// `width` bytes fills the field without one (the host never writes that, the
// reader must still stop at the field's end). Longer texts are a test error.
inline void PutText(Bytes& block, std::size_t offset, std::size_t width, const std::string& text, const char* field) {
  // The message names the field given by the caller and both lengths, so a failing test shows
  // which text was too long.
  if (text.size() > width) {
    throw std::invalid_argument(std::string("text of ") + field + " has " + std::to_string(text.size()) +
                                " bytes, the field " + std::to_string(width));
  }
  // Every byte of the field is written, so the terminator and any zero padding also overwrite what
  // the field held before. For example, "ab" in a 4-byte field gives 'a' 'b' 0 0.
  for (std::size_t i = 0; i < width; ++i) {
    block.at(offset + i) = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

inline void PutText(Bytes& block, FieldSpan field, const std::string& text, const char* name) {
  PutText(block, field.offset, field.width, text, name);
}

// ---- blocks ----

inline Bytes SelpostHeaderBytes(const SelpostHeaderFields& h, std::int32_t recordsBehind = 0) {
  namespace header = job_fields::selpost_header;
  namespace place = job_fields::cell_place;
  // The block starts zeroed, so bytes that no field covers stay zero, as the host leaves them.
  Bytes block(kSelpostHeaderSize, 0);
  PutInt32(block, header::pictureEnabled.offset, h.pictureEnabled);
  // The loop bound comes from the field table, and `h.cells` is indexed in step with it.
  for (std::size_t i = 0; i < job_fields::kSelpostHeaderCells.size(); ++i) {
    const HeaderCellSpan& cell = job_fields::kSelpostHeaderCells[i];
    PutInt32(block, cell.Part(place::enabled).offset, h.cells[i].enabled);
    PutInt32(block, cell.Part(place::row).offset, h.cells[i].row);
    PutInt32(block, cell.Part(place::column).offset, h.cells[i].column);
    // Errors for cell texts all carry the same name, so the message does not say which cell
    // overflowed.
    PutText(block, cell.text, h.cells[i].text, "a header cell");
  }
  PutInt32(block, header::borderWeight.offset, h.borderWeight);
  PutInt32(block, header::firstRow.offset, h.firstRow);
  // An explicit `recordCount` is written as given, even a negative one or one that disagrees with
  // the records. When it is unset, `recordsBehind` is used instead. For example, SelpostJobBytes
  // with three records writes 3, and a direct call with the default writes 0.
  PutInt32(block, header::recordCount.offset, h.recordCount.value_or(recordsBehind));
  PutText(block, header::templatePath, h.templatePath, "templatePath");
  PutText(block, header::columnLayout, h.columnLayout, "columnLayout");
  PutText(block, header::pictureCell1, h.pictureCell1, "pictureCell1");
  PutText(block, header::pictureCell2, h.pictureCell2, "pictureCell2");
  PutDouble(block, header::refValue.offset, h.refValue);
  PutDouble(block, header::offsetE.offset, h.offsetE);
  PutDouble(block, header::offsetX.offset, h.offsetX);
  PutDouble(block, header::offsetY.offset, h.offsetY);
  return block;
}

// The record block is zero-filled first, so fields left at their defaults come out as zero bytes
// and empty texts.
inline Bytes SelpostRecordBytes(const SelpostRecordFields& r) {
  namespace record = job_fields::selpost_record;
  Bytes block(kSelpostRecordSize, 0);
  PutText(block, record::groupKey, r.groupKey, "groupKey");
  PutText(block, record::text5, r.text5, "text5");
  PutText(block, record::textC, r.textC, "textC");
  PutText(block, record::textG, r.textG, "textG");
  PutInt32(block, record::intD.offset, r.intD);
  PutDouble(block, record::valueD.offset, r.valueD);
  PutDouble(block, record::valueR.offset, r.valueR);
  PutDouble(block, record::numF.offset, r.numF);
  PutDouble(block, record::numT.offset, r.numT);
  PutDouble(block, record::numN.offset, r.numN);
  PutDouble(block, record::numM.offset, r.numM);
  PutDouble(block, record::numP.offset, r.numP);
  PutDouble(block, record::numO.offset, r.numO);
  PutDouble(block, record::numH.offset, r.numH);
  PutDouble(block, record::numI.offset, r.numI);
  PutDouble(block, record::numK.offset, r.numK);
  PutDouble(block, record::numL.offset, r.numL);
  PutInt32(block, record::intZ.offset, r.intZ);
  PutInt32(block, record::flag1.offset, r.flag1);
  PutDouble(block, record::numU.offset, r.numU);
  PutDouble(block, record::numV.offset, r.numV);
  PutDouble(block, record::numY.offset, r.numY);
  PutDouble(block, record::subX.offset, r.subX);
  PutText(block, record::textW, r.textW, "textW");
  PutText(block, record::text6, r.text6, "text6");
  PutText(block, record::text78, r.text78, "text78");
  PutText(block, record::text2, r.text2, "text2");
  PutText(block, record::text3, r.text3, "text3");
  PutText(block, record::text4, r.text4, "text4");
  return block;
}

// A whole job file: the header, then every record.
inline Bytes SelpostJobBytes(const SelpostHeaderFields& header, const std::vector<SelpostRecordFields>& records) {
  // The record count handed to the header is the number of records actually appended, used only
  // when the header's own count is unset.
  Bytes bytes = SelpostHeaderBytes(header, static_cast<std::int32_t>(records.size()));
  for (const SelpostRecordFields& record : records) {
    const Bytes block = SelpostRecordBytes(record);
    // Records are appended back to back with no padding, so record k starts at kSelpostHeaderSize
    // + k * kSelpostRecordSize.
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
}

inline void WriteBytesFile(const std::filesystem::path& path, const Bytes& bytes) {
  // Missing parent directories are created first, so tests can write into fresh temporary folders.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the stream state checked next covers the open, the write and
  // the flush.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline void WriteSelpostJobFile(const std::filesystem::path& path, const SelpostHeaderFields& header,
                                const std::vector<SelpostRecordFields>& records) {
  // The bytes are built completely in memory before the file is opened, so a too-long text throws
  // before anything is written.
  WriteBytesFile(path, SelpostJobBytes(header, records));
}

}  // namespace qy::test
