// Where the programs' fixed Windows paths and the job files' paths are found.
#pragma once

#include <string>
#include <string_view>

namespace qy::platform {

// A path as the host wrote it (UTF-8) turned into a path this system can open.
// On Windows it stays as it is. On POSIX a drive path "X:\a\b" becomes
// "$QY_DRIVES/x/a/b" (default root: ~/.qy/drives); any other path is used as is.
std::string NativePath(std::string_view hostPath);

// The folder that holds a native path's file ("." when it has none).
std::string DirectoryOf(const std::string& nativePath);

// `name` inside the folder `nativeFolder`, with this system's separator.
std::string JoinPath(const std::string& nativeFolder, const std::string& name);

// The extension of a path's file name, with its dot ("" when it has none).
std::string ExtensionOf(const std::string& nativePath);

}  // namespace qy::platform
