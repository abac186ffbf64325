#include "selpost/selpost_job.h"

#include <algorithm>
#include <stdexcept>

namespace qy::selpost {

namespace {

namespace header = job_fields::selpost_header;
namespace record = job_fields::selpost_record;

std::string Text(const Block& block, FieldSpan span) { return std::string(TextField(block, span)); }

// Replaces `target` by the first `size` bytes of `block` when it has them.
bool TakeBlock(const Block& block, std::size_t size, Block& target) {
  if (block.size() < size) return false;
  target.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
  return true;
}

}  // namespace

// ---- JobHeader ----

std::string_view TemplatePathIn(const Block& block) { return TextField(block, header::templatePath); }

std::int32_t FirstRowIn(const Block& block) { return Int32Field(block, header::firstRow); }

JobHeader::JobHeader() : block_(kHeaderSize, 0) {}

bool JobHeader::Read(JobFile& file) {
  Block block;
  return file.ReadBlock(kHeaderSize, block) && Assign(block);
}

bool JobHeader::Assign(const Block& block) { return TakeBlock(block, kHeaderSize, block_); }

std::array<HeaderCell, kHeaderCellCount> JobHeader::headerCells() const {
  std::array<HeaderCell, kHeaderCellCount> cells;
  for (std::size_t i = 0; i < kHeaderCellCount; ++i) cells[i] = headerCell(i);
  return cells;
}

HeaderCell JobHeader::headerCell(std::size_t index) const {
  if (index >= kHeaderCellCount) {
    throw std::out_of_range("selpost header cell index " + std::to_string(index) + " is not below " +
                            std::to_string(kHeaderCellCount));
  }
  namespace place = job_fields::cell_place;
  const HeaderCellSpan& span = job_fields::kSelpostHeaderCells[index];
  HeaderCell cell;
  cell.text = Text(block_, span.text);
  cell.enabled = Int32Field(block_, span.Part(place::enabled)) != 0;
  cell.row = Int32Field(block_, span.Part(place::row));
  cell.column = Int32Field(block_, span.Part(place::column));
  return cell;
}

bool JobHeader::pictureEnabled() const { return Int32Field(block_, header::pictureEnabled) != 0; }
std::int32_t JobHeader::borderWeight() const { return Int32Field(block_, header::borderWeight); }
std::int32_t JobHeader::firstRow() const { return FirstRowIn(block_); }
std::int32_t JobHeader::recordCount() const { return Int32Field(block_, header::recordCount); }
std::int32_t JobHeader::recordsToRead() const { return std::max<std::int32_t>(recordCount(), 0); }
std::string JobHeader::templatePath() const { return std::string(TemplatePathIn(block_)); }
std::string JobHeader::columnLayout() const { return Text(block_, header::columnLayout); }
std::string JobHeader::pictureCell1() const { return Text(block_, header::pictureCell1); }
std::string JobHeader::pictureCell2() const { return Text(block_, header::pictureCell2); }
double JobHeader::refValue() const { return DoubleField(block_, header::refValue); }
double JobHeader::offsetE() const { return DoubleField(block_, header::offsetE); }
double JobHeader::offsetX() const { return DoubleField(block_, header::offsetX); }
double JobHeader::offsetY() const { return DoubleField(block_, header::offsetY); }

// ---- JobRecord ----

JobRecord::JobRecord() : block_(kRecordSize, 0) {}

bool JobRecord::Read(JobFile& file) {
  Block block;
  return file.ReadBlock(kRecordSize, block) && Assign(block);
}

bool JobRecord::Assign(const Block& block) { return TakeBlock(block, kRecordSize, block_); }

std::string JobRecord::groupKey() const { return Text(block_, record::groupKey); }
std::string JobRecord::text5() const { return Text(block_, record::text5); }
std::string JobRecord::textC() const { return Text(block_, record::textC); }
std::string JobRecord::textG() const { return Text(block_, record::textG); }
std::int32_t JobRecord::intD() const { return Int32Field(block_, record::intD); }
double JobRecord::valueD() const { return DoubleField(block_, record::valueD); }
double JobRecord::valueR() const { return DoubleField(block_, record::valueR); }
double JobRecord::numF() const { return DoubleField(block_, record::numF); }
double JobRecord::numT() const { return DoubleField(block_, record::numT); }
double JobRecord::numN() const { return DoubleField(block_, record::numN); }
double JobRecord::numM() const { return DoubleField(block_, record::numM); }
double JobRecord::numP() const { return DoubleField(block_, record::numP); }
double JobRecord::numO() const { return DoubleField(block_, record::numO); }
double JobRecord::numH() const { return DoubleField(block_, record::numH); }
double JobRecord::numI() const { return DoubleField(block_, record::numI); }
double JobRecord::numK() const { return DoubleField(block_, record::numK); }
double JobRecord::numL() const { return DoubleField(block_, record::numL); }
std::int32_t JobRecord::intZ() const { return Int32Field(block_, record::intZ); }
bool JobRecord::flag1() const { return Int32Field(block_, record::flag1) != 0; }
double JobRecord::numU() const { return DoubleField(block_, record::numU); }
double JobRecord::numV() const { return DoubleField(block_, record::numV); }
double JobRecord::numY() const { return DoubleField(block_, record::numY); }
double JobRecord::subX() const { return DoubleField(block_, record::subX); }
std::string JobRecord::textW() const { return Text(block_, record::textW); }
std::string JobRecord::text6() const { return Text(block_, record::text6); }
std::string JobRecord::text78() const { return Text(block_, record::text78); }
std::string JobRecord::text2() const { return Text(block_, record::text2); }
std::string JobRecord::text3() const { return Text(block_, record::text3); }
std::string JobRecord::text4() const { return Text(block_, record::text4); }

}  // namespace qy::selpost
