#include "workbook/package/office_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ascii.h"
#include "platform/replace_file.h"

namespace qy::workbook {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOfficePackage = "libreoffice-calc-nogui";
constexpr int kDefaultSeconds = 120;

std::string LowerExtension(const std::string& path) {
  return platform::AsciiLower(fs::path(path).extension().string());
}

// The office program on PATH: soffice, or the libreoffice wrapper.
std::string FindOffice() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::stringstream list(folders);
  std::vector<std::string> entries;
  for (std::string folder; std::getline(list, folder, ':');) entries.push_back(folder.empty() ? "." : folder);
  for (const char* name : {"soffice", "libreoffice"})
    for (const std::string& folder : entries) {
      const std::string candidate = folder + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  return "";
}

#ifndef _WIN32
// Seconds a conversion may take: QY_OFFICE_TIMEOUT, else two minutes (an
// office starting with a fresh profile takes several seconds).
int TimeLimitSeconds() {
  const char* text = std::getenv("QY_OFFICE_TIMEOUT");
  if (text && *text) {
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (end && *end == '\0' && seconds > 0 && seconds <= 3600) return static_cast<int>(seconds);
  }
  return kDefaultSeconds;
}

std::string FileUrl(const std::string& path) {
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-_.~", c)) {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

#endif

// The last lines the office printed that say something (its progress line
// "convert ... using filter" and the Java warning say nothing).
std::string OfficeWords(const std::string& logFile) {
  std::ifstream in(logFile);
  std::string line, words;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("convert ", 0) == 0 || line.find("javaldx") != std::string::npos) continue;
    if (!words.empty()) words += "; ";
    words += line;
  }
  if (words.size() > 300) words = words.substr(0, 300) + "...";
  return words;
}

#ifdef _WIN32
// The Windows programs do not run LibreOffice yet: a template in its formats
// is refused before anything is converted (ConversionFolder::Create).
constexpr const char* kNoOfficeOnWindows =
    "the embedded engine reads this format only through LibreOffice, which the Windows programs cannot run yet: "
    "convert the template to .xlsx, or let the spreadsheet application fill it (--engine application)";

Status RunOffice(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                 const std::string&, const std::string&) {
  return Status::Error(kNoOfficeOnWindows);
}
#else
// Runs the office on `input`, converting to `filter` into `outDir`, within the
// time limit. Ok when it ended on its own with exit code 0.
Status RunOffice(const std::string& office, const std::string& input, const std::string& inFilter,
                 const std::string& filter, const std::string& outDir, const std::string& profile,
                 const std::string& logFile) {
  // The import filter is named: a damaged file must fail, not be taken in
  // as text by the office's guess.
  const std::vector<std::string> args = {office,
                                         "-env:UserInstallation=" + FileUrl(profile),
                                         "--headless",
                                         "--norestore",
                                         "--nolockcheck",
                                         "--nodefault",
                                         "--infilter=" + inFilter,
                                         "--convert-to",
                                         filter,
                                         "--outdir",
                                         outDir,
                                         input};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return Status::Error(std::string("cannot start LibreOffice: ") + std::strerror(errno));
  if (pid == 0) {
    ::setpgid(0, 0);  // its own group, so a timeout ends the office's helpers too
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log >= 0) {
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
    }
    if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
    ::execv(office.c_str(), argv.data());
    _exit(127);
  }
  ::setpgid(pid, pid);
  const int limit = TimeLimitSeconds();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return Status::Error(std::string("LibreOffice was lost: ") + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return Status::Error("LibreOffice did not finish within " + std::to_string(limit) +
                           " seconds (QY_OFFICE_TIMEOUT sets the limit)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-pid, SIGKILL);  // anything it left running
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Status::Ok();
  const std::string words = OfficeWords(logFile);
  const std::string how = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status));
  return Status::Error("LibreOffice failed (" + how + ")" + (words.empty() ? "" : ": " + words));
}
#endif

// Converts `input` (a file inside the folder) to `filter`; the result is
// `<outDir>/<input's stem>.<extension>`.
Status Convert(const std::string& input, const std::string& inFilter, const std::string& filter,
               const std::string& extension, const ConversionFolder& folder, const std::string& outDir,
               std::string& output) {
  const std::string office = FindOffice();
  if (office.empty())
    return Status::Error(std::string("this format is read and written through LibreOffice, which is not installed "
                                     "(install the package ") +
                         kOfficePackage + ")");
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) return Status::Error("cannot make a folder for the conversion: " + ec.message());
  const std::string log = folder.path() + "/office.log";
  Status ran = RunOffice(office, input, inFilter, filter, outDir, folder.path() + "/profile", log);
  output = outDir + "/" + fs::path(input).stem().string() + extension;
  struct stat info;
  if (ran.ok() && (::stat(output.c_str(), &info) != 0 || info.st_size == 0)) {
    const std::string words = OfficeWords(log);
    return Status::Error("LibreOffice wrote no converted file" + (words.empty() ? "" : ": " + words));
  }
  return ran;
}

Status CopyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return Status::Error("cannot copy '" + from + "': " + ec.message());
  return Status::Ok();
}

}  // namespace

OfficeFormat OfficeFormatOf(const std::string& path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".xls") return OfficeFormat::Xls;
  if (extension == ".ods") return OfficeFormat::Ods;
  if (extension == ".xlsb") return OfficeFormat::Xlsb;
  return OfficeFormat::None;
}

const char* DescribeOfficeFormat(OfficeFormat format) {
  switch (format) {
    case OfficeFormat::Xls: return "a legacy Excel workbook (.xls)";
    case OfficeFormat::Ods: return "an OpenDocument spreadsheet (.ods)";
    case OfficeFormat::Xlsb: return "a binary workbook (.xlsb)";
    case OfficeFormat::None: break;
  }
  return "a workbook";
}

bool CanWriteBack(OfficeFormat format) { return format == OfficeFormat::Xls || format == OfficeFormat::Ods; }

ConversionFolder::~ConversionFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Status ConversionFolder::Create() {
#ifdef _WIN32
  return Status::Error(kNoOfficeOnWindows, StatusKind::Unsupported);
#else
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qy-office-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    return Status::Error(std::string("cannot make a temporary folder for the conversion: ") + std::strerror(errno));
  path_ = pattern;
  return Status::Ok();
#endif
}

Status ConvertToWorkbook(const std::string& source, OfficeFormat format, const ConversionFolder& folder,
                         std::string& converted) {
  // A copy under a plain name: the office sees neither the user's odd file
  // names nor a file another program may be changing.
  const char* extension = format == OfficeFormat::Xls ? ".xls" : format == OfficeFormat::Ods ? ".ods" : ".xlsb";
  const std::string input = folder.path() + "/template" + extension;
  Status copied = CopyFile(source, input);
  if (!copied.ok()) return copied;
  const char* inFilter = format == OfficeFormat::Xls   ? "MS Excel 97"
                         : format == OfficeFormat::Ods ? "calc8"
                                                       : "Calc MS Excel 2007 Binary";
  return Convert(input, inFilter, "xlsx:Calc MS Excel 2007 XML", ".xlsx", folder, folder.path() + "/opened", converted);
}

Status ConvertBackOver(const std::string& workbook, OfficeFormat format, const ConversionFolder& folder,
                       const std::string& target) {
  if (!CanWriteBack(format))
    return Status::Error(std::string(DescribeOfficeFormat(format)) + " cannot be written back");
  std::string output;
  Status converted = format == OfficeFormat::Xls ? Convert(workbook, "Calc MS Excel 2007 XML", "xls:MS Excel 97",
                                                           ".xls", folder, folder.path() + "/saved", output)
                                                 : Convert(workbook, "Calc MS Excel 2007 XML", "ods:calc8", ".ods",
                                                           folder, folder.path() + "/saved", output);
  if (!converted.ok()) return converted;
  // Into the target's folder first, then put in its place in one step. The
  // copy takes the converted file's permissions (copy_file gives it those).
  platform::FileReplacement replacement;
  const std::string begun = replacement.Begin(target, platform::ReplacedFileMode::TargetsOrPrivate);
  if (!begun.empty()) return Status::Error(begun);
  Status copied = CopyFile(output, replacement.temporaryPath());
  if (!copied.ok()) return copied;
  const std::string replaced = replacement.Commit();
  if (!replaced.empty()) return Status::Error("cannot replace the file: " + replaced);
  return Status::Ok();
}

}  // namespace qy::workbook
