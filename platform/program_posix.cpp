// The command line and --help as they are on POSIX systems, where the host's
// drive paths are mapped under a folder and the filled workbook is written.
#include <cstdlib>

#include "platform/paths.h"
#include "platform/program.h"

namespace qy::platform {

// The narrow argv already holds the arguments' bytes as given, so each one after the program name
// is copied unchanged; with argc 1 the list is empty.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Only an explicit application choice is refused, its source leading the reason; Auto and Embedded
// pass, as the embedded engine is the only one here.
std::string UnsupportedOnThisSystem(const RunRequest& request) {
  if (request.engine != EngineChoice::Application) return {};
  return request.engineSource +
         ": the spreadsheet application is driven on Windows only; on this system the embedded engine fills the "
         "workbook (--engine embedded or auto)";
}

// The empty path stands for having no settings file on this system.
std::string SettingsFilePath() { return {}; }

std::string SystemHelp(const ProgramInfo& info) {
  // The job file appears in its mapped place here and, below it, as the host writes it; the filled
  // name stays a pattern because its extension comes from the template.
  const std::string jobFile = NativePath(info.jobFilePath);
  const std::string filled = "<job file's folder>/" + info.name + "_filled<template's extension>";
  std::string text = "Files on this system:\n";
  text += "  job file      without --job: " + jobFile + "\n";
  text += "                (the host's " + info.jobFilePath + ")\n";
  text += "  template      the path the job file names; a drive path X:\\a\\b is found at\n";
  text += "                " + NativePath("X:\\") + "a/b (the letter in lower case), a POSIX path is used as it is\n";
  for (const OtherInput& input : info.otherInputs)
    text += "  " + input.what + "\n                " + NativePath(input.hostPath) + "\n";
  // A program that saves over the template uses the _filled name only after a half-filled failure;
  // other programs always write it.
  if (info.savesOverTemplate) {
    text += "  filled table  saved over the template; with --output FILE it is saved to FILE\n";
    text += "                instead and the template stays as it was. After a failure that\n";
    text += "                leaves a table half filled it goes to " + filled + "\n";
    text += "                (or to --output FILE).\n";
  } else {
    text += "  filled table  written to " + filled + ",\n";
    text += "                without --job: " + DirectoryOf(jobFile) + "/" + info.name +
            "_filled.xlsx for an .xlsx template,\n";
    text += "                or to --output FILE; the template is never written.\n";
  }
  text += "  Every workbook written goes through a temporary file renamed over the target;\n";
  text += "  its path is printed on standard output. Every failure message is one line\n";
  text += "  '" + info.name + ": <message>' on standard error, and the run goes on as the\n";
  text += "  host's run would after OK.\n\n";
  text += "Engine: the embedded engine fills the workbook; --engine and QY_ENGINE take\n";
  text += "  embedded or auto (application is for the Windows programs only).\n\n";
  text += "Environment:\n";
  // QY_DRIVES is read as help is built, so the current mapping is shown; unset and empty both
  // print "unset".
  const char* drives = std::getenv("QY_DRIVES");
  text += "  QY_DRIVES     the folder that holds the host's drives (d/ is D:\\)";
  text += drives && *drives ? std::string(", now ") + drives + "\n" : std::string(", unset\n");
  text += "  HOME          without QY_DRIVES the drives are in $HOME/.qy/drives\n";
  text += "  QY_ENGINE     embedded or auto, as --engine (which wins)\n";
  return text;
}

}  // namespace qy::platform
