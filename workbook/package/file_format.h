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
// Ok when `path` is a regular, non-empty file that can be opened for reading
// and is no password-protected workbook (an encrypted legacy workbook, or an
// encrypted workbook package, both OLE2 compound files): a file the office
// can convert.
Status CheckOfficeSource(const std::string& path);

// Where a save to `requested` writes: through a symbolic link the file it
// names. Refuses a target that is a folder or special file, or read-only.
Status ResolveSaveTarget(const std::string& requested, std::string& target);

// The workbook format that a main part's content type stands for; false when
// the content type is no workbook the engine reads, with `what` saying what
// it is instead (e.g. "a binary workbook (.xlsb)").
bool WorkbookFormatOf(std::string_view mainContentType, WorkbookFormat& format, std::string& what);

// ".xlsx", ".xlsm", ".xltx", ".xltm".
const char* ExtensionOf(WorkbookFormat format);

}  // namespace qy::workbook
