// Changes to the shared Wine prefix that last one test: the stand-in server
// unregistered, workbook files associated with the recorder program. Each is
// undone when the test ends, whatever its outcome, since the next test uses the
// same prefix (the tests take turns under one resource lock).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qy::test::wine {

// Runs wine_prefix.sh on the tests' prefix; a failure fails the test.
inline void PrefixScript(const std::string& args) {
  const std::string command = "bash '" + std::string(QY_WINE_PREFIX_SCRIPT) + "' " + args;
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << command << " failed";
}

inline std::string QuotedPrefix() { return "'" + std::string(QY_WINE_PREFIX) + "'"; }

// No spreadsheet application registered while it lives.
class ServerUnregistered {
 public:
  ServerUnregistered() { PrefixScript("unregister " + QuotedPrefix()); }
  ~ServerUnregistered() { PrefixScript("register " + QuotedPrefix() + " '" + std::string(QY_STANDIN_DLL) + "'"); }
  ServerUnregistered(const ServerUnregistered&) = delete;
  ServerUnregistered& operator=(const ServerUnregistered&) = delete;
};

// The shell opens .xlsx and .xlsm files with the recorder while it lives, and
// none of them after.
class WorkbookFilesAssociated {
 public:
  WorkbookFilesAssociated() { PrefixScript("associate " + QuotedPrefix() + " '" + std::string(QY_RECORDER_EXE) + "'"); }
  ~WorkbookFilesAssociated() { PrefixScript("dissociate " + QuotedPrefix()); }
  WorkbookFilesAssociated(const WorkbookFilesAssociated&) = delete;
  WorkbookFilesAssociated& operator=(const WorkbookFilesAssociated&) = delete;
};

}  // namespace qy::test::wine
