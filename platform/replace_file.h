// Replacing a file whole or not at all: the new content is written to a
// temporary file beside the target, put on disk, and only then put in the
// target's place in one step. A writer that dies halfway leaves the target as
// it was and its temporary file behind; the next replacement in that folder
// removes such leftovers, but never the temporary file of a replacement still
// in progress (each holds its file locked while it exists).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file_access.h"

namespace qy::platform {

// The permissions the finished file gets. On Windows the file takes the
// folder's inherited permissions, and an existing target keeps its attributes.
enum class ReplacedFileMode {
  // The target's; a new file the usual ones of a new file (0666 less the
  // umask). Saves of workbooks.
  TargetsOrUsual,
  // The target's; a new file stays private to its owner (0600). Workbooks
  // written back by the office conversion.
  TargetsOrPrivate,
  // rw-r--r-- whatever the target had, as for a file made by hand. qyjob.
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
  // ".<target name>.saving-XXXXXX") and holds it locked. Returns "" or why it
  // failed ("cannot create a file in folder 'F': <cause>").
  std::string Begin(const std::string& target, ReplacedFileMode mode);

  // Where the new content goes (empty before Begin). On POSIX it may be
  // written by this name; on Windows the file is held open for this
  // replacement alone and is written through Stream() only.
  const std::string& temporaryPath() const { return temporary_; }

  // The temporary file open for reading and writing at its start, owned by the
  // replacement; nullptr before Begin or when no stream can be had (`error`
  // says why). Commit flushes and closes it before the file is put in place.
  std::FILE* Stream(std::string& error);

  // Puts the written content on disk and the temporary file in the target's
  // place. Returns "" or the cause of the failure ("the disk is full", the
  // system's words); on failure the target is as it was.
  std::string Commit();

 private:
  struct Lock;  // the open, locked temporary file; per system
  // Flushes and closes the stream, if one was taken: "" or why it failed.
  std::string CloseStream();
  std::string target_;
  std::string temporary_;
  std::unique_ptr<Lock> lock_;
  StreamPtr stream_;
  bool committed_ = false;
};

// What a temporary file's name holds between the target's name and six random
// letters or digits.
inline constexpr char kReplacementMark[] = ".saving-";

// Whether a file name is one of the temporary files above.
bool IsReplacementTemporaryName(const std::string& name);

}  // namespace qy::platform
