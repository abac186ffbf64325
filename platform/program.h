// Program entry: the command line, and the facts about the running program that
// the platform needs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"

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
  // The fixed path of the picture the program pastes, as the host writes it;
  // empty for a program without one. Such a program takes --picture.
  std::string picturePath;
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
  // The picture to paste: the fixed path, or the one given with --picture;
  // empty for a program without a picture.
  std::string picturePath;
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
//   --job FILE [--output FILE] [--picture FILE]
//                        reads FILE; exit code 0 when the run ended without a
//                        failure message, 1 when a failure was shown, 3 when
//                        only warnings were
//   --engine NAME        application, embedded or auto, alone or with --job
//   anything else        usage on standard error, exit code 2, no run
// `body` returns "" or a usage error it found once it could tell (the output
// would overwrite an input named in the job file); it returns that before it
// writes anything, and the run ends as any other usage error.
int RunProgram(const ProgramInfo& info, int argc, char** argv,
               const std::function<std::string(const RunRequest& request)>& body);

// The program being run (valid inside RunProgram): the messages' caption.
const ProgramInfo& CurrentProgram();

// Called by ShowMessage: a message of that weight was shown in this run.
void NoteMessageShown(MessageWeight weight);

// Per system: the command-line arguments as UTF-8 (argv[0] left out), and the
// part of --help that tells where files are and which variables count.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
std::string SystemHelp(const ProgramInfo& info);
// A workbook the run saved where the user takes it (selpost's template): on
// POSIX its path is printed on standard output like every workbook written;
// on Windows it stays open in the application and nothing is printed.
void TellWorkbookSaved(const std::string& nativePath);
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
