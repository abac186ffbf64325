#include "common/application_server.h"

#include "platform/messages.h"
#include "platform/paths.h"
#include "workbook/engine.h"

namespace qy {

automation::Outcome ApplicationServer::StartEmbedded(const platform::ProgramInfo& program,
                                                     const platform::RunRequest& request,
                                                     std::function<void(const std::string& path)> onWritten,
                                                     std::function<void(const std::string& path)> onSaved,
                                                     automation::DispatchRef& application) {
  workbook::EngineOptions options;
  // The workbook that stays open at the end of a run is written beside the job
  // file, or where the command line asked for it.
  options.handOverDir = platform::DirectoryOf(platform::NativePath(request.jobFilePath));
  options.handOverStem = program.name;
  options.handOverPath = request.outputPath;
  for (const std::string* input : {&request.jobFilePath, &request.picturePath})
    if (!input->empty()) options.inputs.push_back(platform::NativePath(*input));
  options.onHandOver = std::move(onWritten);
  options.onHandOverError = [](const std::string& reason) { platform::ShowMessage(reason); };
  options.onSavedOpen = std::move(onSaved);
  workbook::Engine engine = workbook::Engine::Start(std::move(options));
  application = std::move(engine.application);
  handOver_ = [engine] { engine.HandOverOpenWorkbooks(); };
  return automation::Outcome::Ok();
}

}  // namespace qy
