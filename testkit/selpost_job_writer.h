// Test helper: builds selpost job files from named fields, the way the host
// writes them (little-endian integers and doubles, NUL-ended code page 936
// texts, every unused byte zero). Field places are written out here on their
// own, so that tests check the reader against an independent layout.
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

namespace qy::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kSelpostHeaderSize = 3600;
inline constexpr std::size_t kSelpostRecordSize = 3656;

struct SelpostHeaderCellFields {
  std::string text;
  std::int32_t enabled = 0;
  std::int32_t row = 0;
  std::int32_t column = 0;
};

struct SelpostHeaderFields {
  std::int32_t pictureEnabled = 0;
  std::array<SelpostHeaderCellFields, 21> cells;  // in the order of the header cells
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

struct SelpostRecordFields {
  std::string groupKey, text5, textC, textG;
  std::int32_t intD = 0;
  double valueD = 0.0, valueR = 0.0, numF = 0.0, numT = 0.0, numN = 0.0, numM = 0.0, numP = 0.0,
         numO = 0.0, numH = 0.0, numI = 0.0, numK = 0.0, numL = 0.0;
  std::int32_t intZ = 0;
  std::int32_t flag1 = 0;
  double numU = 0.0, numV = 0.0, numY = 0.0, subX = 0.0;
  std::string textW, text6, text78, text2, text3, text4;
};

// ---- raw puts into a block ----

inline void PutInt32(Bytes& block, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) block.at(offset + i) = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline void PutDouble(Bytes& block, std::size_t offset, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) block.at(offset + i) = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A text of fewer than `width` bytes gets its terminator; a text of exactly
// `width` bytes fills the field without one (the host never writes that, the
// reader must still stop at the field's end). Longer texts are a test error.
inline void PutText(Bytes& block, std::size_t offset, std::size_t width, const std::string& text,
                    const char* field) {
  if (text.size() > width) {
    throw std::invalid_argument(std::string("text of ") + field + " has " +
                                std::to_string(text.size()) + " bytes, the field " +
                                std::to_string(width));
  }
  for (std::size_t i = 0; i < width; ++i) {
    block.at(offset + i) = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

// ---- blocks ----

inline Bytes SelpostHeaderBytes(const SelpostHeaderFields& h, std::int32_t recordsBehind = 0) {
  struct CellPlace {
    std::size_t triple, text, width;
  };
  static constexpr CellPlace kCells[21] = {
      {4, 272, 256},    {16, 528, 80},    {160, 608, 256},  {172, 864, 80},   {28, 944, 133},
      {40, 1077, 256},  {52, 1333, 256},  {64, 1589, 133},  {76, 1722, 133},  {88, 1855, 80},
      {100, 1935, 256}, {112, 2191, 256}, {124, 2447, 133}, {136, 2580, 80},  {148, 2660, 80},
      {184, 2740, 80},  {196, 2820, 80},  {208, 2900, 80},  {220, 2980, 30},  {232, 3010, 30},
      {244, 3040, 30},
  };
  Bytes block(kSelpostHeaderSize, 0);
  PutInt32(block, 0, h.pictureEnabled);
  for (std::size_t i = 0; i < 21; ++i) {
    const CellPlace& place = kCells[i];
    PutInt32(block, place.triple, h.cells[i].enabled);
    PutInt32(block, place.triple + 4, h.cells[i].row);
    PutInt32(block, place.triple + 8, h.cells[i].column);
    PutText(block, place.text, place.width, h.cells[i].text, "a header cell");
  }
  PutInt32(block, 256, h.borderWeight);
  PutInt32(block, 260, h.firstRow);
  PutInt32(block, 264, h.recordCount.value_or(recordsBehind));
  PutText(block, 3070, 256, h.templatePath, "templatePath");
  PutText(block, 3326, 80, h.columnLayout, "columnLayout");
  PutText(block, 3406, 80, h.pictureCell1, "pictureCell1");
  PutText(block, 3486, 80, h.pictureCell2, "pictureCell2");
  PutDouble(block, 3568, h.refValue);
  PutDouble(block, 3576, h.offsetE);
  PutDouble(block, 3584, h.offsetX);
  PutDouble(block, 3592, h.offsetY);
  return block;
}

inline Bytes SelpostRecordBytes(const SelpostRecordFields& r) {
  Bytes block(kSelpostRecordSize, 0);
  PutText(block, 4, 346, r.groupKey, "groupKey");
  PutText(block, 350, 500, r.text5, "text5");
  PutText(block, 850, 31, r.textC, "textC");
  PutText(block, 881, 259, r.textG, "textG");
  PutInt32(block, 1140, r.intD);
  PutDouble(block, 1144, r.valueD);
  PutDouble(block, 1152, r.valueR);
  PutDouble(block, 1160, r.numF);
  PutDouble(block, 1168, r.numT);
  PutDouble(block, 1176, r.numN);
  PutDouble(block, 1184, r.numM);
  PutDouble(block, 1192, r.numP);
  PutDouble(block, 1200, r.numO);
  PutDouble(block, 1208, r.numH);
  PutDouble(block, 1216, r.numI);
  PutDouble(block, 1224, r.numK);
  PutDouble(block, 1232, r.numL);
  PutInt32(block, 1240, r.intZ);
  PutInt32(block, 1244, r.flag1);
  PutDouble(block, 1248, r.numU);
  PutDouble(block, 1256, r.numV);
  PutDouble(block, 1264, r.numY);
  PutDouble(block, 1272, r.subX);
  PutText(block, 1280, 256, r.textW, "textW");
  PutText(block, 1536, 256, r.text6, "text6");
  PutText(block, 1792, 516, r.text78, "text78");
  PutText(block, 2308, 81, r.text2, "text2");
  PutText(block, 2389, 1000, r.text3, "text3");
  PutText(block, 3389, 267, r.text4, "text4");
  return block;
}

// A whole job file: the header, then every record.
inline Bytes SelpostJobBytes(const SelpostHeaderFields& header,
                             const std::vector<SelpostRecordFields>& records) {
  Bytes bytes = SelpostHeaderBytes(header, static_cast<std::int32_t>(records.size()));
  for (const SelpostRecordFields& record : records) {
    const Bytes block = SelpostRecordBytes(record);
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
}

inline void WriteBytesFile(const std::filesystem::path& path, const Bytes& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline void WriteSelpostJobFile(const std::filesystem::path& path, const SelpostHeaderFields& header,
                                const std::vector<SelpostRecordFields>& records) {
  WriteBytesFile(path, SelpostJobBytes(header, records));
}

}  // namespace qy::test
