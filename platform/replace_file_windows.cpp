// The safe replacement on Windows. The temporary file is created and locked in
// one step: it is opened with no sharing, so no other program can open it while
// this replacement holds it, and a sweep that can open it knows its writer is
// gone. It is put in place by renaming it over the target through that same
// handle, one step in which the file is never unheld.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/replace_file.h"
#include "platform/utf16_windows.h"

namespace qy::platform {

namespace {

// How often a new name is tried when one is taken.
constexpr int kAttempts = 16;

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  const char last = folder.empty() ? '\\' : folder.back();
  return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

// Six letters or digits that differ between calls and processes.
std::string RandomSuffix() {
  static unsigned long long counter = 0;
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  unsigned long long x = static_cast<unsigned long long>(ticks.QuadPart) ^
                         (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                         (++counter * 0x9E3779B97F4A7C15ULL);
  // splitmix64's mixing step.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix(6, '0');
  for (char& c : suffix) {
    c = kDigits[x % 36];
    x /= 36;
  }
  return suffix;
}

std::string ErrorText(DWORD code) {
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return "the disk is full";
  return SystemErrorText(code);
}

// Removes the temporary files that killed replacements left in `folder`. One
// that can be opened without sharing has no writer any more; it is opened to
// be deleted when closed, so it goes at once.
void SweepStaleTemporaryFiles(const std::string& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE listing = FindFirstFileW(Utf8ToWide(InFolder(folder, "*")).c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::string name = WideToUtf8(found.cFileName);
    if (!IsReplacementTemporaryName(name)) continue;
    const HANDLE stale = CreateFileW(Utf8ToWide(InFolder(folder, name)).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (stale != INVALID_HANDLE_VALUE) CloseHandle(stale);
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
}

// How RenameOver replaces: FileRenameInfoEx with these flags, or the plain
// FileRenameInfo with ReplaceIfExists.
enum RenameKind { kRenamePosixReplace, kRenameReplace };

// Renames the open file `handle` to `target`, replacing what is there.
BOOL RenameOver(HANDLE handle, const std::wstring& target, RenameKind kind) {
  constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;  // FILE_RENAME_FLAG_*
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  // The name follows the structure's fixed fields, NUL-ended.
  std::vector<unsigned char> buffer(
      std::max(sizeof(FILE_RENAME_INFO), offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t)));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The first field is ReplaceIfExists (a BOOLEAN) for FileRenameInfo and
  // Flags (a DWORD in the same place) for FileRenameInfoEx.
  const DWORD flags = kind == kRenamePosixReplace ? kReplaceIfExists | kPosixSemantics : TRUE;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
  // FileRenameInfoEx (22) is declared only for newer Windows targets.
  const auto renameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  const FILE_INFO_BY_HANDLE_CLASS infoClass = kind == kRenamePosixReplace ? renameInfoEx : FileRenameInfo;
  return SetFileInformationByHandle(handle, infoClass, rename, static_cast<DWORD>(buffer.size()));
}

}  // namespace

struct FileReplacement::Lock {
  explicit Lock(HANDLE file) : handle(file) {}
  ~Lock() { CloseHandle(handle); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  HANDLE handle;
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() {
  stream_.reset();
  if (committed_ || temporary_.empty()) return;
  if (lock_) {
    // Deleted through the handle that holds it: no other program ever sees
    // it unheld.
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    SetFileInformationByHandle(lock_->handle, FileDispositionInfo, &dispose, sizeof dispose);
    lock_.reset();
  } else {
    DeleteFileW(Utf8ToWide(temporary_).c_str());
  }
}

std::string FileReplacement::Begin(const std::string& target, ReplacedFileMode) {
  target_ = target;
  const std::string folder = FolderOf(target);
  SweepStaleTemporaryFiles(folder);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = InFolder(folder, "." + BaseName(target) + kReplacementMark + RandomSuffix());
    const HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_SHARING_VIOLATION) continue;
      return "cannot create a file in folder '" + folder + "': " + ErrorText(error);
    }
    lock_ = std::make_unique<Lock>(file);
    temporary_ = std::move(path);
    return "";
  }
  return "cannot create a file in folder '" + folder + "': every name tried was taken";
}

std::FILE* FileReplacement::Stream(std::string& error) {
  if (stream_) return stream_.get();
  if (!lock_) {
    error = "no temporary file was made";
    return nullptr;
  }
  // A second handle of the same open file (no new open, so the missing
  // sharing does not stand in the way), given to the C runtime.
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), lock_->handle, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    error = SystemErrorText(GetLastError());
    return nullptr;
  }
  stream_.reset(StreamFromHandle(copy, "r+b", error));
  return stream_.get();
}

std::string FileReplacement::Commit() {
  if (!lock_) return "no file was written";
  const std::string closed = CloseStream();
  if (!closed.empty()) return closed;
  // The data must be on disk before the new file takes the old one's place.
  if (!FlushFileBuffers(lock_->handle)) return ErrorText(GetLastError());
  // Put in place by one rename through the handle that holds the file, so it
  // is never unheld and the target is at every moment either the old file or
  // the new one. The POSIX-semantics rename also replaces a target another
  // program holds open with delete sharing (the engine lets go of a workbook
  // it saves over before this); systems without it get the plain rename,
  // which refuses an open target, and last ReplaceFileW, which takes the open
  // target but moves it aside first and so has a moment without one.
  const std::wstring target = Utf8ToWide(target_);
  BOOL replaced = RenameOver(lock_->handle, target, kRenamePosixReplace);
  if (!replaced) replaced = RenameOver(lock_->handle, target, kRenameReplace);
  if (!replaced && GetLastError() == ERROR_ACCESS_DENIED &&
      GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    lock_.reset();
    replaced = ReplaceFileW(target.c_str(), Utf8ToWide(temporary_).c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                            nullptr, nullptr);
  }
  if (!replaced) return ErrorText(GetLastError());
  committed_ = true;
  lock_.reset();
  return "";
}

}  // namespace qy::platform
