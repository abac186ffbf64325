#include "workbook/package/file_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace qy::workbook {
namespace {

bool StartsWith(std::string_view data, std::string_view prefix) { return data.substr(0, prefix.size()) == prefix; }

constexpr std::string_view kOle2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// What an OLE2 compound file says about protection: an encrypted workbook
// package keeps an "EncryptionInfo" stream; an encrypted legacy workbook has a
// FILEPASS record right after the first BOF of its "Workbook" (or "Book")
// stream. Only the header, the allocation tables the header lists, the
// directory and the head of that stream are read; every chain is bounded.
class CompoundFile {
 public:
  explicit CompoundFile(std::FILE* file) : file_(file) {}

  // False when the file is no compound file this reader understands; then
  // nothing is known about its protection.
  bool Read() {
    unsigned char header[512];
    if (!ReadAt(0, header, sizeof header) || std::string_view(reinterpret_cast<char*>(header), 8) != kOle2Signature)
      return false;
    const unsigned shift = Le16(header + 0x1E);
    if (shift != 9 && shift != 12) return false;
    sectorSize_ = 1u << shift;
    miniCutoff_ = Le32(header + 0x38);
    // The header's own list of allocation-table sectors (109 of them) covers
    // files of several megabytes: enough to reach a directory and a stream head.
    for (int i = 0; i < 109; ++i) {
      const std::uint32_t sector = Le32(header + 0x4C + 4 * i);
      if (sector >= kLastRegularSector) break;
      std::vector<unsigned char> data(sectorSize_);
      if (!ReadSector(sector, data.data())) return false;
      for (std::size_t j = 0; j < sectorSize_; j += 4) fat_.push_back(Le32(data.data() + j));
    }
    std::vector<unsigned char> directory;
    if (!ReadChain(fat_, Le32(header + 0x30), kMaxDirectoryBytes, directory, false)) return false;
    for (std::size_t at = 0; at + 128 <= directory.size(); at += 128) {
      const unsigned char* entry = directory.data() + at;
      const std::size_t nameBytes = Le16(entry + 0x40);
      std::string name;  // ASCII names only: the ones looked for are
      for (std::size_t i = 0; i + 1 < nameBytes && i < 64; i += 2)
        name += entry[i + 1] == 0 && entry[i] < 0x80 ? static_cast<char>(entry[i]) : '?';
      if (!name.empty() && name.back() == '\0') name.pop_back();
      const int type = entry[0x42];
      if (type == 5) {  // the root: its chain holds the small streams
        miniStreamStart_ = Le32(entry + 0x74);
        miniStreamSize_ = Le32(entry + 0x78);
      }
      if (type == 2 && name == "EncryptionInfo") hasEncryptionInfo_ = true;
      if (type == 2 && (name == "Workbook" || name == "Book") && !haveWorkbook_) {
        haveWorkbook_ = true;
        workbookStart_ = Le32(entry + 0x74);
        workbookSize_ = Le32(entry + 0x78);
      }
    }
    miniFatStart_ = Le32(header + 0x3C);
    return true;
  }

  bool EncryptedPackage() const { return hasEncryptionInfo_; }

  // True when the workbook stream's globals begin with a FILEPASS record.
  bool EncryptedWorkbook() {
    if (!haveWorkbook_) return false;
    std::vector<unsigned char> head;
    const std::size_t wanted = std::min<std::size_t>(workbookSize_, kWorkbookHeadBytes);
    if (workbookSize_ >= miniCutoff_) {
      if (!ReadChain(fat_, workbookStart_, wanted, head, false)) return false;
    } else {
      std::vector<std::uint32_t> miniFat;
      std::vector<unsigned char> miniFatBytes;
      if (!ReadChain(fat_, miniFatStart_, kMaxDirectoryBytes, miniFatBytes, false)) return false;
      for (std::size_t j = 0; j + 4 <= miniFatBytes.size(); j += 4) miniFat.push_back(Le32(miniFatBytes.data() + j));
      if (!ReadChain(miniFat, workbookStart_, wanted, head, true)) return false;
    }
    // BOF, then the records of the globals up to their EOF.
    for (std::size_t at = 0; at + 4 <= head.size();) {
      const std::uint16_t type = Le16(head.data() + at), length = Le16(head.data() + at + 2);
      if (type == 0x002F) return true;   // FILEPASS
      if (type == 0x000A) return false;  // EOF of the globals
      at += 4 + length;
    }
    return false;
  }

 private:
  static constexpr std::uint32_t kLastRegularSector = 0xFFFFFFFA;
  static constexpr std::size_t kMaxDirectoryBytes = 1 << 20;
  static constexpr std::size_t kWorkbookHeadBytes = 8192;
  static constexpr std::size_t kMiniSectorSize = 64;

  bool ReadAt(long offset, unsigned char* buffer, std::size_t size) {
    return std::fseek(file_, offset, SEEK_SET) == 0 && std::fread(buffer, 1, size, file_) == size;
  }
  bool ReadSector(std::uint32_t sector, unsigned char* buffer) {
    const unsigned long long offset = (static_cast<unsigned long long>(sector) + 1) * sectorSize_;
    return offset < 0x7FFFFFFFull && ReadAt(static_cast<long>(offset), buffer, sectorSize_);
  }
  // Byte `offset` of the mini stream (which lives in the root's regular chain).
  bool ReadMiniSector(std::uint32_t miniSector, unsigned char* buffer) {
    const std::size_t offset = static_cast<std::size_t>(miniSector) * kMiniSectorSize;
    if (offset + kMiniSectorSize > miniStreamSize_) return false;
    std::uint32_t sector = miniStreamStart_;
    for (std::size_t skip = offset / sectorSize_; skip > 0; --skip) {
      if (sector >= fat_.size()) return false;
      sector = fat_[sector];
    }
    std::vector<unsigned char> data(sectorSize_);
    if (sector >= kLastRegularSector || !ReadSector(sector, data.data())) return false;
    std::memcpy(buffer, data.data() + offset % sectorSize_, kMiniSectorSize);
    return true;
  }
  // Up to `limit` bytes of the chain starting at `start`.
  bool ReadChain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t limit,
                 std::vector<unsigned char>& out, bool mini) {
    const std::size_t unit = mini ? kMiniSectorSize : sectorSize_;
    std::vector<unsigned char> data(unit);
    for (std::uint32_t sector = start; sector < kLastRegularSector && out.size() < limit;) {
      if (!(mini ? ReadMiniSector(sector, data.data()) : ReadSector(sector, data.data()))) return false;
      out.insert(out.end(), data.begin(), data.end());
      if (sector >= table.size() || out.size() / unit > table.size()) break;  // no table entry, or a loop
      sector = table[sector];
    }
    if (out.size() > limit) out.resize(limit);
    return true;
  }

  std::FILE* file_;
  std::size_t sectorSize_ = 512;
  std::uint32_t miniCutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::uint32_t miniStreamStart_ = 0xFFFFFFFE, miniStreamSize_ = 0, miniFatStart_ = 0xFFFFFFFE;
  bool hasEncryptionInfo_ = false;
  bool haveWorkbook_ = false;
  std::uint32_t workbookStart_ = 0, workbookSize_ = 0;
};

constexpr const char* kPasswordProtected =
    "it is a password-protected workbook, which cannot be opened without its password; save it without the "
    "password";

// Text files (CSV, tab-separated, plain text) hold no NUL bytes and few
// control characters.
bool LooksLikeText(std::string_view data) {
  std::size_t odd = 0;
  for (unsigned char c : data) {
    if (c == 0) return false;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++odd;
  }
  return odd * 50 < data.size() + 1;
}

std::string DescribeNonZip(std::string_view head) {
  if (StartsWith(head, kOle2Signature))
    return "an OLE2 compound file (a legacy .xls workbook under another name, or a password-protected "
           "workbook), not a workbook package; a legacy workbook named .xls, .et or .ett is read through LibreOffice, "
           "a protected one must be saved without its password";
  if (StartsWith(head, "%PDF")) return "a PDF document, not a spreadsheet file";
  if (StartsWith(head, "{\\rtf")) return "an RTF document, not a spreadsheet file";
  std::string_view text = head;
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  if (StartsWith(head, "\xFF\xFE") || StartsWith(head, "\xFE\xFF"))
    return "a UTF-16 text file (CSV or plain text), not a spreadsheet file";
  if (LooksLikeText(head)) {
    if (StartsWith(text, "<")) return "an XML or HTML file, not an .xlsx/.xlsm workbook";
    return "a text file (CSV or plain text), not a spreadsheet file";
  }
  return "not a spreadsheet file";
}

}  // namespace

FilePtr OpenRegularFile(const std::string& path, std::string& error) { return platform::OpenRegularFile(path, error); }

namespace {

// A path that could not be opened as a regular file: what it is instead, or
// the system's reason.
Status RefuseOpen(const std::string& path, const std::string& error) {
  const bool notAFile = error.rfind("it is ", 0) == 0;
  return Status::Error("cannot open '" + path + "': " + error, notAFile ? StatusKind::NotAFile : StatusKind::Io);
}

}  // namespace

Status CheckOfficeSource(const std::string& path) {
  std::string error;
  FilePtr file = OpenRegularFile(path, error);
  if (!file) return RefuseOpen(path, error);
  char head[8];
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  if (std::ferror(file.get()))
    return Status::Error("cannot read '" + path + "': " + std::strerror(errno), StatusKind::Io);
  if (got == 0) return Status::Error("cannot open '" + path + "': the file is empty", StatusKind::NotAFile);
  if (std::string_view(head, got) == kOle2Signature) {
    CompoundFile compound(file.get());
    if (compound.Read() && (compound.EncryptedPackage() || compound.EncryptedWorkbook()))
      return Status::Error("cannot open '" + path + "': " + kPasswordProtected, StatusKind::Unsupported);
  }
  return Status::Ok();
}

Status ResolveSaveTarget(const std::string& requested, std::string& target) {
  // Through a symbolic link the file it names is replaced, not the link; the
  // application does not save over a read-only file, nor over what is no file.
  target = platform::SaveTargetOf(requested);
  bool notAFile = false;
  const std::string refused = platform::SaveRefusal(target, notAFile);
  if (!refused.empty())
    return Status::Error("cannot save '" + target + "': " + refused,
                         notAFile ? StatusKind::NotAFile : StatusKind::Other);
  return Status::Ok();
}

Status CheckZipFile(const std::string& path) {
  std::string error;
  FilePtr file = OpenRegularFile(path, error);
  if (!file) return RefuseOpen(path, error);
  char buffer[4096];
  std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
  if (std::ferror(file.get()))
    return Status::Error("cannot read '" + path + "': " + std::strerror(errno), StatusKind::Io);
  std::string_view head(buffer, got);
  if (got == 0) return Status::Error("cannot open '" + path + "': the file is empty", StatusKind::NotAFile);
  if (StartsWith(head, "PK\x03\x04") || StartsWith(head, "PK\x05\x06")) return Status::Ok();
  if (StartsWith(head, kOle2Signature)) {
    CompoundFile compound(file.get());
    if (compound.Read() && compound.EncryptedPackage())
      return Status::Error("cannot open '" + path + "': " + kPasswordProtected, StatusKind::Unsupported);
  }
  return Status::Error("cannot open '" + path + "': it is " + DescribeNonZip(head), StatusKind::NotAFile);
}

bool WorkbookFormatOf(std::string_view type, WorkbookFormat& format, std::string& what) {
  if (type == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml") {
    format = WorkbookFormat::Workbook;
    return true;
  }
  if (type == "application/vnd.ms-excel.sheet.macroEnabled.main+xml") {
    format = WorkbookFormat::MacroEnabled;
    return true;
  }
  if (type == "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml") {
    format = WorkbookFormat::Template;
    return true;
  }
  if (type == "application/vnd.ms-excel.template.macroEnabled.main+xml") {
    format = WorkbookFormat::MacroEnabledTemplate;
    return true;
  }
  if (type.find("sheet.binary") != std::string_view::npos) what = "a binary workbook (.xlsb), which is not supported";
  else if (type.find("wordprocessingml") != std::string_view::npos)
    what = "a word-processing document (.docx), not a workbook";
  else if (type.find("presentationml") != std::string_view::npos) what = "a presentation (.pptx), not a workbook";
  else if (type.empty()) what = "a zip package whose main part has no content type";
  else what = "a zip package of type '" + std::string(type) + "', not a workbook";
  return false;
}

const char* ExtensionOf(WorkbookFormat format) {
  switch (format) {
    case WorkbookFormat::Workbook: return ".xlsx";
    case WorkbookFormat::MacroEnabled: return ".xlsm";
    case WorkbookFormat::Template: return ".xltx";
    case WorkbookFormat::MacroEnabledTemplate: return ".xltm";
  }
  return ".xlsx";
}

}  // namespace qy::workbook
