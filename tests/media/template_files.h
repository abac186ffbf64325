// Test data of the picture and drawing tests: files of the test templates
// folder, and parts read out of copies of the template workbooks.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fixture_files.h"

namespace qy::testing {

inline std::filesystem::path TemplatePath(const std::string& name) {
  return fixtures::FixturePath(name);
}

// Reads the whole file as raw bytes in binary mode, so line ends are not translated; an empty file
// gives an empty vector, and a file that cannot be opened throws.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Any existing file is truncated first; the stream state is checked only after the write, so a
// failed open and a failed write both throw.
inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A folder of its own under the system's temporary folder, removed at the end.
class ScratchDir {
 public:
  // The name joins the process id with a per-process counter, so two directories made in one
  // process get different names, ending in _0 and then _1.
  ScratchDir() {
    path_ = std::filesystem::temp_directory_path() / ("qy_media_" + std::to_string(::getpid()) + "_" +
                                                      std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  // Removal errors go into an error_code and are dropped, so the destructor never throws.
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted because every copy would remove the same directory when destroyed.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// Every part of a template workbook, read with libzip from a copy of it (the
// generated template itself is never opened for writing).
inline std::map<std::string, std::string> TemplateParts(const std::string& name) {
  // The scratch directory lives until the function returns, so the copy is deleted only after all
  // parts are read.
  ScratchDir scratch;
  const std::filesystem::path copy = scratch.path() / name;
  std::filesystem::copy_file(TemplatePath(name), copy);
  int code = 0;
  // zip_discard closes the archive without writing anything back, and the unique_ptr runs it on
  // every exit, thrown or not.
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(copy.c_str(), ZIP_RDONLY, &code), &zip_discard);
  if (!archive) throw std::runtime_error("libzip cannot open " + copy.string());
  std::map<std::string, std::string> parts;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t info;
    if (zip_stat_index(archive.get(), i, 0, &info) != 0) throw std::runtime_error("zip_stat_index failed");
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive.get(), i, 0), &zip_fclose);
    if (!file) throw std::runtime_error(std::string("cannot read ") + info.name);
    // The buffer is sized from the entry's uncompressed size, and a read that returns fewer bytes
    // throws rather than leaving trailing zeros.
    std::string data(static_cast<std::size_t>(info.size), '\0');
    if (zip_fread(file.get(), data.data(), info.size) != static_cast<zip_int64_t>(info.size))
      throw std::runtime_error(std::string("short read of ") + info.name);
    // Parts are keyed by entry name, so if a name occurs twice the later entry's data is kept.
    parts[info.name] = std::move(data);
  }
  return parts;
}

// The list is built once, on the first call, and every later call returns that same vector.
inline const std::vector<std::string>& TemplateWorkbooks() {
  static const std::vector<std::string> names = fixtures::MadeFixtures({
      "lo_frame_3sheets.xlsx",      "xlsxwriter_frame_5sheets_active3.xlsx", "openpyxl_frame_1sheet.xlsx",
      "xlsxwriter_offset_b2.xlsx", "openpyxl_notempty_a5.xlsx",             "lo_notempty_a5_a6.xlsx",
      "lo_wide_60cols.xlsx"});
  return names;
}

}  // namespace qy::testing
