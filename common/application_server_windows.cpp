#include "common/application_server.h"

#include "automation/excel_dispids.h"
#include "platform/automation.h"

namespace qy {

automation::Outcome ApplicationServer::Start(const platform::ProgramInfo&, const platform::RunRequest&,
                                             automation::DispatchRef& application) {
  return platform::CreateObject(automation::kApplicationProgId, application);
}

}  // namespace qy
