#include <cstdlib>
#include <cstring>

#include "automation/excel_dispids.h"
#include "common/application_server.h"
#include "common/excel.h"
#include "platform/automation.h"
#include "platform/messages.h"

namespace qy {

namespace {

// QY_HANDOVER=none: the written workbook is opened for no one (unattended runs).
bool OpeningSkipped() {
  const char* handOver = std::getenv("QY_HANDOVER");
  return handOver && std::strcmp(handOver, "none") == 0;
}

// Opens the written workbook in a new spreadsheet application, shown to the
// user; false when that failed.
bool OpenInApplication(const std::string& path) {
  automation::DispatchRef server;
  if (platform::CreateObject(automation::kApplicationProgId, server).failed() || !server) return false;
  try {
    _Application application;
    application.AttachDispatch(std::move(server));
    application.GetWorkbooks().Open(path);
    application.SetVisible(true);
    return true;
  } catch (const AutomationError&) {
    return false;
  }
}

// Puts the user in front of a workbook the embedded engine wrote: in the
// spreadsheet application when one is registered, else with the program the
// file is associated with; when neither can, a message names the file.
void ShowToUser(const std::string& path) {
  if (OpeningSkipped()) return;
  if (!platform::NoServerRegisteredAs(automation::kApplicationProgId) && OpenInApplication(path)) return;
  const std::string why = platform::OpenWithAssociatedProgram(path);
  if (!why.empty())
    platform::ShowMessage("The filled workbook is written to " + path + " but cannot be opened: " + why);
}

}  // namespace

automation::Outcome ApplicationServer::Start(const platform::ProgramInfo& program, const platform::RunRequest& request,
                                             automation::DispatchRef& application) {
  const bool useApplication = request.engine == platform::EngineChoice::Application ||
                              (request.engine == platform::EngineChoice::Auto && request.outputPath.empty() &&
                               !platform::NoServerRegisteredAs(automation::kApplicationProgId));
  // A registered application that does not start ends the run with the
  // frame's message, whatever the choice.
  if (useApplication) return platform::CreateObject(automation::kApplicationProgId, application);
  return StartEmbedded(
      program, request,
      [](const std::string& path) {
        platform::PrintLine(path);
        ShowToUser(path);
      },
      ShowToUser, application);
}

}  // namespace qy
