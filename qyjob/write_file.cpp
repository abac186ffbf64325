#include "qyjob/write_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qy::jobtool {

void WriteFileSafely(const std::string& path, const std::function<void(const std::string&)>& write) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw MakeError("cannot write " + path + ": " + std::strerror(errno));
  fchmod(fd, 0644);  // as a file made by hand, not private like a temporary
  close(fd);
  try {
    write(temporary);
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    std::remove(temporary.c_str());
    throw MakeError("cannot write " + path + ": " + why);
  }
}

void WriteBytesSafely(const std::string& path, const Bytes& bytes) {
  WriteFileSafely(path, [&](const std::string& temporary) {
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw MakeError("cannot write " + temporary + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) throw MakeError("cannot write " + path + ": the disk refused the data");
  });
}

}  // namespace qy::jobtool
