// Program entry: the command line, and the facts about the running program that
// the platform needs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qy::platform {

// A file the program reads besides its job file, named for --help.
struct OtherInput {
  std::string hostPath;  // the fixed path as the host writes it
  std::string what;      // "the picture pasted into the table"
};

// What a program tells about itself; the same for every run.
struct ProgramInfo {
  std::string name;         // "multitab": message caption, hand-over file stem
  std::string jobFilePath;  // the fixed job-file path as the host writes it
  std::string summary;      // one line for --help
  bool savesOverTemplate = false;
  std::vector<OtherInput> otherInputs;
};

// Which spreadsheet engine fills the workbook. On Windows: the spreadsheet
// application through automation, or the embedded engine; Auto takes the
// application when one is registered. On POSIX only the embedded engine exists.
enum class EngineChoice { Auto, Application, Embedded };

// How this run was asked for on the command line.
struct RunRequest {
  // Started with --job: the exit code tells the outcome.
  bool scripted = false;
  // The job file to read: the fixed path, or the one given with --job.
  std::string jobFilePath;
  // The file the filled workbook is written to (--output); empty: the default.
  std::string outputPath;
  // --engine, else QY_ENGINE, else the settings file's engine=, else Auto.
  EngineChoice engine = EngineChoice::Auto;
  // Where the choice came from, for messages ("--engine application",
  // "QY_ENGINE=embedded"); empty for the default.
  std::string engineSource;
};

// Parses the command line, then sets up the runtime (code page conversion,
// console) and runs `body` with the run's request.
//   no arguments         the host's run; exit code 0 (1 when the runtime cannot
//                        be set up: "Fatal Error: MFC initialization failed")
//   --help, --version    prints and returns 0; nothing is read or written
//   --job FILE [--output FILE]
//                        reads FILE; exit code 0 when the run ended without a
//                        failure message, 1 when one was shown
//   --engine NAME        application, embedded or auto, alone or with --job
//   anything else        usage on standard error, exit code 2, no run
int RunProgram(const ProgramInfo& info, int argc, char** argv,
               const std::function<void(const RunRequest& request)>& body);

// The program being run (valid inside RunProgram): the messages' caption.
const ProgramInfo& CurrentProgram();

// Called by ShowMessage: a failure message was shown in this run.
void NoteFailureShown();

// Per system: the command-line arguments as UTF-8 (argv[0] left out), and the
// part of --help that tells where files are and which variables count.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
std::string SystemHelp(const ProgramInfo& info);
// A reason why this system cannot do what `request` asks, or "".
std::string UnsupportedOnThisSystem(const RunRequest& request);
// The settings file beside the executables (qy_tables.ini), or "" on a system
// that has none.
std::string SettingsFilePath();

// The engine= value of a settings file's text: lines "key = value"; lines
// starting with ';' or '#' are comments; keys before any section or in
// [qy_tables] count, other sections are ignored; the last engine= wins. False
// when the text has none.
bool SettingsEngineValue(std::string_view text, std::string& value);

}  // namespace qy::platform
