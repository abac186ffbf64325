// Files named by UTF-8 paths and opened as C streams: the workbook engine reads
// and writes through <cstdio> and never calls the operating system itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace qy::platform {

struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using StreamPtr = std::unique_ptr<std::FILE, StreamCloser>;

// Opens a regular file for reading as raw bytes. A folder, pipe or device is
// refused before any read could block: the result is empty and `error` says
// what the path is ("it is a folder, not a file") or why it cannot be opened.
// On Windows the open file may be renamed or replaced meanwhile, as a save
// over a workbook that is still open does.
StreamPtr OpenRegularFile(const std::string& path, std::string& error);

// 64-bit positions (workbooks may pass 2 GiB); false or -1 with errno set.
bool SeekStream(std::FILE* stream, std::int64_t offset, int whence);
std::int64_t TellStream(std::FILE* stream);
// Flushes the stream and cuts its file to zero bytes.
bool EmptyStream(std::FILE* stream);

// The absolute path with links followed, for telling whether two paths name
// one file; the path as given when it cannot be resolved.
std::string CanonicalPath(const std::string& path);

// Whether writing the file `output` would replace the file `input` (native
// paths). When the output exists: the same file, so a symbolic link, a hard
// link or another spelling of the path counts. Otherwise: the same name in the
// same folder once links and dots in the folders are resolved.
bool WouldReplace(const std::string& output, const std::string& input);

// Where a save to `path` lands: through a symbolic link, the file it names.
std::string SaveTargetOf(const std::string& path);
// Why a file cannot be saved at `path` ("it is a folder, not a file", "the
// file is read-only"), "" when it can; `notAFile` tells the first kind.
std::string SaveRefusal(const std::string& path, bool& notAFile);

// Memory of `bytes` bytes, all zero, straight from the system (no clearing
// pass); large blocks ask for huge pages. nullptr when it cannot be had.
void* AllocateZeroedPages(std::size_t bytes);
void FreeZeroedPages(void* memory, std::size_t bytes);

}  // namespace qy::platform
