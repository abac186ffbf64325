// Recognising what a file is before it is opened as a workbook package, so a
// refusal can say what the file is instead of just "cannot open".
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_access.h"
#include "workbook/status.h"

namespace qy::workbook {

// The kinds of workbook package the engine reads and writes.
enum class WorkbookFormat { Workbook, MacroEnabled, Template, MacroEnabledTemplate };

using FilePtr = platform::StreamPtr;

// Opens a regular file for reading. A FIFO, folder or device is refused
// before any read could block: the result is empty and `error` says what
// the path is (or why it cannot be opened).
FilePtr OpenRegularFile(const std::string& path, std::string& error);

// Ok when `path` is a readable file that starts like a zip archive; otherwise
// the reason names the file and, where it can be told, its format.
Status CheckZipFile(const std::string& path);
// Ok when `path` is a regular file that can be opened for reading.
Status CheckRegularFile(const std::string& path);

// The workbook format that a main part's content type stands for; false when
// the content type is no workbook the engine reads, with `what` saying what
// it is instead (e.g. "a binary workbook (.xlsb)").
bool WorkbookFormatOf(std::string_view mainContentType, WorkbookFormat& format, std::string& what);

// ".xlsx", ".xlsm", ".xltx", ".xltm".
const char* ExtensionOf(WorkbookFormat format);

}  // namespace qy::workbook
