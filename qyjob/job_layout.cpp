#include "qyjob/job_layout.h"

#include <algorithm>

#include "common/paged_job.h"
#include "monotab/monotab_job.h"
#include "multitab/multitab_job.h"
#include "selpost/column_codes.h"
#include "selpost/selpost_job.h"

namespace qy::jobtool {

namespace {

JobField Text(std::string name, std::size_t offset, std::size_t width) {
  return {std::move(name), FieldType::Text, offset, width};
}
JobField Int(std::string name, std::size_t offset) { return {std::move(name), FieldType::Int32, offset, 4}; }
JobField Flag(std::string name, std::size_t offset) { return {std::move(name), FieldType::Flag, offset, 4}; }
JobField Real(std::string name, std::size_t offset) { return {std::move(name), FieldType::Double, offset, 8}; }

// The paged programs' record fields come from the programs' own code tables.
JobLayout PagedLayout(std::string program, const char* hostPath, const CodeTable& codes) {
  JobLayout layout;
  layout.program = std::move(program);
  layout.hostJobPath = hostPath;
  layout.headerSize = PagedJobHeader::kSize;
  layout.recordSize = codes.recordSize;
  for (std::size_t i = 0; i < PagedJobHeader::kHeaderCellCount; ++i) layout.cells.push_back({252 + 12 * i, 50 * i, 50});
  layout.headerFields = {Text("countTotalText", 312, 50), Text("amountTotalText", 362, 50),
                         Text("templatePath", 412, 256),  Text("columnLayout", 668, 256),
                         Int("firstRow", 924),            Int("lastRow", 928),
                         Int("borderWeight", 932),        Int("recordCount", 936),
                         Flag("pageBreaks", 940),         Flag("countSubtotals", 944),
                         Flag("amountSubtotals", 948)};
  for (int byte = 0; byte < 256; ++byte) {
    const ColumnCode& code = codes[static_cast<unsigned char>(byte)];
    if (code.kind == ColumnCode::Kind::NotACode) continue;
    layout.columnCodes += static_cast<char>(byte);
    if (code.kind == ColumnCode::Kind::Field)
      layout.recordFields.push_back(Text(std::string(1, static_cast<char>(byte)), code.offset, code.width));
  }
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
  layout.cells = {{4, 272, 256},    {16, 528, 80},    {160, 608, 256},  {172, 864, 80},   {28, 944, 133},
                  {40, 1077, 256},  {52, 1333, 256},  {64, 1589, 133},  {76, 1722, 133},  {88, 1855, 80},
                  {100, 1935, 256}, {112, 2191, 256}, {124, 2447, 133}, {136, 2580, 80},  {148, 2660, 80},
                  {184, 2740, 80},  {196, 2820, 80},  {208, 2900, 80},  {220, 2980, 30},  {232, 3010, 30},
                  {244, 3040, 30}};
  layout.headerFields = {Flag("pictureEnabled", 0),         Int("borderWeight", 256),
                         Int("firstRow", 260),              Int("recordCount", 264),
                         Text("templatePath", 3070, 256),   Text("columnLayout", 3326, 80),
                         Text("pictureCell1", 3406, 80),    Text("pictureCell2", 3486, 80),
                         Real("refValue", 3568),            Real("offsetE", 3576),
                         Real("offsetX", 3584),             Real("offsetY", 3592)};
  layout.recordFields = {Text("groupKey", 4, 346), Text("text5", 350, 500), Text("textC", 850, 31),
                         Text("textG", 881, 259),  Int("intD", 1140),       Real("valueD", 1144),
                         Real("valueR", 1152),     Real("numF", 1160),      Real("numT", 1168),
                         Real("numN", 1176),       Real("numM", 1184),      Real("numP", 1192),
                         Real("numO", 1200),       Real("numH", 1208),      Real("numI", 1216),
                         Real("numK", 1224),       Real("numL", 1232),      Int("intZ", 1240),
                         Flag("flag1", 1244),      Real("numU", 1248),      Real("numV", 1256),
                         Real("numY", 1264),       Real("subX", 1272),      Text("textW", 1280, 256),
                         Text("text6", 1536, 256), Text("text78", 1792, 516), Text("text2", 2308, 81),
                         Text("text3", 2389, 1000), Text("text4", 3389, 267)};
  for (int byte = 1; byte < 256; ++byte)
    if (selpost::IsColumnCode(static_cast<char>(byte))) layout.columnCodes += static_cast<char>(byte);
  return layout;
}

}  // namespace

const JobLayout* LayoutOf(std::string_view program) {
  static const JobLayout layouts[] = {
      PagedLayout("multitab", multitab::kJobFilePath, multitab::Codes()),
      PagedLayout("monotab", monotab::kJobFilePath, monotab::Codes()),
      SelpostLayout(),
  };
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
