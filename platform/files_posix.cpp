#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"

namespace qy::platform {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a named pipe (FIFO), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

}  // namespace

InputFile InputFile::Open(const std::string& nativePath) {
  InputFile f;
  // Opened without blocking, so that a FIFO with no writer cannot hang the
  // run before it is found to be no file.
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return f;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    f.refusal_ = KindOf(info.st_mode);
    ::close(fd);
    return f;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f.file_.reset(::fdopen(fd, "rb"));
  if (!f.file_) ::close(fd);
  f.UseLargeBuffer();
  return f;
}

std::size_t InputFile::Read(void* buffer, std::size_t size) {
  return file_ ? std::fread(buffer, 1, size, file_.get()) : 0;
}

std::string SaveOverTemplateRefusal(const std::string& nativePath) {
  // A binary workbook is read through LibreOffice, which cannot write one.
  const std::size_t dot = nativePath.rfind('.');
  std::string extension = dot == std::string::npos ? "" : nativePath.substr(dot);
  if (AsciiLower(extension) != ".xlsb") return "";
  return "cannot save over '" + nativePath +
         "': it is a binary workbook (.xlsb), which can be read through LibreOffice but not written back on this "
         "system; nothing was filled. Save the template as .xlsx";
}

}  // namespace qy::platform
