// Writes job files of the two paged-table programs: the 952-byte header and
// records of text fields (1212 bytes for multitab, 2800 for monotab).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qy::test {

struct PagedHeaderCell {
  std::string text;
  bool enabled = false;
  std::int32_t row = 0;
  std::int32_t column = 0;
};

struct PagedJob {
  PagedHeaderCell cells[5];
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
    out.push_back({{'a', "r" + std::to_string(i)}, {'b', "b" + std::to_string(i)}, {'e', std::to_string(i + 1)},
                   {'n', "1.25"}});
  return out;
}

struct FieldSlot {
  std::size_t offset;
  std::size_t width;
};

// Record layouts of the two programs.
inline std::map<char, FieldSlot> MultitabFields() {
  return {{'a', {0, 50}},    {'b', {50, 50}},   {'c', {100, 50}},  {'d', {150, 50}},  {'e', {200, 50}},
          {'m', {250, 512}}, {'n', {762, 50}},  {'o', {812, 50}},  {'p', {862, 50}},  {'q', {912, 50}},
          {'r', {962, 50}},  {'s', {1012, 50}}, {'t', {1062, 50}}, {'u', {1112, 50}}, {'v', {1162, 50}}};
}
inline std::map<char, FieldSlot> MonotabFields() {
  return {{'a', {0, 50}},     {'b', {50, 50}},    {'c', {100, 50}},   {'d', {150, 50}},   {'e', {200, 50}},
          {'f', {250, 50}},   {'g', {300, 50}},   {'h', {350, 50}},   {'i', {400, 50}},   {'j', {450, 50}},
          {'k', {500, 50}},   {'l', {550, 512}},  {'m', {1062, 512}}, {'n', {1574, 50}},  {'o', {1624, 50}},
          {'p', {1674, 50}},  {'q', {1724, 50}},  {'r', {1774, 50}},  {'s', {1824, 50}},  {'t', {1874, 50}},
          {'u', {1924, 50}},  {'v', {1974, 50}},  {'x', {2024, 50}},  {'y', {2074, 50}},  {'2', {2124, 256}},
          {'3', {2380, 256}}, {'1', {2636, 80}},  {'z', {2716, 84}}};
}
constexpr std::size_t kMultitabRecordSize = 1212;
constexpr std::size_t kMonotabRecordSize = 2800;

// Puts a text into a field; a text as wide as the field gets no NUL.
inline void PutText(std::vector<std::uint8_t>& block, std::size_t offset, std::size_t width, const std::string& text) {
  std::memcpy(block.data() + offset, text.data(), text.size() < width ? text.size() : width);
}
inline void PutInt(std::vector<std::uint8_t>& block, std::size_t offset, std::int32_t value) {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::vector<std::uint8_t> PagedHeaderBytes(const PagedJob& job) {
  std::vector<std::uint8_t> h(952, 0);
  for (int i = 0; i < 5; ++i) {
    PutText(h, 50 * i, 50, job.cells[i].text);
    PutInt(h, 252 + 12 * i, job.cells[i].enabled ? 1 : 0);
    PutInt(h, 256 + 12 * i, job.cells[i].row);
    PutInt(h, 260 + 12 * i, job.cells[i].column);
  }
  PutText(h, 312, 50, job.countTotalText);
  PutText(h, 362, 50, job.amountTotalText);
  PutText(h, 412, 256, job.templatePath);
  PutText(h, 668, 256, job.columnLayout);
  PutInt(h, 924, job.firstRow);
  PutInt(h, 928, job.lastRow);
  PutInt(h, 932, job.borderWeight);
  PutInt(h, 936, job.recordCount >= 0 ? job.recordCount : static_cast<std::int32_t>(job.records.size()));
  PutInt(h, 940, job.pageBreaks);
  PutInt(h, 944, job.countSubtotals);
  PutInt(h, 948, job.amountSubtotals);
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
