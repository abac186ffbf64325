/*
 * Drives one run of the program. RunProgram parses the command line into an action and settles the
 * engine: the command line first, then the QY_ENGINE variable, then the settings file. It prints
 * help, the version or a usage error, or else calls the supplied body with the resulting
 * RunRequest. A process-wide ProgramState, reached through Current, holds the ProgramInfo and
 * whether a failure message was shown; code inside the body sets the latter through
 * NoteFailureShown, and the exit code reflects it.
 */
#include "platform/program.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"

#ifndef QY_VERSION
#error "QY_VERSION is given by the build from the project's version"
#endif

namespace qy::platform {

namespace {

// What ShowMessage and the message caption need to know about the run in
// progress, which they are not handed.
struct ProgramState {
  ProgramInfo info;
  // Set through NoteFailureShown during the body; it decides a scripted run's exit code.
  bool failureShown = false;
};

// A function-local static, created on first use and shared by every caller.
ProgramState& Current() {
  static ProgramState state;
  return state;
}

enum class Action { Run, Help, Version, UsageError };

struct CommandLine {
  Action action = Action::Run;
  RunRequest request;
  bool haveEngine = false;  // --engine was given
  std::string error;        // for UsageError
};

// Matches regardless of ASCII case; for example, "Embedded" sets Embedded. On no match, such as
// "emb", choice is left untouched and false is returned.
bool EngineNamed(std::string_view name, EngineChoice& choice) {
  const std::string lower = AsciiLower(name);
  if (lower == "auto") choice = EngineChoice::Auto;
  else if (lower == "application") choice = EngineChoice::Application;
  else if (lower == "embedded") choice = EngineChoice::Embedded;
  else return false;
  return true;
}

constexpr const char* kEngineNames = "application, embedded or auto";

// Cuts spaces and tabs at both ends and a carriage return at the end, so lines of files with CRLF
// endings compare cleanly.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The settings file's text, at most kMaxSettingsBytes of it; "" when there is none.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;
// Reads at most 64 KiB, so anything past that is ignored. The count Read returns sizes the string.
std::string ReadSettingsFile(const std::string& path) {
  InputFile file = InputFile::Open(path);
  if (!file.IsOpen()) return "";
  std::string text(kMaxSettingsBytes, '\0');
  text.resize(file.Read(text.data(), text.size()));
  return text;
}

// Where the engine comes from when the command line does not name it: the
// environment, then the settings file. A value that names no engine is
// reported in `warning` and Auto is used.
void ChooseEngineWithoutCommandLine(RunRequest& request, std::string& warning) {
  const char* variable = std::getenv("QY_ENGINE");
  // A set, non-empty QY_ENGINE decides even when its value is invalid; the settings file is then
  // not read.
  if (variable && *variable) {
    request.engineSource = std::string("QY_ENGINE=") + variable;
    // Surrounding blanks are trimmed, so " embedded " is accepted.
    if (!EngineNamed(Trimmed(variable), request.engine))
      warning = request.engineSource + " names no engine (" + kEngineNames + "); auto is used";
    return;
  }
  const std::string settings = SettingsFilePath();
  std::string value;
  // No settings path, an unreadable file or no engine key leaves the request unchanged, with no
  // warning.
  if (settings.empty() || !SettingsEngineValue(ReadSettingsFile(settings), value)) return;
  request.engineSource = "engine=" + value + " in " + settings;
  if (!EngineNamed(value, request.engine))
    warning = request.engineSource + " names no engine (" + kEngineNames + "); auto is used";
}

// Takes only --job, --output and --engine, each at most once and each followed by a non-empty
// value. --help, -h and --version count only as the sole argument. The first problem found ends
// parsing with a UsageError.
CommandLine Parse(const std::vector<std::string>& args) {
  CommandLine line;
  // Returns a copy of line, so each failure site can write return fail(...).
  auto fail = [&](std::string why) {
    line.action = Action::UsageError;
    line.error = std::move(why);
    return line;
  };
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    line.action = Action::Help;
    return line;
  }
  if (args.size() == 1 && args[0] == "--version") {
    line.action = Action::Version;
    return line;
  }
  std::string job, output;
  bool haveJob = false, haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool isJob = arg == "--job", isOutput = arg == "--output", isEngine = arg == "--engine";
    if (!isJob && !isOutput && !isEngine) {
      if (arg == "--help" || arg == "-h" || arg == "--version") return fail(arg + " takes no other argument");
      return fail("unknown argument '" + arg + "'");
    }
    if (i + 1 >= args.size() || args[i + 1].empty())
      return fail(arg + (isEngine ? std::string(" needs ") + kEngineNames : std::string(" needs a file name")));
    bool& seen = isJob ? haveJob : isOutput ? haveOutput : line.haveEngine;
    if (seen) return fail(arg + " is given twice");
    seen = true;
    if (isEngine) {
      // The value is consumed by advancing i, so it is never read as an option itself.
      const std::string& name = args[++i];
      if (!EngineNamed(name, line.request.engine))
        return fail("--engine takes " + std::string(kEngineNames) + ", not '" + name + "'");
      line.request.engineSource = "--engine " + AsciiLower(name);
      continue;
    }
    (isJob ? job : output) = args[++i];
  }
  // No arguments, or --engine alone, gives a Run for the host; --job makes the run scripted.
  if (haveOutput && !haveJob) return fail("--output is only taken together with --job");
  if (haveJob) {
    line.request.scripted = true;
    line.request.jobFilePath = job;
    line.request.outputPath = output;
  }
  return line;
}

std::string Usage(const std::string& name) {
  return "Usage: " + name + " [--engine NAME]                  (as the host starts it)\n" + "       " + name +
         " --job FILE [--output FILE] [--engine NAME]\n" + "       " + name + " --help | --version\n";
}

std::string Help(const ProgramInfo& info) {
  std::string text = info.name + " " + QY_VERSION + ": " + info.summary + "\n\n" + Usage(info.name) + "\n";
  text +=
      "Options:\n"
      "  --job FILE     read the job file FILE instead of the host's fixed path\n"
      "  --output FILE  with --job: where the filled workbook is written\n"
      "  --engine NAME  which engine fills the workbook: application (the spreadsheet\n"
      "                 application, through automation), embedded (the programs' own\n"
      "                 engine) or auto; wins over QY_ENGINE and the settings file\n"
      "  --help         print this text and exit\n"
      "  --version      print the version and exit\n\n"
      "Exit codes:\n"
      "  without arguments: 0 after every run, also when a failure message was shown\n"
      "  (1 only when code page 936 cannot be converted on this system);\n"
      "  with --job: 0 the run succeeded, 1 a failure message was shown, 2 usage error.\n\n";
  text += SystemHelp(info);
  return text;
}

// Flushed at once, so text on stdout and stderr appears in the order it was written.
void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

// Returns the value of the last engine= line inside a [qy_tables] section, with section and key
// matched regardless of case. A leading UTF-8 byte order mark is skipped, and lines starting with
// ';' or '#' are comments. For example, "[Qy_Tables]" followed by "engine = embedded" gives
// "embedded".
bool SettingsEngineValue(std::string_view text, std::string& value) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // counts starts true, so engine= lines before any section header count too.
  bool found = false, counts = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // A header without ']' switches counting off.
      counts = close != std::string_view::npos && AsciiLower(Trimmed(line.substr(1, close - 1))) == "qy_tables";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!counts || equals == std::string_view::npos || AsciiLower(Trimmed(line.substr(0, equals))) != "engine")
      continue;
    value = std::string(Trimmed(line.substr(equals + 1)));
    // Later matches overwrite earlier ones, so the last one wins.
    found = true;
  }
  return found;
}

const ProgramInfo& CurrentProgram() { return Current().info; }
void NoteFailureShown() { Current().failureShown = true; }

// Returns 2 for usage errors, 1 when the code page cannot be set up or a scripted run showed a
// failure, and 0 otherwise.
int RunProgram(const ProgramInfo& info, int argc, char** argv,
               const std::function<void(const RunRequest& request)>& body) {
  ProgramState& state = Current();
  state.info = info;
  RunRequest request;
  // The host's fixed job path is the default; a scripted run replaces the whole request below.
  request.jobFilePath = info.jobFilePath;

  CommandLine line = Parse(CommandLineArguments(argc, argv));
  std::string engineWarning;
  if (line.action == Action::Run) {
    if (!line.haveEngine) ChooseEngineWithoutCommandLine(line.request, engineWarning);
    // Checked only after the engine is settled, so the engine from any source is included; a
    // non-empty text turns the run into a usage error.
    line.error = UnsupportedOnThisSystem(line.request);
    if (!line.error.empty()) line.action = Action::UsageError;
  }
  switch (line.action) {
    case Action::Help: Write(stdout, Help(info)); return 0;
    case Action::Version: Write(stdout, info.name + " " + QY_VERSION + "\n"); return 0;
    case Action::UsageError:
      Write(stderr, info.name + ": " + line.error + "\n" + Usage(info.name) + "Try '" + info.name + " --help'.\n");
      return 2;
    case Action::Run: break;
  }
  // An unscripted run keeps only the engine choice, so its jobFilePath stays the host's.
  if (line.request.scripted) request = line.request;
  request.engine = line.request.engine;
  request.engineSource = line.request.engineSource;

  // The job files' texts are code page 936: a system that cannot convert it
  // could bring no text into the workbook, so the run cannot start.
  if (!InitCodePage()) {
    std::fputs("Fatal Error: MFC initialization failed\n", stderr);
    std::fflush(stderr);
    return 1;
  }
  // Reset just before the body, so only failures shown during this run count.
  state.failureShown = false;
  if (!engineWarning.empty()) ShowMessage(engineWarning);
  body(request);
  // The host's run keeps its exit code; a script learns the outcome.
  return request.scripted && state.failureShown ? 1 : 0;
}

}  // namespace qy::platform
