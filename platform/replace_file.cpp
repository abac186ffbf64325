/*
 * Helpers both systems' replacements share: telling their temporary files apart by name, for the
 * sweeps, and closing the stream a replacement handed out before Commit puts its file in place.
 */
#include "platform/replace_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace qy::platform {

bool IsReplacementTemporaryName(const std::string& name) {
  // ".NAME.saving-" and six letters or digits.
  constexpr std::string_view kMark = kReplacementMark;
  if (name.size() < 1 + kMark.size() + 6 || name[0] != '.') return false;
  const std::size_t mark = name.size() - 6 - kMark.size();
  if (name.compare(mark, kMark.size(), kMark) != 0) return false;
  for (std::size_t i = name.size() - 6; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::string FileReplacement::CloseStream() {
  if (!stream_) return "";
  // The flush's errno is kept before fclose can change it, and fclose runs even after a failed
  // flush; release leaves stream_ empty so the file is closed once. A failed flush is reported
  // before the close.
  const bool flushed = std::fflush(stream_.get()) == 0;
  const int flushError = errno;
  const bool closed = std::fclose(stream_.release()) == 0;
  if (flushed && closed) return "";
  const int cause = flushed ? errno : flushError;
  return cause == ENOSPC ? "the disk is full" : std::strerror(cause);
}

}  // namespace qy::platform
