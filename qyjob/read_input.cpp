#include "qyjob/read_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace qy::jobtool {

namespace {

std::string LimitText(std::size_t limit) {
  if (limit % (std::size_t{1} << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  return std::to_string(limit) + " bytes";
}

}  // namespace

std::string ReadInputFile(const std::string& path, std::string& out, std::size_t limit) {
  const std::string cannot = "cannot read " + path + ": ";
  platform::InputFile file = platform::InputFile::Open(path);
  if (!file.IsOpen()) {
    // Open's last call on a path it could not open is the open itself.
    const int why = errno;
    return cannot + (file.refusal().empty() ? std::string(std::strerror(why)) : file.refusal());
  }
  const std::string tooLarge = cannot + "it is larger than " + LimitText(limit) + ", the most qyjob reads";
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > limit) return tooLarge;
  out.clear();
  if (!error) out.reserve(static_cast<std::size_t>(size));
  // The size may have changed since: the read stops one byte past the limit.
  char buffer[64 * 1024];
  for (;;) {
    const std::size_t n = file.Read(buffer, sizeof buffer);
    if (n == 0) break;
    if (out.size() + n > limit) return tooLarge;
    out.append(buffer, n);
  }
  return "";
}

}  // namespace qy::jobtool
