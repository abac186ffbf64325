/*
 * Runs a helper program on POSIX systems and supplies the file and folder helpers around it.
 * RunProcess builds argv and an environment, forks, and puts the child in its own process group
 * with output going to a log file. It then polls the child until it exits, a deadline passes or an
 * ending signal arrives. EndingSignalGuard installs the handlers for that span, and the handler
 * and the polling loop share gHelperGroup and gEndingSignal. The remaining functions create and
 * remove private temporary folders, write and copy whole files, and locate the office program, its
 * install folder, its pipe file and file URLs.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

// The process's current environment, read directly by HelperEnvironment; the array ends with a
// null entry.
extern char** environ;

namespace qy::platform {
namespace {

namespace fs = std::filesystem;

// The helper's process group while one runs, and the signal that asked this
// program to end meanwhile. Written by the signal handler.
volatile sig_atomic_t gHelperGroup = 0;
volatile sig_atomic_t gEndingSignal = 0;

// Signals that end this program; each one gets OnEndingSignal while a helper runs, and the guard
// saves the previous dispositions in this same order.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe work: the helper's group is killed at once (so it
// never outlives this program), the rest is done by the waiting loop.
extern "C" void OnEndingSignal(int signal) {
  // Read once, so that the test and the kill use the same value. A group of 0 means no helper is
  // running, and kill(-0) would signal this program's own group.
  const pid_t group = gHelperGroup;
  if (group > 0) ::kill(-group, SIGKILL);
  // Recorded after the kill, so that when the waiting loop sees the signal, the helpers are
  // already being killed.
  gEndingSignal = signal;
}

// The handlers above for the length of one run, the previous ones restored after.
class EndingSignalGuard {
 public:
  EndingSignalGuard() {
    // Clears a signal left from an earlier run, so that the loop reacts only to one received
    // during this run.
    gEndingSignal = 0;
    // Zero-initialised, so sa_flags is 0 and there is no SA_RESTART: a blocking call interrupted
    // by the signal fails with EINTR, which the waiting loop and KillAndReap tolerate.
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    // previous_[i] receives the disposition that kEndingSignals[i] had, so that Restore can put it
    // back.
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &action, &previous_[i]);
  }
  ~EndingSignalGuard() { Restore(); }
  // Idempotent: RunProcess calls it before raise, and the destructor's later call then does
  // nothing.
  void Restore() {
    if (restored_) return;
    restored_ = true;
    // Cleared before the old handlers return, so a signal arriving from here on kills no group.
    gHelperGroup = 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  EndingSignalGuard(const EndingSignalGuard&) = delete;
  EndingSignalGuard& operator=(const EndingSignalGuard&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)]{};
  bool restored_ = false;
};

// Returns everything before the first '=', e.g. "PATH=/bin" gives "PATH"; an entry with no '='
// yields the whole string, because find returns npos.
std::string NameOf(const std::string& variable) { return variable.substr(0, variable.find('=')); }

// This program's environment less the removed and replaced variables, plus the set ones.
std::vector<std::string> HelperEnvironment(const ProcessRequest& request) {
  std::vector<std::string> result;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string variable = *entry;
    const std::string name = NameOf(variable);
    // Matching is exact and case-sensitive. A variable the request sets is dropped here and
    // appended once below, so its inherited value never appears beside the new one.
    const bool removed = std::find(request.removed.begin(), request.removed.end(), name) != request.removed.end();
    const bool replaced = std::any_of(request.environment.begin(), request.environment.end(),
                                      [&](const auto& set) { return set.first == name; });
    if (!removed && !replaced) result.push_back(variable);
  }
  // Set variables come last, in the order the request lists them.
  for (const auto& [name, value] : request.environment) result.push_back(name + "=" + value);
  return result;
}

// Owns one file descriptor and closes it when it goes out of scope. A negative value, as open
// returns on failure, is kept but never closed.
struct Descriptor {
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

// Kills the helper's whole process group, then waits for the helper itself, retrying while a
// signal interrupts waitpid, so that status holds its final state and the child is reaped.
void KillAndReap(pid_t pid, int& status) {
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// MD5 (RFC 1321) of `data`: the office names its pipe by the digest of its
// profile's URL.
std::array<unsigned char, 16> Md5(const std::string& data) {
  static const std::uint32_t k[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static const int r[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
  // Padding: one 0x80 byte, then zeros until the length is 56 mod 64, then the bit length as 8
  // little-endian bytes. For example, 10 bytes become 11, then 56, then 64, which is one block.
  std::string message = data;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  message += static_cast<char>(0x80);
  while (message.size() % 64 != 56) message += '\0';
  for (int i = 0; i < 8; ++i) message += static_cast<char>((bits >> (8 * i)) & 0xff);
  std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + 4 * i);
      // Each 64-byte block is read as sixteen little-endian 32-bit words. p[3] is widened first,
      // so the shift by 24 is done unsigned.
      w[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    // Four rounds of 16 steps; each round has its own mixing function f and its own order g for
    // the message words.
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      if (i < 16) f = (b & c) | (~b & d), g = i;
      else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
      else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
      else f = c ^ (b | ~d), g = (7 * i) % 16;
      const std::uint32_t rotated = a + f + k[i] + w[g];
      a = d;
      d = c;
      c = b;
      // A left rotation by r[i]. Every r value lies between 4 and 23, so neither shift is by 0 or
      // by 32.
      b = b + ((rotated << r[i]) | (rotated >> (32 - r[i])));
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
  }
  std::array<unsigned char, 16> digest{};
  // The digest is the four state words, each written low byte first.
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>((h[i / 4] >> (8 * (i % 4))) & 0xff);
  return digest;
}

}  // namespace

// Removes the folder and all it contains, discarding errors. An empty path_, left when Create
// never succeeded, removes nothing.
PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700; TMPDIR is
// used only when it is set and non-empty. Returns "" on success, otherwise the system's error
// text, leaving path_ unchanged.
std::string PrivateFolder::Create(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::strerror(errno);
  path_ = pattern;
  return "";
}

// Creates one folder level with mode 0700. On EEXIST, a path that stat shows to be a directory
// counts as success; otherwise the text of errno is returned, which after a failed stat describes
// stat's error.
std::string MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return "";
  struct stat info {};
  if (errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "";
  return std::strerror(errno);
}

namespace {

// Writes all of `size` bytes to `fd`; false on the first failure (errno says why).
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    // A write interrupted before it wrote anything is retried. A return of 0 counts as failure, so
    // the loop cannot spin forever.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // Partial writes move the pointer and shrink the count; for example, 100 bytes written as 60
    // and then 40 take two calls.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Must be called right after the call that failed, before anything else can change errno.
std::string WriteFailure() { return errno == ENOSPC ? "the disk is full" : std::strerror(errno); }

}  // namespace

std::string WriteWholeFile(const std::string& path, const std::string& content) {
  // Mode 0600 applies only when the file is created; an existing file is truncated and keeps its
  // mode. O_CLOEXEC keeps the descriptor out of any helper started later.
  Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (out.fd < 0 || !WriteAll(out.fd, content.data(), content.size())) return WriteFailure();
  return "";
}

// Copies in 64 KiB chunks. The destination is created or truncated as WriteWholeFile does, and the
// first read or write failure ends the copy with its error text.
std::string CopyFileContent(const std::string& from, const std::string& to) {
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return std::strerror(errno);
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (out.fd < 0) return std::strerror(errno);
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::strerror(errno);
    // End of file: the copy is complete.
    if (got == 0) return "";
    if (!WriteAll(out.fd, buffer, static_cast<std::size_t>(got))) return WriteFailure();
  }
}

// Starts request.program with its arguments, waits up to request.timeLimitSeconds, and reports how
// it ended. A non-empty outcome.error means it could not be started or waited for.
ProcessOutcome RunProcess(const ProcessRequest& request) {
  ProcessOutcome outcome;
  // argv[0] is the program path itself.
  std::vector<std::string> args = {request.program};
  args.insert(args.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  // argv and envp point into args and environment, which stay alive until the function returns and
  // so outlive execve.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = HelperEnvironment(request);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Opened before fork so that the child inherits them. O_CLOEXEC closes these originals at exec,
  // while the dup2 copies on 0, 1 and 2 survive it.
  Descriptor log(::open(request.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  Descriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (log.fd < 0 || nothing.fd < 0) {
    outcome.error = std::string("cannot make its log file: ") + std::strerror(errno);
    return outcome;
  }

  // Installed before fork, so a signal between fork and the setting of gHelperGroup is still
  // noted. execve resets the child's caught signals to their defaults.
  EndingSignalGuard signals;
  const pid_t pid = ::fork();
  if (pid < 0) {
    outcome.error = std::strerror(errno);
    return outcome;
  }
  if (pid == 0) {
    ::setpgid(0, 0);  // a group of its own, so that killing it ends every helper it starts
    ::dup2(log.fd, STDOUT_FILENO);
    ::dup2(log.fd, STDERR_FILENO);
    ::dup2(nothing.fd, STDIN_FILENO);
    ::execve(request.program.c_str(), argv.data(), envp.data());
    // Reached only when execve failed. _exit skips this program's atexit handlers and buffered
    // output in the child, and 127 reports the failure as an ordinary exit code.
    _exit(127);
  }
  ::setpgid(pid, pid);
  // Lets the handler kill the group. setpgid is called on both sides, so the group exists
  // whichever process runs first.
  gHelperGroup = pid;

  // A limit of 0 gives a deadline of now, so the first poll that finds the helper still running
  // ends the wait as timed out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.timeLimitSeconds);
  int status = 0;
  bool ended = false, timedOut = false;
  while (!ended) {
    // Polls with WNOHANG every 50 ms instead of blocking, so the deadline and an ending signal are
    // checked between polls. done is 0 while the helper runs, and -1 with EINTR simply polls
    // again.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    ended = done == pid;
    if (done < 0 && errno != EINTR) {
      outcome.error = std::strerror(errno);
      break;
    }
    if (gEndingSignal) break;  // the handler has killed the helpers already
    if (!ended && std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      break;
    }
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Whatever it left running goes, and what a killed office leaves behind
  // (its socket is named after our private profile: no other office's).
  if (ended) ::kill(-pid, SIGKILL);
  else KillAndReap(pid, status);
  // The request's files are removed whether the helper ended or was killed. Failures, such as a
  // file that was never made, are ignored.
  for (const std::string& file : request.leftoversOfKill) ::unlink(file.c_str());

  // Read once: the handler may set it at any moment, and the value taken here is the signal that
  // is raised again.
  if (const int signal = gEndingSignal) {
    // Asked to end: the private folder goes too, then the program ends as
    // the signal asks.
    if (!request.folderToRemoveOnInterrupt.empty()) {
      std::error_code ec;
      fs::remove_all(request.folderToRemoveOnInterrupt, ec);
    }
    // Restored first, so that raise meets the disposition that was in place before the run.
    signals.Restore();
    ::raise(signal);
    // The previous disposition ignores the signal: the run goes on, the
    // conversion failed.
    outcome.kind = ProcessOutcome::Kind::Crashed;
    // The code is the signal number that asked this program to end.
    outcome.code = signal;
    return outcome;
  }
  // When waitpid failed, only the error is reported; status was never filled.
  if (!outcome.error.empty()) return outcome;
  if (timedOut) {
    outcome.kind = ProcessOutcome::Kind::TimedOut;
  } else if (WIFEXITED(status)) {
    outcome.kind = ProcessOutcome::Kind::Exited;
    // For example, a helper that calls exit(3) gives Exited with code 3.
    outcome.code = WEXITSTATUS(status);
  } else {
    outcome.kind = ProcessOutcome::Kind::Crashed;
    outcome.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return outcome;
}

// Tries soffice in every PATH folder before libreoffice in any of them, returning the first
// regular, executable file found. An empty PATH entry means the current folder, a missing PATH
// gives a fixed two-folder list, and "" means nothing was found.
std::string FindOfficeProgram() {
  const char* path = std::getenv("PATH");
  std::stringstream list(path ? path : "/usr/bin:/bin");
  std::vector<std::string> folders;
  for (std::string folder; std::getline(list, folder, ':');) folders.push_back(folder.empty() ? "." : folder);
  for (const char* name : {"soffice", "libreoffice"})
    for (const std::string& folder : folders) {
      const std::string candidate = folder + "/" + name;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
  return "";
}

const char* HowToInstallOffice() { return "install the package libreoffice-calc-nogui"; }

// realpath resolves links and relative parts; the program must then sit in a folder named program.
// For example, /opt/office/program/soffice gives /opt/office; any other layout gives "".
std::string OfficeInstallFolder(const std::string& officeProgram) {
  char resolved[PATH_MAX];
  if (!::realpath(officeProgram.c_str(), resolved)) return "";
  const fs::path programFolder = fs::path(resolved).parent_path();
  if (programFolder.filename() != "program") return "";
  return programFolder.parent_path().string();
}

std::string OfficePipeFile(const std::string& profileUrl) {
  // The digest is of the URL's UTF-16 code units, each byte written in hex
  // without leading zeros; the socket lives in /tmp whatever TMPDIR says.
  std::string utf16;
  for (unsigned char c : profileUrl) {  // the URL is ASCII: FileUrl escapes the rest
    utf16 += static_cast<char>(c);
    utf16 += '\0';
  }
  std::string hash;
  char hex[3];
  for (unsigned char byte : Md5(utf16)) {
    // %x writes one or two hex digits, so 0x0a gives "a" and 0xff gives "ff"; hex has room for two
    // digits and the terminator.
    std::snprintf(hex, sizeof hex, "%x", byte);
    hash += hex;
  }
  // The effective user id keeps the sockets of different users apart.
  return "/tmp/OSL_PIPE_" + std::to_string(::geteuid()) + "_SingleOfficeIPC_" + hash;
}

std::string FileUrl(const std::string& nativePath) { return "file://" + PercentEncodedPath(nativePath); }

}  // namespace qy::platform
