#include "platform/paths.h"

#include <cctype>
#include <cstdlib>

#include "platform/ascii.h"

namespace qy::platform {

namespace {

std::string DrivesRoot() {
  if (const char* root = std::getenv("QY_DRIVES"); root && *root) return root;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.qy/drives";
}

bool IsDrivePath(std::string_view p) {
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

}  // namespace

std::string NativePath(std::string_view hostPath) {
  if (!IsDrivePath(hostPath)) return std::string(hostPath);
  std::string out = DrivesRoot();
  out += '/';
  out += AsciiLower(hostPath[0]);
  std::string_view rest = hostPath.substr(2);
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) out += '/';
  for (char c : rest) out += (c == '\\') ? '/' : c;
  return out;
}

std::string DirectoryOf(const std::string& nativePath) {
  std::size_t slash = nativePath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return nativePath.substr(0, slash);
}

std::string JoinPath(const std::string& nativeFolder, const std::string& name) { return nativeFolder + "/" + name; }

std::string ExtensionOf(const std::string& nativePath) {
  std::size_t slash = nativePath.find_last_of('/');
  std::size_t dot = nativePath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return nativePath.substr(dot);
}

}  // namespace qy::platform
