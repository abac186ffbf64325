#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/file_access.h"
#include "platform/utf16_windows.h"

namespace qy::platform {

namespace {

// "\\?\D:\a" -> "D:\a"; "\\?\UNC\server\share" -> "\\server\share".
std::string WithoutLongPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\\\" + path.substr(8);
  else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
  return WideToUtf8(path);
}

// The path of the file a handle has open, links followed; "" when unknown.
std::string FinalPathOf(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  }
  CloseHandle(file);
  if (length == 0 || length >= final.size()) return "";
  final.resize(length);
  return WithoutLongPrefix(final);
}

}  // namespace

StreamPtr OpenRegularFile(const std::string& path, std::string& error) {
  const std::wstring wide = Utf8ToWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = SystemErrorText(GetLastError());
    return nullptr;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    error = "it is a folder, not a file";
    return nullptr;
  }
  // Shared for deleting too: a save over this file renames a new one onto
  // its name while the workbook read from it is still open.
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemErrorText(GetLastError());
    return nullptr;
  }
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    CloseHandle(handle);
    error = type == FILE_TYPE_PIPE ? "it is a named pipe, not a file"
                                   : "it is a device or other special file, not a file";
    return nullptr;
  }
  std::string reason;
  StreamPtr file(StreamFromHandle(handle, "rb", reason));
  if (!file) error = "the file cannot be read: " + reason;
  return file;
}

std::FILE* StreamFromHandle(void* handle, const char* mode, std::string& error) {
  const bool writable = std::string(mode).find_first_of("wa+") != std::string::npos;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), (writable ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    error = "no file descriptor is left";
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, mode);
  if (!stream) {
    _close(fd);
    error = "no stream is left";
  }
  return stream;
}

bool SeekStream(std::FILE* stream, std::int64_t offset, int whence) { return _fseeki64(stream, offset, whence) == 0; }

std::int64_t TellStream(std::FILE* stream) { return _ftelli64(stream); }

bool EmptyStream(std::FILE* stream) {
  return std::fflush(stream) == 0 && _chsize_s(_fileno(stream), 0) == 0 && _fseeki64(stream, 0, SEEK_SET) == 0;
}

std::string CanonicalPath(const std::string& path) {
  const std::string final = FinalPathOf(Utf8ToWide(path));
  return final.empty() ? path : final;
}

std::string SaveTargetOf(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  const std::string final = FinalPathOf(wide);
  return final.empty() ? path : final;
}

std::string SaveRefusal(const std::string& path, bool& notAFile) {
  notAFile = false;
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "";
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    notAFile = true;
    return std::string("it is ") + (attributes & FILE_ATTRIBUTE_DIRECTORY ? "a folder" : "a special file") +
           ", not a file";
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) return "the file is read-only";
  return "";
}

void* AllocateZeroedPages(std::size_t bytes) {
  // Committed pages are zero when first touched.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeZeroedPages(void* memory, std::size_t) {
  if (memory) VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace qy::platform
