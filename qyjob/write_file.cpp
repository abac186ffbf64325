#include "qyjob/write_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/replace_file.h"

namespace qy::jobtool {

void WriteFileSafely(const std::string& path, const std::function<void(const std::string&)>& write) {
  // rw-r--r--: as a file made by hand, not private like a temporary.
  platform::FileReplacement replacement;
  const std::string begun = replacement.Begin(path, platform::ReplacedFileMode::ReadableByAll);
  if (!begun.empty()) throw MakeError("cannot write " + path + ": " + begun);
  // Anything `write` throws leaves the replacement unfinished: its file goes.
  write(replacement.temporaryPath());
  const std::string replaced = replacement.Commit();
  if (!replaced.empty()) throw MakeError("cannot write " + path + ": " + replaced);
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
