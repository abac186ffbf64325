#include "common/application_server.h"
#include "platform/messages.h"

namespace qy {

// The embedded engine is the only one here (the command line refuses
// --engine application before a run starts).
automation::Outcome ApplicationServer::Start(const platform::ProgramInfo& program, const platform::RunRequest& request,
                                             automation::DispatchRef& application) {
  return StartEmbedded(
      program, request, [](const std::string& path) { platform::PrintLine(path); }, nullptr, application);
}

}  // namespace qy
