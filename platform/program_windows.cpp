// The command line and --help as they are on Windows, where the fixed paths
// are used as they stand and the filled workbook stays open in the application
// or is written by the embedded engine and opened for the user.
#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "automation/excel_dispids.h"
#include "platform/program.h"
#include "platform/utf16_windows.h"

namespace qy::platform {

// Both parameters go unused: the wide command line is split again, its first entry, the program
// name, skipped and each other converted to UTF-8; when splitting fails the list is empty.
std::vector<std::string> CommandLineArguments(int, char**) {
  // The narrow argv holds the ANSI code page's idea of the names; the wide
  // command line holds them as typed.
  int count = 0;
  // The array CommandLineToArgvW returns is freed with LocalFree when `wide` goes out of scope,
  // after every string was converted.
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
  // The application keeps the filled workbook open instead of writing it, so only --output
  // together with an explicit application choice is refused; Auto with --output takes the embedded
  // engine, as the help says.
  if (request.outputPath.empty() || request.engine != EngineChoice::Application) return {};
  return "--output is not available with " + request.engineSource +
         ": the filled workbook stays open in the spreadsheet application";
}

std::string SettingsFilePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // When the path does not fit, the length equals the buffer size, so only a shorter length
    // means the whole path was written; zero is a failure.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // Doubling from MAX_PATH gives 260, 520, and so on up to 16640 and then 33280; once the buffer
    // reaches 32768, the longest wide path, the search stops with an empty result.
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  // The folder keeps its trailing separator so the settings name is appended directly; with no
  // separator only the bare name remains.
  path.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return WideToUtf8(path) + "qy_tables.ini";
}

std::string SystemHelp(const ProgramInfo& info) {
  std::string text = "Files on this system:\n";
  text += "  job file      without --job: " + info.jobFilePath + "\n";
  text += "  template      the path the job file names\n";
  for (const OtherInput& input : info.otherInputs)
    text += "  " + input.what + "\n                " + input.hostPath + "\n";
  // A pattern: the extension comes from the template the job file names.
  const std::string filled = "<job file's folder>\\" + info.name + "_filled<template's extension>";
  text += "  filled table  application: left open in the spreadsheet application (";
  text += std::string(automation::kApplicationProgId) + ")\n";
  // Application runs leave the workbook open; whether it is also saved over the template follows
  // savesOverTemplate.
  if (info.savesOverTemplate) text += "                and saved over the template.\n";
  else text += "                for the user to take over; the template is not saved.\n";
  text += "                --output is not available with the application.\n";
  if (info.savesOverTemplate)
    text +=
        "                embedded: saved over the template (with --output FILE to FILE\n"
        "                instead), then opened for the user.\n";
  else
    text += "                embedded: written to " + filled +
            "\n"
            "                (or to --output FILE), then opened for the user.\n";
  text += "                A written workbook is opened in the spreadsheet application\n";
  text += "                when one is registered, else with the program Windows\n";
  text += "                associates with the file; when neither can, a message names it.\n\n";
  text += "Engine (--engine, else QY_ENGINE, else engine= in the settings file):\n";
  text += "  auto          the default: the application when one is registered as\n";
  text += std::string("                ") + automation::kApplicationProgId + ", the embedded engine when none is\n";
  text += "                (with --output: the embedded engine)\n";
  text += "  application   the spreadsheet application only\n";
  text += "  embedded      the programs' own engine (.xlsx, .xlsm, .xltx, .xltm)\n";
  // Computed as help is built; when the executable's path cannot be had, nothing follows the
  // label.
  text += "  settings file " + SettingsFilePath() + "\n";
  text += "                a line engine=auto|application|embedded, optionally under\n";
  text += "                [qy_tables]; lines starting with ; or # are comments.\n\n";
  text += "Environment:\n";
  text += "  QY_MESSAGES=stderr  every message box becomes a line '" + info.name + ": <message>'\n";
  text += "                      on standard error, for runs that no one watches\n";
  text += "  QY_ENGINE=NAME      auto, application or embedded, as --engine (which wins)\n";
  text += "  QY_HANDOVER=none    the embedded engine writes the filled workbook and prints\n";
  text += "                      its path, but opens it for no one (unattended runs)\n";
  return text;
}

}  // namespace qy::platform
