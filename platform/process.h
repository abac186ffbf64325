// Running a helper program (the office converter) bounded in time, with its
// output in a log file, and private temporary folders for it. The helper and
// everything it starts are ended with the run: on its time limit, and when
// this program is interrupted or terminated while it runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qy::platform {

// A folder only this user can read, made under the system's temporary folder,
// removed with its contents when the object goes.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes "<temporary folder>/<prefix>XXXXXX". Returns "" or why it failed.
  std::string Create(const std::string& prefix);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Files of such a folder. Each returns "" or why it failed.
// Makes one folder, readable by this user only.
std::string MakeFolder(const std::string& path);
// Writes `content` as the whole of `path`.
std::string WriteWholeFile(const std::string& path, const std::string& content);
// Copies the bytes of `from` into `to`, which keeps its permissions when it exists.
std::string CopyFileContent(const std::string& from, const std::string& to);

struct ProcessRequest {
  std::string program;                 // full path of the program
  std::vector<std::string> arguments;  // after the program's name
  // Variables set for the helper; every other variable is passed on except
  // those named in `removed`.
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> removed;
  std::string logFile;  // standard output and error go here; input is empty
  int timeLimitSeconds = 120;
  // Removed when this program is interrupted or terminated during the run,
  // before it ends as the signal asks (empty: nothing).
  std::string folderToRemoveOnInterrupt;
  // Files a killed helper leaves outside that folder, removed once it ended.
  std::vector<std::string> leftoversOfKill;
};

struct ProcessOutcome {
  enum class Kind { Exited, Crashed, TimedOut, NotStarted };
  Kind kind = Kind::NotStarted;
  int code = 0;       // the exit code (Exited) or the signal/exception (Crashed)
  std::string error;  // NotStarted: why
};

// Runs the program and waits for it within the time limit. On the limit the
// program and every process it started are killed.
ProcessOutcome RunProcess(const ProcessRequest& request);

// The LibreOffice program: on POSIX soffice or libreoffice on PATH; on Windows
// soffice.exe in the usual install folders, then on PATH. Empty when none.
std::string FindOfficeProgram();

// What a user does to get LibreOffice ("install the package ...").
const char* HowToInstallOffice();

// The folder LibreOffice is installed in (the one holding program/), found
// from the program's real path; empty when it cannot be told.
std::string OfficeInstallFolder(const std::string& officeProgram);

// The socket by which an office started with the profile at `profileUrl`
// (its -env:UserInstallation) finds a running instance of itself; a killed
// office leaves it behind. Empty where there is no such file (Windows).
std::string OfficePipeFile(const std::string& profileUrl);

// A native path as a file URL ("file:///tmp/a%20b", "file:///C:/x").
std::string FileUrl(const std::string& nativePath);
// `path` with every byte but letters, digits and "/-_.~:" written as %XX.
std::string PercentEncodedPath(const std::string& path);

}  // namespace qy::platform
