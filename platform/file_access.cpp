#include "platform/file_access.h"

#include <filesystem>
#include <system_error>

namespace qy::platform {

bool WouldReplace(const std::string& output, const std::string& input) {
  namespace fs = std::filesystem;
  const fs::path out = fs::u8path(output), in = fs::u8path(input);
  std::error_code error;
  if (fs::exists(out, error)) return fs::equivalent(out, in, error);
  const auto resolvedName = [](const fs::path& path) {
    std::error_code ignored;  // a folder that cannot be resolved is compared as written
    const fs::path absolute = fs::absolute(path, ignored);
    return fs::weakly_canonical(absolute.parent_path(), ignored) / absolute.filename();
  };
  return resolvedName(out) == resolvedName(in);
}

}  // namespace qy::platform
