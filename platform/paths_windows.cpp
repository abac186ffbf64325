#include "platform/paths.h"

namespace qy::platform {

namespace {
constexpr const char* kSeparators = "\\/";
}

// The host's paths are Windows paths already.
std::string NativePath(std::string_view hostPath) { return std::string(hostPath); }

std::string DirectoryOf(const std::string& nativePath) {
  const std::size_t slash = nativePath.find_last_of(kSeparators);
  if (slash == std::string::npos) return ".";
  // "D:\file" keeps its root.
  if (slash == 0 || (slash == 2 && nativePath[1] == ':')) return nativePath.substr(0, slash + 1);
  return nativePath.substr(0, slash);
}

std::string JoinPath(const std::string& nativeFolder, const std::string& name) {
  if (nativeFolder.empty()) return name;
  const char last = nativeFolder.back();
  // "D:\" and "D:" (the drive's current folder) take the name as they are.
  if (last == '\\' || last == '/' || last == ':') return nativeFolder + name;
  return nativeFolder + "\\" + name;
}

std::string ExtensionOf(const std::string& nativePath) {
  const std::size_t slash = nativePath.find_last_of(kSeparators);
  const std::size_t dot = nativePath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return nativePath.substr(dot);
}

}  // namespace qy::platform
