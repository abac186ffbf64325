// Starting and stopping the automation layer, and on Windows creating the
// server object.
#pragma once

#include <string>

#include "automation/dispatch.h"

namespace qy::platform {

// Negative on failure; 0 or a positive success code otherwise.
automation::HResult CoInitialize();
void CoUninitialize();

#ifdef _WIN32
// Creates the object that the ProgID names; on failure `object` stays empty and
// the outcome says why. (On POSIX the run starts the embedded engine instead.)
automation::Outcome CreateObject(const std::string& progId, automation::DispatchRef& object);
#endif

}  // namespace qy::platform
