/*
 * Windows counterpart of the process and file helpers; it runs a helper inside a job object, so
 * the helper and everything it starts can be ended together. RunProcess quotes the command line,
 * builds a UTF-16 environment block and sends output to an inheritable log handle. It then creates
 * the process suspended, assigns it to the job, resumes it and waits with a time limit. A console
 * control handler shares gHelperJob and gFolderToRemove with RunProcess, so a console event during
 * a run ends the tree and removes the folder. Strings cross the API through Utf8ToWide and
 * WideToUtf8, and errors come back as message text, with "" meaning success.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/utf16_windows.h"

namespace qy::platform {
namespace {

namespace fs = std::filesystem;

// Owns one handle. Both null (what CreateJobObjectW returns on failure) and INVALID_HANDLE_VALUE
// (what CreateFileW returns) are left unclosed.
struct HandleCloser {
  explicit HandleCloser(HANDLE value) : handle(value) {}
  ~HandleCloser() {
    if (handle && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  HANDLE handle;
};

// Must run right after the call that failed. When the system has no text for the code, the result
// is "error N". Trailing line breaks and periods are cut so the text fits inside a sentence.
std::string LastError() {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length && text ? std::wstring(text, length) : L"error " + std::to_wstring(code);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER allocated the text with LocalAlloc, so LocalFree releases it.
  if (text) ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L'.')) words.pop_back();
  return WideToUtf8(words);
}

// The job that holds the running helper and its folder, for the console
// handler: Ctrl+C, closing the console or logging off end the helper's whole
// tree and remove the folder before this program ends.
std::atomic<HANDLE> gHelperJob{nullptr};
std::wstring gFolderToRemove;

// The system runs console handlers on a thread of their own. This one acts only while a job is
// published, so events outside a run go straight to the next handler.
BOOL WINAPI OnConsoleEvent(DWORD) {
  if (HANDLE job = gHelperJob.load()) {
    ::TerminateJobObject(job, 1);
    if (!gFolderToRemove.empty()) {
      std::error_code ec;
      fs::remove_all(fs::path(gFolderToRemove), ec);
    }
  }
  return FALSE;  // the next handler (the default one) ends the program
}

// One argument quoted as the C runtime reads it back.
std::wstring Quoted(const std::wstring& argument) {
  // An argument without spaces, tabs or quotes passes unchanged. An empty argument still gets
  // quotes, so it is not lost.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    // Backslashes are only counted here: whether they double depends on what follows them.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, the backslashes double and one more escapes the quote, so a single backslash
    // and a quote become three backslashes and the quote. Before any other character, they stay as
    // they were.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes double so that the closing quote is not escaped; for example, "my dir\"
  // ends in two backslashes before the quote.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// Compares characters case-insensitively through towupper, since Windows treats PATH and Path as
// one variable name.
bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  return true;
}

// This program's environment less the removed and replaced variables, plus
// the set ones, as the block CreateProcessW takes.
std::wstring HelperEnvironment(const ProcessRequest& request) {
  std::vector<std::wstring> removed;
  for (const std::string& name : request.removed) removed.push_back(Utf8ToWide(name));
  // Names the request sets are dropped from the inherited variables, so each appears once, with
  // its new value appended below.
  for (const auto& set : request.environment) removed.push_back(Utf8ToWide(set.first));
  std::wstring block;
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring variable = entry;
      // Names start after a leading '=' (the per-drive folders "=C:=C:\x").
      const std::size_t equals = variable.find(L'=', 1);
      const std::wstring name = variable.substr(0, equals);
      bool drop = false;
      for (const std::wstring& r : removed) drop = drop || SameName(r, name);
      if (!drop) block += variable + L'\0';
    }
    ::FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : request.environment) block += Utf8ToWide(name + "=" + value) + L'\0';
  // The extra null after the last entry's own terminator ends the block, as CreateProcessW
  // requires.
  return block + L'\0';
}

// False for a missing path and for folders.
bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// 32767 characters plus a null is the longest value a variable can have. A missing or empty
// variable gives "".
std::wstring Variable(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
  return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

}  // namespace

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(fs::path(Utf8ToWide(path_)), ec);
}

// Under the user's temporary path, which ends in a backslash, tries up to 100 names made of the
// prefix and six random lowercase letters or digits. Only a name clash leads to another attempt.
std::string PrivateFolder::Create(const std::string& prefix) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  // A length above MAX_PATH is the size the path would need, so it did not fit.
  if (length == 0 || length > MAX_PATH) return LastError();
  std::random_device random;
  const wchar_t* letters = L"abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = std::wstring(temp, length) + Utf8ToWide(prefix);
    for (int i = 0; i < 6; ++i) path += letters[random() % 36];
    // The user's own temporary folder is private to the user; the new folder
    // inherits its permissions.
    if (::CreateDirectoryW(path.c_str(), nullptr)) {
      path_ = WideToUtf8(path);
      return "";
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return LastError();
  }
  return "every name tried was taken";
}

// Creates one folder level; a path that already exists as a directory counts as success.
std::string MakeFolder(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  if (::CreateDirectoryW(wide.c_str(), nullptr)) return "";
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
  }
  return LastError();
}

namespace {

// Writes in chunks of at most 1 MiB so that each count fits in a DWORD. A call that writes nothing
// counts as failure.
bool WriteAll(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

std::string WriteWholeFile(const std::string& path, const std::string& content) {
  // Share mode 0 keeps other handles out while the file is written. CREATE_ALWAYS truncates an
  // existing file.
  HandleCloser out(::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (out.handle == INVALID_HANDLE_VALUE || !WriteAll(out.handle, content.data(), content.size())) return LastError();
  return "";
}

std::string CopyFileContent(const std::string& from, const std::string& to) {
  HandleCloser in(::CreateFileW(Utf8ToWide(from).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (in.handle == INVALID_HANDLE_VALUE) return LastError();
  // TRUNCATE_EXISTING keeps an existing file's attributes and security.
  HANDLE opened = ::CreateFileW(Utf8ToWide(to).c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  // The file is created only when it cannot be opened for truncation. CREATE_NEW fails if the file
  // appeared in the meantime, and that error is returned.
  if (opened == INVALID_HANDLE_VALUE)
    opened = ::CreateFileW(Utf8ToWide(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  HandleCloser out(opened);
  if (out.handle == INVALID_HANDLE_VALUE) return LastError();
  std::vector<char> buffer(64 * 1024);
  while (true) {
    DWORD got = 0;
    // ReadFile reports end of file as success with 0 bytes read.
    if (!::ReadFile(in.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return LastError();
    if (got == 0) return "";
    if (!WriteAll(out.handle, buffer.data(), got)) return LastError();
  }
}

ProcessOutcome RunProcess(const ProcessRequest& request) {
  ProcessOutcome outcome;
  // The application name passed is null, so Windows takes the program from this line's first
  // token; quoting keeps a path with spaces whole.
  std::wstring commandLine = Quoted(Utf8ToWide(request.program));
  for (const std::string& argument : request.arguments) commandLine += L" " + Quoted(Utf8ToWide(argument));
  std::wstring environment = HelperEnvironment(request);

  // The log and NUL handles must be inheritable to serve as the child's standard handles, and
  // bInheritHandles TRUE below passes them on.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HandleCloser log(::CreateFileW(Utf8ToWide(request.logFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  HandleCloser nothing(
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
  if (log.handle == INVALID_HANDLE_VALUE || nothing.handle == INVALID_HANDLE_VALUE) {
    outcome.error = "cannot make its log file: " + LastError();
    return outcome;
  }

  // Every process the helper starts joins its job; the job's end kills them
  // all, also when this program ends without closing it.
  HandleCloser job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.handle) {
    outcome.error = LastError();
    return outcome;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // KILL_ON_JOB_CLOSE ends every process in the job when its last handle closes, which the
  // HandleCloser does on return at the latest.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.handle, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // STARTF_USESTDHANDLES makes the child use the three handles set below.
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = nothing.handle;
  startup.hStdOutput = log.handle;
  startup.hStdError = log.handle;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes.
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), nullptr,
                        &startup, &process)) {
    outcome.error = LastError();
    return outcome;
  }
  HandleCloser processHandle(process.hProcess);
  HandleCloser threadHandle(process.hThread);
  // If the assignment fails, the process is terminated while still suspended, before it has run
  // any of its own code.
  if (!::AssignProcessToJobObject(job.handle, process.hProcess)) {
    outcome.error = LastError();
    ::TerminateProcess(process.hProcess, 1);
    return outcome;
  }
  // Published before the handler is installed and the thread resumed, so a console event can end
  // the tree from its very start.
  gFolderToRemove = Utf8ToWide(request.folderToRemoveOnInterrupt);
  gHelperJob = job.handle;
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  ::ResumeThread(process.hThread);

  // The limit is converted to milliseconds; for example, 120 seconds gives 120000.
  const DWORD waited = ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(request.timeLimitSeconds) * 1000);
  ::TerminateJobObject(job.handle, 1);  // on the limit, and anything it left running
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  // Cleared after the handler is removed, so later console events no longer touch this job.
  gHelperJob = nullptr;
  // After the job is terminated, waits up to 5 s for the process to end before reporting the
  // timeout.
  if (waited == WAIT_TIMEOUT) {
    ::WaitForSingleObject(process.hProcess, 5000);
    outcome.kind = ProcessOutcome::Kind::TimedOut;
    return outcome;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  // Exception codes (0xC0000005 and the like) say it crashed.
  outcome.kind = (code & 0xC0000000u) == 0xC0000000u ? ProcessOutcome::Kind::Crashed : ProcessOutcome::Kind::Exited;
  // The cast keeps the bits, so 0xC0000005 becomes a negative int.
  outcome.code = static_cast<int>(code);
  return outcome;
}

// Looks first at the fixed install path under each program-files variable, then searches for
// soffice.exe along the system search path; returns "" when neither finds it.
std::string FindOfficeProgram() {
  const std::wstring tail = L"\\LibreOffice\\program\\soffice.exe";
  for (const wchar_t* root : {L"ProgramFiles", L"ProgramW6432", L"ProgramFiles(x86)"}) {
    const std::wstring folder = Variable(root);
    if (!folder.empty() && IsFile(folder + tail)) return WideToUtf8(folder + tail);
  }
  wchar_t found[MAX_PATH + 1];
  const DWORD length = ::SearchPathW(nullptr, L"soffice.exe", nullptr, MAX_PATH + 1, found, nullptr);
  // A length above MAX_PATH is the size that would have been needed, so the path did not fit.
  if (length > 0 && length <= MAX_PATH) return WideToUtf8(std::wstring(found, length));
  return "";
}

const char* HowToInstallOffice() { return "install LibreOffice from www.libreoffice.org"; }

// GetFullPathNameW only makes the path absolute, without following links. The parent of a folder
// named program, in any case, is returned as the install folder.
std::string OfficeInstallFolder(const std::string& officeProgram) {
  wchar_t full[MAX_PATH + 1];
  const DWORD length = ::GetFullPathNameW(Utf8ToWide(officeProgram).c_str(), MAX_PATH + 1, full, nullptr);
  if (length == 0 || length > MAX_PATH) return "";
  const fs::path programFolder = fs::path(std::wstring(full, length)).parent_path();
  if (!SameName(programFolder.filename().wstring(), L"program")) return "";
  return WideToUtf8(programFolder.parent_path().wstring());
}

// Named pipes end with the processes that hold them.
std::string OfficePipeFile(const std::string&) { return ""; }

std::string FileUrl(const std::string& nativePath) {
  std::string path = nativePath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return "file:///" + PercentEncodedPath(path);
}

}  // namespace qy::platform
