#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/file_access.h"

namespace qy::platform {

StreamPtr OpenRegularFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) error = "it is a folder, not a file";
    else if (S_ISFIFO(info.st_mode)) error = "it is a named pipe (FIFO), not a file";
    else error = "it is a device or other special file, not a file";
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  StreamPtr file(::fdopen(fd, "rb"));
  if (!file) {
    error = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

bool SeekStream(std::FILE* stream, std::int64_t offset, int whence) {
  return ::fseeko(stream, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t TellStream(std::FILE* stream) { return static_cast<std::int64_t>(::ftello(stream)); }

bool EmptyStream(std::FILE* stream) {
  return std::fflush(stream) == 0 && ::ftruncate(::fileno(stream), 0) == 0 && ::fseeko(stream, 0, SEEK_SET) == 0;
}

std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) return resolved;
  return path;
}

std::string SaveTargetOf(const std::string& path) {
  struct stat linkStat;
  char resolved[PATH_MAX];
  if (::lstat(path.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode) && ::realpath(path.c_str(), resolved))
    return resolved;
  return path;
}

std::string SaveRefusal(const std::string& path, bool& notAFile) {
  notAFile = false;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return "";
  if (!S_ISREG(info.st_mode)) {
    notAFile = true;
    return std::string("it is ") + (S_ISDIR(info.st_mode) ? "a folder" : "a special file") + ", not a file";
  }
  if ((info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0) return "the file is read-only";
  return "";
}

namespace {
constexpr std::size_t kHugePage = 2u << 20;
}

void* AllocateZeroedPages(std::size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  if (bytes >= kHugePage) ::madvise(memory, bytes, MADV_HUGEPAGE);  // a hint; failure changes nothing
#endif
  return memory;
}

void FreeZeroedPages(void* memory, std::size_t bytes) {
  if (memory) ::munmap(memory, bytes);
}

}  // namespace qy::platform
