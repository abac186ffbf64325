#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace qy::platform {

namespace {

constexpr std::string_view kMark = kReplacementMark;
// How often a temporary file is made anew when a sweep took the one just made.
constexpr int kAttempts = 16;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the temporary files that replacements in `folder` left behind when
// they were killed. A replacement in progress holds a lock on its file, so
// only files whose writer is gone are removed.
void SweepStaleTemporaryFiles(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsReplacementTemporaryName(name)) continue;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(listing);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

struct FileReplacement::Lock {
  explicit Lock(int descriptor) : fd(descriptor) {}
  ~Lock() { ::close(fd); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  int fd;
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() {
  stream_.reset();
  // Removed while still locked, so that no sweep sees it unlocked meanwhile.
  if (lock_ && !committed_) ::unlink(temporary_.c_str());
  lock_.reset();
}

std::FILE* FileReplacement::Stream(std::string& error) {
  if (stream_) return stream_.get();
  if (!lock_) {
    error = "no temporary file was made";
    return nullptr;
  }
  const int fd = ::fcntl(lock_->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  stream_.reset(::fdopen(fd, "r+b"));
  if (!stream_) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return stream_.get();
}

std::string FileReplacement::Begin(const std::string& target, ReplacedFileMode mode) {
  target_ = target;
  const std::string folder = FolderOf(target);
  SweepStaleTemporaryFiles(folder);

  mode_t fileMode = 0644;
  struct stat targetInfo {};
  const bool exists = ::stat(target.c_str(), &targetInfo) == 0;
  if (mode == ReplacedFileMode::TargetsOrUsual || mode == ReplacedFileMode::TargetsOrPrivate) {
    if (exists) {
      fileMode = targetInfo.st_mode & 07777;
    } else if (mode == ReplacedFileMode::TargetsOrPrivate) {
      fileMode = 0600;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      fileMode = 0666 & ~mask;
    }
  }

  // Creating and locking are two steps: a sweep in another process may take
  // the file between them. Then its name no longer names our file (or the
  // lock is the sweep's), and a new one is made.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = folder + "/." + BaseName(target) + std::string(kMark) + "XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return "cannot create a file in folder '" + folder + "': " + std::strerror(errno);
    auto lock = std::make_unique<Lock>(fd);
    // A file system without flock has no sweep that could lock either.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    struct stat ours {
    }, named{};
    if (::fstat(fd, &ours) != 0 || ::lstat(path.c_str(), &named) != 0 || !SameFile(ours, named)) continue;
    ::fchmod(fd, fileMode);
    temporary_ = std::move(path);
    lock_ = std::move(lock);
    return "";
  }
  return "cannot create a file in folder '" + folder + "': another program removed each one made";
}

std::string FileReplacement::Commit() {
  if (!lock_) return "no file was written";
  const std::string closed = CloseStream();
  if (!closed.empty()) return closed;
  // The data must be on disk before the new file takes the old one's place.
  // Synced by name: a writer may have put a new file under it.
  const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  ::close(fd);
  if (!synced) return syncError == ENOSPC ? "the disk is full" : std::strerror(syncError);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return std::strerror(errno);
  committed_ = true;
  // Unlocked last: until the rename the lock told a sweep that the file is in use.
  lock_.reset();
  return "";
}

}  // namespace qy::platform
