// The command line and --help as they are on Windows, where the fixed paths
// are used as they stand and the filled workbook stays open in the application.
#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "automation/excel_dispids.h"
#include "platform/program.h"
#include "platform/utf16_windows.h"

namespace qy::platform {

std::vector<std::string> CommandLineArguments(int, char**) {
  // The narrow argv holds the ANSI code page's idea of the names; the wide
  // command line holds them as typed.
  int count = 0;
  struct Free {
    void operator()(LPWSTR* list) const { LocalFree(list); }
  };
  std::unique_ptr<LPWSTR, Free> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> args;
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(WideToUtf8(wide.get()[i]));
  return args;
}

std::string UnsupportedOnThisSystem(const RunRequest& request) {
  if (request.outputPath.empty()) return {};
  return "--output is not available on Windows: the filled workbook stays open in the spreadsheet application";
}

void TellWorkbookSaved(const std::string&) {}

std::string SystemHelp(const ProgramInfo& info) {
  std::string text = "Files on this system:\n";
  text += "  job file      without --job: " + info.jobFilePath + "\n";
  text += "  template      the path the job file names\n";
  for (const OtherInput& input : info.otherInputs)
    text += "  " + input.what + "\n                " + input.hostPath + "\n";
  text += std::string("  filled table  left open in the spreadsheet application (") + automation::kApplicationProgId +
          ")\n";
  if (info.savesOverTemplate) text += "                and saved over the template.\n";
  else text += "                for the user to take over; the template is not saved.\n";
  text += "  --output is not available on Windows: the workbook stays in the application.\n\n";
  text += "Environment:\n";
  text += "  QY_MESSAGES=stderr  every message box becomes a line '" + info.name + ": <message>'\n";
  text += "                      on standard error, for runs that no one watches\n";
  return text;
}

}  // namespace qy::platform
