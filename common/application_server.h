// The spreadsheet application a run drives: the embedded workbook engine on
// POSIX, the server registered under automation::kApplicationProgId on Windows.
#pragma once

#include <functional>

#include "automation/dispatch.h"
#include "platform/program.h"

namespace qy {

class ApplicationServer {
 public:
  // Starts the application for the run `request` of `program`; on failure
  // `application` stays empty and the outcome says why.
  automation::Outcome Start(const platform::ProgramInfo& program, const platform::RunRequest& request,
                            automation::DispatchRef& application);

  // The run ends with the workbook left open in the application. On POSIX the
  // engine writes it where the user takes it over now (beside the job file, or
  // to --output) and prints its path; on Windows it stays open in the running
  // application and there is nothing to do.
  void HandOverOpenWorkbooks() const {
    if (handOver_) handOver_();
  }

 private:
  std::function<void()> handOver_;
};

}  // namespace qy
