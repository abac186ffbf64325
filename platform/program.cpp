#include "platform/program.h"

#include <cstdio>
#include <string_view>

#include "platform/codepage.h"

#ifndef QY_VERSION
#error "QY_VERSION is given by the build from the project's version"
#endif

namespace qy::platform {

namespace {

// What ShowMessage and the message caption need to know about the run in
// progress, which they are not handed.
struct ProgramState {
  ProgramInfo info;
  bool failureShown = false;
};

ProgramState& Current() {
  static ProgramState state;
  return state;
}

enum class Action { Run, Help, Version, UsageError };

struct CommandLine {
  Action action = Action::Run;
  RunRequest request;
  std::string error;  // for UsageError
};

CommandLine Parse(const std::vector<std::string>& args) {
  CommandLine line;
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
    const bool isJob = arg == "--job", isOutput = arg == "--output";
    if (!isJob && !isOutput) {
      if (arg == "--help" || arg == "-h" || arg == "--version") return fail(arg + " takes no other argument");
      return fail("unknown argument '" + arg + "'");
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) return fail(arg + " needs a file name");
    bool& seen = isJob ? haveJob : haveOutput;
    if (seen) return fail(arg + " is given twice");
    seen = true;
    (isJob ? job : output) = args[++i];
  }
  if (haveOutput && !haveJob) return fail("--output is only taken together with --job");
  if (haveJob) {
    line.request.scripted = true;
    line.request.jobFilePath = job;
    line.request.outputPath = output;
  }
  return line;
}

std::string Usage(const std::string& name) {
  return "Usage: " + name + "                                  (as the host starts it)\n" + "       " + name +
         " --job FILE [--output FILE]\n" + "       " + name + " --help | --version\n";
}

std::string Help(const ProgramInfo& info) {
  std::string text = info.name + " " + QY_VERSION + ": " + info.summary + "\n\n" + Usage(info.name) + "\n";
  text +=
      "Options:\n"
      "  --job FILE     read the job file FILE instead of the host's fixed path\n"
      "  --output FILE  with --job: where the filled workbook is written\n"
      "  --help         print this text and exit\n"
      "  --version      print the version and exit\n\n"
      "Exit codes:\n"
      "  without arguments: 0 after every run, also when a failure message was shown\n"
      "  (1 only when code page 936 cannot be converted on this system);\n"
      "  with --job: 0 the run succeeded, 1 a failure message was shown, 2 usage error.\n\n"
      "Messages explained: share/doc/qy-tables/messages.md (sources: docs/messages.md)\n\n";
  text += SystemHelp(info);
  return text;
}

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

const ProgramInfo& CurrentProgram() { return Current().info; }
void NoteFailureShown() { Current().failureShown = true; }

int RunProgram(const ProgramInfo& info, int argc, char** argv,
               const std::function<void(const RunRequest& request)>& body) {
  ProgramState& state = Current();
  state.info = info;
  RunRequest request;
  request.jobFilePath = info.jobFilePath;

  CommandLine line = Parse(CommandLineArguments(argc, argv));
  if (line.action == Action::Run && line.request.scripted) {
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
  if (line.request.scripted) request = line.request;

  // The job files' texts are code page 936: a system that cannot convert it
  // could bring no text into the workbook, so the run cannot start.
  if (!InitCodePage()) {
    std::fputs("Fatal Error: MFC initialization failed\n", stderr);
    std::fflush(stderr);
    return 1;
  }
  state.failureShown = false;
  body(request);
  // The host's run keeps its exit code; a script learns the outcome.
  return request.scripted && state.failureShown ? 1 : 0;
}

}  // namespace qy::platform
