#include "workbook/package/file_format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qy::workbook {
namespace {

bool StartsWith(std::string_view data, std::string_view prefix) { return data.substr(0, prefix.size()) == prefix; }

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
  if (StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
    return "an OLE2 compound file (a legacy .xls workbook under another name, or a password-protected "
           "workbook), not a workbook package; a legacy workbook named .xls is read through LibreOffice, "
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

Status CheckRegularFile(const std::string& path) {
  std::string error;
  FilePtr file = OpenRegularFile(path, error);
  if (!file) return RefuseOpen(path, error);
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
