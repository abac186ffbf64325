// The selpost job file: a JobHeader (qy_selpost_header of qy/job_format.h)
// followed by `recordCount` JobRecords (qy_selpost_record). Each block is kept as read; the accessors decode
// one field at its offset and never read past that field. Texts are returned
// as the code page 936 bytes the host wrote, up to their terminator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/job_file.h"

namespace qy::selpost {

inline constexpr std::size_t kHeaderSize = QY_SELPOST_HEADER_SIZE;
inline constexpr std::size_t kRecordSize = QY_SELPOST_RECORD_SIZE;
inline constexpr std::size_t kHeaderCellCount = QY_SELPOST_HEADER_CELL_COUNT;

inline constexpr char kJobFilePath[] = QY_SELPOST_JOB_PATH;
inline constexpr char kPicturePath[] = QY_SELPOST_PICTURE_PATH;

// A text written once into the sheet, without a border, when enabled.
struct HeaderCell {
  std::string text;
  bool enabled = false;
  std::int32_t row = 0;     // 1-based
  std::int32_t column = 0;  // 1-based
};

class JobHeader {
 public:
  JobHeader();  // all fields zero / empty

  // Reads the next kHeaderSize bytes of `file`. False when fewer were there;
  // the header then keeps what it held before.
  bool Read(JobFile& file);
  // Takes a block as read; false (header unchanged) when it is shorter than
  // kHeaderSize. Bytes beyond kHeaderSize are ignored.
  bool Assign(const Block& block);

  // The 21 header cells in their fixed order (index 0 is the first cell).
  std::array<HeaderCell, kHeaderCellCount> headerCells() const;
  HeaderCell headerCell(std::size_t index) const;  // throws std::out_of_range

  bool pictureEnabled() const;
  std::int32_t borderWeight() const;
  std::int32_t firstRow() const;
  std::int32_t recordCount() const;
  // How many records follow: recordCount, or 0 when that is 0 or less.
  std::int32_t recordsToRead() const;
  std::string templatePath() const;
  std::string columnLayout() const;
  std::string pictureCell1() const;
  std::string pictureCell2() const;
  double refValue() const;
  double offsetE() const;
  double offsetX() const;
  double offsetY() const;

 private:
  Block block_;
};

// The two header fields the run frame reads from the raw header block before
// the header is handed over; the text is a view into `block`.
std::string_view TemplatePathIn(const Block& block);
std::int32_t FirstRowIn(const Block& block);

class JobRecord {
 public:
  JobRecord();  // all fields zero / empty

  // Reads the next kRecordSize bytes of `file`. False when fewer were there;
  // the record then keeps what it held before.
  bool Read(JobFile& file);
  // Takes a block as read; false (record unchanged) when it is shorter than
  // kRecordSize. Bytes beyond kRecordSize are ignored.
  bool Assign(const Block& block);

  std::string groupKey() const;
  std::string text5() const;
  std::string textC() const;
  std::string textG() const;
  std::int32_t intD() const;
  double valueD() const;
  double valueR() const;
  double numF() const;
  double numT() const;
  double numN() const;
  double numM() const;
  double numP() const;
  double numO() const;
  double numH() const;
  double numI() const;
  double numK() const;
  double numL() const;
  std::int32_t intZ() const;
  bool flag1() const;
  double numU() const;
  double numV() const;
  double numY() const;
  double subX() const;
  std::string textW() const;
  std::string text6() const;
  std::string text78() const;
  std::string text2() const;
  std::string text3() const;
  std::string text4() const;

 private:
  Block block_;
};

}  // namespace qy::selpost
