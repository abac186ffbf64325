// The spreadsheet application a run drives: the embedded workbook engine, or on
// Windows the server registered under automation::kApplicationProgId, as the
// run's request chooses (platform::EngineChoice).
#pragma once

#include <functional>
#include <string>

#include "automation/dispatch.h"
#include "platform/program.h"

namespace qy {

class ApplicationServer {
 public:
  // Starts the application for the run `request` of `program`; on failure
  // `application` stays empty and the outcome says why.
  automation::Outcome Start(const platform::ProgramInfo& program, const platform::RunRequest& request,
                            automation::DispatchRef& application);

  // The run ends with the workbook left open in the application. The
  // embedded engine writes it where the user takes it over now (beside the
  // job file, or to --output) and prints its path; on Windows it then opens
  // it for the user. The spreadsheet application keeps it open: nothing to do.
  void HandOverOpenWorkbooks() const {
    if (handOver_) handOver_();
  }

 private:
  // Starts the embedded engine; `onWritten` is told each workbook written at
  // the hand-over, `onSaved` each one left open after a save (may be empty).
  automation::Outcome StartEmbedded(const platform::ProgramInfo& program, const platform::RunRequest& request,
                                    std::function<void(const std::string& path)> onWritten,
                                    std::function<void(const std::string& path)> onSaved,
                                    automation::DispatchRef& application);

  std::function<void()> handOver_;
};

}  // namespace qy
