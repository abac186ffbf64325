#include "platform/automation.h"

#include "automation/excel_dispids.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "workbook/engine.h"

namespace qy::platform {

automation::HResult CoInitialize() { return automation::kOk; }
void CoUninitialize() {}

automation::Outcome CreateObject(const std::string& progId, automation::DispatchRef& object) {
  if (progId != automation::kApplicationProgId)
    return automation::Outcome::Fail("no automation server is registered as \"" + progId + "\"",
                                     static_cast<automation::HResult>(0x800401F3u));  // CO_E_CLASSSTRING
  workbook::EngineOptions options;
  // The workbook that stays open at the end of a run is written beside the job
  // file, or where the command line asked for it.
  options.handOverDir = DirectoryOf(NativePath(CurrentRun().jobFilePath));
  options.handOverStem = CurrentProgram().name;
  options.handOverPath = CurrentRun().outputPath;
  options.onHandOver = [](const std::string& path) { PrintLine(path); };
  options.onHandOverError = [](const std::string& reason) { ShowMessage(reason); };
  object = workbook::CreateApplication(std::move(options));
  return automation::Outcome::Ok();
}

}  // namespace qy::platform
