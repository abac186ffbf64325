#include "platform/automation.h"

namespace qy::platform {

// There is no COM here: the run creates the embedded engine itself
// (common/application_server).
automation::HResult CoInitialize() { return automation::kOk; }
void CoUninitialize() {}

}  // namespace qy::platform
