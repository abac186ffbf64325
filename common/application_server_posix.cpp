#include <string>

#include "common/application_server.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "workbook/engine.h"

namespace qy {

automation::Outcome ApplicationServer::Start(const platform::ProgramInfo& program, const platform::RunRequest& request,
                                             automation::DispatchRef& application) {
  workbook::EngineOptions options;
  // The workbook that stays open at the end of a run is written beside the job
  // file, or where the command line asked for it.
  options.handOverDir = platform::DirectoryOf(platform::NativePath(request.jobFilePath));
  options.handOverStem = program.name;
  options.handOverPath = request.outputPath;
  options.onHandOver = [](const std::string& path) { platform::PrintLine(path); };
  options.onHandOverError = [](const std::string& reason) { platform::ShowMessage(reason); };
  workbook::Engine engine = workbook::Engine::Start(std::move(options));
  application = std::move(engine.application);
  handOver_ = [engine] { engine.HandOverOpenWorkbooks(); };
  return automation::Outcome::Ok();
}

}  // namespace qy
