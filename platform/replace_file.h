// Replacing a file whole or not at all: the new content is written to a
// temporary file beside the target, put on disk, and only then put in the
// target's place in one step. A writer that dies halfway leaves the target as
// it was and its temporary file behind; the next replacement in that folder
// removes such leftovers, but never the temporary file of a replacement still
// in progress (each holds its file locked while it exists).
#pragma once

#include <memory>
#include <string>

namespace qy::platform {

// The permissions the finished file gets.
enum class ReplacedFileMode {
  // The target's; a new file the usual ones of a new file (0666 less the
  // umask). Saves of workbooks.
  TargetsOrUsual,
  // The target's; a new file stays private to its owner (0600). Workbooks
  // written back by the office conversion.
  TargetsOrPrivate,
  // The target's; a new file rw-r--r--, as for a file made by hand. qyjob.
  ReadableByAll,
};

class FileReplacement {
 public:
  FileReplacement();
  ~FileReplacement();  // removes the temporary file unless it took the target's place
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Removes the temporary files killed writers left in the target's folder,
  // then creates this replacement's temporary file (named
  // ".<target name>.saving-XXXXXX", the target's name cut short when the
  // whole would be longer than a file name may be) and holds it locked. Returns "" or why it
  // failed ("cannot create a file in folder 'F': <cause>").
  std::string Begin(const std::string& target, ReplacedFileMode mode);

  // Where the new content goes: write it by this name (empty before Begin).
  const std::string& temporaryPath() const { return temporary_; }

  // Puts the written content on disk and the temporary file in the target's
  // place. Returns "" or the cause of the failure ("the disk is full", the
  // system's words); on failure the target is as it was.
  std::string Commit();

 private:
  struct Lock;  // the open, locked temporary file; per system
  std::string target_;
  std::string temporary_;
  std::unique_ptr<Lock> lock_;
  bool committed_ = false;
};

// Whether a file name is one of the temporary files above.
bool IsReplacementTemporaryName(const std::string& name);

}  // namespace qy::platform
